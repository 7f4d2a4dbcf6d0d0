// Replies of the word services: the suggestion list and the star-separated
// related words, on any bytes a reply may hold.
#include <fuzzer/FuzzedDataProvider.h>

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

void CheckSuggestions(const std::string& reply) {
    const std::vector<SuggestedWord> words = velmora::titles::ParseSuggestions(reply);
    FUZZ_CHECK(words.size() <= velmora::fuzz::CountIgnoringCase(reply, "\"amount\":"));
    for (const SuggestedWord& entry : words) {
        FUZZ_CHECK(!entry.amount.empty());
        for (const char c : entry.amount) {
            FUZZ_CHECK(c >= '0' && c <= '9');
        }
        // The word ends at the first quote and never crosses a line.
        FUZZ_CHECK(entry.word.find('"') == std::string::npos);
        FUZZ_CHECK(entry.word.find('\n') == std::string::npos);
        FUZZ_CHECK(velmora::web::IsValidUtf8(entry.word));
    }
    const std::string lines = velmora::titles::SuggestionLines(words);
    FUZZ_CHECK(words.empty() == lines.empty());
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
    CheckSplit(reply, "*");
    CheckSplit(reply, delimiter);
    return 0;
}
