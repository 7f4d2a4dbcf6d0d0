// The search tab's rank queries: one user page, or a walk over the first N
// user pages until the seller's product turns up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ranking/keyword/search_address.h"
#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::ranking {

// The marketplace's two pages of user page `userPage`, fetched one after the
// other with a short random pause between them, and joined.
std::string FetchRelevancePage(ui::QueryContext& context, std::string_view encodedKeyword,
                               int32_t userPage);
std::string FetchSalesPage(ui::QueryContext& context, std::string_view encodedKeyword,
                           int32_t userPage);

// Run by the click handler on the window thread before it starts a worker:
// both query buttons of the tab go grey at once, so a double click cannot
// start two queries and a single-page query and a walk never share the list.
// The query enables both again when it ends.
void ReserveKeywordTab(ui::Controls& window);

// The worker of the single-page button: fetches the user page in the page box.
void RunSinglePageKeywordQuery(ui::QueryContext& context);

// The worker of the multi-page button: walks user pages 1, 2, ... up to the
// page count, pausing before each like a person reading.
void RunKeywordWalk(ui::QueryContext& context);

// The page buttons: one down (never below 1, with a message) and one up.
void StepPageDown(ui::Controls& window, std::string_view pageBox);
void StepPageUp(ui::Controls& window, std::string_view pageBox);

}  // namespace velmora::ranking
