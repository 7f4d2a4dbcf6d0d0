/*
 * Sends one HTTP/1.1 request over a fresh loopback TCP connection and turns the reply into a
 * RawResponse. RawRequest builds the request text with "Connection: close" and writes all of it.
 * It then reads until the server closes the connection and hands the collected bytes to
 * ParseResponse. RawGet forwards to RawRequest with an empty body. The Socket owner closes the
 * descriptor on every exit path, throws included, and WaitFor bounds each read so a silent server
 * ends in an exception rather than a hang.
 */
#include "tests/demo/proxy_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace velmora::demo {
namespace {

// A watchdog, not a measurement: only a hung server comes near it.
constexpr int kWatchdogMs = 60'000;

// Owns one descriptor from construction to destruction; copying is deleted so the descriptor is
// closed exactly once.
class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::runtime_error("socket failed");
        }
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

// Retries poll when a signal interrupts it; returns false on the watchdog timeout (poll gives 0)
// and on any other poll error.
bool WaitFor(int fd, short events) {
    pollfd ready{fd, events, 0};
    int result = 0;
    do {
        result = poll(&ready, 1, kWatchdogMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// Needs the "HTTP/1.1 " prefix and a blank line; the status is the three characters after that
// nine-character prefix, so "HTTP/1.1 303 See Other" gives 303. The body is everything after the
// blank line, taken whole without Content-Length, which works because the server closes the
// connection.
RawResponse ParseResponse(const std::string& bytes) {
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos || !bytes.starts_with("HTTP/1.1 ")) {
        throw std::runtime_error("malformed reply: " + bytes.substr(0, 200));
    }
    RawResponse response;
    response.status = std::stoi(bytes.substr(9, 3));
    std::string_view fields = std::string_view(bytes).substr(0, headEnd);
    // Drops the status line so the loop sees only header fields.
    fields.remove_prefix(std::min(fields.size(), fields.find("\r\n") + 2));
    while (!fields.empty()) {
        const auto end = fields.find("\r\n");
        const std::string_view line = fields.substr(0, end);
        // A last field without a trailing CRLF empties the view and ends the loop.
        fields = end == std::string_view::npos ? std::string_view{} : fields.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            throw std::runtime_error("malformed header line");
        }
        std::string_view value = line.substr(colon + 1);
        // Drops leading spaces only; an all-space value becomes empty because find_first_not_of
        // gives npos and min clamps it to the size.
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(' ')));
        response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    response.body = bytes.substr(headEnd + 4);
    return response;
}

}  // namespace

RawResponse RawGet(std::uint16_t port, const std::string& target,
                   const testing::HeaderList& fields) {
    return RawRequest(port, "GET", target, fields);
}

RawResponse RawRequest(std::uint16_t port, const std::string& method, const std::string& target,
                       const testing::HeaderList& fields, const std::string& body) {
    Socket connection;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(connection.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    // The target goes out verbatim, so an absolute address yields absolute-form and a path yields
    // origin-form.
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : fields) {
        request += name + ": " + value + "\r\n";
    }
    // An empty body sends no Content-Length field at all.
    if (!body.empty()) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    // "Connection: close" lets the read loop below treat end-of-stream as the end of the reply.
    request += "Connection: close\r\n\r\n" + body;
    std::string_view unsent = request;
    while (!unsent.empty()) {
        // MSG_NOSIGNAL makes a peer that already closed show up as an error here instead of
        // raising SIGPIPE.
        const ssize_t sent = send(connection.Fd(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            throw std::runtime_error("send failed");
        }
        unsent.remove_prefix(static_cast<std::size_t>(sent));
    }

    std::string received;
    char chunk[16 * 1024];
    while (true) {
        // Each wait gets the full watchdog on its own, so a slow trickle of chunks can take longer
        // in total.
        if (!WaitFor(connection.Fd(), POLLIN)) {
            throw std::runtime_error("no reply from the demo marketplace");
        }
        const ssize_t count = recv(connection.Fd(), chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw std::runtime_error("recv failed");
        }
        if (count == 0) {
            break;
        }
        received.append(chunk, static_cast<std::size_t>(count));
    }
    return ParseResponse(received);
}

}  // namespace velmora::demo
