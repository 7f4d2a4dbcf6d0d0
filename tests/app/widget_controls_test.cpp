/*
 * Qt tests that drive the main window's controls by name through a WindowFixture, which is built
 * fresh before each test and destroyed after it. Calls made from a worker thread are carried to
 * the window thread, and their results come back to the worker. Calls made on the window thread
 * act at once. Other tests check that multi-line boxes read line breaks as CRLF, that appending
 * scrolls to the end, and that unknown names give empty results. They also check that the list
 * header matches a plain QTableWidget, and that closing the window frees workers blocked on a
 * pending call, an open message box, a pause or a fetch.
 */
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/result_list.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "tests/app/window_fixture.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"
#include "web/http_client.h"
#include "web/pause.h"

namespace velmora::app {
namespace {

using namespace std::chrono_literals;

// fromStdString reads the bytes as UTF-8, so the Chinese texts compare equal to the QStringLiteral
// values.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Generous: each wait must end, how fast does not matter.
constexpr int kWatchdogMs = 60'000;

// Busy-waits with yield and never runs the Qt event loop, so calls queued for the window thread
// stay pending. Returns false once the watchdog passes.
template <typename Predicate>
bool SpinUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

class WidgetControlsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs init before each test slot and cleanup after it, so no test sees another test's
    // window, controls or handlers.
    void init() { fixture_ = std::make_unique<test::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    // A worker thread makes a series of control calls. Meanwhile QTRY_VERIFY spins the event loop
    // on the test thread, which is the window thread, and serves each queued call. After the join,
    // the results are checked against both the returned values and the widgets themselves. The
    // message handler records the thread it ran on, which must be the window's thread.
    void aWorkerSeesWhatDirectAccessWouldGive() {
        ui::Controls& controls = *fixture_->controls;
        fixture_->answers.push_back(ui::MessageAnswer::Yes);
        QThread* boxThread = nullptr;
        fixture_->controls->SetMessageHandler([&](const ui::MessageRequest&) {
            boxThread = QThread::currentThread();
            return ui::MessageAnswer::Yes;
        });
        // The defaults differ from the expected results (enabledAfter true, answer No), so a call
        // that silently did nothing fails its comparison.
        struct Seen {
            std::string page;
            bool relevance = false;
            bool enabledAfter = true;
            int rows = 0;
            std::string cell;
            std::string hint;
            ui::MessageAnswer answer = ui::MessageAnswer::No;
        } seen;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            controls.SetEnabled("按钮1", false);
            seen.enabledAfter = controls.IsEnabled("按钮1");
            seen.page = controls.GetText("编辑框2");
            seen.relevance = controls.IsChecked("单选框1");
            controls.ClearRows(ui::control::kSearchList);
            controls.AddRow(ui::control::kSearchList, {"1", "连衣裙 夏", "http://item/1"});
            controls.AddRow(ui::control::kSearchList, {"2", "T恤", "http://item/2"});
            seen.rows = controls.RowCount(ui::control::kSearchList);
            seen.cell = controls.CellText(ui::control::kSearchList, 1, 1);
            controls.SetText("编辑框5", "在第1页的2位,单击查排名");
            seen.hint = controls.GetText("编辑框5");
            seen.answer = controls.MessageBox("提示", "问", ui::MessageButtons::YesNo);
            done = true;
        });
        // Without this event-processing wait, the worker's hand-overs would never be served and
        // the worker would block.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), kWatchdogMs);
        worker.join();
        QCOMPARE(Q(seen.page), QStringLiteral("1"));
        QVERIFY(seen.relevance);
        QVERIFY(!seen.enabledAfter);
        QVERIFY(!fixture_->Control("按钮1")->isEnabled());
        QCOMPARE(seen.rows, 2);
        QCOMPARE(Q(seen.cell), QStringLiteral("T恤"));
        QCOMPARE(Q(seen.hint), QStringLiteral("在第1页的2位,单击查排名"));
        QCOMPARE(fixture_->Control<QPlainTextEdit>("编辑框5")->toPlainText(), Q(seen.hint));
        QCOMPARE(seen.answer, ui::MessageAnswer::Yes);
        QCOMPARE(boxThread, fixture_->window->thread());
        auto* list = fixture_->Control<ResultList>(ui::control::kSearchList);
        // Column 2 of row 0 holds the third cell passed to AddRow, the link.
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("http://item/1"));
    }

    // The list's header measures its captions in the font they are drawn in,
    // where Qt's own measures them in bold: it is as tall, and paints the same
    // pixels, as Qt's own header with the same captions and settings.
    void theListHeaderLooksLikeQtsOwnWithoutMeasuringInBold() {
        // Copies the captions and column widths onto a plain QTableWidget with matching header
        // settings. It then compares size hint, actual height and grabbed pixels of both headers.
        ResultList ours;
        QTableWidget plain;
        plain.setColumnCount(ours.columnCount());
        QStringList captions;
        for (int i = 0; i < ours.columnCount(); ++i) {
            captions << ours.horizontalHeaderItem(i)->text();
            plain.setColumnWidth(i, ours.columnWidth(i));
        }
        plain.setHorizontalHeaderLabels(captions);
        plain.horizontalHeader()->setSectionsClickable(false);
        plain.horizontalHeader()->setHighlightSections(false);
        plain.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        plain.verticalHeader()->setVisible(false);
        // Both tables must be shown and exposed before the comparison, or header heights and grabs
        // are not yet final.
        for (QTableWidget* list : {static_cast<QTableWidget*>(&ours), &plain}) {
            list->resize(500, 200);
            list->show();
            QVERIFY(QTest::qWaitForWindowExposed(list));
        }
        QVERIFY(ours.horizontalHeader()->height() > 0);
        QCOMPARE(ours.horizontalHeader()->sizeHint().height(),
                 plain.horizontalHeader()->sizeHint().height());
        QCOMPARE(ours.horizontalHeader()->height(), plain.horizontalHeader()->height());
        QCOMPARE(ours.horizontalHeader()->grab().toImage(),
                 plain.horizontalHeader()->grab().toImage());
    }

    void callsOnTheWindowThreadActDirectly() {
        // No event loop runs here: a hand-over to the window thread would hang.
        ui::Controls& controls = *fixture_->controls;
        controls.SetText("编辑框1", "手机");
        QCOMPARE(Q(controls.GetText("编辑框1")), QStringLiteral("手机"));
        // A count of zero shows the call acted directly and was never queued.
        QCOMPARE(fixture_->controls->PendingCalls(), size_t{0});
    }

    // A multi-line box reads every line break as CRLF, whether it was written as \r\n or \n:
    // "a\r\nb\nc" reads back as "a\r\nb\r\nc". AppendText adds no break of its own, so "d" follows
    // "c" directly. A single-line box just concatenates.
    void multiLineBoxesReadTheirLineBreaksAsCrLf() {
        ui::Controls& controls = *fixture_->controls;
        controls.SetText("编辑框13", "a\r\nb\nc");
        QCOMPARE(Q(controls.GetText("编辑框13")), QStringLiteral("a\r\nb\r\nc"));
        controls.AppendText("编辑框13", "d\r\n\r\n");
        QCOMPARE(Q(controls.GetText("编辑框13")), QStringLiteral("a\r\nb\r\ncd\r\n\r\n"));
        controls.SetText("编辑框1", "abc");
        controls.AppendText("编辑框1", "123");
        QCOMPARE(Q(controls.GetText("编辑框1")), QStringLiteral("abc123"));
    }

    // The window is shown on tab index 3 so the box is laid out and its scroll bar gets a range. A
    // hundred appends overflow it, and processEvents lets layout settle before the scroll value
    // and cursor are checked against the end.
    void appendingScrollsTheBoxToItsEnd() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        fixture_->Control<QTabWidget>(ui::kTabControlName)->setCurrentIndex(3);
        auto* box = fixture_->Control<QPlainTextEdit>("编辑框13");
        for (int i = 0; i < 100; ++i) {
            fixture_->controls->AppendText("编辑框13",
                                           "2014-07-26 09:05:03：[按相关性查询]\r\n\r\n");
        }
        QCoreApplication::processEvents();
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
        QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
        QVERIFY(box->textCursor().atEnd());
    }

    // An unknown name ignores SetText and reads back empty. Asking the wrong kind of control gives
    // false or 0. A row past the end reads as an empty cell, and no selection reads as -1.
    void unknownNamesGiveNeutralResults() {
        ui::Controls& controls = *fixture_->controls;
        controls.SetText("编辑框99", "x");
        QCOMPARE(Q(controls.GetText("编辑框99")), QString());
        QVERIFY(!controls.IsChecked("按钮1"));
        QCOMPARE(controls.RowCount("编辑框1"), 0);
        QCOMPARE(Q(controls.CellText(ui::control::kSearchList, 5, 0)), QString());
        QCOMPARE(controls.SelectedRow(ui::control::kSearchList), -1);
    }

    // The worker's GetText is queued for the window thread. SpinUntil waits without serving it
    // until exactly one call is pending, then BeginClosing must wake the worker with an empty
    // result.
    void closingReleasesAWorkerWaitingForTheWindowThread() {
        ui::Controls& controls = *fixture_->controls;
        std::string got = "unset";
        std::thread worker([&] { got = controls.GetText("编辑框2"); });
        // The window thread is busy (this test) and serves nothing meanwhile.
        QVERIFY(SpinUntil([&] { return fixture_->controls->PendingCalls() == 1; }));
        fixture_->controls->BeginClosing();
        worker.join();
        QCOMPARE(Q(got), QString());
        // The queued call, delivered late, must not act any more.
        auto* box = fixture_->Control<QLineEdit>("编辑框2");
        box->setText(QStringLiteral("5"));
        QCoreApplication::processEvents();
        QCOMPARE(box->text(), QStringLiteral("5"));
    }

    // The handler runs on the window thread as if the box were open. It closes the window and
    // joins the worker inside itself, so closing must return No to the worker without waiting for
    // the handler's Yes. worker is assigned after the handler is set and is captured by reference.
    void closingReleasesAWorkerWhoseMessageBoxIsStillOpen() {
        ui::Controls& controls = *fixture_->controls;
        std::atomic<bool> boxShown{false};
        ui::MessageAnswer answer = ui::MessageAnswer::Yes;
        std::thread worker;
        fixture_->controls->SetMessageHandler([&](const ui::MessageRequest&) {
            boxShown = true;
            // While the box is open the user closes the main window.
            fixture_->window->close();
            worker.join();  // must not wait for this box
            return ui::MessageAnswer::Yes;
        });
        worker = std::thread(
            [&] { answer = controls.MessageBox("提示", "?", ui::MessageButtons::YesNo); });
        QTRY_VERIFY_WITH_TIMEOUT(boxShown.load(), kWatchdogMs);
        QCOMPARE(answer, ui::MessageAnswer::No);
    }

    // A worker started through Workers pauses for an hour. Close must return well within the
    // watchdog with no worker left running. The write after Pause must never land, so the box
    // still reads "before" after events are processed.
    void closingCutsOffAWorkerBlockedInAWait() {
        MainWindow& window = *fixture_->window;
        window.show();
        std::shared_ptr<ui::QueryContext> context = fixture_->context;
        std::atomic<bool> waiting{false};
        window.Workers().Start([context, &waiting] {
            context->Window().SetText("编辑框5", "before");
            waiting = true;
            context->Session().Pause(3'600'000);
            context->Window().SetText("编辑框5", "after");
        });
        QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), kWatchdogMs);
        const auto start = std::chrono::steady_clock::now();
        QVERIFY(window.close());
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kWatchdogMs));
        QCOMPARE(window.Workers().RunningCount(), size_t{0});
        QCoreApplication::processEvents();
        QCOMPARE(fixture_->Control<QPlainTextEdit>("编辑框5")->toPlainText(),
                 QStringLiteral("before"));
    }

    // The fake marketplace never answers /Search. The test waits until one request has arrived so
    // the fetch is in flight, then expects close to cancel it and leave body empty.
    void closingCutsOffAWorkerBlockedInAFetch() {
        testing::FakeMarketplace marketplace;
        testing::HttpReply silence = testing::HtmlReply("never sent");
        silence.delivery = testing::Delivery::NeverAnswer;
        marketplace.Serve("/Search", silence);
        MainWindow& window = *fixture_->window;
        window.show();
        std::shared_ptr<ui::QueryContext> context = fixture_->context;
        // The worker dereferences Http() without a check, so it must exist first.
        QVERIFY(context->Session().Http());
        const std::string url = marketplace.BaseUrl() + "/Search?keyword=x";
        std::string body = "unset";
        window.Workers().Start([context, url, &body] {
            context->Window().SetText("编辑框5", "before");
            body = web::FetchPage(*context->Session().Http(), url);
            context->Window().SetText("编辑框5", "after");
        });
        // The window thread serves the worker's first write meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(marketplace.Requests().size() == 1, kWatchdogMs);
        // The client's own time-outs are far longer than the watchdog: only the
        // cancel can end this fetch in time.
        const auto start = std::chrono::steady_clock::now();
        QVERIFY(window.close());
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kWatchdogMs));
        QCOMPARE(window.Workers().RunningCount(), size_t{0});
        QCOMPARE(Q(body), QString());
        QCoreApplication::processEvents();
        QCOMPARE(fixture_->Control<QPlainTextEdit>("编辑框5")->toPlainText(),
                 QStringLiteral("before"));
    }

  private:
    // Created in init and reset in cleanup.
    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(velmora::app::WidgetControlsTest)
#include "widget_controls_test.moc"
