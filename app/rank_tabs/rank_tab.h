// What the search and category tabs share: their controls described as data,
// the rank request read from them at the click, and the rendering of the
// engine's page values into the tab's hint, list, page box and the status
// line under the tabs.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checks/check_recorder.h"
#include "ranking/page_value.h"
#include "ranking/rank_request.h"
#include "ui/controls.h"
#include "ui/query_context.h"
#include "web/cancel.h"

namespace velmora::app {

struct RankTab {
    std::string_view pageBox;
    std::string_view pageCountBox;
    std::string_view conditionBox;
    std::string_view hintBox;
    std::string_view list;
    std::string_view singleButton;
    std::string_view walkButton;
    std::string_view titleRadio;
    std::string_view skuRadio;
    std::atomic<int32_t> ui::QueryContext::*walkActive;  // the tab's stop flag
    // A walk's messages name the page it reached; the two tabs word them differently.
    std::string (*walkFoundMessage)(std::string_view page, int position);
    std::string (*walkNotFoundMessage)(std::string_view page);
    // Its place among the window's tabs: what it says in the status line is
    // shown while it is in front.
    int index;
};

// Shown for a page that yields no product: a failed fetch, a block page, a
// page past the end.
inline constexpr std::string_view kNoProductMessage = "查询出错,请重新查询或者咨询客服!";

// A single-page query's messages, the same on both tabs.
std::string FoundMessage(std::string_view page, int position);
std::string NotFoundMessage(std::string_view page);

// Added to the status line when a check's record could not be kept.
inline constexpr std::string_view kRecordNotKept = "；排名记录未能保存";

// Both query buttons of a tab go grey together, so only one query at a time
// writes its list and hint, and the status line says a query is under way;
// ReleaseTab enables both again and, when given, writes `status` with them.
void ReserveTab(ui::Controls& window, const RankTab& tab);
void ReleaseTab(ui::Controls& window, const RankTab& tab,
                std::optional<std::string> status = std::nullopt);

std::optional<ranking::MatchKind> SelectedMatchKind(ui::Controls& window, const RankTab& tab);

// The tab's part of a request: match kind, condition, page text and page
// count; nothing when no match kind is selected.
std::optional<ranking::RankRequest> ReadTabRequest(ui::Controls& window, const RankTab& tab,
                                                   ranking::RankMode mode);

// Raises the tab's stop flag for a walk. On the window thread at the click,
// so a stop clicked before the worker starts is not lost.
void ArmWalk(ui::QueryContext& context, const RankTab& tab, const ranking::RankRequest& request);

// How long the seller's stop lets a page under way finish before it is cut
// off: a page that is answering is still shown, one that hangs is not waited for.
inline constexpr int kStopGraceMilliseconds = 1000;

// Runs `request` through the engine and renders every page into the tab,
// then enables both query buttons again. Runs on a worker, after ArmWalk.
// `pageCut`, fired a grace after the seller's stop, cuts off the page under
// way and ends the walk as stopped.
ranking::RankOutcome RunRankQuery(ui::QueryContext& context, const RankTab& tab,
                                  const ranking::RankRequest& request,
                                  const web::CancelSource* pageCut = nullptr);

// RunRankQuery, then the check recorded (front end "window"), on the same
// worker. A query cut off by the closing window did not complete and is not
// recorded; a walk the seller stopped is, as stopped.
ranking::RankOutcome RunRecordedRankQuery(ui::QueryContext& context, const RankTab& tab,
                                          const ranking::RankRequest& request,
                                          checks::CheckRecorder& recorder,
                                          const web::CancelSource* pageCut = nullptr);

// The page buttons: one down (never below 1, with a message) and one up.
void StepPageDown(ui::Controls& window, std::string_view pageBox);
void StepPageUp(ui::Controls& window, std::string_view pageBox);

}  // namespace velmora::app
