// The rank chart plugin: loaded only when the tracking tab is first shown,
// and what it draws for a history with gaps, stops and failures, read through
// the plugin's interface. A program of its own, so nothing before it has
// loaded Qt Charts into the process.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <string>

#include "app/tracking_tab/competitors_dialog.h"
#include "app/tracking_tab/tracking_tab.h"
#include "tests/app/window_fixture.h"
#include "tracking/check_store.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

// Reads this process's memory map and looks for the Qt Charts library's file name among the mapped
// paths. This tells whether the library is loaded right now. If the file cannot be read, the text
// is empty and the answer is false.
bool ChartsMapped() {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find("libQt6Charts") != std::string::npos;
}

// Seconds in one day (86400). Record places each record at kStart plus a whole number of these.
constexpr int64_t kDay = 24 * 3600;
constexpr int64_t kStart = 1714521600;  // 2024-05-01 00:00 UTC

// The condition is the same SKU string that ListedRecord places in its listings as the seller's
// product. Five pages at 60 products each means a found rank can go up to 300.
ranking::RankRequest TrackedRequest(const char* keyword = "手机壳") {
    ranking::RankRequest request;
    request.source = ranking::RankSource::KeywordSearch;
    request.keyword = keyword;
    request.match = ranking::MatchKind::Sku;
    request.condition = "100012043978";
    request.mode = ranking::RankMode::Walk;
    request.pageCount = 5;
    return request;
}

// Page and position come from the overall rank at 60 per page. For example, rank 130 gives page
// (129/60)+1 = 3, position 129%60+1 = 10. Rank 61 gives page 2, position 1. The rank argument is
// only read for Found.
tracking::CheckRecord Record(int day, ranking::Outcome outcome, int64_t rank = 0) {
    tracking::CheckRecord record;
    record.time = {kStart + day * kDay, 8 * 3600};
    record.frontEnd = tracking::FrontEnd::Tracked;
    record.request = TrackedRequest();
    record.outcome = outcome;
    record.pageProducts = 60;
    record.kind = "products";
    if (outcome == ranking::Outcome::Found) {
        record.page = static_cast<int32_t>((rank - 1) / 60 + 1);
        record.position = static_cast<int>((rank - 1) % 60 + 1);
        record.overallRank = rank;
        record.title = "磁吸手机壳";
        record.link = "https://item.jd.com/100012043978.html";
    } else {
        // A NotFound record reports page 5, the request's last page. Stopped and Failed records
        // report page 2.
        record.page = outcome == ranking::Outcome::NotFound ? 5 : 2;
    }
    // The "timeout" reason is what the failed marker's tooltip is later checked against.
    if (outcome == ranking::Outcome::Failed) {
        record.kind = "failed";
        record.reason = "timeout";
    }
    // Set after page is final, so the text always matches the number.
    record.pageText = std::to_string(record.page);
    return record;
}

// A found record at `rank` on page 1 whose page listed `skus` in order.
tracking::CheckRecord ListedRecord(int day, int64_t rank, const std::vector<std::string>& skus) {
    // The i-th SKU is listed on page 1 at 1-based place i+1. Every caller passes a rank equal to
    // the seller SKU's place in skus.
    tracking::CheckRecord record = Record(day, ranking::Outcome::Found, rank);
    for (std::size_t i = 0; i < skus.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        record.listed.push_back({1, position, position, skus[i], "商品" + skus[i], false});
    }
    return record;
}

// The tracking tab is the last tab. Switching to it is what starts its lazy build, so callers
// still wait on Built(). The cast yields null if the last tab is some other widget.
TrackingTab* ShowTrackingTab(test::WindowFixture& fixture) {
    fixture.window->show();
    auto* tabs = fixture.Control<QTabWidget>(ui::kTabControlName);
    tabs->setCurrentIndex(tabs->count() - 1);
    auto* tab = qobject_cast<TrackingTab*>(tabs->currentWidget());
    return tab;
}

}  // namespace

// QtTest runs private slots in declaration order within one process. The first slot relies on that
// to see a process without Qt Charts. Each slot makes its own WindowFixture and store.
class TrackingChartTest : public QObject {
    Q_OBJECT

