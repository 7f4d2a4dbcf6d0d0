// Turning UTF-8 fixtures into the GBK bytes that the marketplace's older
// services send.
#pragma once

#include <string>
#include <string_view>

namespace velmora::testing {

// Converts with glibc's iconv to GB18030, which gives the GBK bytes for every GBK
// character. Throws std::runtime_error on input that is not valid UTF-8.
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace velmora::testing
