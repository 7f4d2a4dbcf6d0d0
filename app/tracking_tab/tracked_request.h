// The request a new tracked check saves: read from the search or category
// tab's controls the way that tab's walk reads them, without touching the tab.
#pragma once

#include <optional>
#include <string>

#include "ranking/rank_request.h"
#include "ui/controls.h"

namespace velmora::app {

// The walk over the tab's page count when it is at least 1, else the single
// page in the tab's page box; nothing when a choice of the tab is not made.
std::optional<ranking::RankRequest> ReadTrackedRequest(ui::Controls& window,
                                                       ranking::RankSource source);

// One line on what a request looks for, for a dialog or a tooltip.
std::string DescribeRequest(const ranking::RankRequest& request);

}  // namespace velmora::app
