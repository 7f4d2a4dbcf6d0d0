#include "ranking/category/list_address.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The same six characters isspace accepts in the C locale, with no locale lookup.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters RFC 3986 allows in a scheme after its first letter.
bool IsSchemeCharacter(char c) {
    return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The scheme of `address` when it starts with one ("ftp" of "ftp://x");
// empty when it starts with none.
std::string_view SchemeOf(std::string_view address) {
    const std::size_t end = address.find("://");
    if (end == npos || end == 0 || !IsLetter(address[0])) {
        return {};
    }
    const std::string_view scheme = address.substr(0, end);
    return std::all_of(scheme.begin(), scheme.end(), IsSchemeCharacter) ? scheme
                                                                        : std::string_view{};
}

// A category list names its categories as numbers joined by commas, which
// some browsers copy as %2C.
bool IsCategoryList(std::string_view value) {
    // Traces: "9987,653" and "9987%2C653" pass, while "1,,2", "1,", ",1" and "" fail, because each
    // separator needs a number on both sides.
    bool numberStarted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (IsDigit(value[i])) {
            numberStarted = true;
            continue;
        }
        std::size_t comma = 0;
        if (value[i] == ',') {
            comma = 1;
        } else if (value.substr(i, 3) == "%2C" || value.substr(i, 3) == "%2c") {
            comma = 3;
        }
        if (comma == 0 || !numberStarted) {
            return false;
        }
        numberStarted = false;
        // Together with the loop's ++i this skips the whole separator, three characters for "%2C".
        i += comma - 1;
    }
    return numberStarted;
}

// The value of `name` in a query ("a=1&cat=2" gives "2" for "cat").
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name) {
    // Pairs are read left to right and the first one named `name` wins. "cat" without "=" and
    // "cat=" both give an empty value, which the category check then refuses.
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == npos ? std::string_view{} : pair.substr(equals + 1);
        }
        // The min keeps the last pair, which has no "&" after it, from stepping past the end.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return std::nullopt;
}

// A refused check carries no address, only the problem and the offending part.
ListAddressCheck Refused(ListAddressProblem problem, std::string_view part) {
    return ListAddressCheck{{}, problem, std::string(part)};
}

}  // namespace

std::string HostOf(std::string_view configuredHost) {
    std::string_view rest = configuredHost;
    if (const std::size_t scheme = rest.find("://"); scheme != npos) {
        rest.remove_prefix(scheme + 3);
    }
    return web::AsciiLowered(rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size())));
}

ListAddressCheck CheckListAddress(std::string_view typed, std::string_view listHost) {
    const std::string_view address = Trimmed(typed);
    if (address.empty()) {
        return Refused(ListAddressProblem::Empty, {});
    }
    // An address typed without a scheme is fetched over https.
    std::string scheme = "https";
    std::string_view rest = address;
    if (const std::string_view given = SchemeOf(address); !given.empty()) {
        scheme = web::AsciiLowered(given);
        if (scheme != "http" && scheme != "https") {
            return Refused(ListAddressProblem::NotWeb, given);
        }
        rest.remove_prefix(given.size() + 3);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    }
    // hostEnd also indexes `request` below, which starts at the same place as `rest`.
    const std::size_t hostEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view host = rest.substr(0, hostEnd);
    // The port is part of the comparison, so "list.jd.com:80" is refused against "list.jd.com".
    // Because the host check comes first, a space inside the host is reported as another host, not
    // as spaces.
    if (web::AsciiLowered(host) != HostOf(listHost)) {
        return Refused(ListAddressProblem::OtherHost, host);
    }
    // This scans the whole trimmed address, fragment included.
    if (std::any_of(address.begin(), address.end(), IsBlank)) {
        return Refused(ListAddressProblem::Spaces, {});
    }
    // What follows "#" stays in the browser.
    const std::string_view request = rest.substr(0, std::min(rest.find('#'), rest.size()));
    const std::size_t queryStart = std::min(request.find('?'), request.size());
    // When "?" directly follows the host, the path is empty and is reported as "/".
    // "list.jd.com?cat=1" therefore fails as NotAList.
    const std::string_view path = request.substr(hostEnd, queryStart - hostEnd);
    // The match is exact apart from case, so "/list.html/" or "/x/list.html" are refused.
    if (web::AsciiLowered(path) != "/list.html") {
        return Refused(ListAddressProblem::NotAList, path.empty() ? "/" : path);
    }
    // The query is empty when there is no "?".
    const std::string_view query = request.substr(std::min(queryStart + 1, request.size()));
    const std::optional<std::string_view> category = QueryValue(query, "cat");
    if (!category) {
        return Refused(ListAddressProblem::NoCategory, {});
    }
    if (!IsCategoryList(*category)) {
        return Refused(ListAddressProblem::BadCategory, *category);
    }
    return ListAddressCheck{scheme + "://" + std::string(request), ListAddressProblem::None, {}};
}

std::string ListAddressProblemText(const ListAddressCheck& check, std::string_view listHost) {
    const std::string host = HostOf(listHost);
    const std::string example = host + "/list.html?cat=...";
    switch (check.problem) {
        case ListAddressProblem::None:
            return {};
        case ListAddressProblem::Empty:
            return "the category list ADDRESS is empty";
        case ListAddressProblem::NotWeb:
            return "the category list address must start with http:// or https://, not " +
                   check.part + "://";
        case ListAddressProblem::OtherHost:
            return "the category list address must be on " + host + ", not on '" + check.part +
                   "' (give the address of a list page as the browser shows it, " + example + ")";
        case ListAddressProblem::Spaces:
            return "the category list address must not contain spaces";
        case ListAddressProblem::NotAList:
            return "the category list address must name the list page " + example + ", not '" +
                   check.part + "'";
        case ListAddressProblem::NoCategory:
            return "the category list address names no category: it needs cat=... as in " + example;
        case ListAddressProblem::BadCategory:
            return "the category '" + check.part +
                   "' in the address is not numbers separated by commas (cat=9987,653,655)";
    }
    // Reached only for a problem value outside the enumerators.
    return {};
}

}  // namespace velmora::ranking
