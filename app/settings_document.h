// The settings file's contents apart from the file itself: which encoding it
// is in, the box texts it gives back, and the bytes a save turns it into.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

inline constexpr std::string_view kSettingsSection = "编辑框";

// True for the boxes that are never written. The test is a substring test on
// the joined names, so 编辑框1 counts as excluded (it occurs in 编辑框17).
bool IsExcludedFromSave(std::string_view boxName);

// A box text as a one-line value: every line break becomes "><br><".
std::string EncodeLineBreaks(std::string_view text);
// A stored value as box text: every "><br><" becomes CR LF.
std::string DecodeLineBreaks(std::string_view value);

enum class SettingsEncoding { Gb18030, Utf8, Utf8WithMark };

// A file with a UTF-8 mark is UTF-8. Otherwise the program's own section is
// in the encoding its header line is written in (the first such line where the
// file has both); a file without it is UTF-8 when more of its non-ASCII lines
// are valid UTF-8 than not (GBK text almost never is), and any other, an
// ASCII-only or a new one included, is GB18030. Values are written and read
// in the section's encoding; a value line that does not decode in it is read
// in the other one where that is lossless, since an editor may have mixed them.
SettingsEncoding DetectSettingsEncoding(std::string_view bytes);

struct RestoredText {
    std::string box;
    std::string text;

    friend bool operator==(const RestoredText&, const RestoredText&) = default;
};

// The boxes a file fills at start: every edit box whose key holds a non-empty
// value, with that value as box text.
std::vector<RestoredText> RestoredTexts(std::string_view bytes);

struct SavedSettings {
    std::string bytes;  // the whole new file
    // A key the save rewrites held bytes that do not decode in the file's
    // encoding: the original is worth keeping aside before it is replaced.
    bool replacesUndecodable = false;
};

// The file `old` (empty for a new one) with the text `textOf(box)` of every
// box that is written, in the file's own encoding. Every other line keeps its
// bytes and its line end.
SavedSettings SaveSettings(std::string_view old,
                           const std::function<std::string(std::string_view box)>& textOf);

}  // namespace velmora::app
