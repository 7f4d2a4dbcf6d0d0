/*
 * Runs a loopback HTTP/1.1 server. One accept thread polls the listening socket and starts one
 * thread per connection; each thread runs a Connection that reads a request head and body, records
 * the request, looks up a handler by exact path, and sends the reply as its delivery mode says.
 * Routes, the fallback, the recorded requests and the list of connection threads share one mutex,
 * and a condition variable signals each new recording. Stopping writes one byte to a pipe that
 * every poll also watches, so the accept thread and every connection leave their waits and the
 * destructor can join them.
 */
#include "marketplace_double/fake_marketplace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "marketplace_double/header_lookup.h"
#include "marketplace_double/request_head.h"

namespace velmora::testing {
namespace {

// Caps keep a runaway client from eating the test's memory; real requests are far smaller.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A chunk-size or trailer line longer than this that has no line end yet makes ReadLine fail,
// which ends the connection.
constexpr std::size_t kMaxLineBytes = 8 * 1024;
// Limit on a request body, checked against Content-Length and against the running sum of chunk
// sizes.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// The destructor reads at most this many rounds before closing, so a client that keeps sending
// cannot hold it. Because the sockets are non-blocking, the drain stops as soon as recv finds
// nothing waiting.
constexpr int kMaxDrainRounds = 64;
constexpr int kListenBacklog = 64;
// poll() timeout meaning no limit; only the socket or the wake pipe ends such a wait.
constexpr int kWaitForever = -1;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(10);

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Searched linearly by ReasonPhrase. A status not listed here still goes out, with a placeholder
// phrase.
constexpr std::pair<int, std::string_view> kReasonPhrases[] = {
    {200, "OK"},
    {204, "No Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
};

std::string_view ReasonPhrase(int status) {
    for (const auto& [code, phrase] : kReasonPhrases) {
        if (code == status) {
            return phrase;
        }
    }
    return "Status";  // clients read the code, never the phrase
}

// The default fallback ignores the request and answers 404 with a small HTML page. The connection
// stays open unless the client asks to close it.
HttpReply NotFound(const ReceivedRequest&) {
    HttpReply reply;
    reply.status = 404;
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.body =
        "<html><head><title>404 Not Found</title></head>"
        "<body><h1>Not Found</h1></body></html>";
    return reply;
}

// Used for failures the server detects itself: a malformed head, a head that is too large, or a
// handler that threw. closeAfter ends the connection once the reply is sent.
HttpReply ErrorReply(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    reply.body = std::move(body);
    reply.closeAfter = true;
    return reply;
}

// Lower-cases only the ASCII letters in a copy of value, then looks for token as a substring, so
// token must already be lower-case. For example, "Keep-Alive, Upgrade" becomes "keep-alive,
// upgrade", which contains "keep-alive".
bool ContainsIgnoringCase(std::string_view value, std::string_view token) {
    std::string lower(value);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower.find(token) != std::string::npos;
}

// Whether the client wants the connection closed after this exchange.
bool ClientClosesAfter(const ReceivedRequest& request) {
    // HTTP/1.0 closes unless Connection mentions keep-alive; any other version, including an empty
    // one, stays open unless Connection mentions close.
    const auto connection = HeaderValue(request, "Connection");
    if (request.version == "HTTP/1.0") {
        return !connection || !ContainsIgnoringCase(*connection, "keep-alive");
    }
    return connection && ContainsIgnoringCase(*connection, "close");
}

// The status line always says HTTP/1.1, whatever version the client used. Content-Length is added
// from the body size only when the reply sets neither it nor Transfer-Encoding, and Connection:
// close is added only when closing and the reply sets no Connection itself. For HEAD the length
// still counts the full body, which Deliver then leaves out.
std::string ReplyHead(const HttpReply& reply, bool announceClose) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    head += ReasonPhrase(reply.status);
    head += "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (!HeaderValue(reply.headers, "Content-Length") &&
        !HeaderValue(reply.headers, "Transfer-Encoding")) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    if (announceClose && !HeaderValue(reply.headers, "Connection")) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    return head;
}

}  // namespace

