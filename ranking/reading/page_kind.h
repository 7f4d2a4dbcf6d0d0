// Naming a page that came back without products: the marketplace's own
// "nothing found" page, a sign-in or verification page, a rate-limit notice,
// a page built by script, or one nobody can read. Each kind is recognised
// from several things such pages hold, never from one phrase.
#pragma once

#include <string_view>

#include "ranking/page_value.h"

namespace velmora::ranking {

// The kind of a page (UTF-8) that was fetched as `fetch` says and lists no
// product; never Products or Failed. A fetch that was not made (a saved page)
// passes an empty record.
PageKind KindOfPageWithoutProducts(std::string_view page, const FetchRecord& fetch);

}  // namespace velmora::ranking
