/*
 * Runs the category tab's queries against the list address typed in an edit box, with the page
 * appended. Each page is fetched through the window's HTTP client, cut down to its product list
 * section and parsed with TABs in titles kept. The single-page query fills the list before it
 * looks for the product. The walk hands RunWalk a plan that fetches page after page without a
 * pause. Both queries first read the match kind and release the tab when none is selected, after
 * ReserveCategoryTab has greyed the buttons.
 */
#include "ranking/category/category_query.h"

#include <optional>
#include <vector>

#include "ranking/category/text_between.h"
#include "ranking/keyword/rank_tab.h"
#include "ranking/keyword/result_page.h"
#include "web/http_client.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kAddressBox = "编辑框6";
const RankTab& kTab = kCategoryTab;

// The products of one category page, TABs in titles kept.
std::vector<ResultRow> FetchCategoryPage(ui::QueryContext& context, web::RegexObject& re,
                                         std::string_view pageText) {
    std::string page;
    // Without an HTTP client the page stays empty, and that empty text is what gets cut and
    // parsed.
    if (web::HttpClient* http = context.Http()) {
        const std::string address =
            CategoryPageAddress(context.Window().GetText(kAddressBox), pageText);
        // The false asks for an uncompressed page, as FetchCategoryPage in category_pages does.
        page = web::FetchPage(*http, {address, "GET", false, web::UserPageDeadline(*http)});
    }
    return ParseProducts(re, ProductListSection(page), TitleTabs::Keep);
}

// For example, page "3" and position 5 give "在第3页的5位,单击查排名".
std::string FoundMessage(std::string_view page, int position) {
    return "在第" + std::string(page) + "页的" + web::NumberToText(position) + "位,单击查排名";
}

std::string NotFoundMessage(std::string_view page) {
    return "在第" + std::string(page) + "页没有找到你的产品！";
}

// Returning nothing after re-enabling both buttons lets each caller simply return when neither
// match radio is checked.
std::optional<MatchKind> KindOrRelease(ui::Controls& window) {
    const auto kind = SelectedMatchKind(window, kTab);
    if (!kind) {
        ReleaseTab(window, kTab);
    }
    return kind;
}

}  // namespace

std::string CategoryPageAddress(std::string_view categoryAddress, std::string_view pageText) {
    std::string address(categoryAddress);
    address += "&page=";
    address += pageText;
    return address;
}

void ReserveCategoryTab(ui::Controls& window) {
    ReserveTab(window, kTab);
}

bool CategoryWalkMayStart(ui::Controls& window) {
    if (!window.GetText(kTab.conditionBox).empty()) {
        return true;
    }
    window.MessageBox(ui::kInfoTitle, "请先输入匹配条件后再进行多页查询!");
    return false;
}

void RunSinglePageCategoryQuery(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto kind = KindOrRelease(window);
    if (!kind) {
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kTab.singleButton, false);
    // Zeroed before the fetch, so the count reads 0 until BeginPage sets it to the parsed row
    // count.
    context.pageRowCount = 0;
    const std::vector<ResultRow> rows =
        FetchCategoryPage(context, re, window.GetText(kTab.pageBox));
    BeginPage(context, kTab, rows);
    // This tab lists the page before it looks for the product.
    FillList(window, kTab, rows);
    // Each row that does not match overwrites the hint with the not-found text until a match
    // replaces it and stops the loop. With no rows, the hint keeps BeginPage's no-product message.
    for (const ResultRow& row : rows) {
        if (ProductMatches(row, *kind, window.GetText(kTab.conditionBox))) {
            window.SetText(kTab.hintBox, FoundMessage(window.GetText(kTab.pageBox), row.position));
            break;
        }
        window.SetText(kTab.hintBox, NotFoundMessage(window.GetText(kTab.pageBox)));
    }
    ReleaseTab(window, kTab);
}

void RunCategoryWalk(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto kind = KindOrRelease(window);
    if (!kind) {
        return;
    }
    web::RegexObject re;
    // The lambdas capture `re` and `context` by reference, which holds because RunWalk returns
    // before this function does. The walk reads and clears context.categoryWalkActive through the
    // plan.
    RunWalk(context,
            WalkPlan{
                kTab,
                context.categoryWalkActive,
                *kind,
                // The list host is asked page after page without a pause.
                [&] { return !context.IsClosing(); },
                [&](int32_t p) { return FetchCategoryPage(context, re, web::NumberToText(p)); },
                FoundMessage,
                NotFoundMessage,
            });
}

}  // namespace velmora::ranking
