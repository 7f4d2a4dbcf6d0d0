// The rank-tracking tab on the real window: running every tracked check
// against a fake marketplace on 127.0.0.1, stopping and closing during a run,
// adding, editing, renaming and removing checks, importing the text history,
// and a store that cannot be used.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>

#include "app/tracking_tab/request_dialog.h"
#include "app/tracking_tab/tracking_tab.h"
#include "app/tracking_tab/tracking_texts.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "tests/app/window_fixture.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/run_lock.h"
#include "ui/control_names.h"
#include "ui/ranking_history.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

// Builds the QString from an explicit byte count, so the view need not end in a null and every
// byte is kept. Tests use it to compare stored message texts with what the app's text functions
// return.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Only a positive `pages` switches the request to Walk mode with that page count. Zero or less
// leaves the request's default mode and page count. For example, ("充电宝", "两万毫安", 2) walks two
// pages, while ("耳机", "蓝牙耳机", 0) keeps the default mode.
ranking::RankRequest KeywordRequest(std::string keyword, std::string condition, int pages) {
    ranking::RankRequest request;
    request.source = ranking::RankSource::KeywordSearch;
    request.keyword = std::move(keyword);
    request.match = ranking::MatchKind::Title;
    request.condition = std::move(condition);
    if (pages > 0) {
        request.mode = ranking::RankMode::Walk;
        request.pageCount = pages;
    }
    return request;
}

// Each call opens its own connection, adds the check and lets the connection close on return. A
// QVERIFY failing inside this void helper only returns from the helper: the calling test keeps
// running and fails later at its own checks.
void Track(const std::filesystem::path& store, const std::string& name,
           const ranking::RankRequest& request) {
    auto opened = tracking::CheckStore::Open(store);
    QVERIFY(opened.store && opened.status.ok());
    QVERIFY(opened.store->AddTracked(name, request).ok());
}

// Yields an empty list both when the store cannot be opened and when it holds no records. A test
// that expects no records therefore cannot tell these two cases apart.
std::vector<tracking::CheckRecord> StoredRecords(const std::filesystem::path& store) {
    auto opened = tracking::CheckStore::Open(store);
    if (!opened.store) {
        return {};
    }
    return opened.store->Records().value;
}

// Like StoredRecords, it opens a fresh connection for each call and returns empty when the store
// cannot be opened.
std::vector<tracking::TrackedCheck> StoredChecks(const std::filesystem::path& store) {
    auto opened = tracking::CheckStore::Open(store);
    if (!opened.store) {
        return {};
    }
    return opened.store->TrackedChecks().value;
}

using tracking::testing::FileBytes;

// A check of `request` that found the product on page 1 at `position`, now.
tracking::CheckRecord FoundNow(const ranking::RankRequest& request, tracking::FrontEnd frontEnd,
                               int position) {
    // The record is on page 1, so overallRank equals position. Elsewhere overallRank is position +
    // 30 × (page − 1), and for page 1 that offset is 0. For example, position 7 gives overallRank
    // 7.
    tracking::CheckRecord record;
    record.time = tracking::Now();
    record.frontEnd = frontEnd;
    record.request = request;
    record.outcome = ranking::Outcome::Found;
    record.page = 1;
    record.pageText = "1";
    record.position = position;
    record.overallRank = position;
    record.pageProducts = 60;
    record.kind = "products";
    return record;
}

// The window on screen with the tracking tab shown and built.
TrackingTab* ShowTrackingTab(test::WindowFixture& fixture) {
    // The window is shown first because the tab builds only when shown. Index 4 must hold the
    // tracking tab: qobject_cast gives null for any other widget, and the caller's QVERIFY then
    // fails.
    fixture.window->show();
    auto* tabs = fixture.Control<QTabWidget>(ui::kTabControlName);
    tabs->setCurrentIndex(4);
    auto* tab = qobject_cast<TrackingTab*>(tabs->currentWidget());
    // Built when shown; null (and the caller's QVERIFY fails) if it never is.
    if (tab == nullptr || !QTest::qWaitFor([tab] { return tab->Built(); }, 10000)) {
        return nullptr;
    }
    // The list is read on a worker: wait until it is shown.
    if (!QTest::qWaitFor([tab] { return tab->StoreIdle(); }, 30000)) {
        return nullptr;
    }
    return tab;
}

// Every store job and export the tab started has been answered and shown; a
// watchdog, not a timing.
bool Settled(TrackingTab* tab) {
    // Returns false after 60 s if work is still pending. The add and rename lambdas below ignore
    // this result, so a hang there only shows up in their later comparisons.
    return QTest::qWaitFor([tab] { return tab->StoreIdle() && !tab->Exporting(); }, 60000);
}

template <typename T = QPushButton>
T* Find(TrackingTab* tab, const char* name) {
    // Looks a child up by object name and type. It returns null if no child matches, so a
    // control's name here must agree with the name the tab gives it.
    return tab->findChild<T*>(QString::fromLatin1(name));
}

// Collects one column's text over every top-level row, in list order. Column 0 holds the check's
// name, which is also what Select matches on.
QStringList Column(TrackingTab* tab, int column) {
    auto* list = Find<QTreeWidget>(tab, "trackingList");
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        cells << list->topLevelItem(i)->text(column);
    }
    return cells;
}

