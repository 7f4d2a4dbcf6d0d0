// The one proxy route of the program: which proxy, if any, each address goes
// through, read once from the environment as curl and most desktop tools read
// it. The HTTP client and the sign-in window both take their route from here,
// so the two never disagree about where a request goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/environment.h"

namespace velmora::web {

struct ProxyRoute {
    // From http_proxy, else all_proxy / ALL_PROXY. The upper-case HTTP_PROXY is
    // ignored, as curl ignores it: under CGI a request's "Proxy:" header arrives
    // as HTTP_PROXY.
    std::string httpProxy;
    // From https_proxy or HTTPS_PROXY, else all_proxy / ALL_PROXY.
    std::string httpsProxy;
    // From no_proxy, else NO_PROXY; split at commas and blanks, in lower case.
    // Host names, domains (".jd.com" and "jd.com" both match jd.com and its
    // subdomains), IP addresses and IP ranges (10.0.0.0/8); a port after an
    // entry is ignored; "*" sends everything direct.
    std::vector<std::string> noProxy;
    friend bool operator==(const ProxyRoute&, const ProxyRoute&) = default;
};

// The route the environment names; an empty value counts as not set.
ProxyRoute ProxyRouteFromEnvironment(const EnvironmentLookup& environment = ProcessEnvironment);

// The proxy for this absolute address, as "scheme://host:port" ("http://" added
// when the setting names none), or nothing for a direct connection: no proxy
// for its scheme, a no_proxy entry matches its host, or not an http or https
// address. Reads the address as libcurl does (it loads libcurl on first use).
std::optional<std::string> ProxyFor(const ProxyRoute& route, std::string_view url);

// The same for a scheme ("http", "https") and a host already taken from an
// address (an IPv6 address with or without its brackets), for callers that
// read addresses with their own parser.
std::optional<std::string> ProxyForHost(const ProxyRoute& route, std::string_view scheme,
                                        std::string_view host);

// Whether a no_proxy entry of the route matches `host`.
bool BypassesProxy(const ProxyRoute& route, std::string_view host);

}  // namespace velmora::web
