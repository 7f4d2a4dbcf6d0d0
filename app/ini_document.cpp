/*
 * Parse copies the file into one owned buffer and splits it into lines whose text views point into
 * it, each with its own line end. The first line end found becomes the one used for added lines.
 * Locate makes the single pass that reading and writing share: the first section of a name, the
 * first line of each key in it, and where missing keys go. Changed or added lines get their own
 * storage through Replace, so Serialize only joins texts and line ends.
 */
#include "app/ini_document.h"

#include <algorithm>

namespace velmora::app {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

std::string_view Trim(std::string_view s) {
    // A blank is never part of a multi-byte character in either encoding.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // Only spaces and tabs count: a lone CR left at a line's end is kept, and so stays part of a
    // value.
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool InRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

// Bytes of the character at s[at]: a GB18030 double-byte or four-byte
// character as a whole, anything else (ASCII, a broken byte) alone, as a
// decoder that skips one bad byte and goes on would read it.
size_t CharLength(std::string_view s, size_t at, IniEncoding encoding) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // A lead byte in 0x81-0xFE needs a following byte; as the string's last byte it stands alone.
    if (encoding != IniEncoding::Gb18030 || !InRange(byte(at), 0x81, 0xFE) || at + 1 >= s.size()) {
        return 1;
    }
    if (InRange(byte(at + 1), 0x30, 0x39)) {
        // Four-byte form: lead, 0x30-0x39, 0x81-0xFE, 0x30-0x39. If the last two do not fit, only
        // the lead byte is taken, and the rest are read as single bytes.
        const bool four = at + 3 < s.size() && InRange(byte(at + 2), 0x81, 0xFE) &&
                          InRange(byte(at + 3), 0x30, 0x39);
        return four ? 4 : 1;
    }
    const unsigned char trail = byte(at + 1);
    // A double-byte trail is 0x40-0xFE but not 0x7F, so a lead byte followed by ']' (0x5D) is one
    // character, and that ']' never closes a section name.
    return (InRange(trail, 0x40, 0xFE) && trail != 0x7F) ? 2 : 1;
}

bool SameName(std::string_view a, std::string_view b, IniEncoding encoding) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Lengths come from `a` alone. Equal sizes and whole-character compares keep both strings in
    // step, and only ASCII A-Z fold, so every other byte must match exactly.
    for (size_t at = 0; at < a.size();) {
        const size_t length = CharLength(a, at, encoding);
        if (length == 1) {
            if (lower(a[at]) != lower(b[at])) {
                return false;
            }
        } else if (a.substr(at, length) != b.substr(at, length)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The section name of a header line "[name]", or nothing.
std::optional<std::string_view> SectionOf(std::string_view line, IniEncoding encoding) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    for (size_t at = 1; at < line.size();) {
        const size_t length = CharLength(line, at, encoding);
        if (length == 1 && line[at] == ']') {
            // The first ']' that is a whole character ends the name and anything after it is
            // ignored, so "[ Fetch ] ; note" names Fetch.
            return Trim(line.substr(1, at - 1));
        }
        at += length;
    }
    return std::nullopt;
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

// The key of a "key=value" line, or nothing. "=" is never part of a
// multi-byte character.
std::optional<std::string_view> KeyOf(std::string_view line) {
    if (IsComment(line)) {
        return std::nullopt;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(0, eq));
}

// The value of a key line: blanks around it dropped, one pair of quotes removed.
std::string ValueOf(std::string_view line) {
    // Called only on lines KeyOf accepted, so an '=' is present; the first one splits, so "a=b=c"
    // has the value "b=c".
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    // A lone double quote stays as it is; a value of two quotes becomes empty.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// A value that would lose blanks or quotes on reading is written quoted.
std::string QuoteIfNeeded(std::string_view value) {
    const bool blankAtEdge = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                                value.back() == ' ' || value.back() == '\t');
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // Adds back the pair ValueOf removes. A value with a blank at an edge reads back with it, and
    // a value already in quotes gets a second pair, so it reads back with its own quotes.
    if (blankAtEdge || quoted) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes, IniEncoding encoding) {
    IniDocument doc;
    doc.encoding_ = encoding;
    // The bytes sit on the heap behind a unique_ptr, so the lines' views stay valid when the
    // document is moved, as it is on return.
    doc.bytes_ = std::make_unique<std::string>(bytes);
    const std::string_view all = *doc.bytes_;
    bool newlineSeen = false;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        Line line;
        // A final line without '\n' keeps an empty end. Input ending in '\n' adds no empty last
        // line, and empty input gives no lines.
        if (end == std::string_view::npos) {
            line.text = all.substr(start);
        } else {
            line.text = all.substr(start, end - start);
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.remove_suffix(1);
                line.end = kCrLf;
            } else {
                line.end = kLf;
            }
            if (!newlineSeen) {
                doc.newline_ = line.end;
                newlineSeen = true;
            }
        }
        doc.lines_.push_back(std::move(line));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return doc;
}

IniDocument::Located IniDocument::Locate(std::string_view section,
                                         std::span<const std::string_view> keys) const {
    Located found;
    found.keyLines.resize(keys.size());
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view text = lines_[i].text;
        if (auto name = SectionOf(text, encoding_)) {
            if (inSection) {
                break;  // only the first section of that name counts
            }
            if (SameName(*name, section, encoding_)) {
                inSection = true;
                found.sectionLine = i;
                found.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        // Any non-blank line, comments too, moves insertAt past it, so blank lines at a section's
        // end stay after keys added there. A header at 2, keys at 3 and 4, a blank at 5 and the
        // next header at 6 give insertAt 5.
        if (!Trim(text).empty()) {
            found.insertAt = i + 1;
        }
        if (auto k = KeyOf(text)) {
            for (size_t key = 0; key < keys.size(); ++key) {
                // Only the first line of each key is recorded; a later duplicate is neither read
                // nor replaced.
                if (!found.keyLines[key] && SameName(*k, keys[key], encoding_)) {
                    found.keyLines[key] = i;
                }
            }
        }
    }
    return found;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    return GetAll(section, std::span<const std::string_view>(&key, 1)).front();
}

std::vector<std::optional<std::string>> IniDocument::GetAll(
    std::string_view section, std::span<const std::string_view> keys) const {
    const Located found = Locate(section, keys);
    std::vector<std::optional<std::string>> values(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (found.keyLines[i]) {
            values[i] = ValueOf(lines_[*found.keyLines[i]].text);
        }
    }
    return values;
}

void IniDocument::Replace(Line& line, std::string text) {
    // The text lives behind its own unique_ptr, so the view stays valid when lines_ grows or
    // shifts and moves the Line.
    line.own = std::make_unique<std::string>(std::move(text));
    line.text = *line.own;
}

void IniDocument::Insert(size_t at, std::string text) {
    // A last line without a line end gets one, or the new line would join it.
    if (at > 0 && lines_[at - 1].end.empty()) {
        lines_[at - 1].end = newline_;
    }
    Line line;
    line.end = newline_;
    Replace(line, std::move(text));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    SetAll(section, std::span<const std::string_view>(&key, 1),
           std::span<const std::string_view>(&value, 1));
}

void IniDocument::SetAll(std::string_view section, std::span<const std::string_view> keys,
                         std::span<const std::string_view> values) {
    const Located found = Locate(section, keys);
    size_t insertAt = found.insertAt;
    // A missing section is appended at the end of the file, named exactly as passed, and its keys
    // follow it.
    if (!found.sectionLine) {
        insertAt = lines_.size();
        Insert(insertAt++, "[" + std::string(section) + "]");
    }
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        // A replaced line loses its old spacing and quoting but keeps its line end.
        std::string text = std::string(keys[i]) + "=" + QuoteIfNeeded(values[i]);
        if (found.keyLines[i]) {
            // Lines found lie before insertAt, so earlier insertions never move them.
            Replace(lines_[*found.keyLines[i]], std::move(text));
        } else {
            // insertAt grows with each insertion, so added keys keep the order of `keys`.
            Insert(insertAt++, std::move(text));
        }
    }
}

std::string IniDocument::Serialize() const {
    size_t size = 0;
    for (const Line& line : lines_) {
        size += line.text.size() + line.end.size();
    }
    std::string out;
    out.reserve(size);
    for (const Line& line : lines_) {
        out += line.text;
        out += line.end;
    }
    return out;
}

// Reads only the first section of that name, as Locate does, and returns every key line in it,
// duplicates included, trimmed as KeyOf returns them.
std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    bool inSection = false;
    for (const Line& line : lines_) {
        if (auto name = SectionOf(line.text, encoding_)) {
            if (inSection) {
                break;
            }
            inSection = SameName(*name, section, encoding_);
        } else if (inSection) {
            if (auto k = KeyOf(line.text)) {
                keys.emplace_back(*k);
            }
        }
    }
    return keys;
}

}  // namespace velmora::app