// Makes each row whose name matches the current item, so with duplicate names the last one wins. A
// name that is not in the list leaves the selection as it was.
void Select(TrackingTab* tab, const QString& name) {
    auto* list = Find<QTreeWidget>(tab, "trackingList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == name) {
            list->setCurrentItem(list->topLevelItem(i));
        }
    }
}

}  // namespace

// init gives every slot a fresh WindowFixture and cleanup destroys it, so no window, store or
// queued dialog answers carry over from one test to the next.
class TrackingTabTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { fixture_ = std::make_unique<test::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    void runAllRecordsEveryCheckAndUpdatesItsRow() {
        testing::FakeMarketplace market;
        // Every /Search request gets this same page. The second product's title holds "两万毫安", so
        // 充电宝 is found at page 1, position 2, overall rank 2. No title holds "蓝牙耳机", so that check
        // ends not found on page 1.
        market.Serve("/Search", testing::HtmlReply(testing::SearchResultPage(
                                    {{"1001", "红色手机壳"}, {"1002", "充电宝 两万毫安"}})));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        // Replaces the session's pause callback with one that returns true at once for any
        // argument.
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        Track(fixture_->StorePath(), "充电宝", KeywordRequest("充电宝", "两万毫安", 2));
        Track(fixture_->StorePath(), "蓝牙耳机", KeywordRequest("耳机", "蓝牙耳机", 0));

        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QCOMPARE(Column(tab, 1), (QStringList{"尚未检查", "尚未检查"}));
        QTest::mouseClick(Find(tab, "trackingRunAll"), Qt::LeftButton);
        // Running() is already true right after the click: the click returns before the run ends,
        // and the run and add buttons stay grey until it does.
        QVERIFY(tab->Running());
        QVERIFY(!Find(tab, "trackingRunAll")->isEnabled());
        QVERIFY(!Find(tab, "trackingAdd")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Running(), 60000);
        QVERIFY(Settled(tab));

        auto* progress = Find<QProgressBar>(tab, "trackingProgress");
        // The bar counts checks, not pages: two tracked checks, both done, give 2 of 2.
        QCOMPARE(progress->value(), 2);
        QCOMPARE(progress->maximum(), 2);
        QVERIFY(Find<QLabel>(tab, "trackingProgressText")->text().contains("全部检查完成"));
        QCOMPARE(Column(tab, 0), (QStringList{"充电宝", "蓝牙耳机"}));
        QCOMPARE(Column(tab, 1), (QStringList{"找到", "第1页没有找到"}));
        QCOMPARE(Column(tab, 2), (QStringList{"第1页第2位", ""}));
        QCOMPARE(Column(tab, 3), (QStringList{"2", ""}));
        QCOMPARE(Column(tab, 4), (QStringList{"新上榜", ""}));
        // After a run, column 5 has text in every row.
        QVERIFY(!Column(tab, 5).contains(QString()));

        const auto records = StoredRecords(fixture_->StorePath());
        QCOMPARE(records.size(), std::size_t{2});
        QCOMPARE(records[0].request.keyword, std::string("充电宝"));
        QCOMPARE(records[0].outcome, ranking::Outcome::Found);
        QCOMPARE(records[1].outcome, ranking::Outcome::NotFound);
        for (const auto& record : records) {
            QCOMPARE(record.frontEnd, tracking::FrontEnd::Tracked);
        }
        // The first row stays selected and its chart now has its one point.
        QVERIFY(tab->Chart());
        // The selected check has one stored record, so its chart has a single line with one point.
        QCOMPARE(tab->Chart()->Contents().pointsPerLine, std::vector<int>{1});
        QVERIFY(Find(tab, "trackingRunAll")->isEnabled());
        // Waits until the window's worker pool has no running worker left after the run.
        QTRY_COMPARE(fixture_->window->Workers().RunningCount(), std::size_t{0});
    }

    // A run of velmora-check tracked (from cron) writes through its own
    // connection while the tab is open: list and chart follow without a click.
    void anotherProgramsRecordsShowWithoutAClick() {
        fixture_->Open();
        const auto request = KeywordRequest("充电宝", "两万毫安", 2);
        Track(fixture_->StorePath(), "充电宝", request);
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        Select(tab, QStringLiteral("充电宝"));
        QVERIFY(Settled(tab));
        QCOMPARE(Column(tab, 1), (QStringList{"尚未检查"}));

        {
            // Writes through a separate connection that closes at the end of the block, with no
            // click or other input sent to the tab.
            auto other = tracking::CheckStore::Open(fixture_->StorePath());
            QVERIFY(other.store);
            QVERIFY(other.store->Record(FoundNow(request, tracking::FrontEnd::Tracked, 7)).ok());
        }
        // Polls for up to 20 s: the list must change from 尚未检查 to 找到 without any action in the
        // window.
        QTRY_COMPARE_WITH_TIMEOUT(Column(tab, 1), (QStringList{"找到"}), 20000);
        QCOMPARE(Column(tab, 2), (QStringList{"第1页第7位"}));
        QVERIFY(tab->Chart());
        QTRY_COMPARE_WITH_TIMEOUT(tab->Chart()->Contents().pointsPerLine, std::vector<int>{1},
                                  20000);
    }