// One accepted TCP connection: reads requests one after the other and answers
// each as its reply prescribes. Every wait also watches the server's wake pipe,
// so stopping the server ends it wherever it is.
class FakeMarketplace::Connection {
  public:
    // index is this connection's position in accept order; Run copies it into every request read
    // here.
    Connection(FakeMarketplace& server, int fd, int index)
        : server_(server), fd_(fd), index_(index) {}
    ~Connection() {
        // Drop what the client sent unasked, so closing sends FIN rather than RST
        // and the client can still read everything we wrote.
        char scratch[kReadChunk];
        for (int round = 0; round < kMaxDrainRounds && recv(fd_, scratch, sizeof scratch, 0) > 0;
             ++round) {
        }
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Run();

  private:
    // Waits until the socket has `events`; false once the server is stopping.
    bool WaitFor(short events);
    // Sleeps for `duration`; false when the server started stopping meanwhile.
    bool Sleep(std::chrono::milliseconds duration);
    // Reads more bytes into buffer_; false at the end of the stream or on stop.
    bool Fill();
    bool SendAll(std::string_view bytes);

    std::optional<std::string> ReadHead();
    std::optional<std::string> ReadLine();
    std::optional<std::string> ReadExact(std::size_t count);
    bool ReadBody(ReceivedRequest& request);
    // Sends `reply`; true when the connection stays open for another request.
    bool Deliver(const HttpReply& reply, const ReceivedRequest& request);
    void IdleUntilClientLeaves();

    FakeMarketplace& server_;
    int fd_;
    int index_;
    std::string buffer_;
};

// Serves requests one after another on this connection. A request is recorded only after its body
// has been read in full, so WaitForRequests never counts a half-read one. A malformed head gets
// 400 and ends the connection, while a failed body read ends it without a reply. The handler runs
// outside the server mutex because FindHandler returns a copy.
void FakeMarketplace::Connection::Run() {
    while (true) {
        const std::optional<std::string> head = ReadHead();
        if (!head) {
            return;
        }
        std::optional<ReceivedRequest> request = ParseRequestHead(*head);
        if (!request) {
            Deliver(ErrorReply(400, "malformed request head\n"), ReceivedRequest{});
            return;
        }
        request->connection = index_;
        if (!ReadBody(*request)) {
            return;
        }
        server_.Record(*request);

        HttpReply reply;
        try {
            reply = server_.FindHandler(request->path)(*request);
        } catch (const std::exception& error) {
            // A throwing handler becomes a 500 reply that closes the connection; the request has
            // already been recorded.
            reply = ErrorReply(500, std::string("handler threw: ") + error.what() + "\n");
        }
        if (!Deliver(reply, *request)) {
            return;
        }
    }
}

// Polls the socket and the wake pipe together with no timeout. The pipe is checked first, so
// stopping wins even when the socket is ready as well. Any revents on the socket, including error
// or hang-up, counts as ready and leaves the following recv or send to report it.
bool FakeMarketplace::Connection::WaitFor(short events) {
    pollfd fds[2] = {{fd_, events, 0}, {server_.wakeReadFd_, POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, kWaitForever) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

// Polls only the wake pipe and recomputes the time left each round, so an EINTR does not stretch
// the sleep. The timeout is capped at 60 s to fit an int, and ceil rounds up, so 0.3 ms left still
// waits 1 ms instead of returning early.
bool FakeMarketplace::Connection::Sleep(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    pollfd wake{server_.wakeReadFd_, POLLIN, 0};
    while (true) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const int timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        const int ready = poll(&wake, 1, timeout);
        if (ready > 0) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Returns after the first recv that brings any bytes, appending them to buffer_. A return of 0
// means the peer closed. EAGAIN waits on poll and retries; any other error ends the connection.
bool FakeMarketplace::Connection::Fill() {
    char chunk[kReadChunk];
    while (true) {
        const ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
        if (received > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(received));
            return true;
        }
        if (received == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (!WaitFor(POLLIN)) {
            return false;
        }
    }
}

// MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that would
// end the test process. Partial sends advance the view; a return of 0 or any unhandled error gives
// false.
bool FakeMarketplace::Connection::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT)) {
            continue;
        }
        return false;
    }
    return true;
}

std::optional<std::string> FakeMarketplace::Connection::ReadHead() {
    while (true) {
        // A client may send stray line ends between requests; they belong to no head.
        const auto start = buffer_.find_first_not_of("\r\n");
        buffer_.erase(0, start == std::string::npos ? buffer_.size() : start);

        // A head ends at the first blank line, written either as CRLF CRLF or as LF LF, and
        // whichever comes first wins. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n", lfEnd stays npos
        // and end falls 4 past the CRLF match. Bytes after end stay in buffer_ as the body or the
        // next request.
        const auto crlfEnd = buffer_.find("\r\n\r\n");
        const auto lfEnd = buffer_.find("\n\n");
        const std::size_t end = std::min(crlfEnd == std::string::npos ? crlfEnd : crlfEnd + 4,
                                         lfEnd == std::string::npos ? lfEnd : lfEnd + 2);
        if (end != std::string::npos) {
            std::string head = buffer_.substr(0, end);
            buffer_.erase(0, end);
            return head;
        }
        // Reached only when no end was found: once more than 64 KiB have arrived without a blank
        // line, the client gets 431 and the connection ends.
        if (buffer_.size() > kMaxHeadBytes) {
            Deliver(ErrorReply(431, "request head too large\n"), ReceivedRequest{});
            return std::nullopt;
        }
        if (!Fill()) {
            return std::nullopt;
        }
    }
}

