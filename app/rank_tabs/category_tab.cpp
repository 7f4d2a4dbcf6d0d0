#include "app/rank_tabs/category_tab.h"

#include "web/text.h"

namespace velmora::app {
namespace {

constexpr std::string_view kAddressBox = "编辑框6";

void Run(ui::QueryContext& context, ranking::RankMode mode) {
    if (const auto request = ReadCategoryRequest(context.Window(), mode)) {
        RunRankQuery(context, kCategoryTab, *request);
    }
}

}  // namespace

// The category walk words its messages as the single-page query does.
const RankTab kCategoryTab{
    "编辑框7",    "编辑框10",     "编辑框8", "编辑框9", "超级列表框2",
    "按钮8",      "按钮9",        "单选框5", "单选框6", &ui::QueryContext::categoryWalkActive,
    FoundMessage, NotFoundMessage};

void ReserveCategoryTab(ui::Controls& window) {
    ReserveTab(window, kCategoryTab);
}

bool CategoryWalkMayStart(ui::Controls& window) {
    if (!window.GetText(kCategoryTab.conditionBox).empty()) {
        return true;
    }
    window.MessageBox(ui::kInfoTitle, "请先输入匹配条件后再进行多页查询!");
    return false;
}

std::optional<ranking::RankRequest> ReadCategoryRequest(ui::Controls& window,
                                                        ranking::RankMode mode) {
    auto request = ReadTabRequest(window, kCategoryTab, mode);
    if (!request) {
        ReleaseTab(window, kCategoryTab);
        return std::nullopt;
    }
    request->source = ranking::RankSource::CategoryList;
    request->listAddress = window.GetText(kAddressBox);
    return request;
}

void RunSinglePageCategoryQuery(ui::QueryContext& context) {
    Run(context, ranking::RankMode::SinglePage);
}

void RunCategoryWalk(ui::QueryContext& context) {
    Run(context, ranking::RankMode::Walk);
}

}  // namespace velmora::app
