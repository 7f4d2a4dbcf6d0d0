// Where the marketplace's services live. The defaults are the real hosts over
// plain HTTP; tests point every query at a fake marketplace on loopback.
#pragma once

#include <string>

namespace velmora::web {

struct MarketplaceHosts {
    std::string search = "http://search.jd.com";        // keyword result pages, path /Search
    std::string list = "http://list.jd.com";            // category list pages
    std::string suggest = "http://dd-search.jd.com";    // search-box suggestions, path /
    std::string relational = "http://qpsearch.jd.com";  // related words, path /relationalSearch
    std::string api = "http://api.m.jd.com";            // today's JSON services, path /api
};

}  // namespace velmora::web
