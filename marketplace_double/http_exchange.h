// The values a fake marketplace exchanges with the client under test: what it
// recorded of each request and how a scripted reply is to be delivered.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How the reply's bytes reach the client; all but Whole model a broken or slow server.
enum class Delivery {
    Whole,             // head and body at once
    Drip,              // head at once, then one body byte per dripInterval
    CutOff,            // full Content-Length declared, cutAfter body bytes, then close
    NeverAnswer,       // read the request, then stay silent until the client gives up
    CloseWithoutReply  // read the request, then close without a byte
};

struct HttpReply {
    int status = 200;
    HeaderList headers;  // sent in this order; Content-Length added unless present
    std::string body;    // sent as is (pre-encoded bytes when a test wants gzip)
    Delivery delivery = Delivery::Whole;
    std::size_t cutAfter = 0;
    std::chrono::milliseconds dripInterval{100};
    bool closeAfter = false;  // close the connection after this reply (else keep-alive)
};

struct ReceivedRequest {
    std::string method;
    std::string target;  // exactly as sent (absolute-form when we were used as a proxy)
    std::string path;    // path only, from origin-form or absolute-form
    std::string query;   // raw query without '?'
    std::string version;
    HeaderList headers;  // in arrival order, names as sent
    std::string head;    // raw bytes: request line and headers through the blank line
    std::string body;    // request body, de-chunked; GET requests have none
    int connection = 0;  // 0-based index of the TCP connection it arrived on
};

using Handler = std::function<HttpReply(const ReceivedRequest&)>;

}  // namespace velmora::testing
