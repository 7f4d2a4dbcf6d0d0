#include "app/ini_document.h"

#include <algorithm>

namespace velmora::app {
namespace {

std::string_view Trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The section name of a header line "[name]", or nothing.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

// The key of a "key=value" line, or nothing.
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

// A value that would lose blanks or quotes on reading is written quoted.
std::string QuoteIfNeeded(std::string_view value) {
    const bool blankAtEdge = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                                value.back() == ' ' || value.back() == '\t');
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (blankAtEdge || quoted) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        doc.lines_.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return doc;
}

IniDocument::Located IniDocument::Locate(std::string_view section, std::string_view key) const {
    Located found;
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto name = SectionOf(lines_[i])) {
            if (inSection) {
                break;  // only the first section of that name counts
            }
            if (SameName(*name, section)) {
                inSection = true;
                found.sectionLine = i;
                found.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!Trim(lines_[i]).empty()) {
            found.insertAt = i + 1;
        }
        if (auto k = KeyOf(lines_[i]); k && !found.keyLine && SameName(*k, key)) {
            found.keyLine = i;
        }
    }
    return found;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const Located found = Locate(section, key);
    if (!found.keyLine) {
        return std::nullopt;
    }
    const std::string& line = lines_[*found.keyLine];
    std::string_view value = Trim(std::string_view(line).substr(line.find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + QuoteIfNeeded(value);
    const Located found = Locate(section, key);
    if (found.keyLine) {
        lines_[*found.keyLine] = std::move(line);
    } else if (found.sectionLine) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(found.insertAt),
                      std::move(line));
    } else {
        while (!lines_.empty() && Trim(lines_.back()).empty()) {
            lines_.pop_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
    }
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    bool inSection = false;
    for (const std::string& line : lines_) {
        if (auto name = SectionOf(line)) {
            if (inSection) {
                break;
            }
            inSection = SameName(*name, section);
        } else if (inSection) {
            if (auto k = KeyOf(line)) {
                keys.emplace_back(*k);
            }
        }
    }
    return keys;
}

}  // namespace velmora::app
