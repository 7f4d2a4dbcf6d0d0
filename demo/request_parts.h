// Reading what a request to the demo marketplace asks for: the host it is meant
// for, its query's parameters, its cookies; and writing text into its pages and
// the replies every part of it gives alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

using Parameters = std::vector<std::pair<std::string, std::string>>;

std::string Lower(std::string_view text);
std::string_view Trimmed(std::string_view text);

// "host" of "host:port", "user@host" or "[::1]:port"; lower case, since host names are.
std::string HostName(std::string_view authority);

// The authority of an absolute address, or nothing for any other form.
std::optional<std::string_view> Authority(std::string_view address);

// The host the request is for: the absolute-form target's, as a proxy is asked, or
// else the Host field's.
std::string RequestHost(const testing::ReceivedRequest& request);

// Form decoding: "%XX" becomes the byte, "+" a blank; a "%" without two hex digits
// stays as it is.
std::string Decoded(std::string_view text);

// A query string or a form body ("a=1&b=2") as its pairs, decoded, in order.
Parameters ParseQuery(std::string_view query);

// The last value given for `key`: the program appends its page number to whatever
// address the user pasted, which may already carry one, and the appended one must win.
std::optional<std::string> LastValue(const Parameters& parameters, std::string_view key);

// The page asked for: 1 when none is given, 0 (a page that holds nothing) when it is
// not a number.
int PageNumber(const Parameters& parameters);

// The value of cookie `name` among the request's Cookie fields; nothing when absent.
std::optional<std::string> CookieValue(const testing::ReceivedRequest& request,
                                       std::string_view name);

// The content types of the demo's pages and JSON replies.
inline constexpr std::string_view kUtf8Html = "text/html;charset=utf-8";
inline constexpr std::string_view kUtf8Json = "application/json;charset=utf-8";

// GET and HEAD: the methods that only read a page.
bool IsRead(const testing::ReceivedRequest& request);

// A 405 page with its Allow field.
testing::HttpReply MethodNotAllowed(std::string_view allowed);

// Text made safe for element content and quoted attribute values.
std::string HtmlEscaped(std::string_view text);

// The bytes of `text` for a query value: letters, digits and "-_.~" as they are,
// every other byte as %XX.
std::string PercentEncoded(std::string_view text);

}  // namespace velmora::demo
