// Conversion between the program's UTF-8 texts and GB18030, the encoding of
// the settings file: a superset of GBK that can hold every Unicode character.
#pragma once

#include <string>
#include <string_view>

namespace velmora::app {

// Invalid UTF-8 sequences become U+FFFD first, so nothing is silently dropped.
std::string Utf8ToGb18030(std::string_view utf8);

// Bytes that are not GB18030 become U+FFFD, one per offending byte.
std::string Gb18030ToUtf8(std::string_view gb18030);

}  // namespace velmora::app
