// The settings layer on any file, in either encoding, with any box texts: a
// load and a save never change a byte of a line the program does not own, a
// second save changes nothing, and every text written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_document.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace {

using namespace velmora;

constexpr std::string_view kMark = "\xEF\xBB\xBF";

struct Line {
    std::string_view text;
    std::string_view end;
};

// The file's lines as a text editor sees them, kept apart from the reader
// under test: split after each LF, one CR before it belongs to the line end.
std::vector<Line> Lines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            lines.push_back({bytes, {}});
            break;
        }
        const size_t textEnd = (lf > 0 && bytes[lf - 1] == '\r') ? lf - 1 : lf;
        lines.push_back({bytes.substr(0, textEnd), bytes.substr(textEnd, lf + 1 - textEnd)});
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

// The names the program writes, in both encodings.
struct OwnNames {
    std::vector<std::string> keys;
    std::vector<std::string> headers;
};

const OwnNames& Own() {
    static const OwnNames names = [] {
        OwnNames all;
        for (std::string_view box : ui::EditBoxNames()) {
            if (!app::IsExcludedFromSave(box)) {
                all.keys.emplace_back(box);
                all.keys.push_back(web::Utf8ToGb18030(box));
            }
        }
        const std::string section(app::kSettingsSection);
        all.headers = {"[" + section + "]", "[" + web::Utf8ToGb18030(section) + "]"};
        return all;
    }();
    return names;
}

// A line that sets one of the written keys: the program may replace it.
bool IsOwnKeyLine(std::string_view text) {
    text = TrimStart(text);
    for (const std::string& key : Own().keys) {
        if (text.starts_with(key)) {
            const std::string_view rest = TrimStart(text.substr(key.size()));
            if (!rest.empty() && rest.front() == '=') {
                return true;
            }
        }
    }
    return false;
}

// A line the program may add: its section header or one of its keys.
bool IsOwnAddedLine(std::string_view text) {
    for (const std::string& header : Own().headers) {
        if (text == header) {
            return true;
        }
    }
    return IsOwnKeyLine(text);
}

// Every line of `before` is in `after`, in order and with its bytes, except
// the program's key lines, which may be replaced; any line `after` adds is the
// program's. A last line without a line end may gain one.
void CheckForeignLinesKept(std::string_view before, std::string_view after) {
    FUZZ_CHECK(before.starts_with(kMark) == after.starts_with(kMark));
    const std::vector<Line> old = Lines(before);
    const std::vector<Line> now = Lines(after);
    size_t j = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        const bool lastWithoutEnd = i + 1 == old.size() && old[i].end.empty();
        while (true) {
            FUZZ_CHECK(j < now.size());
            if (now[j].text == old[i].text && now[j].end == old[i].end) {
                break;
            }
            // A line end added after a last line that ends in CR joins it.
            if (lastWithoutEnd &&
                (std::string(now[j].text) + std::string(now[j].end)).starts_with(old[i].text)) {
                break;
            }
            if (IsOwnKeyLine(old[i].text)) {
                FUZZ_CHECK(IsOwnKeyLine(now[j].text));
                break;
            }
            FUZZ_CHECK(IsOwnAddedLine(now[j].text));
            ++j;
        }
        ++j;
    }
    for (; j < now.size(); ++j) {
        FUZZ_CHECK(IsOwnAddedLine(now[j].text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Box texts as a window gives them: UTF-8 with CR LF, lone CR or LF, the
    // line break mark itself, anything.
    std::map<std::string, std::string, std::less<>> texts;
    for (std::string_view box : ui::EditBoxNames()) {
        if (!app::IsExcludedFromSave(box)) {
            texts.emplace(box, web::SanitizeUtf8(input.ConsumeRandomLengthString(48)));
        }
    }
    const int form = input.ConsumeIntegralInRange(0, 2);
    std::string file = input.ConsumeRemainingBytesAsString();
    if (form == 1) {
        file = std::string(kMark) + file;  // UTF-8 with a mark, valid or not
    } else if (form == 2) {
        file =
            web::Utf8ToGb18030(web::SanitizeUtf8(file));  // GBK text as a seller's editor writes it
    }
    const auto textOf = [&](std::string_view box) { return texts.find(box)->second; };

    (void)app::RestoredTexts(file);
    const app::SavedSettings saved = app::SaveSettings(file, textOf);
    CheckForeignLinesKept(file, saved.bytes);

    // The encoding a file was read in is the one it is written in, so the
    // next start reads it the same way and a second save changes nothing.
    const app::SettingsEncoding encoding = app::DetectSettingsEncoding(saved.bytes);
    FUZZ_CHECK(encoding == app::DetectSettingsEncoding(file));
    const app::SavedSettings again = app::SaveSettings(saved.bytes, textOf);
    FUZZ_CHECK(again.bytes == saved.bytes);
    FUZZ_CHECK(!again.replacesUndecodable);

    std::map<std::string, std::string, std::less<>> restored;
    for (app::RestoredText& text : app::RestoredTexts(saved.bytes)) {
        restored.emplace(std::move(text.box), std::move(text.text));
    }
    for (const auto& [box, text] : texts) {
        std::string stored = app::EncodeLineBreaks(text);
        const bool ascii = std::all_of(stored.begin(), stored.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (encoding == app::SettingsEncoding::Gb18030 && !ascii) {
            // glibc lacks a few private-use characters; they become "?".
            stored = web::Gb18030ToUtf8(web::Utf8ToGb18030(stored));
        }
        const auto it = restored.find(box);
        if (stored.empty()) {
            FUZZ_CHECK(it == restored.end());
        } else {
            FUZZ_CHECK(it != restored.end() && it->second == app::DecodeLineBreaks(stored));
        }
    }
    return 0;
}
