// The tracking tab's store work and export run off the window thread: the
// window answers while an export writes and while another program holds the
// store's write lock, and a second export is refused while one runs.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/tracking_tab/tracking_tab.h"
#include "app/tracking_tab/tracking_texts.h"
#include "tests/app/window_fixture.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/record_export.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

ranking::RankRequest Request(const std::string& keyword) {
    ranking::RankRequest request;
    request.source = ranking::RankSource::KeywordSearch;
    request.keyword = keyword;
    request.match = ranking::MatchKind::Title;
    request.condition = keyword;
    return request;
}

// A writer that holds the export's worker inside its write until released,
// so the test can look at the window while the worker is certainly busy.
class HeldWriter final : public AtomicFileWriter {
  public:
    std::atomic<bool> entered{false};
    std::promise<void> release;

  protected:
    bool AllowStep(web::WriteStep step) override {
        if (step == web::WriteStep::Write && !entered.exchange(true)) {
            // Bounded, so a broken test cannot hang the worker for ever.
            future_.wait_for(std::chrono::seconds(60));
        }
        return true;
    }

  private:
    std::shared_future<void> future_ = release.get_future().share();
};

template <typename T = QPushButton>
T* Find(TrackingTab* tab, const char* name) {
    return tab->findChild<T*>(QString::fromLatin1(name));
}

TrackingTab* ShowTrackingTab(test::WindowFixture& fixture) {
    fixture.window->show();
    auto* tabs = fixture.Control<QTabWidget>(ui::kTabControlName);
    tabs->setCurrentIndex(4);
    auto* tab = qobject_cast<TrackingTab*>(tabs->currentWidget());
    if (tab == nullptr ||
        !QTest::qWaitFor([tab] { return tab->Built() && tab->StoreIdle(); }, 30000)) {
        return nullptr;
    }
    return tab;
}

// Counts the window thread's turns while `during` holds: a timer that only
// fires when the event loop is free.
struct Heartbeat {
    explicit Heartbeat(std::function<bool()> during) {
        QObject::connect(&timer, &QTimer::timeout,
                         [this, during = std::move(during)] { beats += during() ? 1 : 0; });
        timer.start(10);
    }
    QTimer timer;
    int beats = 0;
};

}  // namespace

class TrackingTabOffWindowThreadTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { fixture_ = std::make_unique<test::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    void anExportWritesOnAWorkerWhileTheWindowAnswers() {
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            QVERIFY(opened.store);
            QVERIFY(opened.store->AddTracked("甲", Request("手机壳")).ok());
            std::vector<tracking::CheckRecord> records;
            for (int i = 0; i < 3000; ++i) {
                tracking::CheckRecord& record = records.emplace_back();
                record.time = {1714521600 + i * 60, 8 * 3600};
                record.request = Request("手机壳");
                record.outcome = ranking::Outcome::Found;
                record.page = 1 + i % 5;
                record.position = 1 + i % 30;
                record.overallRank = record.position + 30 * (record.page - 1);
                record.title = "标题, \"" + std::to_string(i) + "\"";
            }
            QVERIFY(opened.store->RecordAll(records).ok());
        }
        auto writer = std::make_shared<HeldWriter>();
        fixture_->saveWriter = writer;
        fixture_->chooseRecords = [](const std::vector<std::string>&, const std::string&) {
            return std::optional(tracking::RecordFilter{});
        };
        const std::filesystem::path file = fixture_->DocumentsFolder() / "all.csv";
        fixture_->saveAnswers.push_back(file);
        fixture_->saveAnswers.push_back(fixture_->DocumentsFolder() / "second.csv");
        fixture_->Open();
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);

        QTest::mouseClick(Find(tab, "trackingExport"), Qt::LeftButton);
        // The click returned with the export under way, not done.
        QVERIFY(tab->Exporting());
        QTRY_VERIFY_WITH_TIMEOUT(writer->entered.load(), 60000);
        // The worker is inside its write: the window thread still turns.
        Heartbeat heartbeat([tab] { return tab->Exporting(); });
        QTRY_VERIFY_WITH_TIMEOUT(heartbeat.beats >= 3, 60000);
        QVERIFY(tab->Exporting());
        QVERIFY(!Find(tab, "trackingExport")->isEnabled());
        QVERIFY(Find(tab, "trackingExportCancel")->isVisible());
        QVERIFY(Find<QProgressBar>(tab, "trackingProgress")->isVisible());
        // A second export is refused while this one runs: no dialog is asked.
        const std::size_t asked = fixture_->saveRequests.size();
        QMetaObject::invokeMethod(tab, "OnExportCsv");
        QCOMPARE(fixture_->saveRequests.size(), asked);

        writer->release.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Exporting(), 60000);
        auto opened = tracking::CheckStore::Open(fixture_->StorePath(), {.readOnly = true});
        QVERIFY(opened.store);
        QCOMPARE(tracking::testing::FileBytes(file),
                 tracking::RenderRecords(opened.store->Records().value,
                                         tracking::RecordFormat::SellerCsv,
                                         opened.store->TrackedChecks().value));
        auto* progress = Find<QProgressBar>(tab, "trackingProgress");
        QCOMPARE(progress->value(), 3000);
        QCOMPARE(progress->maximum(), 3000);
        const QString status = fixture_->Control<QLabel>(ui::control::kStatusLine)->text();
        QVERIFY2(status.contains("已导出 3000 行"), qPrintable(status));
        QVERIFY(!Find(tab, "trackingExportCancel")->isVisible());
        QVERIFY(Find(tab, "trackingExport")->isEnabled());
    }

    // Another program holds the store's write lock (a second connection in
    // BEGIN IMMEDIATE): the write waits on the store's worker, the window
    // answers meanwhile, and the refusal is the one shown before.
    void aWriteWhileTheStoreIsHeldLeavesTheWindowFreeAndIsRefused_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("add") << QStringLiteral("trackingAdd");
        QTest::newRow("rename") << QStringLiteral("trackingRename");
        QTest::newRow("remove") << QStringLiteral("trackingRemove");
    }

    void aWriteWhileTheStoreIsHeldLeavesTheWindowFreeAndIsRefused() {
        QFETCH(QString, button);
        {
            auto opened = tracking::CheckStore::Open(fixture_->StorePath());
            QVERIFY(opened.store);
            QVERIFY(opened.store->AddTracked("甲", Request("手机壳")).ok());
        }
        fixture_->controls->SetText(ui::control::kSearchKeywordBox, "充电宝");
        fixture_->controls->SetText(ui::control::kSearchConditionBox, "两万毫安");
        fixture_->controls->SetChecked(ui::control::kSearchSalesRadio, true);
        TrackingTab* tab = ShowTrackingTab(*fixture_);
        QVERIFY(tab);
        tab->SetDialogs(
            {[](const QString&, const QString&) { return std::optional<std::string>("乙"); },
             nullptr, nullptr, nullptr});
        fixture_->answers.push_back(ui::MessageAnswer::Yes);  // 删除 asks first

        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(fixture_->StorePath().c_str(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        const std::size_t before = fixture_->messages.size() + (button == "trackingRemove" ? 1 : 0);
        QTest::mouseClick(tab->findChild<QPushButton*>(button), Qt::LeftButton);
        // The window turns while the write waits for the lock, with the
        // writing buttons grey: one write at a time.
        auto* add = Find(tab, "trackingAdd");
        Heartbeat heartbeat([tab, add] { return !tab->StoreIdle() && !add->isEnabled(); });
        QTRY_VERIFY_WITH_TIMEOUT(heartbeat.beats >= 3, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(tab->StoreIdle(), 60000);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        QCOMPARE(fixture_->messages.size(), before + 1);
        QCOMPARE(Q(fixture_->messages.back().text),
                 Q(StoreProblemText({tracking::StoreProblem::Busy, {}})));
        auto* list = Find<QTreeWidget>(tab, "trackingList");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("甲"));
        QVERIFY(Find(tab, "trackingAdd")->isEnabled());
    }

  private:
    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

QTEST_MAIN(velmora::app::TrackingTabOffWindowThreadTest)
#include "tracking_tab_off_window_thread_test.moc"