  private slots:
    // First, while nothing has loaded the chart library yet.
    void theChartLibraryIsLoadedWhenTheTabIsFirstShownAndDrawsEachKindApart() {
        test::WindowFixture fixture;
        {
            // The block ends this store handle before the window is shown and reads the same file.
            auto opened = tracking::CheckStore::Open(fixture.StorePath());
            QVERIFY(opened.store && opened.status.ok());
            QVERIFY(opened.store->AddTracked("手机壳 SKU", TrackedRequest()).ok());
            using ranking::Outcome;
            // Days 0–9 in order: two found, not found, found, failed, stopped, three found, not
            // found. Every non-found record breaks the rank line.
            const tracking::CheckRecord history[] = {
                Record(0, Outcome::Found, 130), Record(1, Outcome::Found, 95),
                Record(2, Outcome::NotFound),   Record(3, Outcome::Found, 61),
                Record(4, Outcome::Failed),     Record(5, Outcome::Stopped),
                Record(6, Outcome::Found, 40),  Record(7, Outcome::Found, 12),
                Record(8, Outcome::Found, 3),   Record(9, Outcome::NotFound),
            };
            QVERIFY(opened.store->RecordAll(history).ok());
        }
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        auto* tabs = fixture.Control<QTabWidget>(ui::kTabControlName);
        // Five tabs, with tracking at index 4, the same last tab ShowTrackingTab picks.
        QCOMPARE(tabs->count(), 5);
        auto* tab = qobject_cast<TrackingTab*>(tabs->widget(4));
        QVERIFY(tab);
        QVERIFY(!tab->Built());
        // Checked before switching tabs: once loaded, the library stays mapped for the rest of the
        // program.
        QVERIFY2(!ChartsMapped(), "Qt Charts was loaded before the tracking tab was shown");

        // Showing the tab is what builds it and maps the chart library.
        tabs->setCurrentIndex(4);
        QTRY_VERIFY(tab->Built());
        QVERIFY(ChartsMapped());
        // The list and the chart's records are read on a worker.
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        RankChartView* chart = tab->Chart();
        QVERIFY(chart);
        QTRY_VERIFY(chart->Widget()->isVisible());

        // The only tracked check is selected, and its history drawn.
        auto* list = tab->findChild<QTreeWidget*>(QStringLiteral("trackingList"));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->selectedItems().size(), 1);
        const RankChartContents contents = chart->Contents();
        // The lines follow from the history's breaks: days 0–1 give 2 points, day 3 gives 1, days
        // 6–8 give 3. The markers are days 2 and 9 not found, day 5 stopped, day 4 failed.
        QCOMPARE(contents.rankLines, 3);
        QCOMPARE(contents.pointsPerLine, (std::vector<int>{2, 1, 3}));
        QCOMPARE(contents.notFoundMarkers, 2);
        QCOMPARE(contents.stoppedMarkers, 1);
        QCOMPARE(contents.failedMarkers, 1);
        // The deepest rank, 130, is on page 3; the bands lie below it.
        QCOMPARE(
            contents.rankLabels,
            (QStringList{QStringLiteral("第1页"), QStringLiteral("第2页"), QStringLiteral("第3页"),
                         QStringLiteral("未上榜"), QStringLiteral("检查失败")}));
        QVERIFY(contents.rankAxisReversed);
        // The axis runs with rank 1 at the top and ends below 180 = 3 pages × 60. This leaves room
        // under page 3 for the not-found and failed bands.
        QVERIFY(contents.rankAxisTop < 1.0);
        QVERIFY(contents.rankAxisBottom > 180.0);
        // Ten days: a label a day or two, none alike.
        QVERIFY(contents.timeLabels.size() >= 4);
        QStringList timeLabels = contents.timeLabels;
        // removeDuplicates returns how many it dropped, so 0 means every label is distinct.
        QCOMPARE(timeLabels.removeDuplicates(), 0);
        // With records present, no note is shown.
        QVERIFY(contents.note.isEmpty());

