// Compressing fixtures the way a marketplace server sends them under
// Content-Encoding, so tests can serve pre-encoded bodies.
#pragma once

#include <string>
#include <string_view>

namespace velmora::testing {

// The gzip format (RFC 1952), as sent under "Content-Encoding: gzip".
std::string GzipEncode(std::string_view bytes);

// "Content-Encoding: deflate": zlib-wrapped (RFC 1950) as the standard says, or raw
// deflate (RFC 1951) when not wrapped, which many servers send under the same name.
std::string DeflateEncode(std::string_view bytes, bool zlibWrapped);

}  // namespace velmora::testing
