/*
 * Runs the search tab's queries from the keyword box, the order radios and the match radios. The
 * keyword is URL-encoded as UTF-8, and each user page is fetched as two marketplace pages joined
 * into one UserPageText that records where the second begins. The single-page query parses,
 * matches and then fills the list. The walk hands RunWalk a plan that pauses a random 1.1 to 1.8
 * seconds before each page. ChoiceOrRelease gates both and releases the tab when a radio group has
 * no selection. StepPageDown and StepPageUp edit the page box.
 */
#include "ranking/keyword/keyword_query.h"

#include <optional>
#include <vector>

#include "ranking/keyword/rank_tab.h"
#include "ranking/keyword/result_page.h"
#include "web/codec.h"
#include "web/http_client.h"
#include "web/random.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kKeywordBox = "编辑框1";
constexpr std::string_view kRelevanceRadio = "单选框1";
constexpr std::string_view kSalesRadio = "单选框2";
const RankTab& kTab = kKeywordTab;

// People do not click through result pages faster than this.
constexpr int32_t kWalkPauseLow = 1100;
constexpr int32_t kWalkPauseHigh = 1800;
// The pause between the two halves of one user page, in milliseconds, from 1 to 1000.
constexpr int32_t kHalfPauseLow = 1;
constexpr int32_t kHalfPauseHigh = 1000;

struct Choice {
    SearchOrder order;
    MatchKind kind;
};

// The selected order and match kind; with a group left without a selection
// no query runs and the tab is released at once.
std::optional<Choice> ChoiceOrRelease(ui::Controls& window) {
    // Relevance is checked first, so it wins should both order radios read as checked.
    std::optional<SearchOrder> order;
    if (window.IsChecked(kRelevanceRadio)) {
        order = SearchOrder::Relevance;
    } else if (window.IsChecked(kSalesRadio)) {
        order = SearchOrder::Sales;
    }
    const auto kind = SelectedMatchKind(window, kTab);
    if (!order || !kind) {
        ReleaseTab(window, kTab);
        return std::nullopt;
    }
    return Choice{*order, *kind};
}

UserPageText FetchUserPage(ui::QueryContext& context, SearchOrder order,
                           std::string_view encodedKeyword, int32_t userPage) {
    UserPageText page;
    web::HttpClient* http = context.Http();
    // Without an HTTP client the page comes back empty.
    if (http == nullptr) {
        return page;
    }
    // The two marketplace page numbers come from MarketplacePages; the order of the fetches
    // follows the order of that pair.
    const auto [first, second] = MarketplacePages(userPage);
    const std::string& host = context.Hosts().search;
    // Only the relevance pages are asked for compressed, as a browser of the time did.
    const bool compress = order == SearchOrder::Relevance;
    // Both halves share one budget: the second gets what the first left.
    const auto deadline = web::UserPageDeadline(*http);
    page.text = web::FetchPage(
        *http, {SearchAddress(host, order, encodedKeyword, first), "GET", compress, deadline});
    // secondStart marks where the second half begins inside the joined text.
    page.secondStart = page.text.size();
    // A pause ended by closing returns the first half alone, with secondStart at its end.
    if (!context.Pause(web::RandomInRange(kHalfPauseLow, kHalfPauseHigh))) {
        return page;
    }
    page.text += web::FetchPage(
        *http, {SearchAddress(host, order, encodedKeyword, second), "GET", compress, deadline});
    return page;
}

UserPageText Fetch(ui::QueryContext& context, SearchOrder order, int32_t userPage) {
    // Encoded on every call, so a walk picks up the keyword box as it reads at each page.
    const std::string keyword =
        web::UrlEncode(context.Window().GetText(kKeywordBox), /*keepSafe=*/true, /*utf8=*/true);
    return FetchUserPage(context, order, keyword, userPage);
}

}  // namespace

std::string FetchRelevancePage(ui::QueryContext& context, std::string_view encodedKeyword,
                               int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Relevance, encodedKeyword, userPage).text;
}

std::string FetchSalesPage(ui::QueryContext& context, std::string_view encodedKeyword,
                           int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Sales, encodedKeyword, userPage).text;
}

void ReserveKeywordTab(ui::Controls& window) {
    ReserveTab(window, kTab);
}

void RunSinglePageKeywordQuery(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const auto choice = ChoiceOrRelease(window);
    if (!choice) {
        return;
    }
    web::RegexObject re;
    window.SetEnabled(kTab.singleButton, false);
    context.pageRowCount = 0;
    // The page box is read as a whole number, and the same box text reappears in the hint.
    const int32_t userPage = web::ReadWholeNumber(window.GetText(kTab.pageBox));
    const UserPageText page = Fetch(context, choice->order, userPage);
    // The old rows stay in sight until the fetch has returned.
    const std::vector<ResultRow> rows = ParseProducts(re, page);
    BeginPage(context, kTab, rows);
    // The hint is overwritten with the not-found text after each unmatched row until a match stops
    // the loop.
    for (const ResultRow& row : rows) {
        const bool found = ProductMatches(row, choice->kind, window.GetText(kTab.conditionBox));
        const std::string pageText = window.GetText(kTab.pageBox);
        if (found) {
            window.SetText(kTab.hintBox, "在第" + pageText + "页的" +
                                             web::NumberToText(row.position) + "位,单击查排名");
            break;
        }
        window.SetText(kTab.hintBox, "在第" + pageText + "页没有找到你的产品！");
    }
    // Unlike the category tab, the list is filled only after matching.
    FillList(window, kTab, rows);
    ReleaseTab(window, kTab);
}

void RunKeywordWalk(ui::QueryContext& context) {
    // RunWalk greys the walk button itself and sets keywordWalkActive to 1 before the first page.
    const auto choice = ChoiceOrRelease(context.Window());
    if (!choice) {
        return;
    }
    web::RegexObject re;
    RunWalk(
        context,
        WalkPlan{
            kTab,
            context.keywordWalkActive,
            choice->kind,
            [&] { return context.Pause(web::RandomInRange(kWalkPauseLow, kWalkPauseHigh)); },
            [&](int32_t p) { return ParseProducts(re, Fetch(context, choice->order, p)); },
            [](std::string_view page, int position) {
                // Unlike the category tab's message, this one has no "的" between page and
                // position.
                return "在第" + std::string(page) + "页" + web::NumberToText(position) +
                       "位,单击查排名";
            },
            [](std::string_view page) { return "第" + std::string(page) + "页没有找到你的产品！"; },
        });
}

void StepPageDown(ui::Controls& window, std::string_view pageBox) {
    // The box is read as a number, so "1.5" steps to "0.5", which is kept because it is above the
    // threshold.
    window.SetText(pageBox, web::NumberToText(web::ReadNumber(window.GetText(pageBox)) - 1));
    // "1" steps to 0, which brings the message and puts 1 back. Anything above 0.0000001 is kept.
    if (web::ReadNumber(window.GetText(pageBox)) <= 0.0000001) {
        window.MessageBox(ui::kInfoTitle, "默认页码不能小于0！");
        window.SetText(pageBox, "1");
    }
}

void StepPageUp(ui::Controls& window, std::string_view pageBox) {
    // There is no upper limit.
    window.SetText(pageBox, web::NumberToText(web::ReadNumber(window.GetText(pageBox)) + 1));
}

}  // namespace velmora::ranking
