/*
 * Tests a scripted HTTP server double by talking to it over raw loopback sockets, so every byte
 * sent and received is under the test's control. RawClient writes requests verbatim and splits
 * what comes back into a head and a Content-Length body, keeping any extra bytes buffered for the
 * next read. Watchdog runs a thread that aborts the program if a scope outlives its limit, and Get
 * builds a minimal request head. The tests cover head parsing and target splitting, routing and
 * fallback, each delivery mode, connection reuse and closing, request bodies and concurrent
 * clients.
 */
#include "marketplace_double/fake_marketplace.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "marketplace_double/request_head.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// A blocked read gives up after this long, so a broken server fails a test instead of hanging it.
constexpr auto kReadWatchdog = 30s;

// What one ReadReply got; a reply cut short by the server keeps the bytes that did arrive, with
// complete false.
struct RawReply {
    std::string head;  // status line and header fields through the blank line
    std::string body;
    bool complete = false;  // the whole declared Content-Length arrived
};

// A bare HTTP client on a POSIX socket: it sends exactly the bytes it is given and
// shows exactly what came back, which is what a test of the server itself needs.
class RawClient {
  public:
    // Setup cannot continue without a socket, so a failed socket() ends the program; a failed
    // connect is only stored and left for Connected() to report.
    explicit RawClient(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0) {
            std::perror("socket");
            std::abort();
        }
        timeval timeout{};
        // SO_RCVTIMEO makes a recv that waits past 30 seconds fail with EAGAIN or EWOULDBLOCK,
        // which Fill turns into timedOut_.
        timeout.tv_sec = std::chrono::seconds(kReadWatchdog).count();
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The descriptor is owned alone, which is why copying is deleted: two copies would close the
    // same descriptor twice.
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }

    void Send(std::string_view bytes) {
        while (!bytes.empty()) {
            // send may take only part of the bytes, so the loop resends the rest. MSG_NOSIGNAL
            // makes writing to a closed peer return an error instead of raising SIGPIPE and ending
            // the test program.
            const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // A fatal assertion returns from Send itself, so a zero or negative result stops the
            // loop instead of spinning on it.
            ASSERT_GT(sent, 0) << "send failed";
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // Reads up to the blank line after the header fields.
    std::string ReadHead() {
        // Stops at the first blank line or once Fill fails. Bytes past the blank line stay in
        // buffer_ for the body or the next reply on a kept connection.
        while (buffer_.find("\r\n\r\n") == std::string::npos && Fill()) {
        }
        const auto end = buffer_.find("\r\n\r\n");
        // If the connection ended before a blank line, everything buffered is returned as the
        // head, possibly an empty string.
        const std::size_t length = end == std::string::npos ? buffer_.size() : end + 4;
        std::string head = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return head;
    }

    // Reads one reply whose body length is given by Content-Length.
    RawReply ReadReply() {
        RawReply reply;
        reply.head = ReadHead();
        // A head without a Content-Length field declares 0, so the body is read as empty.
        const std::size_t declared = DeclaredLength(reply.head);
        while (buffer_.size() < declared && Fill()) {
        }
        // Example: a declared 1000 with the server closing after 100 bytes gives complete false
        // and a 100-byte body.
        reply.complete = buffer_.size() >= declared;
        const std::size_t length = std::min(declared, buffer_.size());
        reply.body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return reply;
    }

    // Everything still to come, up to the server closing the connection.
    std::string ReadUntilClosed() {
        // Fill fails on an orderly close, on a reset and on the receive timeout; only the timeout
        // is flagged, and it is reported here.
        while (Fill()) {
        }
        EXPECT_FALSE(timedOut_) << "the server neither answered nor closed";
        // Returns bytes buffered by earlier reads too, and leaves the buffer empty.
        return std::exchange(buffer_, {});
    }

    // The server closed the connection, and a reset counts as closing too.
    bool Closed() { return ReadUntilClosed().empty() && !timedOut_; }

    // Static so a test can read the declared length from a head it took with ReadHead, as the
    // cut-off test does.
    static std::size_t DeclaredLength(std::string_view head) {
        std::string lower(head);
        // Field names match whatever their case; the own-length test sends "content-length" in
        // lower case.
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
        // The leading CRLF ties the match to the start of a field line, so the status line cannot
        // match and neither can a name that only ends in content-length.
        constexpr std::string_view kField = "\r\ncontent-length:";
        const auto at = lower.find(kField);
        // stoul skips the space after the colon: "\r\ncontent-length: 3\r\n" gives 3.
        return at == std::string::npos ? 0 : std::stoul(lower.substr(at + kField.size()));
    }

  private:
    bool Fill() {
        char chunk[4096];
        // recv returns 0 once the peer has closed and a negative value with errno set on a reset
        // or a timeout.
        const ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
        if (received > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(received));
            return true;
        }
        // Any other error, such as a reset, returns false without the flag, which Closed counts as
        // a close.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            timedOut_ = true;
        }
        return false;
    }

    int fd_;
    bool connected_ = false;
    bool timedOut_ = false;
    std::string buffer_;
};

