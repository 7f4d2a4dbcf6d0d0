// The category tab's rank queries: the request read from its controls at the
// click, and the single-page query and the walk run from it.
#pragma once

#include <optional>

#include "app/rank_tabs/rank_tab.h"
#include "ranking/rank_request.h"
#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::app {

extern const RankTab kCategoryTab;

// Run by the click handlers on the window thread before they start a worker:
// both query buttons of the tab go grey at once, so only one query at a time
// writes the list and the hint. The query enables both again when it ends.
void ReserveCategoryTab(ui::Controls& window);

// A walk needs a condition to look for: without one the seller is told so and
// false comes back.
bool CategoryWalkMayStart(ui::Controls& window);

// The tab's request as the controls stand now; nothing (and the tab released)
// when no match kind is selected.
std::optional<ranking::RankRequest> ReadCategoryRequest(ui::Controls& window,
                                                        ranking::RankMode mode);

}  // namespace velmora::app