    // A one-off query of the tracked request is the seller's own look: the
    // list and chart show the tracked runs unless 包括手动查询 is ticked.
    void aOneOffQueryShowsOnlyWhenManualQueriesAreIncluded() {
        fixture_->Open();
        const auto request = KeywordRequest("充电宝", "两万毫安", 2);
        Track(fixture_->StorePath(), "充电宝", request);
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            // A record from the Window front end in SinglePage mode. By default the tab leaves it
            // out of the tracked check's list row and chart.
            tracking::CheckRecord oneOff = FoundNow(request, tracking::FrontEnd::Window, 4);
            oneOff.request.mode = ranking::RankMode::SinglePage;
            oneOff.request.pageText = "1";
            QVERIFY(opened.store->Record(oneOff).ok());
        }
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        Select(tab, QStringLiteral("充电宝"));
        QVERIFY(Settled(tab));
        QCOMPARE(Column(tab, 1), (QStringList{"尚未检查"}));
        QCOMPARE(tab->Chart()->Contents().rankLines, 0);
        // Ticking the box makes the tab reload, which is why Settled is awaited before the row and
        // the chart are read again.
        Find<QCheckBox>(tab, "trackingIncludeManual")->setChecked(true);
        QVERIFY(Settled(tab));
        QCOMPARE(Column(tab, 1), (QStringList{"找到"}));
        QCOMPARE(tab->Chart()->Contents().pointsPerLine, std::vector<int>{1});
    }

    // 每天自动检查… asks with what is scheduled and how the last run went,
    // schedules on the store's worker and says what it did.
    void theDailyCheckIsScheduledFromTheTab() {
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("calls.log"));
        // A fake systemctl script that appends its arguments to calls.log, so the test can read
        // back how it was called.
        QFile systemctl(bin.filePath(QStringLiteral("systemctl")));
        QVERIFY(systemctl.open(QIODevice::WriteOnly));
        systemctl.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log).toUtf8());
        systemctl.close();
        systemctl.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // velmora-check is found on PATH when it is not beside the program.
        QFile check(bin.filePath(QStringLiteral("velmora-check")));
        QVERIFY(check.open(QIODevice::WriteOnly));
        check.write("#!/bin/sh\n");
        check.close();
        check.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The fake folder goes ahead of the old PATH so its systemctl and velmora-check are found
        // first. The scope guard puts PATH back even when a QVERIFY returns early.
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });

        fixture_->Open();
        Track(fixture_->StorePath(), "充电宝", KeywordRequest("充电宝", "两万毫安", 2));
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            QVERIFY(opened.store
                        ->Record(FoundNow(KeywordRequest("充电宝", "两万毫安", 2),
                                          tracking::FrontEnd::Tracked, 7))
                        .ok());
        }
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QString lastRun;
        DailyCheckState shown;
        // The fourth dialog slot is the daily-check dialog. It records the state and last-run text
        // it was shown, and answers with 08:15.
        tab->SetDialogs(
            {nullptr, nullptr, nullptr, [&](const DailyCheckState& state, const QString& last) {
                 shown = state;
                 lastRun = last;
                 return DailyCheckChoice(QTime(8, 15));
             }});
        QTest::mouseClick(Find(tab, "trackingDailyCheck"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        // Nothing is scheduled yet, and the last-run text sums up the one stored found record.
        QCOMPARE(shown.scheduler, Scheduler::None);
        QVERIFY2(lastRun.contains(QStringLiteral("1项找到")), qPrintable(lastRun));
        QTRY_VERIFY(Find(tab, "trackingDailyCheck")->isEnabled());
        const QString note = Find<QLabel>(tab, "trackingNote")->text();
        QVERIFY2(note.contains(QStringLiteral("已设置每天 08:15 自动检查")), qPrintable(note));
        QFile calls(log);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // The fake script's log shows systemctl was asked to enable and start the user timer.
        QVERIFY(calls.readAll().contains("--user enable --now velmora-tracked.timer"));
        // Reads the schedule back from the fixture's systemd-user folder: it must now be Systemd
        // at the chosen time.
        const DailyCheckState state = ReadDailyCheck(
            {QString::fromStdString((fixture_->DataFolder() / "systemd-user").string())});
        QCOMPARE(state.scheduler, Scheduler::Systemd);
        QCOMPARE(*state.time, QTime(8, 15));
    }

    void aRunsAlertsAreToldOnceOutsideTheWindowAndMarkTheirRows() {
        fixture_->hosts.search = "http://127.0.0.1:1";  // refused: every check fails
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        Track(fixture_->StorePath(), "充电宝", KeywordRequest("充电宝", "两万毫安", 2));
        Track(fixture_->StorePath(), "蓝牙耳机", KeywordRequest("耳机", "蓝牙耳机", 0));
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            // Only 充电宝 gets alert rules. 蓝牙耳机 keeps what AddTracked gave it, and the assertions
            // below expect it to raise no notice.
            QVERIFY(opened.store->SetTrackedAlerts("充电宝", {0, 0, 1}).ok());
        }
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QTest::mouseClick(Find(tab, "trackingRunAll"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Running(), 60000);
        QVERIFY(Settled(tab));

        // The run raises exactly one notice in total, and only 充电宝 is named in it.
        QCOMPARE(fixture_->notices.size(), std::size_t{1});
        const QString notice = fixture_->notices[0];
        QVERIFY2(notice.contains(QStringLiteral("充电宝：连续1次检查失败")), qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("蓝牙耳机")), qPrintable(notice));
        const QStringList change = Column(tab, 4);
        // In column 4 the alerted row starts with ⚠ and carries the alert text as its tooltip; the
        // other row has no mark.
        QVERIFY2(change[0].startsWith(QStringLiteral("⚠")), qPrintable(change[0]));
        QVERIFY2(!change[1].startsWith(QStringLiteral("⚠")), qPrintable(change[1]));
        auto* list = Find<QTreeWidget>(tab, "trackingList");
        QCOMPARE(list->topLevelItem(0)->toolTip(4), QStringLiteral("连续1次检查失败"));
        QVERIFY(Find<QLabel>(tab, "trackingNote")->text().contains(QStringLiteral("提醒")));
    }

    void exportSavesTheChosenRecordsAndTheStatusLineSaysWhere() {
        const ranking::RankRequest powerBank = KeywordRequest("充电宝", "两万毫安", 2);
        // The store is filled before fixture_->Open(), so the tab finds these checks and records
        // when it first reads the list.
        Track(fixture_->StorePath(), "充电宝", powerBank);
        Track(fixture_->StorePath(), "耳机", KeywordRequest("耳机", "蓝牙耳机", 0));
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            QVERIFY(opened.store);
            for (int day = 0; day < 2; ++day) {
                tracking::CheckRecord record;
                // Two records 86400 s apart, at positions 2 and 3 (2 + day).
                record.time = {1714960400 + day * 86400, 8 * 3600};
                record.request = powerBank;
                record.outcome = ranking::Outcome::Found;
                record.page = 1;
                record.position = 2 + day;
                record.overallRank = 2 + day;
                // The first title starts with '=' and holds a comma and double quotes, so the CSV
                // writer's quoting and its guard against a leading '=' are both exercised.
                record.title = day == 0 ? "=SUM(A1) 充电宝, \"两万\"毫安" : "充电宝";
                QVERIFY(opened.store->Record(record).ok());
            }
        }
        std::vector<std::string> offered;
        std::string selected;
        // Receives every tracked name and the selected one, and returns a filter of that one
        // check. Only 充电宝's two records are written; 耳机 has none anyway.
        fixture_->chooseRecords = [&](const std::vector<std::string>& names,
                                      const std::string& name) {
            offered = names;
            selected = name;
            return std::optional(tracking::RecordFilter::OfTracked(name));
        };
        const std::filesystem::path file = fixture_->DocumentsFolder() / "充电宝.csv";
        fixture_->saveAnswers.push_back(file);
        fixture_->Open();
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        Select(tab, "充电宝");
        auto* exportButton = Find(tab, "trackingExport");
        QVERIFY(exportButton->isEnabled());
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(Settled(tab));

        QCOMPARE(offered, (std::vector<std::string>{"充电宝", "耳机"}));
        QCOMPARE(selected, std::string("充电宝"));
        const std::string bytes = FileBytes(file);
        // The file must start with the UTF-8 byte order mark.
        QVERIFY(bytes.starts_with("\xEF\xBB\xBF"));
        // The cell is quoted because it holds a comma, each inner quote is doubled, and an
        // apostrophe goes in front of the leading '='.
        QVERIFY2(bytes.find("\"'=SUM(A1) 充电宝, \"\"两万\"\"毫安\"") != std::string::npos,
                 bytes.c_str());
        QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 3);  // the header and two records
        const QString status = fixture_->Control<QLabel>(ui::control::kStatusLine)->text();
        QVERIFY2(status.contains("已导出 2 行"), qPrintable(status));

        // Cancelling the choice asks for no file and leaves the status line alone.
        fixture_->chooseRecords = [](const std::vector<std::string>&, const std::string&) {
            return std::optional<tracking::RecordFilter>();
        };
        const std::size_t asked = fixture_->saveRequests.size();
        // The window is opened afresh, and the tab is shown again, before the second export is
        // tried.
        fixture_->Open();
        tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QTest::mouseClick(Find(tab, "trackingExport"), Qt::LeftButton);
        QCOMPARE(fixture_->saveRequests.size(), asked);
    }

    void aStopLetsTheCheckUnderWayFinishAsStoppedAndRunsNoMore() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> arrived{0};
        testing::FakeMarketplace market;
        market.Handle("/Search", [&arrived, released](const testing::ReceivedRequest&) {
            // The first request waits until the test has pressed the stop;
            // bounded, so a broken test cannot hang the server.
            if (arrived.fetch_add(1) == 0) {
                released.wait_for(std::chrono::seconds(30));
            }
            return testing::HtmlReply(testing::SearchResultPage({{"1001", "红色手机壳"}}));
        });
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        // No title holds "没有这件商品", so 甲 would read all 3 pages if left to run. The stop leaves it
        // after its first page, and 乙 never starts.
        Track(fixture_->StorePath(), "甲", KeywordRequest("手机壳", "没有这件商品", 3));
        Track(fixture_->StorePath(), "乙", KeywordRequest("充电宝", "充电宝", 0));

        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        auto* stop = Find(tab, "trackingStop");
        // Stop is grey while no run is under way.
        QVERIFY(!stop->isEnabled());
        QTest::mouseClick(Find(tab, "trackingRunAll"), Qt::LeftButton);
        // Waits until the first request is being held inside the server, so the stop surely lands
        // mid-check.
        QTRY_VERIFY_WITH_TIMEOUT(arrived.load() >= 1, 30000);
        QTRY_VERIFY(stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        // Stop greys out as soon as it is pressed, so a second press does nothing.
        QVERIFY(!stop->isEnabled());
        release.set_value();
        // The watchdog: the run and its worker end.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Running() && fixture_->window->Workers().RunningCount() == 0,
                                 60000);
        QVERIFY(Settled(tab));

        const auto records = StoredRecords(fixture_->StorePath());
        // Only 甲 has a record, marked Stopped after one page read. 乙 has no record and still shows
        // 尚未检查.
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].request.keyword, std::string("手机壳"));
        QCOMPARE(records[0].outcome, ranking::Outcome::Stopped);
        QCOMPARE(records[0].pagesRead, 1);
        const QStringList outcomes = Column(tab, 1);
        QVERIFY2(outcomes[0].startsWith("已停止"), qPrintable(outcomes[0]));
        QCOMPARE(outcomes[1], QStringLiteral("尚未检查"));
        auto* progress = Find<QProgressBar>(tab, "trackingProgress");
        // One of the two checks counts as done.
        QCOMPARE(progress->value(), 1);
        QCOMPARE(progress->maximum(), 2);
        QVERIFY(Find<QLabel>(tab, "trackingProgressText")->text().startsWith("已停止"));
        // Only the two halves of the first check's first page were asked for.
        QCOMPARE(market.Requests().size(), std::size_t{2});
    }

    // velmora-check holds the run lock: the tab says once that it waits, and
    // starts when the lock is free, without the window thread waiting.
    void aRunWaitsForTheOtherRunAndSaysSo() {
        testing::FakeMarketplace market;
        market.Serve("/Search",
                     testing::HtmlReply(testing::SearchResultPage({{"1001", "红色手机壳"}})));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        Track(fixture_->StorePath(), "甲", KeywordRequest("手机壳", "红色", 1));
        // The test takes the run lock itself, without waiting, so the tab's run has to wait until
        // the test lets it go.
        tracking::LockAttempt other =
            tracking::RunLock::Acquire(fixture_->StorePath(), tracking::LockWait::NoWait);
        QVERIFY(other.held());

        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        auto* note = Find<QLabel>(tab, "trackingNote");
        QTest::mouseClick(Find(tab, "trackingRunAll"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(note->text().contains("正在进行"), 30000);
        // The window answers while the run waits.
        QVERIFY(tab->Running());
        // While the run waits, the server gets no request, yet switching tabs still works: the
        // window thread is not blocked.
        QVERIFY(market.Requests().empty());
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        tabs->setCurrentIndex(2);
        QCOMPARE(tabs->currentIndex(), 2);
        tabs->setCurrentIndex(4);

        // Resetting the held lock releases it, and the waiting run then goes ahead.
        other.lock.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Running(), 60000);
        QVERIFY(Settled(tab));
        // Once the run ends, the waiting note is gone, the row shows 找到 and one record is stored.
        QVERIFY(!note->text().contains("正在进行"));
        QCOMPARE(Column(tab, 1), QStringList{"找到"});
        QCOMPARE(StoredRecords(fixture_->StorePath()).size(), std::size_t{1});
    }

    void closingTheWindowDuringARunEndsItWithoutARecord() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> arrived{0};
        testing::FakeMarketplace market;
        // Every request blocks for up to 30 s, so the check is still in flight when the window
        // closes.
        market.Handle("/Search", [&arrived, released](const testing::ReceivedRequest&) {
            arrived.fetch_add(1);
            released.wait_for(std::chrono::seconds(30));
            return testing::HtmlReply(testing::SearchResultPage({{"1001", "红色手机壳"}}));
        });
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        Track(fixture_->StorePath(), "甲", KeywordRequest("手机壳", "红色", 3));
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QTest::mouseClick(Find(tab, "trackingRunAll"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(arrived.load() >= 1, 30000);
        // Closing cuts off the page in flight and joins the worker before it returns.
        fixture_->window->close();
        QCOMPARE(fixture_->window->Workers().RunningCount(), std::size_t{0});
        // The release comes after close, so the server's handler can return. The cut-off check has
        // stored no record.
        release.set_value();
        QVERIFY(StoredRecords(fixture_->StorePath()).empty());
    }

    void namesAreAddedRenamedAndRemovedAndATakenOrEmptyOneIsRefused() {
        ui::Controls& controls = *fixture_->controls;
        controls.SetText(ui::control::kSearchKeywordBox, "手机壳");
        controls.SetText(ui::control::kSearchConditionBox, "红色");
        // Four walk pages on the search tab give the expected KeywordRequest with pageCount 4. The
        // sales radio adds SearchOrder::Sales.
        controls.SetText(ui::control::kSearchWalkPagesBox, "4");
        controls.SetChecked(ui::control::kSearchSalesRadio, true);
        controls.SetText(ui::control::kCategoryAddressBox,
                         "http://127.0.0.1:9/list.html?cat=1,2,3");
        controls.SetText(ui::control::kCategoryConditionBox, "100012043978");
        controls.SetChecked(ui::control::kCategorySkuMatchRadio, true);
        // A category walk of "0" pages with page box "7" is saved as SinglePage mode with pageText
        // "7".
        controls.SetText(ui::control::kCategoryWalkPagesBox, "0");
        controls.SetText(ui::control::kCategoryPageBox, "7");

        fixture_->window->show();
        // Nothing of the tab is opened before it is shown.
        QVERIFY(!std::filesystem::exists(fixture_->StorePath()));
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        QVERIFY(std::filesystem::exists(fixture_->StorePath()));

        // Answers for the name dialog, used in order. add and rename each push one answer before
        // clicking, and the dialog pops it.
        std::deque<std::optional<std::string>> names;
        std::optional<ranking::RankRequest> edited;
        std::optional<tracking::AlertRules> alerts;
        tracking::AlertRules alertsShown;
        // The dialog slots are, in order: name, request edit, alerts, and daily check (left null
        // here).
        tab->SetDialogs({[&names](const QString&, const QString&) {
                             auto name = names.front();
                             names.pop_front();
                             return name;
                         },
                         [&edited](const ranking::RankRequest&) { return edited; },
                         [&](const std::string&, const tracking::AlertRules& rules) {
                             alertsShown = rules;
                             return alerts;
                         },
                         nullptr});
        // add and rename ignore Settled's result. A job that never finishes shows up only in the
        // comparisons that follow.
        auto add = [&](std::optional<std::string> name) {
            names.push_back(std::move(name));
            QTest::mouseClick(Find(tab, "trackingAdd"), Qt::LeftButton);
            Settled(tab);
        };
        auto rename = [&](std::optional<std::string> name) {
            names.push_back(std::move(name));
            QTest::mouseClick(Find(tab, "trackingRename"), Qt::LeftButton);
            Settled(tab);
        };
        // Gives an empty QString when no message has been shown yet.
        auto lastMessage = [&] {
            return fixture_->messages.empty() ? QString() : Q(fixture_->messages.back().text);
        };

        // The search tab was the last rank tab used: its request is saved.
        add("甲");
        QCOMPARE(Column(tab, 0), QStringList{"甲"});
        auto checks = StoredChecks(fixture_->StorePath());
        QCOMPARE(checks.size(), std::size_t{1});
        ranking::RankRequest expected = KeywordRequest("手机壳", "红色", 4);
        expected.order = ranking::SearchOrder::Sales;
        QVERIFY(checks[0].request == expected);

        // A cancelled name dialog adds nothing and shows no message.
        add(std::nullopt);  // cancelled
        QCOMPARE(Column(tab, 0), QStringList{"甲"});
        QVERIFY(fixture_->messages.empty());
        add("甲");
        QCOMPARE(lastMessage(), Q(NameRefusalText(tracking::StoreProblem::NameTaken, "甲")));
        // A name of spaces only is refused as empty, with "" as the name in the refusal text: the
        // name is trimmed before it is checked.
        add("   ");
        QCOMPARE(lastMessage(), Q(NameRefusalText(tracking::StoreProblem::EmptyName, "")));
        QCOMPARE(Column(tab, 0), QStringList{"甲"});

        // After the category tab was used, its request is the one saved.
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        // Switching to index 1 and back makes the category tab the last rank tab used, so its
        // controls give the next request.
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(4);
        // " 夹克 " is saved and listed as "夹克" because surrounding spaces are trimmed.
        add(" 夹克 ");
        QCOMPARE(Column(tab, 0), (QStringList{"甲", "夹克"}));
        checks = StoredChecks(fixture_->StorePath());
        QCOMPARE(checks.size(), std::size_t{2});
        QCOMPARE(checks[1].request.source, ranking::RankSource::CategoryList);
        QCOMPARE(checks[1].request.listAddress,
                 std::string("http://127.0.0.1:9/list.html?cat=1,2,3"));
        QCOMPARE(checks[1].request.match, ranking::MatchKind::Sku);
        QCOMPARE(checks[1].request.mode, ranking::RankMode::SinglePage);
        QCOMPARE(checks[1].request.pageText, std::string("7"));

        // The new check is selected; renaming it to a taken or an empty name is refused.
        QCOMPARE(Find<QTreeWidget>(tab, "trackingList")->currentItem()->text(0),
                 QStringLiteral("夹克"));
        // The two refused renames must each add one message. The successful rename after them adds
        // none.
        const std::size_t before = fixture_->messages.size();
        rename("甲");
        QCOMPARE(lastMessage(), Q(NameRefusalText(tracking::StoreProblem::NameTaken, "甲")));
        rename("");
        QCOMPARE(lastMessage(), Q(NameRefusalText(tracking::StoreProblem::EmptyName, "")));
        QCOMPARE(fixture_->messages.size(), before + 2);
        rename("立领夹克");
        QCOMPARE(Column(tab, 0), (QStringList{"甲", "立领夹克"}));
        QCOMPARE(fixture_->messages.size(), before + 2);

        // 修改 gives the selected check new pages at once: its series goes on.
        Select(tab, "甲");
        // Only the page count changes here, so no question is asked and the message count stays
        // the same.
        edited = checks[0].request;
        edited->pageCount = 6;
        std::size_t asked = fixture_->messages.size();
        QTest::mouseClick(Find(tab, "trackingEdit"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QCOMPARE(fixture_->messages.size(), asked);
        QCOMPARE(StoredChecks(fixture_->StorePath())[0].request.pageCount, 6);
        // Another condition starts a new series: asked first, "no" keeps it.
        edited = KeywordRequest("手机壳", "蓝色", 6);
        fixture_->answers.push_back(ui::MessageAnswer::No);
        QTest::mouseClick(Find(tab, "trackingEdit"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QCOMPARE(fixture_->messages.size(), asked + 1);
        QCOMPARE(fixture_->messages.back().buttons, ui::MessageButtons::YesNo);
        QVERIFY(Q(fixture_->messages.back().text).contains(QStringLiteral("从新的检查开始")));
        QCOMPARE(StoredChecks(fixture_->StorePath())[0].request.condition, std::string("红色"));
        fixture_->answers.push_back(ui::MessageAnswer::Yes);
        QTest::mouseClick(Find(tab, "trackingEdit"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        checks = StoredChecks(fixture_->StorePath());
        QCOMPARE(checks[0].request.condition, std::string("蓝色"));
        QCOMPARE(checks[0].request.pageCount, 6);

        // 提醒… shows the selected check's alert settings and keeps new ones;
        // a cancel keeps them as they were.
        alerts = tracking::AlertRules{5, 2, 0};
        QTest::mouseClick(Find(tab, "trackingAlerts"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QVERIFY(alertsShown == tracking::AlertRules{});
        QVERIFY(StoredChecks(fixture_->StorePath())[0].alerts == *alerts);
        alerts.reset();
        QTest::mouseClick(Find(tab, "trackingAlerts"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QVERIFY(alertsShown == (tracking::AlertRules{5, 2, 0}));
        QVERIFY(StoredChecks(fixture_->StorePath())[0].alerts == (tracking::AlertRules{5, 2, 0}));

        // 删除 asks first; "no" keeps the check.
        Select(tab, "立领夹克");
        // The No answer keeps the check, and the question's text says the records are kept.
        fixture_->answers.push_back(ui::MessageAnswer::No);
        QTest::mouseClick(Find(tab, "trackingRemove"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QCOMPARE(fixture_->messages.back().buttons, ui::MessageButtons::YesNo);
        QVERIFY(lastMessage().contains("记录会保留"));
        QCOMPARE(Column(tab, 0), (QStringList{"甲", "立领夹克"}));
        fixture_->answers.push_back(ui::MessageAnswer::Yes);
        QTest::mouseClick(Find(tab, "trackingRemove"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QCOMPARE(Column(tab, 0), QStringList{"甲"});
        QCOMPARE(StoredChecks(fixture_->StorePath()).size(), std::size_t{1});
    }

    // 修改 on a category check refuses what is no list address, saying what
    // is wrong, and completes an address typed without its scheme.
    void theEditDialogRefusesAnAddressThatIsNoCategoryList() {
        ranking::RankRequest request;
        request.source = ranking::RankSource::CategoryList;
        request.listAddress = "https://list.jd.com/list.html?cat=1315,1342,9736";
        request.condition = "夹克";
        const std::string listHost = "http://list.jd.com";
        // The dialog is built on its own, with no window. Its list host here is plain http.
        RequestDialog dialog(request, listHost, nullptr);
        auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("requestQuery"));
        auto* problem = dialog.findChild<QLabel*>(QStringLiteral("requestProblem"));
        QVERIFY(address && problem);
        dialog.show();
        QVERIFY(problem->isHidden());

        address->setText(QStringLiteral("hello world"));
        // accept() with an address that is no list keeps the dialog open with result Rejected, and
        // shows the problem label.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!problem->isHidden());
        // The expected refusal text is built by the same two functions the dialog uses, so only
        // wording the dialog gets wrong can fail this.
        const ranking::ListAddressCheck refused =
            ranking::CheckListAddress("hello world", listHost);
        QCOMPARE(problem->text(), Q(ListAddressRefusalText(refused, listHost)));
        QVERIFY(problem->text().contains(QStringLiteral("hello world")));

        address->setText(QStringLiteral("list.jd.com/list.html?cat=1315,1342"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Request().listAddress,
                 std::string("https://list.jd.com/list.html?cat=1315,1342"));
    }

    void importingTheHistoryAddsItsLinesOnceAndLeavesTheBoxAlone() {
        ui::HistoryEntry entry;
        entry.timeStamp = "2024-05-06 20:53:20";
        entry.orderCaption = "按销量查询";
        entry.matchCaption = "产品SKU匹配";
        entry.query = "手机壳";
        entry.condition = "100012043978";
        entry.pageBox = "3";
        entry.position = "5";
        entry.rank = "125";
        entry.link = "https://item.jd.com/100012043978.html";
        // Two formatted history lines with a hand-written note between them. The note cannot be
        // read as a record, hence "1 行无法读取" in the result.
        std::string history = ui::FormatHistoryLine(ui::DetailKind::Keyword, entry);
        entry.timeStamp = "2024-05-07 09:10:00";
        entry.position = "9";
        entry.rank = "129";
        history += "这一行是手写的备注\r\n";
        history += ui::FormatHistoryLine(ui::DetailKind::Keyword, entry);
        fixture_->controls->SetText(ui::control::kHistoryBox, history);
        const std::string box = fixture_->controls->GetText(ui::control::kHistoryBox);

        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        auto* note = Find<QLabel>(tab, "trackingNote");
        QTest::mouseClick(Find(tab, "trackingImport"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QVERIFY2(note->text().contains("导入了 2 条记录，1 行无法读取"), qPrintable(note->text()));
        // Importing again adds 0 records, because lines already in the store are not added twice.
        // The note line is still counted as unreadable.
        QTest::mouseClick(Find(tab, "trackingImport"), Qt::LeftButton);
        QVERIFY(Settled(tab));
        QVERIFY2(note->text().contains("导入了 0 条记录，1 行无法读取"), qPrintable(note->text()));
        // The history box text must be exactly what it was before either import.
        QCOMPARE(fixture_->controls->GetText(ui::control::kHistoryBox), box);
        const auto records = StoredRecords(fixture_->StorePath());
        QCOMPARE(records.size(), std::size_t{2});
        QCOMPARE(records[0].frontEnd, tracking::FrontEnd::History);
        // The second record's overall rank, 129, comes from the second entry's rank field.
        QCOMPARE(records[1].overallRank, int64_t{129});
    }

    // One row puts a folder at the store's path, the other a file that is no database. Each row
    // gives the text the store note must contain.
    void aStoreThatCannotBeOpenedIsToldOnceAndTheQueriesStillWork_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("says");
        QTest::newRow("the store's path is a folder") << true << QStringLiteral("是一个文件夹");
        QTest::newRow("the store is damaged") << false << QStringLiteral("已损坏");
    }

    void aStoreThatCannotBeOpenedIsToldOnceAndTheQueriesStillWork() {
        QFETCH(bool, folder);
        QFETCH(QString, says);
        // Holds the file's exact bytes so the test can check the tab never rewrites a damaged
        // store.
        const std::string garbage = "this is not a database, and must stay as it is\n";
        std::filesystem::create_directories(fixture_->DataFolder());
        if (folder) {
            std::filesystem::create_directories(fixture_->StorePath());
        } else {
            std::ofstream(fixture_->StorePath(), std::ios::binary) << garbage;
        }
        testing::FakeMarketplace market;
        market.Serve("/Search", testing::HtmlReply(testing::SearchResultPage(
                                    {{"1001", "红色手机壳"}, {"1002", "充电宝"}})));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });

        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        auto* storeNote = Find<QLabel>(tab, "trackingStoreNote");
        QTRY_VERIFY(storeNote->isVisible());
        QVERIFY2(storeNote->text().contains(says), qPrintable(storeNote->text()));
        QVERIFY(storeNote->text().contains("其他功能照常使用"));
        // Every button that writes to the store or runs checks is grey while the store cannot be
        // used.
        for (const char* name : {"trackingAdd", "trackingEdit", "trackingRename", "trackingRemove",
                                 "trackingRunAll", "trackingImport"}) {
            QVERIFY2(!Find(tab, name)->isEnabled(), name);
        }
        QCOMPARE(Find<QTreeWidget>(tab, "trackingList")->topLevelItemCount(), 0);
        QVERIFY(fixture_->messages.empty());  // said on the tab, not in a box

        // The search tab's query still runs and shows its answer.
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        // Index 0 is where the search query button is pressed. The tracking tab's failed store
        // must not stop that query.
        tabs->setCurrentIndex(0);
        fixture_->controls->SetText(ui::control::kSearchConditionBox, "充电宝");
        auto* query = fixture_->Control<QAbstractButton>(ui::control::kSearchQueryButton);
        QTest::mouseClick(query, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), 30000);
        // The fake page lists 充电宝 second, so the hint reports page 1, position 2.
        QCOMPARE(fixture_->controls->GetText(ui::control::kSearchHintBox),
                 std::string("在第1页的2位,单击查排名"));
        if (!folder) {
            // The damaged file still holds exactly its original bytes.
            QCOMPARE(FileBytes(fixture_->StorePath()), garbage);
        }
        QVERIFY(std::filesystem::is_directory(fixture_->StorePath()) == folder);
    }

  private:
    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

// QTEST_MAIN supplies main() and runs each private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(velmora::app::TrackingTabTest)
#include "tracking_tab_test.moc"