// Ends the whole test program when a scope that must finish promptly hangs; there
// is no safe way to carry on with a server that a thread is still stuck in.
class Watchdog {
  public:
    // wait_for with a predicate returns false only when the limit passes with finished_ still
    // unset, and a spurious wakeup cannot trigger the abort.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fputs("watchdog: the guarded scope did not finish\n", stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            // finished_ is set under the lock before notifying, so the waiting thread cannot test
            // it, miss the notify and then wait out the full limit.
            finished_ = true;
        }
        done_.notify_all();
        // Joining keeps the thread from touching members after they are destroyed.
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last so the mutex, the condition variable and the flag exist before the thread
    // starts and uses them.
    std::thread thread_;
};

// extraFields must end each field with its own CRLF, as in Get("/p", "Connection: close\r\n"); the
// final CRLF ends the head.
std::string Get(std::string_view target, std::string_view extraFields = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           std::string(extraFields) + "\r\n";
}

// Duplicate names in different cases and padded values show that names keep their spelling, values
// are trimmed and the raw head is kept byte for byte.
TEST(FakeMarketplace, RecordsHeaderFieldsInArrivalOrderWithTheRawHead) {
    FakeMarketplace server;
    server.Serve("/Search", HtmlReply("<html>hit</html>"));
    const std::string head =
        "GET /Search?keyword=%E6%89%8B%E6%9C%BA&enc=utf-8&page=1 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)\r\n"
        "Accept: image/gif, */*\r\n"
        "Referer: http://127.0.0.1/Search?keyword=%E6%89%8B%E6%9C%BA\r\n"
        "accept-language: zh-cn\r\n"
        "X-Twice: 1\r\n"
        "x-twice:  2 \r\n"
        "\r\n";
    RawClient client(server.Port());
    client.Send(head);
    EXPECT_EQ(client.ReadReply().body, "<html>hit</html>");

    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& request = requests[0];
    EXPECT_EQ(request.head, head);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/Search?keyword=%E6%89%8B%E6%9C%BA&enc=utf-8&page=1");
    EXPECT_EQ(request.path, "/Search");
    EXPECT_EQ(request.query, "keyword=%E6%89%8B%E6%9C%BA&enc=utf-8&page=1");
    const HeaderList expected = {
        {"Host", "127.0.0.1"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"},
        {"Accept", "image/gif, */*"},
        {"Referer", "http://127.0.0.1/Search?keyword=%E6%89%8B%E6%9C%BA"},
        {"accept-language", "zh-cn"},
        {"X-Twice", "1"},
        {"x-twice", "2"},
    };
    EXPECT_EQ(request.headers, expected);
    // HeaderValue matches names whatever their case and gives the first occurrence, so "X-TWICE"
    // finds "1"; HeaderCount counts both.
    EXPECT_EQ(HeaderValue(request, "Accept-Language"), "zh-cn");
    EXPECT_EQ(HeaderValue(request, "X-TWICE"), "1");
    EXPECT_EQ(HeaderCount(request, "x-twice"), 2u);
    EXPECT_EQ(HeaderValue(request, "Cookie"), std::nullopt);
}

// Connection numbers start at 0 in accept order. The first client's scope closes its socket before
// the second connects.
TEST(FakeMarketplace, CountsOneConnectionForRequestsThatShareIt) {
    FakeMarketplace server;
    server.Serve("/a", HtmlReply("a"));
    {
        RawClient first(server.Port());
        first.Send(Get("/a?n=1"));
        EXPECT_EQ(first.ReadReply().body, "a");
        first.Send(Get("/a?n=2"));
        EXPECT_EQ(first.ReadReply().body, "a");
        EXPECT_EQ(server.ConnectionCount(), 1);
    }
    RawClient second(server.Port());
    second.Send(Get("/a?n=3"));
    EXPECT_EQ(second.ReadReply().body, "a");
    EXPECT_EQ(server.ConnectionCount(), 2);

    std::vector<std::pair<std::string, int>> seen;
    for (const ReceivedRequest& request : server.RequestsFor("/a")) {
        seen.emplace_back(request.query, request.connection);
    }
    const std::vector<std::pair<std::string, int>> expected = {{"n=1", 0}, {"n=2", 0}, {"n=3", 1}};
    EXPECT_EQ(seen, expected);
}

// One client sends every case, so a 404 must also leave the connection open for the next case.
TEST(FakeMarketplace, RoutesByExactPathWhateverTheTargetForm) {
    struct Case {
        const char* target;
        const char* path;
        const char* query;
        bool routed;
    };
    // Absolute-form targets route by their path whatever the host. Matching is exact: a different
    // case or a trailing slash is unrouted, which leaves three of the five cases routed.
    const Case cases[] = {
        {"/Search?keyword=a&page=1", "/Search", "keyword=a&page=1", true},
        {"http://search.jd.com/Search?keyword=b&page=2", "/Search", "keyword=b&page=2", true},
        {"http://127.0.0.1:8080/Search", "/Search", "", true},
        {"/search?keyword=a", "/search", "keyword=a", false},
        {"/Search/", "/Search/", "", false},
    };
    FakeMarketplace server;
    server.Serve("/Search", HtmlReply("results"));
    RawClient client(server.Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        client.Send(Get(c.target));
        const RawReply reply = client.ReadReply();
        EXPECT_EQ(reply.head.starts_with("HTTP/1.1 200 OK\r\n"), c.routed) << reply.head;
        EXPECT_EQ(reply.head.starts_with("HTTP/1.1 404 Not Found\r\n"), !c.routed) << reply.head;
        const ReceivedRequest request = server.Requests().back();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, c.query);
    }
    EXPECT_EQ(server.RequestsFor("/Search").size(), 3u);
}

