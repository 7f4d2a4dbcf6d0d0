// The settings file reader and writer: any file loads, a value set reads back
// the same, before and after a save, and nothing else in the file changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ini_document.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using velmora::app::IniDocument;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(std::string text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.erase(text.begin());
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.pop_back();
    }
    return text;
}

std::string Without(std::string text, std::string_view bytes) {
    std::erase_if(text, [&](char c) { return bytes.find(c) != std::string_view::npos; });
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// A section name as the program writes them: one line, no closing bracket,
// no blanks around it.
std::string SectionName(FuzzedDataProvider& input) {
    return Trimmed(Without(input.ConsumeRandomLengthString(16), "]\r\n"));
}

// A key as the program writes them: one line, no "=", no blanks around it,
// and not read as a comment or a section header.
std::string KeyName(FuzzedDataProvider& input) {
    std::string key = Trimmed(Without(input.ConsumeRandomLengthString(16), "=\r\n"));
    while (!key.empty() && (key.front() == ';' || key.front() == '[' || IsBlank(key.front()))) {
        key.erase(key.begin());
    }
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = SectionName(input);
    const std::string key = KeyName(input);
    const std::string value = Without(input.ConsumeRandomLengthString(64), "\r\n");
    const std::string otherSection = input.ConsumeRandomLengthString(16);
    const std::string otherKey = input.ConsumeRandomLengthString(16);
    const std::string text = input.ConsumeRemainingBytesAsString();

    IniDocument document = IniDocument::Parse(text);
    // Saving and loading again changes nothing.
    const std::string saved = document.Serialize();
    FUZZ_CHECK(IniDocument::Parse(saved).Serialize() == saved);
    const std::optional<std::string> otherBefore = document.Get(otherSection, otherKey);
    (void)document.Keys(otherSection);

    document.Set(section, key, value);
    FUZZ_CHECK(document.Get(section, key) == value);
    const std::vector<std::string> keys = document.Keys(section);
    FUZZ_CHECK(std::any_of(keys.begin(), keys.end(),
                           [&](const std::string& k) { return SameName(k, key); }));

    const std::string resaved = document.Serialize();
    const IniDocument reloaded = IniDocument::Parse(resaved);
    FUZZ_CHECK(reloaded.Get(section, key) == value);
    FUZZ_CHECK(reloaded.Serialize() == resaved);

    // Setting one value leaves every other value as it was.
    if (!(SameName(Trimmed(otherSection), section) && SameName(Trimmed(otherKey), key))) {
        FUZZ_CHECK(reloaded.Get(otherSection, otherKey) == otherBefore);
    }
    return 0;
}
