// A small INI reader and writer that changes only the lines it is asked to and
// keeps every other line of the file byte for byte, line end included.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

// Where the characters of a file begin. In GB18030 the second byte of a
// double-byte character may be "]" or a letter; such a byte is never read as
// punctuation or folded. UTF-8 never puts an ASCII byte inside a character.
enum class IniEncoding { Utf8, Gb18030 };

class IniDocument {
  public:
    // `bytes` with LF or CR LF line ends; a lone CR belongs to its line.
    // Names and values are bytes in the document's encoding.
    static IniDocument Parse(std::string_view bytes, IniEncoding encoding = IniEncoding::Utf8);

    // The value of the first `key` in the first section named `section`
    // (names compare without regard to ASCII case, blanks around them do not
    // count). Blanks around a value are dropped and one pair of surrounding
    // double quotes is removed, as the platform's INI routines do.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Get for each of `keys`, in one pass over the file.
    std::vector<std::optional<std::string>> GetAll(std::string_view section,
                                                   std::span<const std::string_view> keys) const;

    // Replaces that line's text in place (its line end stays), or adds the key
    // at the end of its section, or adds the section at the end of the file.
    // Added lines end as the file's lines do (CR LF in a file without one).
    // `value` must hold no line break.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Set for each key and its value, in that order, in one pass over the
    // file. The keys name different keys.
    void SetAll(std::string_view section, std::span<const std::string_view> keys,
                std::span<const std::string_view> values);

    // The whole file: every line that was not set comes back as it was read.
    std::string Serialize() const;

    // Every key of `section`, in file order.
    std::vector<std::string> Keys(std::string_view section) const;

  private:
    // A line read from the file points into `bytes_`; a line set or added
    // holds its own text.
    struct Line {
        std::string_view text;
        std::string_view end;  // "\r\n", "\n", or empty for a last line without one
        std::unique_ptr<std::string> own;
    };
    struct Located {
        std::optional<size_t> sectionLine;
        std::vector<std::optional<size_t>> keyLines;
        size_t insertAt = 0;  // where a missing key of the section goes
    };
    Located Locate(std::string_view section, std::span<const std::string_view> keys) const;
    void Insert(size_t at, std::string text);
    static void Replace(Line& line, std::string text);

    IniEncoding encoding_ = IniEncoding::Utf8;
    std::string_view newline_ = "\r\n";
    std::unique_ptr<std::string> bytes_;
    std::vector<Line> lines_;
};

}  // namespace velmora::app
