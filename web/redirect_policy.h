// Where a fetch may follow a redirect: only within the marketplace, so a page
// cannot carry the seller's search and browser headers to another host or to a
// local port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/hosts.h"

namespace velmora::web {

// Whether `target` (an absolute address) stays on the marketplace: over http or
// https, to a configured host, to a subdomain of a configured host's parent
// domain (any *.jd.com for search.jd.com), or to the host the fetch started at
// (the category address the seller typed). A host given as an IP address or as
// localhost names one service only by its port, so there the port must match too.
bool RedirectStaysOnMarketplace(std::string_view target, std::string_view startUrl,
                                const MarketplaceHosts& hosts);

// The Referer a redirect hop to `hopUrl` sends: the fetch's own, as a browser
// keeps it through a redirect, except that none goes from https down to http.
std::optional<std::string> HopReferer(std::string_view referer, std::string_view hopUrl);

}  // namespace velmora::web
