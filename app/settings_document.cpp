#include "app/settings_document.h"

#include <algorithm>
#include <map>
#include <optional>

#include "app/ini_document.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace velmora::app {
namespace {

constexpr std::string_view kExclusionText =
    "编辑框17|编辑框14|编辑框10|编辑框7|编辑框8|编辑框2|编辑框3|编辑框4|编辑框5|编辑框9|编辑框18|"
    "编辑框19";
constexpr std::string_view kLineBreakMark = "><br><";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool HasNonAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// The file's text after any mark, read in its own encoding.
struct OpenedFile {
    SettingsEncoding encoding;
    IniDocument document;
};

OpenedFile Open(std::string_view bytes) {
    const SettingsEncoding encoding = DetectSettingsEncoding(bytes);
    if (encoding == SettingsEncoding::Utf8WithMark) {
        bytes.remove_prefix(kUtf8Mark.size());
    }
    const IniEncoding iniEncoding =
        encoding == SettingsEncoding::Gb18030 ? IniEncoding::Gb18030 : IniEncoding::Utf8;
    return {encoding, IniDocument::Parse(bytes, iniEncoding)};
}

// The section and key names in GB18030, converted once: every save and load
// needs them.
const std::string& Gb18030Name(std::string_view utf8) {
    static const std::map<std::string, std::string, std::less<>> names = [] {
        std::map<std::string, std::string, std::less<>> all;
        all.emplace(kSettingsSection, web::Utf8ToGb18030(kSettingsSection));
        for (std::string_view box : ui::EditBoxNames()) {
            all.emplace(box, web::Utf8ToGb18030(box));
        }
        return all;
    }();
    return names.find(utf8)->second;
}

// ASCII is the same in every encoding here, and most values are: they need
// no conversion at all.
std::string Encode(std::string_view utf8, SettingsEncoding encoding) {
    if (!HasNonAscii(utf8)) {
        return std::string(utf8);
    }
    return encoding == SettingsEncoding::Gb18030 ? web::Utf8ToGb18030(utf8)
                                                 : web::SanitizeUtf8(utf8);
}

std::string_view Name(std::string_view utf8, SettingsEncoding encoding) {
    return encoding == SettingsEncoding::Gb18030 ? std::string_view(Gb18030Name(utf8)) : utf8;
}

struct DecodedValue {
    std::string text;
    bool lossless = true;
};

// GB18030 text as UTF-8 when the bytes are GB18030 through and through:
// undecodable bytes become U+FFFD, which may also be in the file as a
// character of its own, so only the way back tells the two apart.
std::optional<std::string> LosslessGb18030(std::string_view bytes) {
    std::string text = web::Gb18030ToUtf8(bytes);
    if (web::Utf8ToGb18030(text) != bytes) {
        return std::nullopt;
    }
    return text;
}

// A value in the section's encoding, in which the program writes it, so
// that what it saved reads back as it was; a line that does not decode in it
// (an editor set to the other encoding wrote it) in the other one where that
// reads without loss. What decodes in neither is read with U+FFFD for the
// broken bytes.
DecodedValue Decode(std::string_view bytes, SettingsEncoding encoding) {
    if (!HasNonAscii(bytes)) {
        return {std::string(bytes), true};
    }
    if (encoding == SettingsEncoding::Gb18030) {
        if (auto text = LosslessGb18030(bytes)) {
            return {std::move(*text), true};
        }
        if (web::IsValidUtf8(bytes)) {
            return {std::string(bytes), true};
        }
        return {web::Gb18030ToUtf8(bytes), false};
    }
    if (web::IsValidUtf8(bytes)) {
        return {std::string(bytes), true};
    }
    if (auto text = LosslessGb18030(bytes)) {
        return {std::move(*text), true};
    }
    return {web::SanitizeUtf8(bytes), false};
}

// Where a line "[name]" stands in `bytes` (white space before it allowed);
// npos when none does.
std::size_t SectionLineAt(std::string_view bytes, std::string_view header) {
    for (std::size_t at = bytes.find(header); at != std::string_view::npos;
         at = bytes.find(header, at + 1)) {
        std::size_t lineStart = at;
        while (lineStart > 0 && (bytes[lineStart - 1] == ' ' || bytes[lineStart - 1] == '\t')) {
            --lineStart;
        }
        if (lineStart == 0 || bytes[lineStart - 1] == '\n' || bytes[lineStart - 1] == '\r') {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool IsExcludedFromSave(std::string_view boxName) {
    return kExclusionText.find(boxName) != std::string_view::npos;
}

std::string EncodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A lone CR or LF is encoded too: written raw it would end the
            // line in the file and let the rest of the text pass for keys.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += kLineBreakMark;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodeLineBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t start = 0;
    for (size_t at; (at = value.find(kLineBreakMark, start)) != std::string_view::npos;) {
        out.append(value.substr(start, at - start));
        out += "\r\n";
        start = at + kLineBreakMark.size();
    }
    out.append(value.substr(start));
    return out;
}

SettingsEncoding DetectSettingsEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) {
        return SettingsEncoding::Utf8WithMark;
    }
    // The file may mix encodings (a line pasted in by an editor set to the
    // other one): our section is read, and written, in the encoding its own
    // header is in, the first one where both are.
    const std::size_t utf8Section = SectionLineAt(bytes, "[" + std::string(kSettingsSection) + "]");
    const std::size_t gbSection = SectionLineAt(bytes, "[" + Gb18030Name(kSettingsSection) + "]");
    if (utf8Section != std::string_view::npos || gbSection != std::string_view::npos) {
        return utf8Section < gbSection ? SettingsEncoding::Utf8 : SettingsEncoding::Gb18030;
    }
    // Without it, the lines decide: each line with non-ASCII bytes is UTF-8
    // (GBK text almost never is valid UTF-8) or not.
    int utf8Lines = 0;
    int otherLines = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (HasNonAscii(line)) {
            ++(web::IsValidUtf8(line) ? utf8Lines : otherLines);
        }
    }
    return utf8Lines > otherLines ? SettingsEncoding::Utf8 : SettingsEncoding::Gb18030;
}

