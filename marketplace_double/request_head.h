// Reading an HTTP/1.1 request head (request line and header fields) into a
// ReceivedRequest, kept apart from the sockets so it can be tested on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marketplace_double/http_exchange.h"

namespace velmora::testing {

struct TargetParts {
    std::string path;
    std::string query;
};

// Splits an origin-form ("/a?b") or absolute-form ("http://host:port/a?b") request-target.
// An absolute-form target without a path has the path "/"; other forms ("*", host:port)
// keep the whole target as their path.
TargetParts SplitTarget(std::string_view target);

// Parses `head`, which runs through the blank line that ends the header fields.
// Line ends may be CR LF or a bare LF. Returns nothing when the request line or
// a header line is malformed. The body and the connection index are left empty.
std::optional<ReceivedRequest> ParseRequestHead(std::string_view head);

}  // namespace velmora::testing
