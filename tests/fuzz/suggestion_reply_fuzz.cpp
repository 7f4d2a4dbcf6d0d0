// Replies of the word services: the suggestion list in each of its shapes,
// the related words as stars separate them and as today's service lists
// them, on any bytes a reply may hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "titles/hot_words.h"
#include "web/codec.h"
#include "web/text.h"

namespace {

using velmora::titles::SuggestedWord;

std::string Join(const std::vector<std::string>& pieces, std::string_view delimiter) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += delimiter;
        }
        out += pieces[i];
    }
    return out;
}

// The pieces put back together give the text, less one delimiter at its very end.
void CheckSplit(const std::string& text, const std::string& delimiter) {
    const std::vector<std::string> pieces = velmora::web::SplitText(text, delimiter);
    if (text.empty()) {
        FUZZ_CHECK(pieces.empty());
        return;
    }
    const std::string joined = Join(pieces, delimiter);
    FUZZ_CHECK(joined == text || joined + delimiter == text);
    if (delimiter.empty()) {
        FUZZ_CHECK(pieces.size() == 1);
    }
}

std::size_t CountOf(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

void CheckSuggestions(const std::string& reply) {
    const std::vector<SuggestedWord> words = velmora::titles::ParseSuggestions(reply);
    // An entry is an "amount" pair or an object of its own.
    FUZZ_CHECK(words.size() <= std::max(velmora::fuzz::CountIgnoringCase(reply, "\"amount\":"),
                                        CountOf(reply, '{')));
    for (const SuggestedWord& entry : words) {
        FUZZ_CHECK(!entry.amount.empty());
        for (const char c : entry.amount) {
            FUZZ_CHECK(c >= '0' && c <= '9');
        }
        // A word never crosses a line.
        FUZZ_CHECK(entry.word.find('\n') == std::string::npos);
        FUZZ_CHECK(velmora::web::IsValidUtf8(entry.word));
    }
    const std::string lines = velmora::titles::SuggestionLines(words);
    FUZZ_CHECK(words.empty() == lines.empty());
}

void CheckRelatedWords(const std::string& reply) {
    const std::vector<std::string> words = velmora::titles::ReadRelatedWords(reply);
    FUZZ_CHECK(words.size() <= CountOf(reply, '{'));
    for (const std::string& word : words) {
        FUZZ_CHECK(!word.empty());
        FUZZ_CHECK(word.find('\n') == std::string::npos);
        FUZZ_CHECK(word.find('\r') == std::string::npos);
        FUZZ_CHECK(velmora::web::IsValidUtf8(word));
    }
}

void CheckRelated(const std::string& reply) {
    const std::string lines = velmora::titles::RelatedLines(reply);
    std::string expected;
    for (const std::string& piece : velmora::web::SplitText(reply, "*")) {
        FUZZ_CHECK(piece.find('*') == std::string::npos);
        expected += piece + "\r\n";
    }
    FUZZ_CHECK(lines == expected);
    FUZZ_CHECK(reply.empty() == lines.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string delimiter = input.ConsumeRandomLengthString(4);
    const std::string reply = input.ConsumeRemainingBytesAsString();
    CheckSuggestions(reply);
    CheckRelated(reply);
    CheckRelatedWords(reply);
    CheckSplit(reply, "*");
    CheckSplit(reply, delimiter);
    return 0;
}