std::vector<RestoredText> RestoredTexts(std::string_view bytes) {
    const OpenedFile file = Open(bytes);
    const std::vector<std::string_view> boxes = ui::EditBoxNames();
    std::vector<std::string_view> keys;
    for (std::string_view box : boxes) {
        keys.push_back(Name(box, file.encoding));
    }
    const std::vector<std::optional<std::string>> values =
        file.document.GetAll(Name(kSettingsSection, file.encoding), keys);
    std::vector<RestoredText> texts;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (values[i] && !values[i]->empty()) {
            texts.push_back(
                {std::string(boxes[i]), DecodeLineBreaks(Decode(*values[i], file.encoding).text)});
        }
    }
    return texts;
}

SavedSettings SaveSettings(std::string_view old,
                           const std::function<std::string(std::string_view box)>& textOf) {
    OpenedFile file = Open(old);
    const std::string_view section = Name(kSettingsSection, file.encoding);
    std::vector<std::string_view> boxes;
    std::vector<std::string_view> keys;
    for (std::string_view box : ui::EditBoxNames()) {
        if (!IsExcludedFromSave(box)) {
            boxes.push_back(box);
            keys.push_back(Name(box, file.encoding));
        }
    }
    const std::vector<std::optional<std::string>> before = file.document.GetAll(section, keys);
    SavedSettings saved;
    std::vector<std::string> values;
    for (size_t i = 0; i < boxes.size(); ++i) {
        values.push_back(Encode(EncodeLineBreaks(textOf(boxes[i])), file.encoding));
        // A value reads back as it was set, so comparing it tells whether the
        // line changes.
        if (before[i] && *before[i] != values[i] && !Decode(*before[i], file.encoding).lossless) {
            saved.replacesUndecodable = true;
        }
    }
    const std::vector<std::string_view> valueViews(values.begin(), values.end());
    file.document.SetAll(section, keys, valueViews);
    if (file.encoding == SettingsEncoding::Utf8WithMark) {
        saved.bytes = kUtf8Mark;
    }
    saved.bytes += file.document.Serialize();
    return saved;
}

}  // namespace velmora::app
