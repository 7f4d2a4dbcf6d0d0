/*
 * Turns the search or category tab's controls into a rank request for a new tracked check, and
 * turns a request back into one line of text. ReadTrackedRequest reads the shared fields through
 * ReadTabRequest, then sets the source and the fields only that source has.
 */
#include "app/tracking_tab/tracked_request.h"

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "ui/control_names.h"
#include "web/text.h"

namespace velmora::app {

std::optional<ranking::RankRequest> ReadTrackedRequest(ui::Controls& window,
                                                       ranking::RankSource source) {
    const bool keyword = source == ranking::RankSource::KeywordSearch;
    const RankTab& tab = keyword ? kKeywordTab : kCategoryTab;
    // ReadKeywordRequest and ReadCategoryRequest would release the tab's
    // buttons on a missing choice, which a query under way must keep.
    auto request = ReadTabRequest(window, tab, ranking::RankMode::Walk);
    if (!request) {
        return std::nullopt;
    }
    // A page count below 1 means no walk. The request becomes a single page with pageCount 0 and
    // the page box's text as typed.
    if (request->pageCount < 1) {
        request->mode = ranking::RankMode::SinglePage;
        request->pageCount = 0;
        request->pageText = window.GetText(tab.pageBox);
    }
    request->source = source;
    if (keyword) {
        if (window.IsChecked(ui::control::kSearchRelevanceRadio)) {
            request->order = ranking::SearchOrder::Relevance;
        } else if (window.IsChecked(ui::control::kSearchSalesRadio)) {
            request->order = ranking::SearchOrder::Sales;
        } else {
            // Neither order radio is checked: no request, as for any other choice not made.
            return std::nullopt;
        }
        request->keyword = window.GetText(ui::control::kSearchKeywordBox);
    } else {
        request->listAddress = window.GetText(ui::control::kCategoryAddressBox);
    }
    return request;
}

std::string DescribeRequest(const ranking::RankRequest& request) {
    std::string text;
    if (request.source == ranking::RankSource::KeywordSearch) {
        text = "搜索“" + request.keyword + "”，" +
               (request.order == ranking::SearchOrder::Sales ? "按销量" : "按相关性");
    } else {
        text = "类目 " + request.listAddress;
    }
    // Any match other than Title, WholeSku included, reads as SKU here.
    text += request.match == ranking::MatchKind::Title ? "，标题含 " : "，SKU ";
    text += request.condition;
    if (request.mode == ranking::RankMode::Walk) {
        text += "，查前" + web::NumberToText(request.pageCount) + "页";
    } else {
        text += "，查第" + request.pageText + "页";
    }
    return text;
}

}  // namespace velmora::app
