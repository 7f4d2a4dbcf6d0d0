// The category tab's rank queries: one page of a category list, or a walk
// over its first N pages until the seller's product turns up.
#pragma once

#include <string>
#include <string_view>

#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::ranking {

// The address of one page of the category list the seller typed.
std::string CategoryPageAddress(std::string_view categoryAddress, std::string_view pageText);

// Run by the click handlers on the window thread before they start a worker:
// both query buttons of the tab go grey at once, so only one query at a time
// writes the list and the hint. The query enables both again when it ends.
void ReserveCategoryTab(ui::Controls& window);

// A walk needs a condition to look for: without one the seller is told so and
// false comes back.
bool CategoryWalkMayStart(ui::Controls& window);

void RunSinglePageCategoryQuery(ui::QueryContext& context);
void RunCategoryWalk(ui::QueryContext& context);

}  // namespace velmora::ranking
