#include "app/rank_tabs/rank_tab.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/rank_tabs/status_line.h"
#include "ranking/rank_engine.h"
#include "ui/control_names.h"
#include "web/text.h"

namespace velmora::app {
namespace {

using ranking::PageValue;
using ranking::RankMode;

std::vector<ui::ListRow> ListRows(const PageValue& page) {
    std::vector<ui::ListRow> rows;
    rows.reserve(page.rows.size());
    for (const ranking::ResultRow& row : page.rows) {
        rows.push_back({ranking::RowCells(row), row.ad, page.pageText});
    }
    return rows;
}

// What one page changes on the tab, worked out on the worker so that the
// window thread only copies it into the controls.
struct PageView {
    std::string hint;
    std::string status;
    std::string links;
    std::optional<std::string> pageBox;  // a walk shows the page it reached
    std::vector<ui::ListRow> rows;
};

PageView ViewOf(const RankTab& tab, const ranking::RankRequest& request, const PageValue& page,
                const std::string& browser) {
    PageView view;
    view.status = PageStatusText(page) + ReadByText(browser);
    view.links = OfferLinks(page.kind, !browser.empty(), VerificationPageOf(page));
    if (page.rows.empty()) {
        // The list empties and the page box keeps the last page with products.
        view.hint = std::string(kNoProductMessage);
        return view;
    }
    const bool walk = request.mode == RankMode::Walk;
    if (const ranking::ResultRow* row = page.FoundRow()) {
        view.hint = walk ? tab.walkFoundMessage(page.pageText, row->position)
                         : FoundMessage(page.pageText, row->position);
    } else {
        view.hint = walk ? tab.walkNotFoundMessage(page.pageText) : NotFoundMessage(page.pageText);
    }
    if (walk) {
        view.pageBox = page.pageText;
    }
    view.rows = ListRows(page);
    return view;
}

// `engineName` names the browser that read the page, as the status line says it.
void ShowPage(ui::QueryContext& context, const RankTab& tab, const ranking::RankRequest& request,
              const PageValue& page, const std::string& engineName) {
    context.pageRowCount = static_cast<int32_t>(page.rows.size());
    auto view = std::make_shared<PageView>(ViewOf(tab, request, page, engineName));
    // One hand-off per page: hint, status, page box and rows change together.
    context.Window().Batch([tab, view](ui::Controls& window) {
        window.SetText(tab.hintBox, view->hint);
        window.SetTabStatus(tab.index, view->status);
        window.SetTabStatusLinks(tab.index, view->links);
        if (view->pageBox) {
            window.SetText(tab.pageBox, *view->pageBox);
        }
        window.ReplaceRows(tab.list, std::move(view->rows));
    });
}

}  // namespace

std::string FoundMessage(std::string_view page, int position) {
    return "在第" + std::string(page) + "页的" + web::NumberToText(position) + "位,单击查排名";
}

std::string NotFoundMessage(std::string_view page) {
    return "在第" + std::string(page) + "页没有找到你的产品！";
}

void ReserveTab(ui::Controls& window, const RankTab& tab) {
    window.SetEnabled(tab.singleButton, false);
    window.SetEnabled(tab.walkButton, false);
    // The last query's answer would read as this one's until its first page.
    window.SetTabStatus(tab.index, kQueryingStatus);
}

void ReleaseTab(ui::Controls& window, const RankTab& tab, std::optional<std::string> status) {
    window.Batch([tab, status = std::move(status)](ui::Controls& w) {
        w.SetEnabled(tab.singleButton, true);
        w.SetEnabled(tab.walkButton, true);
        if (status) {
            w.SetTabStatus(tab.index, *status);
        }
    });
}

std::optional<ranking::MatchKind> SelectedMatchKind(ui::Controls& window, const RankTab& tab) {
    if (window.IsChecked(tab.titleRadio)) {
        return ranking::MatchKind::Title;
    }
    if (window.IsChecked(tab.skuRadio)) {
        return ranking::MatchKind::Sku;
    }
    return std::nullopt;
}

std::optional<ranking::RankRequest> ReadTabRequest(ui::Controls& window, const RankTab& tab,
                                                   RankMode mode) {
    const auto kind = SelectedMatchKind(window, tab);
    if (!kind) {
        return std::nullopt;
    }
    ranking::RankRequest request;
    request.match = *kind;
    request.condition = window.GetText(tab.conditionBox);
    request.mode = mode;
    if (mode == RankMode::SinglePage) {
        request.pageText = window.GetText(tab.pageBox);
    } else {
        request.pageCount = web::ReadWholeNumber(window.GetText(tab.pageCountBox));
    }
    return request;
}

void ArmWalk(ui::QueryContext& context, const RankTab& tab, const ranking::RankRequest& request) {
    if (request.mode == RankMode::Walk) {
        (context.*(tab.walkActive)) = 1;
    }
}

ranking::RankOutcome RunRankQuery(ui::QueryContext& context, const RankTab& tab,
                                  const ranking::RankRequest& request,
                                  const web::CancelSource* pageCut) {
    std::atomic<int32_t>& active = context.*(tab.walkActive);
    context.pageRowCount = 0;
    // The tab's stop button clears its flag; a single page has nothing to stop.
    const checks::SessionCheck check = context.Session().StartCheck(
        [&active, walk = request.mode == RankMode::Walk] {
            return walk && active == 0 ? ranking::StopLevel::AfterThisPage
                                       : ranking::StopLevel::None;
        },
        pageCut);
    ranking::RankOutcome outcome =
        ranking::RunRankCheck(request, check.Context(), [&](const PageValue& page) {
            // Asked after each page: a browser knows its version once it has started.
            ShowPage(context, tab, request, page, check.EngineName());
        });
    // The end's word (a stop, no page read) goes with the buttons, in one hand-off.
    ReleaseTab(context.Window(), tab, EndStatusText(outcome));
    return outcome;
}

ranking::RankOutcome RunRecordedRankQuery(ui::QueryContext& context, const RankTab& tab,
                                          const ranking::RankRequest& request,
                                          checks::CheckRecorder& recorder,
                                          const web::CancelSource* pageCut) {
    ranking::RankOutcome outcome = RunRankQuery(context, tab, request, pageCut);
    const auto recorded =
        recorder.RecordIfKept(request, outcome, tracking::FrontEnd::Window, context.IsClosing());
    if (recorded && !recorded->ok()) {
        // The result stands as shown; the seller learns that this check is
        // missing from the ranking history.
        context.Window().AppendTabStatus(tab.index, kRecordNotKept);
    }
    return outcome;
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

}  // namespace velmora::app
