/*
 * Reads proxy settings from the environment into a ProxyRoute and answers, per address, which
 * proxy to use. ProxyFor parses the address with libcurl and hands scheme and host to
 * ProxyForHost, which picks the scheme's proxy unless BypassesProxy matches. The no_proxy entries
 * are kept as lower-case text and parsed by ParseEntry each time a host is checked, with
 * SamePrefix comparing addresses bit by bit against ranges.
 */
#include "web/proxy_route.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "web/curl_url.h"

namespace velmora::web {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // All-blank text gives an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first of `names` that is set to something other than blanks.
std::string FirstSet(const EnvironmentLookup& environment,
                     std::initializer_list<const char*> names) {
    // Names are tried in order, and a blank value falls through: http_proxy set to spaces with
    // all_proxy set yields all_proxy.
    for (const char* name : names) {
        if (const auto value = environment(name)) {
            if (const std::string_view trimmed = Trim(*value); !trimmed.empty()) {
                return std::string(trimmed);
            }
        }
    }
    return {};
}

struct Address {
    int family = 0;  // AF_INET or AF_INET6; 0 when the text is no address
    std::array<unsigned char, 16> bytes{};
    // The full length is the default prefix, so an entry with no range matches only its own
    // address.
    int bits() const { return family == AF_INET ? 32 : 128; }
};

Address ParseAddress(std::string_view text) {
    Address address;
    // inet_pton needs a terminated string, hence the copy.
    const std::string copy(text);
    if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET;
    } else if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
    }
    return address;
}

bool SamePrefix(const Address& a, const Address& b, int bits) {
    if (a.family != b.family) {
        return false;
    }
    // Whole bytes are compared first, then the leading bits of the next byte: for /12, one byte
    // and then the top four bits of the second under mask 0xF0. A full-length prefix leaves no
    // rest, so bytes[whole] is not read past the array.
    const auto whole = static_cast<std::size_t>(bits / 8);
    if (!std::equal(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(whole),
                    b.bytes.begin())) {
        return false;
    }
    const int rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

// One no_proxy entry, read: everything, an address or range, or a name.
struct Entry {
    bool everything = false;
    Address address;
    int bits = 0;
    std::string name;  // without its leading and trailing dots
};

std::optional<Entry> ParseEntry(std::string_view text) {
    Entry entry;
    if (text.empty()) {
        return std::nullopt;
    }
    if (text == "*") {
        entry.everything = true;
        return entry;
    }
    std::string_view bitsText;
    if (text.front() == '[') {
        // "[v6]" or "[v6]:port"
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        text = text.substr(1, close - 1);
    } else {
        if (const auto slash = text.find('/'); slash != std::string_view::npos) {
            bitsText = text.substr(slash + 1);
            text = text.substr(0, slash);
        }
        // One colon is a port after a name or an IPv4 address; more make an IPv6 address.
        if (std::ranges::count(text, ':') == 1) {
            text = text.substr(0, text.find(':'));
        }
    }
    entry.address = ParseAddress(text);
    if (entry.address.family != 0) {
        entry.bits = entry.address.bits();
        if (!bitsText.empty()) {
            int bits = -1;
            const auto [end, error] =
                std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
            // A range that is not all digits or exceeds the family's length, such as /33 on IPv4,
            // drops the whole entry.
            if (error != std::errc() || end != bitsText.data() + bitsText.size() || bits < 0 ||
                bits > entry.address.bits()) {
                return std::nullopt;
            }
            entry.bits = bits;
        }
        return entry;
    }
    if (!bitsText.empty()) {
        return std::nullopt;  // a range of names means nothing
    }
    // With dots stripped, ".jd.com" and "jd.com" become the same name.
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    // An entry of dots only is dropped.
    if (text.empty()) {
        return std::nullopt;
    }
    entry.name = Lower(text);
    return entry;
}

}  // namespace

ProxyRoute ProxyRouteFromEnvironment(const EnvironmentLookup& environment) {
    ProxyRoute route;
    route.httpProxy = FirstSet(environment, {"http_proxy", "all_proxy", "ALL_PROXY"});
    route.httpsProxy =
        FirstSet(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    const std::string setting = FirstSet(environment, {"no_proxy", "NO_PROXY"});
    std::string_view list = setting;
    while (!list.empty()) {
        // Separators may repeat: "a.com, .b.com" yields an empty piece between comma and space,
        // which is skipped.
        const auto end = list.find_first_of(", \t");
        const std::string_view entry = list.substr(0, end);
        if (!entry.empty()) {
            route.noProxy.push_back(Lower(entry));
        }
        // With no separator left the last piece takes the rest of the list.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return route;
}

bool BypassesProxy(const ProxyRoute& route, std::string_view host) {
    // The host is normalized as entries are: lower case, brackets and trailing dots removed.
    std::string name = Lower(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    // An IPv6 zone ("fe80::1%eth0") says which interface, not which host.
    if (const auto zone = name.find('%');
        zone != std::string::npos && name.find(':') != name.npos) {
        name.erase(zone);
    }
    // A name may be written with its root dot; it is the same host.
    while (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    if (name.empty()) {
        return false;
    }
    // A result with family 0 means the host is a name.
    const Address address = ParseAddress(name);
    for (const std::string& text : route.noProxy) {
        // Entries are re-read at each check; one that does not parse is skipped, not an error for
        // the route.
        const std::optional<Entry> entry = ParseEntry(Trim(text));
        if (!entry) {
            continue;
        }
        if (entry->everything) {
            return true;
        }
        if (address.family != 0) {
            // An address is matched by addresses and ranges only, never as a name's suffix.
            if (entry->address.family != 0 && SamePrefix(address, entry->address, entry->bits)) {
                return true;
            }
            continue;
        }
        // A name matches itself or any host ending in it at a dot boundary: shop.jd.com matches
        // jd.com, notjd.com does not.
        if (entry->address.family == 0 &&
            (name == entry->name ||
             (name.size() > entry->name.size() && name.ends_with(entry->name) &&
              name[name.size() - entry->name.size() - 1] == '.'))) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ProxyForHost(const ProxyRoute& route, std::string_view scheme,
                                        std::string_view host) {
    const std::string lowerScheme = Lower(scheme);
    const std::string* proxy = nullptr;
    // The scheme compares in any case; anything but http or https goes direct.
    if (lowerScheme == "http") {
        proxy = &route.httpProxy;
    } else if (lowerScheme == "https") {
        proxy = &route.httpsProxy;
    } else {
        return std::nullopt;
    }
    const std::string_view setting = Trim(*proxy);
    if (setting.empty() || BypassesProxy(route, host)) {
        return std::nullopt;
    }
    if (setting.find("://") == std::string_view::npos) {
        return "http://" + std::string(setting);
    }
    return std::string(setting);
}

std::optional<std::string> ProxyFor(const ProxyRoute& route, std::string_view url) {
    const CurlUrl parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(Trim(url)).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = CurlUrlPart(parsed.get(), CURLUPART_SCHEME);
    const auto host = CurlUrlPart(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host) {
        return std::nullopt;
    }
    return ProxyForHost(route, *scheme, *host);
}

}  // namespace velmora::web
