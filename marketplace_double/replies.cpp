/*
 * Builds replies by appending header fields to a default 200 reply. WithCookies and Encoded take a
 * reply by value and return it changed, so they chain onto any builder, as SetCookieReply does.
 */
#include "marketplace_double/replies.h"

#include <utility>

#include "marketplace_double/content_coding.h"

namespace velmora::testing {

HttpReply HtmlReply(std::string body, std::string contentType) {
    HttpReply reply;
    reply.headers.emplace_back("Content-Type", std::move(contentType));
    reply.body = std::move(body);
    return reply;
}

HttpReply Redirect(int status, std::string location) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

HttpReply SetCookieReply(const std::vector<std::string>& setCookies, std::string body) {
    // The Set-Cookie fields follow the Content-Type field, in the order given.
    return WithCookies(HtmlReply(std::move(body)), setCookies);
}

HttpReply WithCookies(HttpReply reply, const std::vector<std::string>& setCookies) {
    for (const std::string& cookie : setCookies) {
        reply.headers.emplace_back("Set-Cookie", cookie);
    }
    return reply;
}

HttpReply Encoded(HttpReply reply, Coding coding) {
    switch (coding) {
        case Coding::Gzip:
            reply.body = GzipEncode(reply.body);
            reply.headers.emplace_back("Content-Encoding", "gzip");
            break;
        case Coding::ZlibDeflate:
        // Both deflate forms send the same "deflate" label; the flag passed to DeflateEncode is
        // the only difference between them here.
        case Coding::RawDeflate:
            reply.body = DeflateEncode(reply.body, coding == Coding::ZlibDeflate);
            reply.headers.emplace_back("Content-Encoding", "deflate");
            break;
    }
    return reply;
}

}  // namespace velmora::testing
