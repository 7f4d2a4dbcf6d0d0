// A small INI reader and writer that changes only the values it is asked to
// and keeps every other line of the file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

class IniDocument {
  public:
    // `text` is UTF-8 with LF or CR LF line ends.
    static IniDocument Parse(std::string_view text);

    // The value of the first `key` in the first section named `section`
    // (names compare without regard to ASCII case, blanks around them do not
    // count). Blanks around a value are dropped and one pair of surrounding
    // double quotes is removed, as the platform's INI routines do.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces that value in place, or adds the key at the end of its section,
    // or adds the section at the end. `value` must hold no line break.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file with CR LF line ends.
    std::string Serialize() const;

    // Every key of `section`, in file order.
    std::vector<std::string> Keys(std::string_view section) const;

  private:
    struct Located {
        std::optional<size_t> sectionLine;
        std::optional<size_t> keyLine;
        size_t insertAt = 0;  // where a missing key of the section goes
    };
    Located Locate(std::string_view section, std::string_view key) const;

    std::vector<std::string> lines_;
};

}  // namespace velmora::app
