#include "ranking/keyword/keyword_query.h"

#include <optional>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "web/codec.h"
#include "web/http_client.h"
#include "web/random.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kKeywordBox = "编辑框1";
constexpr std::string_view kPageBox = "编辑框2";
constexpr std::string_view kPageCountBox = "编辑框3";
constexpr std::string_view kConditionBox = "编辑框4";
constexpr std::string_view kHintBox = "编辑框5";
constexpr std::string_view kResultList = "超级列表框1";
constexpr std::string_view kSingleButton = "按钮1";
constexpr std::string_view kWalkButton = "按钮4";
constexpr std::string_view kRelevanceRadio = "单选框1";
constexpr std::string_view kSalesRadio = "单选框2";
constexpr std::string_view kTitleRadio = "单选框3";
constexpr std::string_view kSkuRadio = "单选框4";

constexpr std::string_view kNoProductMessage = "查询出错,请重新查询或者咨询客服!";
constexpr std::string_view kNotFoundMarker = "没有找到你的产品";

// People do not click through result pages faster than this.
constexpr int32_t kWalkPauseLow = 1100;
constexpr int32_t kWalkPauseHigh = 1800;
constexpr int32_t kHalfPauseLow = 1;
constexpr int32_t kHalfPauseHigh = 1000;

struct Combination {
    SearchOrder order;
    MatchKind kind;
};

// The selected order and match kind, or nothing when a group has no selection.
std::optional<Combination> SelectedCombination(ui::Controls& window) {
    std::optional<SearchOrder> order;
    if (window.IsChecked(kRelevanceRadio)) {
        order = SearchOrder::Relevance;
    } else if (window.IsChecked(kSalesRadio)) {
        order = SearchOrder::Sales;
    }
    std::optional<MatchKind> kind;
    if (window.IsChecked(kTitleRadio)) {
        kind = MatchKind::Title;
    } else if (window.IsChecked(kSkuRadio)) {
        kind = MatchKind::Sku;
    }
    if (!order || !kind) {
        return std::nullopt;
    }
    return Combination{*order, *kind};
}

std::string FetchUserPage(ui::QueryContext& context, SearchOrder order,
                          std::string_view encodedKeyword, int32_t userPage) {
    web::HttpClient* http = context.Http();
    if (http == nullptr) {
        return {};
    }
    const auto [first, second] = MarketplacePages(userPage);
    const std::string& host = context.Hosts().search;
    // Only the relevance pages are asked for compressed, as a browser of the time did.
    const bool compress = order == SearchOrder::Relevance;
    std::string text =
        web::FetchPage(*http, SearchAddress(host, order, encodedKeyword, first), "GET", compress);
    if (!context.Pause(web::RandomInRange(kHalfPauseLow, kHalfPauseHigh))) {
        return text;
    }
    text +=
        web::FetchPage(*http, SearchAddress(host, order, encodedKeyword, second), "GET", compress);
    return text;
}

std::string Fetch(ui::QueryContext& context, SearchOrder order, int32_t userPage) {
    const std::string keyword =
        web::UrlEncode(context.Window().GetText(kKeywordBox), /*keepSafe=*/true, /*utf8=*/true);
    return order == SearchOrder::Relevance ? FetchRelevancePage(context, keyword, userPage)
                                           : FetchSalesPage(context, keyword, userPage);
}

void FillList(ui::Controls& window, const std::vector<ResultRow>& rows) {
    for (const ResultRow& row : rows) {
        window.AddRow(kResultList, RowCells(row));
    }
}

void ReleaseTab(ui::Controls& window) {
    window.SetEnabled(kSingleButton, true);
    window.SetEnabled(kWalkButton, true);
}

}  // namespace

std::string FetchRelevancePage(ui::QueryContext& context, std::string_view encodedKeyword,
                               int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Relevance, encodedKeyword, userPage);
}

std::string FetchSalesPage(ui::QueryContext& context, std::string_view encodedKeyword,
                           int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Sales, encodedKeyword, userPage);
}

void ReserveKeywordTab(ui::Controls& window) {
    window.SetEnabled(kSingleButton, false);
    window.SetEnabled(kWalkButton, false);
}

void RunSinglePageKeywordQuery(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto combination = SelectedCombination(window);
    if (!combination) {
        ReleaseTab(window);
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kSingleButton, false);
    context.pageRowCount = 0;
    const int32_t userPage = web::ReadWholeNumber(window.GetText(kPageBox));
    const std::string page = Fetch(context, combination->order, userPage);

    window.ClearRows(kResultList);
    const std::vector<ResultRow> rows = ParseProducts(re, page);
    context.pageRowCount = static_cast<int32_t>(rows.size());
    if (rows.empty()) {
        window.SetText(kHintBox, kNoProductMessage);
    }
    for (const ResultRow& row : rows) {
        const bool found = ProductMatches(row, combination->kind, window.GetText(kConditionBox));
        const std::string pageText = window.GetText(kPageBox);
        if (found) {
            window.SetText(kHintBox, "在第" + pageText + "页的" + web::NumberToText(row.position) +
                                         "位,单击查排名");
            break;
        }
        window.SetText(kHintBox, "在第" + pageText + "页没有找到你的产品！");
    }
    FillList(window, rows);
    ReleaseTab(window);
}

void RunKeywordWalk(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto combination = SelectedCombination(window);
    if (!combination) {
        ReleaseTab(window);
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kWalkButton, false);
    context.keywordWalkActive = 1;
    context.pageRowCount = 0;
    const int32_t pageCount = web::ReadWholeNumber(window.GetText(kPageCountBox));
    for (int32_t p = 1; p <= pageCount; ++p) {
        if (!context.Pause(web::RandomInRange(kWalkPauseLow, kWalkPauseHigh))) {
            break;  // the program is closing
        }
        const std::string page = Fetch(context, combination->order, p);
        window.ClearRows(kResultList);
        const std::vector<ResultRow> rows = ParseProducts(re, page);
        context.pageRowCount = static_cast<int32_t>(rows.size());
        if (rows.empty()) {
            window.SetText(kHintBox, kNoProductMessage);
        }
        const std::string pageText = web::NumberToText(p);
        for (const ResultRow& row : rows) {
            const bool found =
                ProductMatches(row, combination->kind, window.GetText(kConditionBox));
            window.SetText(kHintBox, found ? "在第" + pageText + "页" +
                                                 web::NumberToText(row.position) + "位,单击查排名"
                                           : "第" + pageText + "页没有找到你的产品！");
            window.SetText(kPageBox, pageText);
            if (found) {
                break;
            }
        }
        FillList(window, rows);
        const bool goOn = web::FindText(window.GetText(kHintBox), kNotFoundMarker) > 0 &&
                          context.keywordWalkActive != 0;
        if (!goOn) {
            break;
        }
    }
    ReleaseTab(window);
}

void StepPageDown(ui::Controls& window, std::string_view pageBox) {
    window.SetText(pageBox, web::NumberToText(web::ReadNumber(window.GetText(pageBox)) - 1));
    if (web::ReadNumber(window.GetText(pageBox)) <= 0.0000001) {
        window.MessageBox(ui::kInfoTitle, "默认页码不能小于0！");
        window.SetText(pageBox, "1");
    }
}

void StepPageUp(ui::Controls& window, std::string_view pageBox) {
    window.SetText(pageBox, web::NumberToText(web::ReadNumber(window.GetText(pageBox)) + 1));
}

}  // namespace velmora::ranking