// Returns the text before the next LF and consumes the LF, dropping one trailing CR. With no LF
// yet, it fails once buffer_ holds more than kMaxLineBytes or the stream ends.
std::optional<std::string> FakeMarketplace::Connection::ReadLine() {
    while (true) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        if (buffer_.size() > kMaxLineBytes || !Fill()) {
            return std::nullopt;
        }
    }
}

// Fills until count bytes are buffered, then returns exactly those; extra bytes stay for the next
// read. A count of 0 returns an empty string without reading.
std::optional<std::string> FakeMarketplace::Connection::ReadExact(std::size_t count) {
    while (buffer_.size() < count) {
        if (!Fill()) {
            return std::nullopt;
        }
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return bytes;
}

// Chunked transfer coding takes precedence when both it and Content-Length are present. Returning
// false drops the connection without a reply.
bool FakeMarketplace::Connection::ReadBody(ReceivedRequest& request) {
    const auto transferEncoding = HeaderValue(request, "Transfer-Encoding");
    if (transferEncoding && ContainsIgnoringCase(*transferEncoding, "chunked")) {
        while (true) {
            const std::optional<std::string> sizeLine = ReadLine();
            if (!sizeLine) {
                return false;
            }
            char* end = nullptr;
            // Reads the hex size and ignores anything after it, such as chunk extensions, so
            // "1a;x=y" gives 26. A line without a leading hex number fails, as does a chunk that
            // would push the total past kMaxBodyBytes.
            const unsigned long long size = std::strtoull(sizeLine->c_str(), &end, 16);
            if (end == sizeLine->c_str() || request.body.size() + size > kMaxBodyBytes) {
                return false;
            }
            if (size == 0) {
                break;
            }
            const std::optional<std::string> chunk = ReadExact(static_cast<std::size_t>(size));
            // The chunk data must be followed by an empty line, a bare CRLF or LF; anything else
            // there fails the body.
            const std::optional<std::string> chunkEnd = chunk ? ReadLine() : std::nullopt;
            if (!chunkEnd || !chunkEnd->empty()) {
                return false;
            }
            request.body += *chunk;
        }
        // Trailer fields, if any, end with an empty line.
        while (true) {
            const std::optional<std::string> trailer = ReadLine();
            if (!trailer) {
                return false;
            }
            if (trailer->empty()) {
                return true;
            }
        }
    }

    // A request with neither chunked coding nor Content-Length has no body.
    const auto contentLength = HeaderValue(request, "Content-Length");
    if (!contentLength) {
        return true;
    }
    char* end = nullptr;
    const unsigned long long length = std::strtoull(contentLength->c_str(), &end, 10);
    // The value must end right after its decimal digits: "12" is accepted, while "12abc" or "12 "
    // fail because end does not reach the terminator.
    if (end == contentLength->c_str() || *end != '\0' || length > kMaxBodyBytes) {
        return false;
    }
    std::optional<std::string> body = ReadExact(static_cast<std::size_t>(length));
    if (!body) {
        return false;
    }
    request.body = std::move(*body);
    return true;
}

// The modes that send nothing are handled first: CloseWithoutReply drops the connection at once,
// and NeverAnswer holds it until the client leaves. The other modes share one head, which
// announces close when the reply or the client asks for it.
bool FakeMarketplace::Connection::Deliver(const HttpReply& reply, const ReceivedRequest& request) {
    switch (reply.delivery) {
        case Delivery::CloseWithoutReply:
            return false;
        case Delivery::NeverAnswer:
            IdleUntilClientLeaves();
            return false;
        case Delivery::Whole:
        case Delivery::Drip:
        case Delivery::CutOff:
            break;
    }

    const bool closing = reply.closeAfter || ClientClosesAfter(request);
    const std::string head = ReplyHead(reply, closing);
    // A HEAD request gets the head only; its Content-Length still gives the full body size.
    const std::string_view body = request.method == "HEAD" ? std::string_view{} : reply.body;
    switch (reply.delivery) {
        case Delivery::Whole:
            // Head and body go out in one buffer. The connection stays open only when the send
            // worked and neither side asked to close.
            return SendAll(head + std::string(body)) && !closing;
        case Delivery::CutOff:
            // Sends the head and at most cutAfter bytes of the body, then drops the connection, so
            // the client sees a body shorter than Content-Length. With cutAfter 10 and a 100-byte
            // body, 10 bytes follow the head.
            SendAll(head + std::string(body.substr(0, std::min(reply.cutAfter, body.size()))));
            return false;
        case Delivery::Drip:
            if (!SendAll(head)) {
                return false;
            }
            // Each byte waits dripInterval before it is sent, so an n-byte body takes about n
            // intervals. Stopping the server or a failed send ends the drip and the connection.
            for (const char byte : body) {
                if (!Sleep(reply.dripInterval) || !SendAll(std::string_view(&byte, 1))) {
                    return false;
                }
            }
            return !closing;
        case Delivery::NeverAnswer:
        case Delivery::CloseWithoutReply:
            break;
    }
    return false;
}

void FakeMarketplace::Connection::IdleUntilClientLeaves() {
    // Whatever the client sends meanwhile is ignored; its closing ends the wait.
    while (Fill()) {
        buffer_.clear();
    }
}

FakeMarketplace::FakeMarketplace() : FakeMarketplace(0) {}

// The wake pipe is made first and non-blocking, so the destructor's write never blocks. The server
// listens on the loopback address only; with port 0 the OS picks the port and getsockname reads it
// back. On any failure, every descriptor opened so far is closed and errno is restored before
// throwing, since close may change it.
FakeMarketplace::FakeMarketplace(std::uint16_t port) : fallback_(NotFound) {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ThrowSystemError("pipe2");
    }
    wakeReadFd_ = wake[0];
    wakeWriteFd_ = wake[1];

    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // A fixed port must be usable again at once after a restart, despite TIME_WAIT.
    const int reuse = 1;
    if (listenFd_ < 0 ||
        (port != 0 && setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, kListenBacklog) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        if (listenFd_ >= 0) {
            close(listenFd_);
        }
        close(wakeReadFd_);
        close(wakeWriteFd_);
        errno = error;
        ThrowSystemError("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The accept thread starts last, once the descriptors and the port are set.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// stopping_ is set under the mutex before the wake byte is written. AcceptLoop checks it under the
// same mutex before adding a thread, so no connection thread can be added once this point is
// passed. An EINTR retries the write.
FakeMarketplace::~FakeMarketplace() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const char wake = 1;
    while (write(wakeWriteFd_, &wake, 1) < 0 && errno == EINTR) {
    }
    acceptThread_.join();
    // The accept thread has ended, so the list of connection threads no longer grows.
    for (std::thread& thread : connectionThreads_) {
        thread.join();
    }
    close(listenFd_);
    close(wakeReadFd_);
    close(wakeWriteFd_);
}

std::string FakeMarketplace::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Wraps the fixed reply in a handler that returns a copy of it for every request.
void FakeMarketplace::Serve(const std::string& path, HttpReply reply) {
    Handle(path, [reply = std::move(reply)](const ReceivedRequest&) { return reply; });
}

void FakeMarketplace::Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void FakeMarketplace::SetFallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

// Returns a copy, so the caller can inspect it while connections keep recording.
std::vector<ReceivedRequest> FakeMarketplace::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ReceivedRequest> FakeMarketplace::RequestsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedRequest> matching;
    std::ranges::copy_if(requests_, std::back_inserter(matching),
                         [&](const ReceivedRequest& request) { return request.path == path; });
    return matching;
}

// Counts threads started, not connections still open; the list only grows until destruction.
int FakeMarketplace::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connectionThreads_.size());
}

