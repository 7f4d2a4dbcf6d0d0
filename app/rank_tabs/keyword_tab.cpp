#include "app/rank_tabs/keyword_tab.h"

#include "web/text.h"

namespace velmora::app {
namespace {

constexpr std::string_view kKeywordBox = "编辑框1";
constexpr std::string_view kRelevanceRadio = "单选框1";
constexpr std::string_view kSalesRadio = "单选框2";

std::string WalkFound(std::string_view page, int position) {
    return "在第" + std::string(page) + "页" + web::NumberToText(position) + "位,单击查排名";
}

std::string WalkNotFound(std::string_view page) {
    return "第" + std::string(page) + "页没有找到你的产品！";
}

void Run(ui::QueryContext& context, ranking::RankMode mode) {
    if (const auto request = ReadKeywordRequest(context.Window(), mode)) {
        RunRankQuery(context, kKeywordTab, *request);
    }
}

}  // namespace

const RankTab kKeywordTab{
    "编辑框2", "编辑框3",   "编辑框4", "编辑框5", "超级列表框1",
    "按钮1",   "按钮4",     "单选框3", "单选框4", &ui::QueryContext::keywordWalkActive,
    WalkFound, WalkNotFound};

void ReserveKeywordTab(ui::Controls& window) {
    ReserveTab(window, kKeywordTab);
}

std::optional<ranking::RankRequest> ReadKeywordRequest(ui::Controls& window,
                                                       ranking::RankMode mode) {
    std::optional<ranking::SearchOrder> order;
    if (window.IsChecked(kRelevanceRadio)) {
        order = ranking::SearchOrder::Relevance;
    } else if (window.IsChecked(kSalesRadio)) {
        order = ranking::SearchOrder::Sales;
    }
    auto request = ReadTabRequest(window, kKeywordTab, mode);
    if (!order || !request) {
        ReleaseTab(window, kKeywordTab);
        return std::nullopt;
    }
    request->source = ranking::RankSource::KeywordSearch;
    request->order = *order;
    request->keyword = window.GetText(kKeywordBox);
    return request;
}

void RunSinglePageKeywordQuery(ui::QueryContext& context) {
    Run(context, ranking::RankMode::SinglePage);
}

void RunKeywordWalk(ui::QueryContext& context) {
    Run(context, ranking::RankMode::Walk);
}

}  // namespace velmora::app