TEST(SplitTarget, TakesPathAndQueryFromEveryTargetForm) {
    struct Case {
        const char* target;
        const char* path;
        const char* query;
    };
    // The query starts after the first '?' only, so "/a?b?c" keeps "b?c". An absolute target with
    // no path gets "/". The asterisk form and the authority form stay whole as the path.
    const Case cases[] = {
        {"/", "/", ""},
        {"/list.html?cat=1315,1342,9736&page=3", "/list.html", "cat=1315,1342,9736&page=3"},
        {"/a?", "/a", ""},
        {"/a?b?c", "/a", "b?c"},
        {"http://list.jd.com/list.html?cat=1&page=2", "/list.html", "cat=1&page=2"},
        {"http://127.0.0.1:5000", "/", ""},
        {"http://127.0.0.1:5000?key=x", "/", "key=x"},
        {"*", "*", ""},
        {"example.test:443", "example.test:443", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const TargetParts parts = SplitTarget(c.target);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.query, c.query);
    }
}

TEST(ParseRequestHead, AcceptsLenientLineEndsAndRejectsBrokenHeads) {
    // Bare LF line ends are accepted, and an indented continuation line joins the previous value
    // with one space.
    const auto lenient = ParseRequestHead("GET /x HTTP/1.0\nA: 1\n  folded\nB:2\n\n");
    ASSERT_TRUE(lenient.has_value());
    const HeaderList expected = {{"A", "1 folded"}, {"B", "2"}};
    EXPECT_EQ(lenient->headers, expected);
    EXPECT_EQ(lenient->version, "HTTP/1.0");

    // In order: empty input, no target, no version, a protocol other than HTTP, a field without a
    // colon, an empty field name, and a continuation line with no field before it.
    for (const char* broken :
         {"", "GET\r\n\r\n", "GET /\r\n\r\n", "GET / FTP/1.0\r\n\r\n",
          "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", "GET / HTTP/1.1\r\n: empty name\r\n\r\n",
          "GET / HTTP/1.1\r\n folded first\r\n\r\n"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(ParseRequestHead(broken).has_value());
    }
}

// No route is set; the request fails to parse, so the server answers 400, closes, and records
// nothing.
TEST(FakeMarketplace, AnswersAMalformedRequestWith400AndCloses) {
    FakeMarketplace server;
    RawClient client(server.Port());
    client.Send("NONSENSE\r\n\r\n");
    const std::string reply = client.ReadUntilClosed();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply;
    EXPECT_TRUE(server.Requests().empty());
}

TEST(FakeMarketplace, SendsScriptedHeaderFieldsInOrderAndAddsContentLengthOnlyWhenMissing) {
    FakeMarketplace server;
    // Set-Cookie fields follow Location in the given order, and the server appends Content-Length:
    // 0 last because the reply had none.
    server.Serve("/go", WithCookies(Redirect(302, "/next?x=1"), {"sid=abc; Path=/", "u=1"}));
    HttpReply ownLength;
    // A reply that supplies its own length, in lower case, gets no second Content-Length field.
    ownLength.headers = {{"content-length", "3"}, {"Content-Type", "text/plain"}};
    ownLength.body = "abc";
    server.Serve("/own", ownLength);

    RawClient client(server.Port());
    client.Send(Get("/go"));
    EXPECT_EQ(client.ReadReply().head,
              "HTTP/1.1 302 Found\r\nLocation: /next?x=1\r\nSet-Cookie: sid=abc; Path=/\r\n"
              "Set-Cookie: u=1\r\nContent-Length: 0\r\n\r\n");
    client.Send(Get("/own"));
    const RawReply reply = client.ReadReply();
    EXPECT_EQ(reply.head,
              "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nContent-Type: text/plain\r\n\r\n");
    EXPECT_EQ(reply.body, "abc");
}

TEST(FakeMarketplace, AnswersUnroutedPathsWith404UntilAFallbackIsSet) {
    FakeMarketplace server;
    RawClient client(server.Port());
    client.Send(Get("/nowhere"));
    const RawReply notFound = client.ReadReply();
    EXPECT_TRUE(notFound.head.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_NE(notFound.head.find("Content-Type: text/html"), std::string::npos);
    EXPECT_NE(notFound.body.find("Not Found"), std::string::npos);

    // The fallback receives the parsed request, so it can build a reply from any of its parts.
    server.SetFallback([](const ReceivedRequest& request) {
        return HtmlReply(request.path + " " + request.query, "text/plain");
    });
    client.Send(Get("/elsewhere?x=1"));
    const RawReply echoed = client.ReadReply();
    EXPECT_TRUE(echoed.head.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(echoed.body, "/elsewhere x=1");
}

// Each case uses a fresh server, since the connection is closed after the cut. The head still
// declares the full 1000 bytes.
TEST(FakeMarketplace, CutOffDeclaresTheWholeLengthAndClosesAfterTheGivenBytes) {
    struct Case {
        std::size_t cutAfter;
        std::size_t expectedBytes;
    };
    const std::string body(1000, 'x');
    // Cutting after 0 sends no body bytes; cutting after 5000, past the body's end, sends all 1000
    // before closing.
    for (const Case c : {Case{0, 0}, Case{100, 100}, Case{5000, 1000}}) {
        SCOPED_TRACE(c.cutAfter);
        FakeMarketplace server;
        HttpReply reply = HtmlReply(body);
        reply.delivery = Delivery::CutOff;
        reply.cutAfter = c.cutAfter;
        server.Serve("/page", reply);
        RawClient client(server.Port());
        client.Send(Get("/page"));
        // ReadHead and then ReadUntilClosed instead of ReadReply, so the short body is taken whole
        // up to the close.
        const std::string head = client.ReadHead();
        EXPECT_EQ(RawClient::DeclaredLength(head), body.size());
        EXPECT_EQ(client.ReadUntilClosed(), body.substr(0, c.expectedBytes));
    }
}

TEST(FakeMarketplace, ClosesWhenTheReplyOrTheClientSaysSo) {
    struct Case {
        const char* name;
        HttpReply reply;
        std::string request;
        std::string expected;  // everything the client receives before the close
    };
    HttpReply closeAfter = HtmlReply("bye", "text/plain");
    closeAfter.closeAfter = true;
    HttpReply silentClose = HtmlReply("unsent");
    silentClose.delivery = Delivery::CloseWithoutReply;
    // The server adds "Connection: close" after Content-Length when the reply or the client asks
    // for it, and an HTTP/1.0 client with no Connection field counts as asking. The status line
    // stays HTTP/1.1.
    const Case cases[] = {
        {"closeAfter", closeAfter, Get("/p"),
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n"
         "Connection: close\r\n\r\nbye"},
        {"CloseWithoutReply", silentClose, Get("/p"), ""},
        {"client asks", HtmlReply("hi", "text/plain"), Get("/p", "Connection: close\r\n"),
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\nhi"},
        {"HTTP/1.0 client", HtmlReply("hi", "text/plain"), "GET /p HTTP/1.0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\nhi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMarketplace server;
        server.Serve("/p", c.reply);
        RawClient client(server.Port());
        client.Send(c.request);
        EXPECT_EQ(client.ReadUntilClosed(), c.expected);
        // CloseWithoutReply sends nothing but still records the request.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST(FakeMarketplace, DripsTheWholeBodyAndKeepsTheConnection) {
    FakeMarketplace server;
    HttpReply reply = HtmlReply("drip, drip");
    reply.delivery = Delivery::Drip;
    // A 1 ms interval keeps the test fast. The second request on the same connection shows
    // dripping leaves it open.
    reply.dripInterval = 1ms;
    server.Serve("/slow", reply);
    RawClient client(server.Port());
    client.Send(Get("/slow"));
    const RawReply first = client.ReadReply();
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.body, "drip, drip");
    client.Send(Get("/slow"));
    EXPECT_EQ(client.ReadReply().body, "drip, drip");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(FakeMarketplace, StopsPromptlyWithIdleSilentAndDrippingConnections) {
    // The server is held by unique_ptr so reset can destroy it while all three clients still hold
    // their connections.
    const Watchdog watchdog(60s);
    auto server = std::make_unique<FakeMarketplace>();
    HttpReply never;
    never.delivery = Delivery::NeverAnswer;
    server->Serve("/never", never);
    HttpReply drip = HtmlReply("a body that would take hours");
    drip.delivery = Delivery::Drip;
    drip.dripInterval = std::chrono::hours(1);
    server->Serve("/drip", drip);

    // Connected first, so it is accepted before the two requests below are recorded.
    RawClient idle(server->Port());
    RawClient silent(server->Port());
    silent.Send(Get("/never"));
    RawClient dripping(server->Port());
    dripping.Send(Get("/drip"));
    // With an hour between drops, the head arrives but the body does not, so the dripping
    // connection is mid-reply when the server is destroyed.
    EXPECT_TRUE(dripping.ReadHead().starts_with("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(server->WaitForRequests(2, kReadWatchdog));
    EXPECT_EQ(server->ConnectionCount(), 3);

    server.reset();
    // Each client must see a close or a reset, not its 30-second read timeout.
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(dripping.Closed());
}

TEST(FakeMarketplace, NeverAnswerEndsWhenTheClientGivesUp) {
    const Watchdog watchdog(60s);
    FakeMarketplace server;
    HttpReply never;
    never.delivery = Delivery::NeverAnswer;
    server.Serve("/never", never);
    server.Serve("/ok", HtmlReply("ok"));
    {
        // The client's scope ends with its request still unanswered; the server must notice the
        // close and go on serving new connections, or the watchdog ends the program.
        RawClient client(server.Port());
        client.Send(Get("/never"));
        ASSERT_TRUE(server.WaitForRequests(1, kReadWatchdog));
    }
    RawClient next(server.Port());
    next.Send(Get("/ok"));
    EXPECT_EQ(next.ReadReply().body, "ok");
}

TEST(FakeMarketplace, RequestBodiesAreReadAndDoNotDisturbTheNextRequest) {
    struct Case {
        const char* name;
        std::string request;
        std::string body;
    };
    // Content-Length counts the body's bytes as encoded, not its characters. The chunked case
    // joins chunks of 4 and 6 bytes into 10, skips the ";ext=1" extension, and must consume the
    // trailer field.
    const Case cases[] = {
        {"Content-Length", "POST /form HTTP/1.1\r\nContent-Length: 10\r\n\r\nkey=手机", "key=手机"},
        {"chunked",
         "POST /form HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4\r\nWiki\r\n6;ext=1\r\npedia \r\n0\r\nTrailer: x\r\n\r\n",
         "Wikipedia "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMarketplace server;
        server.Serve("/after", HtmlReply("after"));
        RawClient client(server.Port());
        client.Send(c.request);
        // /form has no route, so the answer is 404, yet the body is still read and recorded. The
        // next request on the same connection parses cleanly only if exactly the body was
        // consumed.
        EXPECT_TRUE(client.ReadReply().head.starts_with("HTTP/1.1 404"));
        client.Send(Get("/after"));
        EXPECT_EQ(client.ReadReply().body, "after");
        const std::vector<ReceivedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[1].path, "/after");
    }
}

TEST(FakeMarketplace, RecordsEveryRequestFromConcurrentClients) {
    constexpr int kClients = 8;
    constexpr int kRequestsEach = 5;
    FakeMarketplace server;
    // Handle computes each reply from the request, so every client can check it got its own query
    // back.
    server.Handle("/n", [](const ReceivedRequest& request) {
        return HtmlReply(request.query, "text/plain");
    });
    // Nothing has been sent yet, so a 1 ms wait must fail.
    EXPECT_FALSE(server.WaitForRequests(1, 1ms));
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&server, i] {
            RawClient client(server.Port());
            for (int j = 0; j < kRequestsEach; ++j) {
                const std::string query = std::to_string(i) + "-" + std::to_string(j);
                client.Send(Get("/n?" + query));
                EXPECT_EQ(client.ReadReply().body, query);
            }
        });
    }
    // Waits before joining, so the 30-second limit bounds the wait for all 8 × 5 = 40 requests.
    EXPECT_TRUE(server.WaitForRequests(kClients * kRequestsEach, kReadWatchdog));
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kClients * kRequestsEach));
    // Each thread opens one connection for its 5 requests, so 8 connections in all.
    EXPECT_EQ(server.ConnectionCount(), kClients);
}

}  // namespace
}  // namespace velmora::testing
