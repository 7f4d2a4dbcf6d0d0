/*
 * Describes the search tab's controls as a RankTab with walk messages of its own, and builds a
 * keyword-search request from them. ReserveKeywordTab greys the tab's buttons. ReadKeywordRequest
 * adds the search order and the keyword to the shared part read by ReadTabRequest.
 */
#include "app/rank_tabs/keyword_tab.h"

#include "ui/control_names.h"
#include "web/text.h"

namespace velmora::app {
namespace {

// Worded like FoundMessage but without its "的" between page and position; the position is turned
// into text by web::NumberToText.
std::string WalkFound(std::string_view page, int position) {
    return "在第" + std::string(page) + "页" + web::NumberToText(position) + "位,单击查排名";
}

std::string WalkNotFound(std::string_view page) {
    return "第" + std::string(page) + "页没有找到你的产品！";
}

}  // namespace

const RankTab kKeywordTab{ui::control::kSearchPageBox,
                          ui::control::kSearchWalkPagesBox,
                          ui::control::kSearchConditionBox,
                          ui::control::kSearchHintBox,
                          ui::control::kSearchList,
                          ui::control::kSearchQueryButton,
                          ui::control::kSearchWalkButton,
                          ui::control::kSearchTitleMatchRadio,
                          ui::control::kSearchSkuMatchRadio,
                          &ui::QueryContext::keywordWalkActive,
                          WalkFound,
                          WalkNotFound,
                          0};

void ReserveKeywordTab(ui::Controls& window) {
    ReserveTab(window, kKeywordTab);
}

std::optional<ranking::RankRequest> ReadKeywordRequest(ui::Controls& window,
                                                       ranking::RankMode mode) {
    // Relevance is tested first, so it wins if both radios read as checked; with neither checked,
    // order stays empty and the request is refused below.
    std::optional<ranking::SearchOrder> order;
    if (window.IsChecked(ui::control::kSearchRelevanceRadio)) {
        order = ranking::SearchOrder::Relevance;
    } else if (window.IsChecked(ui::control::kSearchSalesRadio)) {
        order = ranking::SearchOrder::Sales;
    }
    // The shared part is read even when no order is set, so a single ReleaseTab covers a missing
    // order and a missing match kind alike.
    auto request = ReadTabRequest(window, kKeywordTab, mode);
    if (!order || !request) {
        ReleaseTab(window, kKeywordTab, "");
        return std::nullopt;
    }
    request->source = ranking::RankSource::KeywordSearch;
    request->order = *order;
    request->keyword = window.GetText(ui::control::kSearchKeywordBox);
    return request;
}

}  // namespace velmora::app
