// Ready-made replies for the exchanges that network tests script most often:
// pages, redirects, cookies and compressed bodies.
#pragma once

#include <string>
#include <vector>

#include "marketplace_double/http_exchange.h"

namespace velmora::testing {

// A 200 page. The Content-Type decides whether the client converts from UTF-8.
HttpReply HtmlReply(std::string body, std::string contentType = "text/html; charset=utf-8");

// A redirect with an empty body; `location` is sent as is (absolute or relative).
HttpReply Redirect(int status, std::string location);

// A 200 page that sets cookies, one Set-Cookie field per entry in the given order,
// each a whole field value such as "sid=abc; Path=/".
HttpReply SetCookieReply(const std::vector<std::string>& setCookies,
                         std::string body = "<html><body>ok</body></html>");

// Adds Set-Cookie fields to any reply, for example to a redirect.
HttpReply WithCookies(HttpReply reply, const std::vector<std::string>& setCookies);

enum class Coding { Gzip, ZlibDeflate, RawDeflate };

// Compresses the reply's body and labels it with the matching Content-Encoding.
HttpReply Encoded(HttpReply reply, Coding coding);

}  // namespace velmora::testing
