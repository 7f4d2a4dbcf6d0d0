// Turning a response body into the program's text: inflating gzip and deflate
// bodies with a size cap, and decoding the charset to UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::web {

// Inflates a body sent with Content-Encoding gzip or deflate (zlib-wrapped or
// raw, as servers send both under "deflate"). Other encodings pass unchanged.
// Nothing when the stream is corrupt, cut off, or would exceed `maxBytes`.
std::optional<std::string> DecodeContentEncoding(std::string_view body,
                                                 std::string_view contentEncoding,
                                                 std::size_t maxBytes);

// The body as valid UTF-8: kept when the Content-Type names utf-8, decoded
// from GB18030 when it names gbk, gb2312 or gb18030; with no usable charset it
// is kept when it is valid UTF-8 and decoded from GB18030 otherwise, since
// older services answer in GBK without saying so.
std::string BodyToUtf8(std::string_view body, std::string_view contentType);

}  // namespace velmora::web
