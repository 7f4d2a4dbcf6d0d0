/*
 * Helpers the demo's handlers share for taking requests apart and building replies: ASCII
 * lowercasing and trimming, host and authority extraction, decoding queries and forms into ordered
 * pairs, page numbers, cookie lookup, HTML and percent escaping, and a 405 reply. None keeps
 * state; each works only on its arguments. Lower and Trimmed touch only ASCII letters, spaces and
 * tabs, so UTF-8 bytes pass through unchanged.
 */
#include "demo/request_parts.h"

#include <algorithm>
#include <charconv>

#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

// Returns -1 for a non-hex character, so Decoded can check both digits before it consumes any.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Only ASCII A to Z change, whatever the locale; every other byte is kept as it is.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Trims only spaces and tabs; empty or all-blank input gives an empty view. The result points into
// `text`, so `text` must outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string HostName(std::string_view authority) {
    authority = Trimmed(authority);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    return Lower(authority);
}

std::optional<std::string_view> Authority(std::string_view address) {
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos || address.find_first_of("/?") < scheme) {
        return std::nullopt;
    }
    const std::string_view rest = address.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// A proxy is asked in absolute form, and the target's host then decides, whatever the
// Host field says; a client that talks to us as the server itself names the host there.
std::string RequestHost(const testing::ReceivedRequest& request) {
    if (const auto authority = Authority(request.target)) {
        return HostName(*authority);
    }
    // A request without a Host field gives an empty host name.
    return HostName(testing::HeaderValue(request, "Host").value_or(""));
}

// Browsers send either "+" or "%20" for a blank.
std::string Decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Splitting on & happens before decoding, so an encoded %26 stays inside its value. Empty pieces
// are skipped ("a=1&&b" gives two pairs), a key without = gets an empty value, and order and
// duplicates are kept.
Parameters ParseQuery(std::string_view query) {
    Parameters parameters;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        const auto equals = pair.find('=');
        parameters.emplace_back(
            Decoded(pair.substr(0, equals)),
            equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1)));
    }
    return parameters;
}

// Searches from the end, so "page=1&page=3" gives "3". An absent key gives nullopt; a key present
// without a value gives an empty string.
std::optional<std::string> LastValue(const Parameters& parameters, std::string_view key) {
    const auto found = std::ranges::find_if(parameters.rbegin(), parameters.rend(),
                                            [&](const auto& p) { return p.first == key; });
    return found != parameters.rend() ? std::optional(found->second) : std::nullopt;
}

// A missing or blank page gives 1. A value that is not wholly an int, such as "2a", "+2"
// (from_chars takes no plus sign) or one out of range, gives 0; "-3" gives -3.
int PageNumber(const Parameters& parameters) {
    const std::string text(Trimmed(LastValue(parameters, "page").value_or("")));
    if (text.empty()) {
        return 1;
    }
    int page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    return error == std::errc{} && end == text.data() + text.size() ? page : 0;
}

std::optional<std::string> CookieValue(const testing::ReceivedRequest& request,
                                       std::string_view name) {
    // Every Cookie field is searched in order, and the first pair whose trimmed name matches
    // exactly, letter case included, wins.
    for (const auto& [field, value] : request.headers) {
        if (!testing::SameHeaderName(field, "Cookie")) {
            continue;
        }
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view pair = Trimmed(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            const auto equals = pair.find('=');
            // A piece without = is skipped.
            if (equals != std::string_view::npos && Trimmed(pair.substr(0, equals)) == name) {
                return std::string(Trimmed(pair.substr(equals + 1)));
            }
        }
    }
    return std::nullopt;
}

// Single quotes are left as they are, so the result belongs in text or in double-quoted
// attributes.
std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Only unreserved characters stay as written. Every other byte, each byte of a UTF-8 character
// included, becomes %XX in upper case, and a blank becomes %20, not +. For example, "a b/é"
// becomes "a%20b%2F%C3%A9".
std::string PercentEncoded(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

bool IsRead(const testing::ReceivedRequest& request) {
    return request.method == "GET" || request.method == "HEAD";
}

testing::HttpReply MethodNotAllowed(std::string_view allowed) {
    testing::HttpReply reply = testing::HtmlReply(
        "<html><head><title>405 Method Not Allowed</title></head><body><h1>Method Not "
        "Allowed</h1></body></html>",
        std::string(kUtf8Html));
    reply.status = 405;
    // Allow lists the methods the refused route does take.
    reply.headers.emplace_back("Allow", std::string(allowed));
    return reply;
}

}  // namespace velmora::demo
