#include "ranking/category/category_query.h"

#include <optional>
#include <vector>

#include "ranking/category/text_between.h"
#include "ranking/keyword/result_page.h"
#include "web/http_client.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kAddressBox = "编辑框6";
constexpr std::string_view kPageBox = "编辑框7";
constexpr std::string_view kConditionBox = "编辑框8";
constexpr std::string_view kHintBox = "编辑框9";
constexpr std::string_view kPageCountBox = "编辑框10";
constexpr std::string_view kResultList = "超级列表框2";
constexpr std::string_view kSingleButton = "按钮8";
constexpr std::string_view kWalkButton = "按钮9";
constexpr std::string_view kTitleRadio = "单选框5";
constexpr std::string_view kSkuRadio = "单选框6";

constexpr std::string_view kNoProductMessage = "查询出错,请重新查询或者咨询客服!";
constexpr std::string_view kNotFoundMarker = "没有找到你的产品";

std::optional<MatchKind> SelectedMatchKind(ui::Controls& window) {
    if (window.IsChecked(kTitleRadio)) {
        return MatchKind::Title;
    }
    if (window.IsChecked(kSkuRadio)) {
        return MatchKind::Sku;
    }
    return std::nullopt;
}

// The products of one category page, TABs in titles kept.
std::vector<ResultRow> FetchCategoryPage(ui::QueryContext& context, web::RegexObject& re,
                                         std::string_view pageText) {
    std::string page;
    if (web::HttpClient* http = context.Http()) {
        const std::string address =
            CategoryPageAddress(context.Window().GetText(kAddressBox), pageText);
        page = web::FetchPage(*http, address);
    }
    return ParseProducts(re, ProductListSection(page), TitleTabs::Keep);
}

std::string FoundMessage(std::string_view page, int position) {
    return "在第" + std::string(page) + "页的" + web::NumberToText(position) + "位,单击查排名";
}

std::string NotFoundMessage(std::string_view page) {
    return "在第" + std::string(page) + "页没有找到你的产品！";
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

std::string CategoryPageAddress(std::string_view categoryAddress, std::string_view pageText) {
    std::string address(categoryAddress);
    address += "&page=";
    address += pageText;
    return address;
}

void ReserveCategoryTab(ui::Controls& window) {
    window.SetEnabled(kSingleButton, false);
    window.SetEnabled(kWalkButton, false);
}

bool CategoryWalkMayStart(ui::Controls& window) {
    if (!window.GetText(kConditionBox).empty()) {
        return true;
    }
    window.MessageBox(ui::kInfoTitle, "请先输入匹配条件后再进行多页查询!");
    return false;
}

void RunSinglePageCategoryQuery(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto kind = SelectedMatchKind(window);
    if (!kind) {
        ReleaseTab(window);
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kSingleButton, false);
    context.pageRowCount = 0;
    const std::vector<ResultRow> rows = FetchCategoryPage(context, re, window.GetText(kPageBox));
    window.ClearRows(kResultList);
    context.pageRowCount = static_cast<int32_t>(rows.size());
    if (rows.empty()) {
        window.SetText(kHintBox, kNoProductMessage);
    }
    // This tab lists the page before it looks for the product.
    FillList(window, rows);
    for (const ResultRow& row : rows) {
        if (ProductMatches(row, *kind, window.GetText(kConditionBox))) {
            window.SetText(kHintBox, FoundMessage(window.GetText(kPageBox), row.position));
            break;
        }
        window.SetText(kHintBox, NotFoundMessage(window.GetText(kPageBox)));
    }
    ReleaseTab(window);
}

void RunCategoryWalk(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto kind = SelectedMatchKind(window);
    if (!kind) {
        ReleaseTab(window);
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kWalkButton, false);
    context.categoryWalkActive = 1;
    context.pageRowCount = 0;
    const int32_t pageCount = web::ReadWholeNumber(window.GetText(kPageCountBox));
    // The list host is asked page after page without a pause.
    for (int32_t i = 1; i <= pageCount && !context.IsClosing(); ++i) {
        const std::string pageText = web::NumberToText(i);
        const std::vector<ResultRow> rows = FetchCategoryPage(context, re, pageText);
        window.ClearRows(kResultList);
        context.pageRowCount = static_cast<int32_t>(rows.size());
        if (rows.empty()) {
            window.SetText(kHintBox, kNoProductMessage);
        }
        for (const ResultRow& row : rows) {
            const bool found = ProductMatches(row, *kind, window.GetText(kConditionBox));
            window.SetText(
                kHintBox, found ? FoundMessage(pageText, row.position) : NotFoundMessage(pageText));
            window.SetText(kPageBox, pageText);
            if (found) {
                break;
            }
        }
        FillList(window, rows);
        const bool goOn = web::FindText(window.GetText(kHintBox), kNotFoundMarker) > 0 &&
                          context.categoryWalkActive != 0;
        if (!goOn) {
            break;
        }
    }
    ReleaseTab(window);
}

}  // namespace velmora::ranking
