// What the search and category tabs share: their controls described as data,
// and the page-by-page walk that both run with their own fetch and messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::ranking {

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
};

inline constexpr RankTab kKeywordTab{"编辑框2", "编辑框3", "编辑框4", "编辑框5", "超级列表框1",
                                     "按钮1",   "按钮4",   "单选框3", "单选框4"};
inline constexpr RankTab kCategoryTab{"编辑框7", "编辑框10", "编辑框8", "编辑框9", "超级列表框2",
                                      "按钮8",   "按钮9",    "单选框5", "单选框6"};

// Shown for a page that yields no product: a failed fetch, a block page, a
// page past the end.
inline constexpr std::string_view kNoProductMessage = "查询出错,请重新查询或者咨询客服!";

// Both query buttons of a tab go grey together, so only one query at a time
// writes its list and hint; ReleaseTab enables both again.
void ReserveTab(ui::Controls& window, const RankTab& tab);
void ReleaseTab(ui::Controls& window, const RankTab& tab);

std::optional<MatchKind> SelectedMatchKind(ui::Controls& window, const RankTab& tab);

void FillList(ui::Controls& window, const RankTab& tab, const std::vector<ResultRow>& rows);

// A freshly parsed page takes over the tab: the list is emptied, the product
// count becomes the page's, and a page without products says so.
void BeginPage(ui::QueryContext& context, const RankTab& tab, const std::vector<ResultRow>& rows);

struct WalkPlan {
    const RankTab& tab;
    std::atomic<int32_t>& active;  // the tab's stop flag
    MatchKind kind;
    // Runs before each page; false ends the walk (the program is closing).
    std::function<bool()> beforePage;
    std::function<std::vector<ResultRow>(int32_t page)> fetchPage;
    std::function<std::string(std::string_view page, int position)> foundMessage;
    std::function<std::string(std::string_view page)> notFoundMessage;
};

// Walks pages 1 to the page count until the product is found, a page yields
// no product, or the stop flag is cleared; the page box follows the walk.
void RunWalk(ui::QueryContext& context, const WalkPlan& plan);

}  // namespace velmora::ranking
