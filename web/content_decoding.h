// Turning a response body into the program's text: inflating gzip and deflate
// bodies with a size cap, and decoding the charset to UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::web {

enum class DecodeFailure {
    None,
    TooLarge,       // a layer, or the body itself, would exceed the cap
    Corrupt,        // a compressed layer is damaged or cut off
    UnknownCoding,  // a coding we cannot undo, or more layers than any server sends
};

// Undoes the codings of a Content-Encoding list such as "gzip" or "gzip, gzip",
// the last applied first: gzip, and deflate zlib-wrapped or raw (servers send
// both under that name); "identity" and an empty list leave the body as it is.
// Nothing when a coding is unknown, a stream is corrupt or cut off, or any
// layer would exceed `maxBytes`; `failure`, when given, says which.
std::optional<std::string> DecodeContentEncoding(std::string_view body,
                                                 std::string_view contentEncoding,
                                                 std::size_t maxBytes,
                                                 DecodeFailure* failure = nullptr);

// The body as valid UTF-8: kept when the Content-Type names utf-8, decoded
// from GB18030 when it names gbk, gb2312 or gb18030; with no usable charset it
// is kept when it is valid UTF-8 and decoded from GB18030 otherwise, since
// older services answer in GBK without saying so.
std::string BodyToUtf8(std::string_view body, std::string_view contentType);

}  // namespace velmora::web
