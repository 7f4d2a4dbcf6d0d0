// A bare HTTP/1.1 client for the demo marketplace's tests: it sends a request in
// exactly the form asked for, as the program sends it to its proxy (absolute-form)
// or as a client talks to a server (origin-form with a Host field).
#pragma once

#include <cstdint>
#include <string>

#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

struct RawResponse {
    int status = 0;
    testing::HeaderList headers;
    std::string body;  // as it came, still compressed when the server compressed it
};

// Sends "GET <target> HTTP/1.1", the given fields and "Connection: close" to
// 127.0.0.1:port and reads the reply to its end. Throws std::runtime_error when the
// exchange fails or stalls for far longer than any answer of the demo takes.
RawResponse RawGet(std::uint16_t port, const std::string& target,
                   const testing::HeaderList& fields);

// The same with any method; a non-empty body goes with its Content-Length.
RawResponse RawRequest(std::uint16_t port, const std::string& method, const std::string& target,
                       const testing::HeaderList& fields, const std::string& body = "");

}  // namespace velmora::demo
