/*
 * Decides whether a redirect target stays on the marketplace and which Referer a redirect hop may
 * carry. Addresses are read with libcurl into origins of lower-case scheme and host plus a port
 * that is filled in when absent. A target passes when it is the start address's or a configured
 * host's machine service, or lies under the parent domain of a configured named host.
 */
#include "web/redirect_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "web/curl_url.h"

namespace velmora::web {
namespace {

struct Origin {
    std::string scheme;
    std::string host;  // lower case; IPv4 in dotted form, IPv6 in brackets
    std::string port;  // the scheme's default when none is written
};

std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<Origin> ParseOrigin(std::string_view address) {
    const CurlUrl url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = CurlUrlPart(url.get(), CURLUPART_SCHEME);
    const auto host = CurlUrlPart(url.get(), CURLUPART_HOST);
    const auto port = CurlUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) {
        return std::nullopt;
    }
    Origin origin{Lower(*scheme), Lower(*host), *port};
    // A name may be written with its root dot; it is the same host.
    if (origin.host.size() > 1 && origin.host.back() == '.') {
        origin.host.pop_back();
    }
    return origin;
}

// Hosts that stand for one machine rather than a service: the port picks the
// service, so it is part of what must match.
bool IsMachineAddress(const std::string& host) {
    // ParseOrigin rejects an empty host, so front() always has a character; a bracket marks an
    // IPv6 literal and dotted digits an IPv4 one.
    if (host.front() == '[' || host == "localhost" || host.ends_with(".localhost")) {
        return true;
    }
    return std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool IsSubdomainOrSelf(const std::string& host, const std::string& domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

// search.jd.com -> jd.com; a two-label name is its own parent; a single label has none.
std::optional<std::string> ParentDomain(const std::string& host) {
    const auto firstDot = host.find('.');
    if (firstDot == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = host.substr(firstDot + 1);
    // A two-label host widens only to its own subdomains, never to a whole top-level domain.
    return rest.find('.') == std::string::npos ? host : rest;
}

bool SameMachineService(const Origin& target, const Origin& allowed) {
    // Named hosts match at any port; localhost:8080 and localhost:9090 do not match.
    return target.host == allowed.host &&
           (!IsMachineAddress(allowed.host) || target.port == allowed.port);
}

}  // namespace

bool RedirectStaysOnMarketplace(std::string_view target, std::string_view startUrl,
                                const MarketplaceHosts& hosts) {
    const auto to = ParseOrigin(target);
    if (!to || (to->scheme != "http" && to->scheme != "https")) {
        return false;
    }
    // The start address counts before the configured ones, so a redirect back to the page's own
    // host passes even if unconfigured.
    if (const auto start = ParseOrigin(startUrl); start && SameMachineService(*to, *start)) {
        return true;
    }
    const std::array<const std::string*, 4> configured = {&hosts.search, &hosts.list,
                                                          &hosts.suggest, &hosts.relational};
    for (const std::string* address : configured) {
        // A configured address that does not parse is skipped.
        const auto host = ParseOrigin(*address);
        if (!host) {
            continue;
        }
        if (SameMachineService(*to, *host)) {
            return true;
        }
        if (IsMachineAddress(host->host) || IsMachineAddress(to->host)) {
            continue;
        }
        if (const auto parent = ParentDomain(host->host);
            parent && IsSubdomainOrSelf(to->host, *parent)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> HopReferer(std::string_view referer, std::string_view hopUrl) {
    const auto from = ParseOrigin(referer);
    const auto to = ParseOrigin(hopUrl);
    // The referer is dropped only when leaving https for another scheme or an unreadable address;
    // an unreadable referer passes unchanged.
    if (from && from->scheme == "https" && (!to || to->scheme != "https")) {
        return std::nullopt;
    }
    return std::string(referer);
}

}  // namespace velmora::web