// The predicate form returns at once when enough requests are already recorded and ignores
// spurious wakeups.
bool FakeMarketplace::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// The wake pipe is checked before the listening socket, so no connection is accepted once stopping
// has been signalled.
void FakeMarketplace::AcceptLoop() {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, kWaitForever) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors, say: back off instead of spinning on a ready socket.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED) {
                // Backs off for up to kAcceptRetryDelay while watching only the wake pipe, so
                // stopping still cuts the wait short. The listed errnos simply retry.
                poll(&fds[1], 1, static_cast<int>(kAcceptRetryDelay.count()));
            }
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            close(fd);
            return;
        }
        // The index is the thread's position in connectionThreads_, so connections are numbered 0,
        // 1, 2 in accept order. The thread is added under the mutex the destructor takes when it
        // sets stopping_.
        const int index = static_cast<int>(connectionThreads_.size());
        // The Connection lives on the thread's stack; its destructor drains and closes the socket
        // when Run returns.
        connectionThreads_.emplace_back([this, fd, index] { Connection(*this, fd, index).Run(); });
    }
}

// Notifies after releasing the lock, so threads woken in WaitForRequests can take it at once.
void FakeMarketplace::Record(const ReceivedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    requestArrived_.notify_all();
}

// Returns the handler by value, so the caller can run it after the lock is released; a path with
// no route gets the fallback.
Handler FakeMarketplace::FindHandler(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto route = routes_.find(path);
    return route != routes_.end() ? route->second : fallback_;
}

}  // namespace velmora::testing
