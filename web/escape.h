// Escaping text for the machine-readable outputs that more than one front end
// writes: JSON string literals and TSV cells.
#pragma once

#include <string>
#include <string_view>

namespace velmora::web {

// A JSON string literal: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text);

// A TSV cell that a reader can turn back into the text: backslash, TAB, line
// feed and carriage return become \\, \t, \n and \r.
std::string TsvEscape(std::string_view text);

}  // namespace velmora::web