        // Hovering the failed check's marker tells its record, never a rank.
        const double failedAt = static_cast<double>((kStart + 4 * kDay) * 1000);
        const QString failed = chart->ToolTipNear({failedAt, contents.rankAxisBottom});
        QVERIFY2(failed.contains(QStringLiteral("检查失败")), qPrintable(failed));
        // The record's raw "timeout" reason shows up in the tooltip as this message text.
        QVERIFY(failed.contains(QStringLiteral("网络超时")));
        const double foundAt = static_cast<double>((kStart + 3 * kDay) * 1000);
        // Rank 61 on day 3, page 2, position 1.
        QString found = chart->ToolTipNear({foundAt, 61});
        found.replace(QChar::Nbsp, QLatin1Char(' '));  // plain text's spaces are kept as such
        QVERIFY2(found.contains(QStringLiteral("总排名61")), qPrintable(found));
        QVERIFY(found.contains(QStringLiteral("https://item.jd.com/100012043978.html")));
        QVERIFY(found.startsWith(QStringLiteral("<p")));  // rich text from the plain record

        // The pointer resting a few pixels from the point shows the same
        // tooltip; far from any point, none.
        QWidget* viewport = qobject_cast<QAbstractScrollArea*>(chart->Widget())->viewport();
        // Sends the same ToolTip help event Qt sends when the pointer rests, with both local and
        // global positions. sendEvent delivers it at once, on this thread.
        const auto restAt = [viewport](QPoint at) {
            QHelpEvent rest(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QCoreApplication::sendEvent(viewport, &rest);
        };
        // Maps the chart value to viewport pixels, so the offset below tests how close the pointer
        // must be.
        const QPoint point = chart->PositionOf({foundAt, 61});
        restAt(point + QPoint(5, -4));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), chart->ToolTipNear({foundAt, 61}));
        // At y = 2, near the top edge, no point is near at day 3's x, so the tooltip must go away.
        restAt(QPoint(point.x(), 2));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void theChartOpensInAResizableWindowThatFollowsTheSelection() {
        test::WindowFixture fixture;
        {
            auto opened = tracking::CheckStore::Open(fixture.StorePath());
            QVERIFY(opened.store->AddTracked("手机壳 SKU", TrackedRequest()).ok());
            // Both records carry the default-keyword request. The test expects them under the
            // first check and none under the second.
            QVERIFY(opened.store->AddTracked("新跟踪", TrackedRequest("充电宝")).ok());
            using ranking::Outcome;
            const tracking::CheckRecord history[] = {Record(0, Outcome::Found, 130),
                                                     Record(1, Outcome::Found, 95)};
            QVERIFY(opened.store->RecordAll(history).ok());
        }
        TrackingTab* tab = ShowTrackingTab(fixture);
        QTRY_VERIFY(tab->Built());
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        auto* list = tab->findChild<QTreeWidget*>(QStringLiteral("trackingList"));
        // The list is filled from a worker, so the count is polled.
        QTRY_COMPARE(list->topLevelItemCount(), 2);
        QTreeWidgetItem* checked =
            list->findItems(QStringLiteral("手机壳 SKU"), Qt::MatchExactly)[0];
        list->setCurrentItem(checked);
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        // Days 0 and 1 are consecutive found records, so they form one line.
        QTRY_COMPARE(tab->Chart()->Contents().rankLines, 1);

        auto* enlarge = tab->findChild<QPushButton*>(QStringLiteral("trackingChartEnlarge"));
        QVERIFY(enlarge && enlarge->isEnabled());
        QTest::mouseClick(enlarge, Qt::LeftButton);
        RankChartView* enlarged = tab->EnlargedChart();
        QVERIFY(enlarged);
        QWidget* window = enlarged->Widget()->window();
        QVERIFY(window != fixture.window.get());
        QTRY_VERIFY(window->isVisible());
        // Differing minimum and maximum sizes mean the window is not fixed-size.
        QVERIFY(window->minimumSize() != window->maximumSize());  // the seller may resize it
        QCOMPARE(enlarged->Contents().pointsPerLine, (std::vector<int>{2}));
        // The enlarged view draws the same data as the tab's chart, down to its axis labels.
        QCOMPARE(enlarged->Contents().rankLabels, tab->Chart()->Contents().rankLabels);

        // A second click brings the same window forward instead of another.
        QTest::mouseClick(enlarge, Qt::LeftButton);
        QCOMPARE(tab->EnlargedChart(), enlarged);

        list->setCurrentItem(list->findItems(QStringLiteral("新跟踪"), Qt::MatchExactly)[0]);
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        // The enlarged window reloads for the new selection. The second check has no records, so
        // it shows no lines and the empty note.
        QTRY_COMPARE(enlarged->Contents().rankLines, 0);
        QVERIFY(enlarged->Contents().note.contains(QStringLiteral("还没有检查记录")));

        window->close();
        // Closing the window clears the tab's pointer. This is polled since the window may go away
        // later.
        QTRY_VERIFY(tab->EnlargedChart() == nullptr);
    }

    void aCompetitorThatOvertakesShowsAsRisingAndIsChartedWhenChosen() {
        test::WindowFixture fixture;
        {
            auto opened = tracking::CheckStore::Open(fixture.StorePath());
            QVERIFY(opened.store->AddTracked("手机壳 SKU", TrackedRequest()).ok());
            // 555 stood below the seller's product (3rd) at 5th, then rose to 2nd.
            const tracking::CheckRecord history[] = {
                ListedRecord(0, 3, {"111", "222", "100012043978", "444", "555"}),
                ListedRecord(1, 4, {"111", "555", "222", "100012043978", "444"})};
            QVERIFY(opened.store->RecordAll(history).ok());
        }
        TrackingTab* tab = ShowTrackingTab(fixture);
        QTRY_VERIFY(tab->Built());
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        QTRY_COMPARE(tab->Chart()->Contents().rankLines, 1);
        // No competitor is charted until one is chosen.
        QVERIFY(tab->Chart()->Contents().competitorLines.isEmpty());

        tracking::CompetitorView shown;
        TrackingDialogs dialogs;
        // Stands in for the modal dialog. It records the view it was given and answers as if 555
        // were ticked.
        dialogs.chooseCompetitors = [&shown](const tracking::TrackedCheck&,
                                             const tracking::CompetitorView& view) {
            shown = view;
            return std::optional<std::vector<std::string>>(std::vector<std::string>{"555"});
        };
        tab->SetDialogs(std::move(dialogs));
        auto* competitors = tab->findChild<QPushButton*>(QStringLiteral("trackingCompetitors"));
        QVERIFY(competitors && competitors->isEnabled());
        QTest::mouseClick(competitors, Qt::LeftButton);
        // The view arrives only after the worker has read the records, so it is polled.
        QTRY_VERIFY_WITH_TIMEOUT(shown.latest.has_value(), 30000);
        QCOMPARE(static_cast<int>(shown.rows.size()), 3);
        QCOMPARE(shown.rows[1].sku, std::string("555"));
        QCOMPARE(shown.rows[1].movement, tracking::Movement::Up);
        QCOMPARE(shown.rows[1].places, int64_t{3});
        QCOMPARE(shown.rows[2].movement, tracking::Movement::Down);

        // The chosen competitor is kept with the check and drawn beside it.
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        QTRY_COMPARE(tab->Chart()->Contents().competitorLines,
                     QStringList{QStringLiteral("竞争对手 555")});
        // 555 is listed on both days, so its line has two points.
        QCOMPARE(tab->Chart()->Contents().competitorPoints, (std::vector<int>{2}));
        // On day 1, 555 stood 2nd, which is where its point is sought.
        QString tip = tab->Chart()->ToolTipNear({static_cast<double>((kStart + kDay) * 1000), 2});
        tip.replace(QChar::Nbsp, QLatin1Char(' '));
        QVERIFY2(tip.contains(QStringLiteral("竞争对手 555")), qPrintable(tip));
        // A fresh handle shows the choice was written to the store, not just kept in the tab.
        auto reopened = tracking::CheckStore::Open(fixture.StorePath());
        QCOMPARE(reopened.store->FindTracked("手机壳 SKU").value.competitors,
                 std::vector<std::string>{"555"});
    }

    void theCompetitorDialogListsMovesAndTicksAtMostFive() {
        tracking::CompetitorView view;
        view.latest = ListedRecord(1, 7, {"1", "2", "3", "4", "5", "6", "100012043978"});
        view.previous = ListedRecord(0, 6, {"2", "1", "3", "4", "5", "100012043978", "6"});
        // The arguments are read from view before the returned view replaces it.
        view = tracking::CompareCompetitors(*view.latest, &*view.previous);
        CompetitorsDialog dialog(QStringLiteral("手机壳 SKU"), view, {"2", "999"}, nullptr);
        QTreeWidget* list = dialog.List();
        // Six above the seller's, then the charted one no longer listed.
        QCOMPARE(list->topLevelItemCount(), 7);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("上升 ↑1"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("下降 ↓1"));
        QCOMPARE(list->topLevelItem(5)->text(1), QStringLiteral("上升 ↑1"));
        QCOMPARE(list->topLevelItem(6)->text(5), QStringLiteral("999"));
        // The summary names the latest overall rank, 7.
        QVERIFY(dialog.Summary().contains(QStringLiteral("总排名第7位")));
        QCOMPARE(dialog.Chosen(), (std::vector<std::string>{"2", "999"}));
        for (int row : {0, 2, 3}) {
            list->topLevelItem(row)->setCheckState(0, Qt::Checked);
        }
        // 2 and 999 were chosen already; ticking rows 0, 2 and 3 adds 1, 3 and 4, which makes
        // five.
        QCOMPARE(dialog.Chosen().size(), std::size_t{5});
        // The sixth cannot be ticked until one is taken off.
        QVERIFY(!(list->topLevelItem(4)->flags() & Qt::ItemIsEnabled));
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QVERIFY(list->topLevelItem(4)->flags() & Qt::ItemIsEnabled);
    }

    void aCheckWithoutRecordsShowsAnEmptyChartWithANote() {
        test::WindowFixture fixture;
        {
            auto opened = tracking::CheckStore::Open(fixture.StorePath());
            QVERIFY(opened.store->AddTracked("新跟踪", TrackedRequest()).ok());
        }
        TrackingTab* tab = ShowTrackingTab(fixture);
        QTRY_VERIFY(tab->Built());
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        QVERIFY(tab->Chart());
        const RankChartContents contents = tab->Chart()->Contents();
        QCOMPARE(contents.rankLines, 0);
        QCOMPARE(contents.notFoundMarkers + contents.stoppedMarkers + contents.failedMarkers, 0);
        QVERIFY2(contents.note.contains(QStringLiteral("还没有检查记录")),
                 qPrintable(contents.note));
        // With no points, a tooltip query anywhere gives empty text.
        QVERIFY(tab->Chart()->ToolTipNear({0, 1}).isEmpty());
    }

    void withoutThePluginTheTabSaysSoAndStillListsTheChecks() {
        test::WindowFixture fixture;
        QTemporaryDir emptyFolder;
        // An empty folder holds no plugin. It is set before Open, which this test relies on for
        // the window to look there.
        fixture.chartPluginFolder = emptyFolder.path().toStdString();
        fixture.Open();
        {
            auto opened = tracking::CheckStore::Open(fixture.StorePath());
            QVERIFY(opened.store->AddTracked("手机壳 SKU", TrackedRequest()).ok());
        }
        TrackingTab* tab = ShowTrackingTab(fixture);
        QTRY_VERIFY(tab->Built());
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 30000);
        QVERIFY(!tab->Chart());
        auto* note = tab->findChild<QLabel*>(QStringLiteral("trackingChartUnavailable"));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QVERIFY2(note->text().contains(QStringLiteral("排名图表不可用")), qPrintable(note->text()));
        auto* list = tab->findChild<QTreeWidget*>(QStringLiteral("trackingList"));
        QCOMPARE(list->topLevelItemCount(), 1);
        // Column 1 shows the never-checked text, since this check has no records.
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("尚未检查"));
    }
};

}  // namespace velmora::app

// The moc output is included below because Q_OBJECT is declared in this source file.
QTEST_MAIN(velmora::app::TrackingChartTest)
#include "tracking_chart_test.moc"
