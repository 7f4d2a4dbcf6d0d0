// The search tab's rank queries: the request read from its controls at the
// click, and the single-page query and the walk run from it.
#pragma once

#include <optional>

#include "app/rank_tabs/rank_tab.h"
#include "ranking/rank_request.h"
#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::app {

extern const RankTab kKeywordTab;

// Run by the click handler on the window thread before it starts a worker:
// both query buttons of the tab go grey at once, so a double click cannot
// start two queries and a single-page query and a walk never share the list.
// The query enables both again when it ends.
void ReserveKeywordTab(ui::Controls& window);

// The tab's request as the controls stand now; nothing (and the tab released)
// when an order or a match kind is not selected.
std::optional<ranking::RankRequest> ReadKeywordRequest(ui::Controls& window,
                                                       ranking::RankMode mode);

}  // namespace velmora::app
