// The category list address a seller gives, checked before anything is
// fetched: made whole where the scheme is missing, refused where it is no
// category list page of the list host, with what is wrong named.
#pragma once

#include <string>
#include <string_view>

namespace velmora::ranking {

enum class ListAddressProblem {
    None,
    Empty,        // nothing but white space
    NotWeb,       // a scheme other than http or https
    OtherHost,    // a host other than the list host
    Spaces,       // white space inside the address
    NotAList,     // a page other than /list.html
    NoCategory,   // no cat= in the query
    BadCategory,  // cat= is not numbers separated by commas
};

struct ListAddressCheck {
    std::string address;  // the address to fetch; empty when refused
    ListAddressProblem problem = ListAddressProblem::None;
    // The part at fault as given: the scheme, the host, the page or the category.
    std::string part;

    bool ok() const { return problem == ListAddressProblem::None; }
    friend bool operator==(const ListAddressCheck&, const ListAddressCheck&) = default;
};

// Checks `typed` against `listHost`, the configured list host
// ("http://list.jd.com"), whose host name and port a list address must have;
// its scheme does not matter, as the marketplace answers both. White space
// around the address is dropped, an address without a scheme gets https://
// (one that starts with "//" https:), and the part after "#", which no
// browser sends, is left out, so that the page number appended to the query
// reaches the marketplace.
ListAddressCheck CheckListAddress(std::string_view typed, std::string_view listHost);

// The host name and port of a configured host ("http://list.jd.com" gives
// "list.jd.com"), as messages name it.
std::string HostOf(std::string_view configuredHost);

// What is wrong with a refused address, in one English sentence for the
// command line; empty for an address that passed.
std::string ListAddressProblemText(const ListAddressCheck& check, std::string_view listHost);

}  // namespace velmora::ranking
