/*
 * Holds what both rank tabs share, driven by a RankTab of control names. It reserves and releases
 * the two query buttons, reads the match radio, and clears and fills the result list. RunWalk
 * fetches pages 1 to N through a WalkPlan's callbacks. It matches each page's rows, fills the
 * list, and stops at a found product, an empty page, a false beforePage or a cleared active flag.
 */
#include "ranking/keyword/rank_tab.h"

#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kNotFoundMarker = "没有找到你的产品";

}  // namespace

void ReserveTab(ui::Controls& window, const RankTab& tab) {
    window.SetEnabled(tab.singleButton, false);
    window.SetEnabled(tab.walkButton, false);
}

void ReleaseTab(ui::Controls& window, const RankTab& tab) {
    window.SetEnabled(tab.singleButton, true);
    window.SetEnabled(tab.walkButton, true);
}

std::optional<MatchKind> SelectedMatchKind(ui::Controls& window, const RankTab& tab) {
    if (window.IsChecked(tab.titleRadio)) {
        return MatchKind::Title;
    }
    if (window.IsChecked(tab.skuRadio)) {
        return MatchKind::Sku;
    }
    return std::nullopt;
}

// Rows are appended; clearing the list is BeginPage's job.
void FillList(ui::Controls& window, const RankTab& tab, const std::vector<ResultRow>& rows) {
    for (const ResultRow& row : rows) {
        window.AddRow(tab.list, RowCells(row));
    }
}

// Clears the list and records the row count. A page without rows also sets the no-product hint,
// which then ends a walk.
void BeginPage(ui::QueryContext& context, const RankTab& tab, const std::vector<ResultRow>& rows) {
    ui::Controls& window = context.Window();
    window.ClearRows(tab.list);
    context.pageRowCount = static_cast<int32_t>(rows.size());
    if (rows.empty()) {
        window.SetText(tab.hintBox, kNoProductMessage);
    }
}

void RunWalk(ui::QueryContext& context, const WalkPlan& plan) {
    ui::Controls& window = context.Window();
    const RankTab& tab = plan.tab;
    window.SetEnabled(tab.walkButton, false);
    // Set before the first page and read after each one, so a 0 written to it during a page ends
    // the walk after that page.
    plan.active = 1;
    context.pageRowCount = 0;
    // A page count of 0 or less, or text that is not a number, runs no page and only releases the
    // tab.
    const int32_t pageCount = web::ReadWholeNumber(window.GetText(tab.pageCountBox));
    for (int32_t p = 1; p <= pageCount; ++p) {
        if (!plan.beforePage()) {
            break;
        }
        const std::vector<ResultRow> rows = plan.fetchPage(p);
        BeginPage(context, tab, rows);
        const std::string pageText = web::NumberToText(p);
        for (const ResultRow& row : rows) {
            const bool found = ProductMatches(row, plan.kind, window.GetText(tab.conditionBox));
            // Every row writes both the hint and the page box, so on a miss they end with the
            // not-found text and the current page number.
            window.SetText(tab.hintBox, found ? plan.foundMessage(pageText, row.position)
                                              : plan.notFoundMessage(pageText));
            window.SetText(tab.pageBox, pageText);
            if (found) {
                break;
            }
        }
        FillList(window, tab, rows);
        // A found product and a page without products both end the walk: only
        // the not-found message lets it go on.
        const bool goOn =
            web::FindText(window.GetText(tab.hintBox), kNotFoundMarker) > 0 && plan.active != 0;
        if (!goOn) {
            break;
        }
    }
    // Reached after every way out of the loop, so both buttons are enabled again.
    ReleaseTab(window, tab);
}

}  // namespace velmora::ranking
