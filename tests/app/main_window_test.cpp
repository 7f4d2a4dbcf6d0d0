/*
 * Drives the main window through QtTest. Each test slot gets a fresh test::WindowFixture, which
 * supplies the window, its controls contract, the query context, hosts, storage, and a record of
 * message boxes and started programs. Tests click real widgets and compare control texts,
 * geometry, palettes and painted pixels. Query tests point the fixture's hosts at a
 * FakeMarketplace and wait with QTRY macros while the worker runs. Settings tests read the saved
 * ini bytes back through web::Gb18030ToUtf8 and IniDocument. QtTest runs the private slots in
 * declaration order, and the shared OpenGL context test depends on that order.
 */
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/browser_engine_loader.h"
#include "app/ini_document.h"
#include "app/result_list.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "tests/app/window_fixture.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace velmora::app {
namespace {

// Converts with the view's explicit length, so a view need not be NUL-terminated. Used to compare
// std::string control texts as QStrings.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const char* Name(std::string_view s) {
    return s.data();
}

// The real storage, except that nothing can be written into `failing`, as
// with a full disk or a read-only documents folder.
class FolderFailingStorage final : public FileSettingsStorage {
  public:
    // Only the exact parent folder fails. A file in a subfolder of failing, or anywhere else, is
    // written by the real FileSettingsStorage.
    explicit FolderFailingStorage(std::filesystem::path failing) : failing_(std::move(failing)) {}
    bool Write(const std::filesystem::path& path, std::string_view bytes) override {
        return path.parent_path() != failing_ && FileSettingsStorage::Write(path, bytes);
    }

  private:
    std::filesystem::path failing_;
};

// Whether the browser engine's library is in this process.
bool EngineMapped() {
    // Reads the process memory map from Linux's /proc and searches it for the WebEngine library's
    // name. A file that cannot be read gives empty text and so false.
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find("libQt6WebEngine") != std::string::npos;
}

// An engine that records the thread it ended on.
class ThreadRecordingEngine final : public browser::BrowserEngine {
  public:
    // endedOn must outlive the engine, because the destructor writes the thread that runs it
    // through this pointer.
    explicit ThreadRecordingEngine(QThread** endedOn) : endedOn_(endedOn) {}
    ~ThreadRecordingEngine() override { *endedOn_ = QThread::currentThread(); }
    // The other overrides return empty or fixed values, so this engine does nothing except record
    // where it ends.
    web::PageFetcher& Fetcher() override { return fetcher_; }
    browser::FetchTrace LastTrace() const override { return {}; }
    QWidget* CreateSignInWindow(QWidget*, const QUrl&) override { return nullptr; }
    bool SignOut(QString*) override { return true; }
    QString ProfileProblem() const override { return {}; }

  private:
    // Returns an empty result for any request, and its user-page deadline is always the present
    // moment.
    class NoPages final : public web::PageFetcher {
      public:
        web::FetchResult Fetch(const web::FetchRequest&) override { return {}; }
        std::chrono::steady_clock::time_point UserPageDeadline() const override {
            return std::chrono::steady_clock::now();
        }
    };

    QThread** endedOn_;
    NoPages fetcher_;
};

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps CR bytes untouched. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest calls init before and cleanup after each test function and each data row, so no test
    // sees another's window, controls or context.
    void init() { fixture_ = std::make_unique<test::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    void opensCentredWithAFixedFrameAndNoMaximiseButton() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmorav2.7 (build 2014.7.26)"));
        // Equal minimum and maximum sizes make the window unresizable. The frame offers minimise
        // and close, but not maximise.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
        // Centred on the screen, in each direction in which the window fits.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 3);
        // A frame wider than the screen cannot be centred across it, so only the vertical centre
        // is always checked. The 3-pixel slack allows for rounding.
        if (frame.width() <= screen.width()) {
            QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 3);
        }
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        QCOMPARE(tabs->geometry(), QRect(0, 3, 800, 461));
        QCOMPARE(tabs->count(), 5);
        const char* captions[] = {" 搜索查询 ", " 类目查询 ", " 标题优化 ", " 历史记录 ",
                                  " 排名跟踪 "};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(tabs->tabText(i), QString::fromUtf8(captions[i]));
        }
        QCOMPARE(tabs->currentIndex(), 0);
        // Keyboard focus starts in the search result list.
        QCOMPARE(QApplication::focusWidget(), fixture_->Control(ui::control::kSearchList));
    }

    void everyControlSitsWhereTheTablePutsIt() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        // Each table entry gives the control's tab, its optional group box and its rectangle. The
        // tab is brought to front first so that isVisible can hold.
        for (const ui::ControlEntry& entry : ui::MainWindowControls()) {
            if (entry.tab == ui::kBelowTabs) {
                continue;  // the status line has a test of its own
            }
            tabs->setCurrentIndex(entry.tab);
            QWidget* control = window.findChild<QWidget*>(Q(entry.name));
            QVERIFY2(control && control->isVisible(), Name(entry.name));
            QVERIFY2(control, Name(entry.name));
            QVERIFY2(tabs->widget(entry.tab)->isAncestorOf(control), Name(entry.name));
            // Table coordinates are relative to the group box when the entry names one, and
            // otherwise to the tab control's origin.
            QWidget* origin = entry.groupBox.empty() ? static_cast<QWidget*>(tabs)
                                                     : fixture_->Control(entry.groupBox);
            QCOMPARE(control->mapTo(origin, QPoint(0, 0)),
                     QPoint(entry.geometry.x, entry.geometry.y));
            QCOMPARE(control->height(), entry.geometry.height);
            // A label may grow wider than its table width to fit its text, but never narrower.
            // Every other control must match the width exactly.
            if (qobject_cast<QLabel*>(control)) {
                QVERIFY2(control->width() >= entry.geometry.width, Name(entry.name));
            } else {
                QCOMPARE(control->width(), entry.geometry.width);
            }
        }
    }

    void controlsOpenWithTheirInitialTexts() {
        // The real list host shows in the example address; no query runs here.
        fixture_->hosts = {};
        fixture_->Open();
        ui::Controls& controls = *fixture_->controls;
        for (const ui::ControlEntry& entry : ui::MainWindowControls()) {
            // Result lists hold rows rather than text. The announcement and the status links have
            // tests of their own.
            if (entry.kind == ui::ControlKind::ResultList ||
                entry.name == ui::control::kSearchAnnouncement ||
                entry.name == ui::control::kStatusLinks) {
                continue;
            }
            QCOMPARE(Q(controls.GetText(entry.name)), Q(ui::InitialText(entry, fixture_->hosts)));
        }
        QCOMPARE(Q(controls.GetText("编辑框6")),
                 QStringLiteral("http://list.jd.com/list.html?cat=1315,1342,9736"));
        // The radio buttons form three pairs, 1/2, 3/4 and 5/6, and each pair opens with its
        // odd-numbered button checked.
        QVERIFY(controls.IsChecked("单选框1"));
        QVERIFY(controls.IsChecked("单选框3"));
        QVERIFY(controls.IsChecked("单选框5"));
        QVERIFY(!controls.IsChecked("单选框2"));
        QVERIFY(!controls.IsChecked("单选框4"));
        QVERIFY(!controls.IsChecked("单选框6"));
    }

    void radioGroupsKeepOneSelectionEach_data() {
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("clears");
        QTest::addColumn<QStringList>("untouched");
        // Each row names the unchecked button of a pair to click, the button it must clear, and
        // the first buttons of the other two pairs, which must stay checked.
        QTest::newRow("order") << "单选框2"
                               << "单选框1" << QStringList{"单选框3", "单选框5"};
        QTest::newRow("keyword match") << "单选框4"
                                       << "单选框3" << QStringList{"单选框1", "单选框5"};
        QTest::newRow("category match") << "单选框6"
                                        << "单选框5" << QStringList{"单选框1", "单选框3"};
    }
    void radioGroupsKeepOneSelectionEach() {
        QFETCH(QString, click);
        QFETCH(QString, clears);
        QFETCH(QStringList, untouched);
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        auto* radio = window.findChild<QRadioButton*>(click);
        // The radio may sit on any tab. Bringing that tab to front makes the radio visible, so the
        // mouse click reaches it.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(radio)) {
                tabs->setCurrentIndex(i);
            }
        }
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QVERIFY(radio->isChecked());
        QVERIFY(!window.findChild<QRadioButton*>(clears)->isChecked());
        for (const QString& other : untouched) {
            QVERIFY(window.findChild<QRadioButton*>(other)->isChecked());
        }
        // Clicking the first again brings the group back.
        QTest::mouseClick(window.findChild<QRadioButton*>(clears), Qt::LeftButton, {},
                          QPoint(6, radio->height() / 2));
        QVERIFY(!radio->isChecked());
    }

    void digitBoxesIgnoreTypedCharactersOtherThanDigitsAndMinus_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Digit boxes keep only digits and minus as keys are typed. Typing 1a2-b.3 plus a space
        // drops a, b, the dot and the space, showing 12-3. Typing +1e2 shows 12. 编辑框1 is no digit
        // box and keeps every character.
        QTest::newRow("page box") << "编辑框2"
                                  << "1a2-b.3 "
                                  << "12-3";
        QTest::newRow("page count") << "编辑框3"
                                    << "x50"
                                    << "50";
        QTest::newRow("category page box") << "编辑框7"
                                           << "-4p"
                                           << "-4";
        QTest::newRow("category page count") << "编辑框10"
                                             << "+1e2"
                                             << "12";
        QTest::newRow("keyword box is no digit box") << "编辑框1"
                                                     << "ab-1"
                                                     << "ab-1";
    }
    void digitBoxesIgnoreTypedCharactersOtherThanDigitsAndMinus() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto* edit = fixture_->window->findChild<QLineEdit*>(box);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        // Editing keys still work.
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Backspace still removes one character, so 12-3 becomes 12-.
        QCOMPARE(edit->text(), shown.left(shown.size() - 1));
    }

    void textComposedByAnInputMethodIsFilteredToo() {
        auto* edit = fixture_->Control<QLineEdit>("编辑框7");
        edit->clear();
        // The commit string arrives in one input-method event, not as key presses, and the filter
        // still keeps only the 3 and the minus.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("第3页-"));
        QCoreApplication::sendEvent(edit, &composed);
        QCOMPARE(edit->text(), QStringLiteral("3-"));
    }

    void pastingIntoADigitBoxIsNotFiltered() {
        auto* edit = fixture_->Control<QLineEdit>("编辑框2");
        QGuiApplication::clipboard()->setText(QStringLiteral("第3页"));
        edit->clear();
        // Ctrl+V inserts the clipboard text unfiltered, Chinese characters included, and the box
        // keeps its centred alignment.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("第3页"));
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
    }

    void announcementReachesTheSecondLabelOnlyAfterATabChange() {
        const QString announcement =
            QStringLiteral("公告：如果需要对比结果,请用IE对比,排名不准请运行[一键清除IE垃圾]!");
        // 标签7 opens with the announcement and 标签9 with a short placeholder. A tab change rewrites
        // both, so even the x written over 标签7 is replaced.
        auto* search = fixture_->Control<QLabel>("标签7");
        auto* category = fixture_->Control<QLabel>("标签9");
        QCOMPARE(search->text(), announcement);
        QCOMPARE(category->text(), QStringLiteral("公告"));
        search->setText(QStringLiteral("x"));
        fixture_->Control<QTabWidget>(ui::kTabControlName)->setCurrentIndex(3);
        QCOMPARE(search->text(), announcement);
        QCOMPARE(category->text(), announcement);
        QVERIFY(search->wordWrap());
        QCOMPARE(search->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    void theStatusLineTellsOfTheTabInFront() {
        ui::Controls& controls = *fixture_->controls;
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        auto* line = fixture_->Control<QLabel>(ui::control::kStatusLine);
        auto* links = fixture_->Control<QLabel>(ui::control::kStatusLinks);
        // Each tab keeps its own status text and links. The status line and the links label show
        // those of the tab in front.
        tabs->setCurrentIndex(0);
        controls.SetTabStatus(0, "第3页：60件商品");
        controls.SetTabStatusLinks(0, "<a href=\"x\">登录</a>");
        QCOMPARE(line->text(), QStringLiteral("第3页：60件商品"));

        // The tracking tab in front: a walk on the search tab ends meanwhile.
        tabs->setCurrentIndex(4);
        // Tab 4 has no status yet, so both labels are empty. The updates to tab 0 below are stored
        // but not shown.
        QCOMPARE(line->text(), QString());
        QCOMPARE(links->text(), QString());
        controls.SetTabStatus(4, "全部检查结束：3项");
        controls.SetTabStatus(0, "第5页：60件商品");
        // AppendTabStatus adds to tab 0's stored text, and the joined text appears when tab 0
        // comes back to front.
        controls.AppendTabStatus(0, "；排名记录未能保存");
        QCOMPARE(line->text(), QStringLiteral("全部检查结束：3项"));

        tabs->setCurrentIndex(0);
        QCOMPARE(line->text(), QStringLiteral("第5页：60件商品；排名记录未能保存"));
        QCOMPARE(links->text(), QStringLiteral("<a href=\"x\">登录</a>"));
        // A line written without a tab belongs to the tab in front.
        controls.SetText(ui::control::kStatusLine, "已导出");
        // 已导出 was stored for tab 0, the tab in front when it was written. So tab 4 still shows its
        // own line, and tab 0 shows 已导出 on its return.
        tabs->setCurrentIndex(4);
        QCOMPARE(line->text(), QStringLiteral("全部检查结束：3项"));
        tabs->setCurrentIndex(0);
        QCOMPARE(line->text(), QStringLiteral("已导出"));
    }

    void stopButtonsClearOnlyTheirOwnFlag_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keyword");
        // 按钮7 is the keyword walk's stop button and 按钮16 the category walk's.
        QTest::newRow("keyword stop") << "按钮7" << true;
        QTest::newRow("category stop") << "按钮16" << false;
    }
    void stopButtonsClearOnlyTheirOwnFlag() {
        QFETCH(QString, button);
        QFETCH(bool, keyword);
        ui::QueryContext& context = *fixture_->context;
        // Both walk flags are raised and the row counters get distinct values. The check can then
        // tell that exactly one flag dropped to 0 and nothing else moved.
        context.keywordWalkActive = 1;
        context.categoryWalkActive = 1;
        context.pageRowCount = 60;
        context.detailRowIndex = 4;
        const auto before = Snapshot();
        QTest::mouseClick(fixture_->window->findChild<QAbstractButton*>(button), Qt::LeftButton);
        QCOMPARE(context.keywordWalkActive.load(), keyword ? 0 : 1);
        QCOMPARE(context.categoryWalkActive.load(), keyword ? 1 : 0);
        QCOMPARE(context.pageRowCount.load(), 60);
        QCOMPARE(context.detailRowIndex.load(), 4);
        // No control's text, check state, enabling or row count may change, and no message box may
        // appear.
        QCOMPARE(Snapshot(), before);
        QVERIFY(fixture_->messages.empty());
    }

    void aKeywordQueryGreysBothQueryButtonsUntilItHasFilledTheList() {
        testing::FakeMarketplace market;
        // The fake answers every /Search request with this page. A single query reads it twice, as
        // the request count below shows, so two products fill four rows.
        market.Serve("/Search", testing::HtmlReply(testing::SearchResultPage(
                                    {{"1001", "<em>手机壳</em> 红色"}, {"1002", "充电宝"}})));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        // The session's pause is replaced by a function that returns true at once for any length.
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        auto* single = fixture_->Control<QAbstractButton>("按钮1");
        auto* walk = fixture_->Control<QAbstractButton>("按钮4");
        fixture_->controls->SetText("编辑框4", "充电宝");
        QTest::mouseClick(single, Qt::LeftButton);
        // Greyed by the click itself, before the worker runs: a second click
        // or a walk cannot start a query that would share the list.
        QVERIFY(!single->isEnabled());
        QVERIFY(!walk->isEnabled());
        // Clicks on greyed buttons do nothing: only the first query reaches the server, giving two
        // requests in all.
        QTest::mouseClick(single, Qt::LeftButton);
        QTest::mouseClick(walk, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(single->isEnabled() && walk->isEnabled(), 30000);
        // 充电宝 is the second product, so the hint gives rank 2 on page 1.
        QCOMPARE(fixture_->controls->GetText("编辑框5"), std::string("在第1页的2位,单击查排名"));
        QCOMPARE(fixture_->controls->RowCount("超级列表框1"), 4);
        QCOMPARE(market.Requests().size(), std::size_t{2});
    }

    // A page that never answers would hold the walk until the client's own
    // time-out; the stop cuts it after its grace, and nothing of it is shown.
    void stopEndsAWalkWhosePageNeverAnswers() {
        testing::FakeMarketplace market;
        // This reply is never sent, so the walk blocks inside its first fetch until the stop.
        testing::HttpReply silence = testing::HtmlReply("");
        silence.delivery = testing::Delivery::NeverAnswer;
        market.Serve("/Search", silence);
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        auto* walk = fixture_->Control<QAbstractButton>("按钮4");
        fixture_->controls->SetText(ui::control::kSearchKeywordBox, "手机壳");
        fixture_->controls->SetText(ui::control::kSearchWalkPagesBox, "5");
        fixture_->controls->SetText(ui::control::kSearchConditionBox, "充电宝");
        QTest::mouseClick(walk, Qt::LeftButton);
        // Waiting for the first request makes sure the walk is inside that fetch before stop is
        // clicked.
        QVERIFY(market.WaitForRequests(1, std::chrono::seconds(30)));
        QTest::mouseClick(fixture_->Control<QAbstractButton>(ui::control::kSearchStopButton),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(walk->isEnabled(), 30000);
        // The stopped walk shows 已停止, fills no rows, and requests none of its remaining four
        // pages.
        QCOMPARE(fixture_->controls->GetText(ui::control::kStatusLine), std::string("已停止"));
        QCOMPARE(fixture_->controls->RowCount("超级列表框1"), 0);
        QCOMPARE(market.RequestsFor("/Search").size(), std::size_t{1});
    }

    // Each hand-off to the window thread used to repaint the list; a page now
    // arrives in one piece, however many products it lists.
    void aPageOfTwoThousandProductsReachesTheWindowInAFewHandOffs() {
        std::vector<testing::FakeProduct> products;
        // The page lists 1000 products. The single query reads it twice, so the list gets 2000
        // rows and the last rank cell reads 2000.
        for (int i = 1; i <= 1000; ++i) {
            products.push_back({std::to_string(100000 + i), "商品 " + std::to_string(i)});
        }
        testing::FakeMarketplace market;
        market.Serve("/Search", testing::HtmlReply(testing::SearchResultPage(products)));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        fixture_->controls->SetText("编辑框4", "商品 999");
        auto* single = fixture_->Control<QAbstractButton>("按钮1");
        // HandOffs counts transfers to the window thread. Taking the difference around one query
        // bounds that query's hand-offs, whatever came before.
        const std::size_t before = fixture_->controls->HandOffs();
        QTest::mouseClick(single, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(single->isEnabled(), 60000);
        QCOMPARE(fixture_->controls->RowCount("超级列表框1"), 2000);
        QCOMPARE(fixture_->controls->CellText("超级列表框1", 1999, 0), std::string("2000"));
        QCOMPARE(fixture_->controls->GetText("编辑框5"), std::string("在第1页的999位,单击查排名"));
        QCOMPARE(fixture_->context->pageRowCount.load(), 2000);
        // The page (hint, rows) and the buttons enabled again.
        QVERIFY(fixture_->controls->HandOffs() - before <= 3);
    }

    // The window grows by the status line alone: it lies under the tab
    // control on the window itself, whatever tab is shown.
    void theStatusLineLiesUnderTheTabsAndTheWindowGrowsByItsHeightOnly() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only the height grows, and by exactly kStatusLineHeight.
        QCOMPARE(window.size(), QSize(803, 466 + ui::kStatusLineHeight));
        auto* tabs = fixture_->Control<QTabWidget>(ui::kTabControlName);
        QCOMPARE(tabs->geometry(), QRect(0, 3, 800, 461));
        auto* status = fixture_->Control<QLabel>(ui::control::kStatusLine);
        QVERIFY(status);
        QCOMPARE(status->parentWidget(), &window);
        // The status line's table rectangle is taken from the tab control's position. Its parent
        // is the window itself, not a tab page, so it stays visible on every tab.
        const ui::Rect& r = ui::FindControl(ui::control::kStatusLine)->geometry;
        QCOMPARE(status->geometry(),
                 QRect(tabs->pos() + QPoint(r.x, r.y), QSize(r.width, r.height)));
        // The label starts at or below the tab control's last pixel row and ends inside the
        // window.
        QVERIFY(status->geometry().top() >= tabs->geometry().bottom());
        QVERIFY(status->geometry().bottom() < window.height());
        QCOMPARE(status->text(), QString());
        QVERIFY(!status->wordWrap());
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY(status->isVisible());
        }
        fixture_->controls->SetText(ui::control::kStatusLine, "第1页：京东要求登录");
        QCOMPARE(status->text(), QStringLiteral("第1页：京东要求登录"));
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)), status->text());
    }

    // Beside the status line: sign-in at hand, and the choice between direct
    // reading and the browser engine, kept in velmora.ini for the next start.
    // Choosing loads nothing: the engine starts at the next query.
    void theLinksSwitchHowPagesAreReadAndTheChoiceIsKept() {
        auto* links = fixture_->Control<QLabel>(ui::control::kStatusLinks);
        QVERIFY(links);
        // The label shows rich text whose anchors carry names such as sign-in. The tests pass such
        // names, browser and plain, straight to FollowStatusLink.
        QCOMPARE(links->textFormat(), Qt::RichText);
        QVERIFY(links->text().contains(QStringLiteral("href=\"sign-in\"")));
        QVERIFY(!fixture_->window->BrowserChosen());

        fixture_->window->FollowStatusLink(QStringLiteral("browser"));
        QVERIFY(fixture_->window->BrowserChosen());
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 QStringLiteral("已改用浏览器读取页面，请重新查询"));
        // Once the browser is chosen, the link offers a switch back to plain.
        QVERIFY(links->text().contains(QStringLiteral("href=\"plain\"")));
        // Choosing creates no engine object, does not map the WebEngine library into the process,
        // and creates no shared OpenGL context.
        QVERIFY(fixture_->window->BrowserEngine() == nullptr);
        QVERIFY(!EngineMapped());
        QVERIFY(QOpenGLContext::globalShareContext() == nullptr);

        // Reopening reads the choice back from the preferences, so the browser stays chosen.
        // Choosing plain then stores kFetchPlain under kFetchSection.
        fixture_->Open();
        QVERIFY(fixture_->window->BrowserChosen());
        fixture_->window->FollowStatusLink(QStringLiteral("plain"));
        QVERIFY(!fixture_->window->BrowserChosen());
        QCOMPARE(fixture_->preferences->Get(kFetchSection, kFetchEngineKey).value_or(""),
                 std::string(kFetchPlain));
    }

    // A sign-in or verification in Chromium's own window lives in Chromium's
    // profile only: once its window closes, pages are read through it, or the
    // next query would meet the sign-in page again. A window that could not be
    // opened changes nothing.
    void closingChromiumsWindowSwitchesReadingToTheBrowser() {
        auto* links = fixture_->Control<QLabel>(ui::control::kStatusLinks);
        fixture_->window->FollowStatusLink(QStringLiteral("plain"));
        QVERIFY(!fixture_->window->BrowserChosen());

        // A window that could not open reports false with a reason. The choice stays as it was,
        // and the status line quotes the reason.
        fixture_->window->ChromiumWindowEnded(false, "没有显示器");
        QVERIFY(!fixture_->window->BrowserChosen());
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 QStringLiteral("未能打开 Chromium 窗口：没有显示器"));

        // A closed window switches reading to the browser and stores kFetchBrowser, and the links
        // then offer plain.
        fixture_->window->ChromiumWindowEnded(true, "");
        QVERIFY(fixture_->window->BrowserChosen());
        QCOMPARE(fixture_->preferences->Get(kFetchSection, kFetchEngineKey).value_or(""),
                 std::string(kFetchBrowser));
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 QStringLiteral("Chromium 窗口已关闭，已改用浏览器读取页面，可以重新查询"));
        QVERIFY(links->text().contains(QStringLiteral("href=\"plain\"")));

        // When the browser is already chosen, a further close only reports that querying can
        // resume.
        fixture_->window->ChromiumWindowEnded(true, "");
        QVERIFY(fixture_->window->BrowserChosen());
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 QStringLiteral("Chromium 窗口已关闭，可以重新查询"));
        // Leaves the stored choice at direct reading when the test ends.
        fixture_->window->FollowStatusLink(QStringLiteral("plain"));
    }

    // Without the engine's plugin the seller is told once, and the query
    // still runs, reading pages directly.
    void aMissingEnginePluginIsToldOnceAndQueriesReadDirectly() {
        // The plugin folder points at a path that does not exist, so the engine cannot load.
        fixture_->browserPluginFolder = fixture_->DataFolder() / "no-plugin-here";
        fixture_->Open();
        fixture_->window->FollowStatusLink(QStringLiteral("browser"));
        ui::Controls& controls = *fixture_->controls;
        controls.SetChecked(ui::control::kSearchSkuMatchRadio, true);
        // Two queries run one after the other, and each waits until the query button is enabled
        // again.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(fixture_->Control<QAbstractButton>(ui::control::kSearchQueryButton),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(controls.IsEnabled(ui::control::kSearchQueryButton), 60000);
        }
        // Counting messages that contain the engine-unavailable text shows it appears for the
        // first query only, not again for the second.
        int told = 0;
        for (const ui::MessageRequest& message : fixture_->messages) {
            told += message.text.find("浏览器引擎不可用") != std::string::npos ? 1 : 0;
        }
        QCOMPARE(told, 1);
        // Without an engine, the session keeps fetching directly.
        QVERIFY(fixture_->window->BrowserEngine() == nullptr);
        QVERIFY(!fixture_->context->Session().FetchesThroughBrowser());
    }

    // A check under way holds the engine through its fetcher. Should it be the
    // last to let go, on its worker, the engine still ends on the window
    // thread, as Qt WebEngine's objects must; let go of there, at once.
    void anEngineLetGoOfOnAWorkerEndsOnTheWindowThread() {
        QThread* endedOn = nullptr;
        std::shared_ptr<browser::BrowserEngine> engine =
            ShareOnThisThread(std::make_unique<ThreadRecordingEngine>(&endedOn));
        // An aliasing shared_ptr: it points at the engine's fetcher but owns the engine, as a
        // check under way holds it.
        std::shared_ptr<web::PageFetcher> fetcher(engine, &engine->Fetcher());
        engine.reset();
        // The worker drops the last owner. After join the engine is still alive, because its
        // destruction was passed to the window thread. It ends there once QTRY runs the event
        // loop.
        std::thread worker([held = std::move(fetcher)]() mutable { held.reset(); });
        worker.join();
        QVERIFY(endedOn == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(endedOn == QThread::currentThread(), 60000);

        endedOn = nullptr;
        // Released on the window thread itself, the engine is destroyed at once, without an
        // event-loop turn.
        engine = ShareOnThisThread(std::make_unique<ThreadRecordingEngine>(&endedOn));
        engine.reset();
        QCOMPARE(endedOn, QThread::currentThread());
    }

    // The window's browser goes with the window, though the fetch session
    // lives on in the context a detail window may hold.
    void theWindowsBrowserEndsWithTheWindowThoughTheSessionLivesOn() {
        // fixture_->chromium points at a path that does not exist, yet the query below still makes
        // the session fetch through the browser.
        fixture_->chromium = fixture_->DataFolder() / "no-chromium-here";
        fixture_->Open();
        fixture_->window->FollowStatusLink(QStringLiteral("browser"));
        ui::Controls& controls = *fixture_->controls;
        controls.SetChecked(ui::control::kSearchSkuMatchRadio, true);
        QTest::mouseClick(fixture_->Control<QAbstractButton>(ui::control::kSearchQueryButton),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(controls.IsEnabled(ui::control::kSearchQueryButton), 60000);
        std::shared_ptr<ui::QueryContext> context = fixture_->context;
        QVERIFY(context->Session().FetchesThroughBrowser());
        // A weak_ptr watches the browser fetcher without keeping it alive, so expired() shows when
        // it is destroyed.
        const std::weak_ptr<web::PageFetcher> browser = context->Session().Fetcher();
        QVERIFY(!browser.expired());

        // The test still holds the context. Destroying the window switches the session off the
        // browser and destroys the fetcher anyway.
        fixture_->window->close();
        fixture_->window.reset();
        QVERIFY(!context->Session().FetchesThroughBrowser());
        QVERIFY(browser.expired());
    }

    // The OpenGL context the engine shares with the window is made when the
    // engine is about to load, not at start (the tests above saw none), and
    // only once.
    void theSharedOpenGLContextIsMadeWhenAskedAndOnlyOnce() {
        // Slots run in declaration order. Every test above, including those that chose the
        // browser, has therefore run without creating a global share context.
        QVERIFY(QOpenGLContext::globalShareContext() == nullptr);
        ProvideSharedOpenGLContext();
        QOpenGLContext* made = QOpenGLContext::globalShareContext();
        QVERIFY(made != nullptr);
        // A second call keeps the context already made instead of replacing it.
        ProvideSharedOpenGLContext();
        QCOMPARE(QOpenGLContext::globalShareContext(), made);
    }

    // An ad row keeps its cells; the tint, the tooltip and the painted mark
    // are all beside them.
    void anAdRowIsTintedAndMarkedWhileItsCellsReadTheSame() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui::Controls& controls = *fixture_->controls;
        const std::vector<std::string> ad{"1", "推广 手机壳", "//item.jd.com/1001.html"};
        const std::vector<std::string> plain{"2", "普通 手机壳", "//item.jd.com/1002.html"};
        // Each row is given as its three cells and whether it is an ad.
        controls.ReplaceRows(ui::control::kSearchList, {{ad, true}, {plain, false}});
        auto* list = fixture_->Control<ResultList>(ui::control::kSearchList);
        QCOMPARE(controls.RowCount(ui::control::kSearchList), 2);
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(controls.CellText(ui::control::kSearchList, 0, column),
                     ad[static_cast<size_t>(column)]);
            QCOMPARE(controls.CellText(ui::control::kSearchList, 1, column),
                     plain[static_cast<size_t>(column)]);
            // The ad row's cells get kAdRowTint and kAdToolTip. The plain row keeps no background
            // brush and no tooltip.
            QCOMPARE(list->item(0, column)->background().color(), ResultList::kAdRowTint);
            QCOMPARE(list->item(0, column)->toolTip(), QString::fromUtf8(ResultList::kAdToolTip));
            QCOMPARE(list->item(1, column)->background().style(), Qt::NoBrush);
            QVERIFY(list->item(1, column)->toolTip().isEmpty());
        }
        QVERIFY(list->IsAdRow(0));
        QVERIFY(!list->IsAdRow(1));

        // The mark is painted in the ad row's title cell, and only there.
        const QImage shot = list->viewport()->grab().toImage();
        // Counts, within one cell's visual rectangle of the grabbed viewport, the pixels close to
        // kAdMarkColour.
        const auto markPixels = [&](int row, int column) {
            const QRect cell = list->visualRect(list->model()->index(row, column));
            int count = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    const QColor m = ResultList::kAdMarkColour;
                    // A pixel matches when each colour channel differs from kAdMarkColour by less
                    // than 24.
                    count += qAbs(c.red() - m.red()) < 24 && qAbs(c.green() - m.green()) < 24 &&
                                     qAbs(c.blue() - m.blue()) < 24
                                 ? 1
                                 : 0;
                }
            }
            return count;
        };
        // More than 20 matching pixels must lie in the ad row's title cell, and none in its other
        // cells or in the plain row's title cell.
        QVERIFY(markPixels(0, 1) > 20);
        QCOMPARE(markPixels(0, 0), 0);
        QCOMPARE(markPixels(0, 2), 0);
        QCOMPARE(markPixels(1, 1), 0);

        // A later page without ads leaves no mark behind.
        controls.ReplaceRows(ui::control::kSearchList, {{plain, false}});
        // Replacing the rows resets row 0's ad state and background, so the new page shows no
        // tint.
        QVERIFY(!list->IsAdRow(0));
        QCOMPARE(list->item(0, 1)->background().style(), Qt::NoBrush);
    }

    // Titles read from the markup often begin with a line break; the cell
    // shows them on one line, exactly as their one-line form, and still reads
    // them as they are.
    void aTitleWithLineBreaksShowsOnOneLine() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui::Controls& controls = *fixture_->controls;
        auto* list = fixture_->Control<ResultList>(ui::control::kSearchList);
        // Replaces the list with one row and returns an image of its title cell, so two titles can
        // be compared pixel for pixel.
        const auto titleCell = [&](const std::string& title, bool ad) {
            controls.ReplaceRows(ui::control::kSearchList,
                                 {{{"1", title, "//item.jd.com/1001.html"}, ad}});
            const QRect cell = list->visualRect(list->model()->index(0, 1));
            return list->viewport()->grab().toImage().copy(cell);
        };
        for (const bool ad : {false, true}) {
            const QImage broken = titleCell("\n\t\t磐石 适用苹果15 手机壳\n\t\t下单赠钢化膜\n", ad);
            QCOMPARE(controls.CellText(ui::control::kSearchList, 0, 1),
                     std::string("\n\t\t磐石 适用苹果15 手机壳\n\t\t下单赠钢化膜\n"));
            // The leading break and the tab runs vanish, and the inner break draws as one space.
            // The cell therefore matches the one-line title exactly, while CellText still returns
            // the raw text.
            QCOMPARE(broken, titleCell("磐石 适用苹果15 手机壳 下单赠钢化膜", ad));
            // Comparing against 磐石 alone shows the image does change with the text, so the
            // equality above cannot come from a blank or clipped cell.
            QVERIFY(broken != titleCell("磐石", ad));
        }
    }

    // A page of the later markup with ads: rows, hint and status arrive in
    // one hand-off, with the ad rows marked.
    void aQueryOfAPageWithAdsMarksTheAdRowsInOneHandOff() {
        std::vector<testing::FakeProduct> products;
        for (int i = 1; i <= 30; ++i) {
            products.push_back({std::to_string(5000 + i), "商品 " + std::to_string(i)});
            // Products 1, 7, 13, 19 and 25 are ads (i % 6 == 1): five of thirty.
            products.back().ad = i % 6 == 1;
        }
        testing::FakeMarketplace market;
        market.Serve("/Search", testing::HtmlReply(testing::LaterMarkupPage(products)));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        fixture_->controls->SetText("编辑框4", "商品 8");
        auto* single = fixture_->Control<QAbstractButton>("按钮1");
        const std::size_t before = fixture_->controls->HandOffs();
        QTest::mouseClick(single, Qt::LeftButton);
        // The querying text is set by the click itself, before the worker runs.
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)), Q("正在查询…"));
        QTRY_VERIFY_WITH_TIMEOUT(single->isEnabled(), 60000);
        QVERIFY(fixture_->controls->HandOffs() - before <= 3);
        // 商品 8 is the eighth product, so the hint gives rank 8.
        QCOMPARE(fixture_->controls->GetText("编辑框5"), std::string("在第1页的8位,单击查排名"));
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 Q("第1页：60件商品，其中10件广告"));
        auto* list = fixture_->Control<ResultList>(ui::control::kSearchList);
        QCOMPARE(list->rowCount(), 60);
        for (int row = 0; row < 60; ++row) {
            // Row r shows product r % 30 + 1. It is an ad when r % 30 is a multiple of 6, and
            // because 30 is itself a multiple of 6 that means r % 6 == 0. Row 6, for example, is
            // product 7, with link 5007.
            QCOMPARE(list->IsAdRow(row), row % 6 == 0);
        }
        QCOMPARE(fixture_->controls->CellText("超级列表框1", 6, 1), std::string("商品 7"));
        QCOMPARE(fixture_->controls->CellText("超级列表框1", 6, 2),
                 std::string("//item.jd.com/5007.html"));
    }

    void aSignInPageIsNamedInTheStatusLineAndTheHintKeepsItsText() {
        testing::FakeMarketplace market;
        // The search path redirects with a 302 to the sign-in path, which serves the sign-in page.
        market.Serve("/Search", testing::Redirect(302, "/new/login.aspx?ReturnUrl=x"));
        market.Serve("/new/login.aspx", testing::HtmlReply(testing::SignInPage()));
        fixture_->hosts.search = market.BaseUrl();
        fixture_->Open();
        fixture_->context->Session().SetPause([](int64_t) { return true; });
        // A stale row is added first, so the test can see that a failed query clears the list.
        fixture_->controls->AddRow("超级列表框1", {"1", "old", "old"});
        auto* single = fixture_->Control<QAbstractButton>("按钮1");
        QTest::mouseClick(single, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(single->isEnabled(), 60000);
        QCOMPARE(Q(fixture_->controls->GetText("编辑框5")), Q("查询出错,请重新查询或者咨询客服!"));
        QCOMPARE(Q(fixture_->controls->GetText(ui::control::kStatusLine)),
                 Q("第1页：京东要求登录"));
        QCOMPARE(fixture_->controls->RowCount("超级列表框1"), 0);
        QVERIFY(fixture_->messages.empty());  // no dialog of our own
    }

    void aCategoryWalkWithoutAConditionIsRefusedAtTheClick() {
        testing::FakeMarketplace market;
        fixture_->hosts.list = market.BaseUrl();
        fixture_->Open();
        auto* walk = fixture_->Control<QAbstractButton>("按钮9");
        // With no condition typed, the walk is refused before any request: one message, both
        // category buttons left enabled, nothing sent.
        QTest::mouseClick(walk, Qt::LeftButton);
        QCOMPARE(fixture_->messages.size(), std::size_t{1});
        QCOMPARE(Q(fixture_->messages[0].text), Q("请先输入匹配条件后再进行多页查询!"));
        QVERIFY(walk->isEnabled());
        QVERIFY(fixture_->Control<QAbstractButton>("按钮8")->isEnabled());
        QVERIFY(market.Requests().empty());
    }

    void aCategoryQueryFillsTheCategoryList() {
        testing::FakeMarketplace market;
        market.Serve("/list.html", testing::HtmlReply(testing::CategoryListPage(
                                       {{"2001", "甲"}, {"2002", "乙\t丙"}, {"2003", "丁"}})));
        fixture_->hosts.list = market.BaseUrl();
        fixture_->Open();
        fixture_->controls->SetText("编辑框8", "乙");
        QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮8"), Qt::LeftButton);
        // Starting the category query greys the category walk button as well.
        QVERIFY(!fixture_->Control<QAbstractButton>("按钮9")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(fixture_->Control<QAbstractButton>("按钮8")->isEnabled(), 30000);
        // The condition 乙 matches the second product, so the hint gives rank 2.
        QCOMPARE(fixture_->controls->GetText("编辑框9"), std::string("在第1页的2位,单击查排名"));
        QCOMPARE(fixture_->controls->RowCount("超级列表框2"), 3);
        // Read as keyword titles are: the TAB that only indents markup is no letter.
        QCOMPARE(fixture_->controls->CellText("超级列表框2", 1, 1), std::string("乙丙"));
    }

    void pageButtonsStepThePageBox_data() {
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("box");
        QTest::newRow("search tab") << "按钮2"
                                    << "按钮3"
                                    << "编辑框2";
        QTest::newRow("category tab") << "按钮5"
                                      << "按钮6"
                                      << "编辑框7";
    }

    void pageButtonsStepThePageBox() {
        QFETCH(QString, down);
        QFETCH(QString, up);
        QFETCH(QString, box);
        auto* downButton = fixture_->window->findChild<QAbstractButton*>(down);
        auto* upButton = fixture_->window->findChild<QAbstractButton*>(up);
        const std::string boxName = box.toStdString();
        // The page box starts at 1. Up steps it to 2 and the first down back to 1. The second down
        // is refused with one message, leaving 1.
        QTest::mouseClick(upButton, Qt::LeftButton);
        QCOMPARE(fixture_->controls->GetText(boxName), std::string("2"));
        QTest::mouseClick(downButton, Qt::LeftButton);
        QTest::mouseClick(downButton, Qt::LeftButton);
        QCOMPARE(fixture_->controls->GetText(boxName), std::string("1"));
        QCOMPARE(fixture_->messages.size(), std::size_t{1});
        QCOMPARE(Q(fixture_->messages[0].text), Q("默认页码不能小于0！"));
    }

    void copyingPutsTheBoxTextOnTheClipboardByteForByte() {
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        // An empty box leaves the clipboard alone.
        QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮22"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
        // The text holds CRLF line ends and a TAB, and both must reach the clipboard unchanged.
        const std::string titles = "1：华为 手机壳\r\n2：tab\there\r\n";
        fixture_->controls->SetText("编辑框18", titles);
        QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮21"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), titles);
        // Both clicks raise a message: the refusal for the empty box, then the confirmation after
        // copying.
        QCOMPARE(fixture_->messages.size(), std::size_t{2});
        QCOMPARE(Q(fixture_->messages[0].text), Q("没有内容怎么复制喔！"));
        QCOMPARE(Q(fixture_->messages[1].text), Q("复制成功,请自行粘贴到记事本或者word文档!"));
    }

    void theWindowKeepsHandlingEventsWhileAHotWordQueryWaits() {
        testing::FakeMarketplace market;
        testing::HttpReply slow = testing::HtmlReply(testing::SuggestionReply({{"3", "壳"}}));
        // The suggestion reply drips out every 20 milliseconds, which keeps the query busy long
        // enough to click another button meanwhile.
        slow.delivery = testing::Delivery::Drip;
        slow.dripInterval = std::chrono::milliseconds(20);
        market.Serve("/", slow);
        // The relational reply separates its words with *, and 编辑框14 shows each word on its own
        // CRLF line.
        market.Serve("/relationalSearch", testing::HtmlReply("甲*乙"));
        fixture_->hosts.suggest = market.BaseUrl();
        fixture_->hosts.relational = market.BaseUrl();
        fixture_->hosts.api = market.BaseUrl();
        fixture_->Open();
        fixture_->controls->SetText("编辑框16", "手机");
        auto* query = fixture_->Control<QAbstractButton>("按钮10");
        QTest::mouseClick(query, Qt::LeftButton);
        QVERIFY(!query->isEnabled());
        // While the reply trickles in, other buttons still work at once.
        QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮3"), Qt::LeftButton);
        // 按钮3 steps the page box at once while the query still waits, and the query button stays
        // greyed.
        QCOMPARE(fixture_->controls->GetText("编辑框2"), std::string("2"));
        QVERIFY(!query->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), 60000);
        // The query word comes first, then each suggestion with its index, one CRLF line each.
        QCOMPARE(fixture_->controls->GetText("编辑框17"),
                 std::string("手机   (查询词)\r\n壳   (竞争指数:3)\r\n"));
        QCOMPARE(fixture_->controls->GetText("编辑框14"), std::string("甲\r\n乙\r\n"));
    }

    void resultListsAreSingleSelectionReportViews() {
        for (std::string_view name : {ui::control::kSearchList, ui::control::kCategoryList}) {
            auto* list = fixture_->Control<ResultList>(name);
            QVERIFY(list);
            QCOMPARE(list->columnCount(), 3);
            // Both lists have the same three columns, 55, 220 and 220 pixels wide, with captions
            // in this order.
            const int widths[] = {55, 220, 220};
            const char* captions[] = {"页排名", "标题", "链接"};
            for (int c = 0; c < 3; ++c) {
                QCOMPARE(list->columnWidth(c), widths[c]);
                QCOMPARE(list->horizontalHeaderItem(c)->text(), QString::fromUtf8(captions[c]));
            }
            QVERIFY(!list->horizontalHeader()->sectionsClickable());
            QVERIFY(list->showGrid());
            QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        }
    }

    void aClickOnAnEmptyAreaOfAListLeavesNoRowSelected() {
        MainWindow& window = *fixture_->window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui::Controls& controls = *fixture_->controls;
        controls.AddRow(ui::control::kSearchList, {"1", "标题一", "http://item/1"});
        controls.AddRow(ui::control::kSearchList, {"2", "标题二", "http://item/2"});
        auto* list = fixture_->Control<ResultList>(ui::control::kSearchList);
        QSignalSpy clicks(list, &ResultList::LeftClicked);
        const QRect second = list->visualRect(list->model()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(controls.SelectedRow(ui::control::kSearchList), 1);
        // A point 5 pixels above the viewport's bottom lies below both rows, on empty space, and
        // the click clears the selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(10, list->viewport()->height() - 5));
        QCOMPARE(controls.SelectedRow(ui::control::kSearchList), -1);
        // LeftClicked is emitted for both clicks, including the one on empty space.
        QCOMPARE(clicks.count(), 2);
    }

    void resultHintBoxesAreWhiteOnBlackInALargerFont() {
        // Each hint box is paired with its font's pixel size.
        const std::pair<const char*, int> boxes[] = {{"编辑框5", 21}, {"编辑框9", 19}};
        for (const auto& [name, pixels] : boxes) {
            auto* box = fixture_->Control<QPlainTextEdit>(name);
            QCOMPARE(box->font().pixelSize(), pixels);
            QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::black));
            QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::white));
        }
    }

    void bothCleanerButtonsWriteTheImageAskAndStartOnYes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("yes");
        QTest::newRow("search tab, yes") << "按钮14" << true;
        QTest::newRow("search tab, no") << "按钮14" << false;
        QTest::newRow("category tab, yes") << "按钮15" << true;
        QTest::newRow("category tab, no") << "按钮15" << false;
    }
    void bothCleanerButtonsWriteTheImageAskAndStartOnYes() {
        QFETCH(QString, button);
        QFETCH(bool, yes);
        // The executable must not exist before the click. The handler writes it into the program
        // folder whichever answer is given.
        const auto cleaner = fixture_->ProgramFolder() / "CCleaner.exe";
        QVERIFY(!std::filesystem::exists(cleaner));
        // The fixture answers the next message box from this queue, so the test chooses Yes or No
        // without showing a dialog.
        fixture_->answers.push_back(yes ? ui::MessageAnswer::Yes : ui::MessageAnswer::No);
        QTest::mouseClick(fixture_->window->findChild<QAbstractButton*>(button), Qt::LeftButton);
        QVERIFY(std::filesystem::exists(cleaner));
        QCOMPARE(fixture_->messages.size(), size_t{1});
        QCOMPARE(Q(fixture_->messages[0].title), QStringLiteral("提示"));
        QCOMPARE(fixture_->messages[0].buttons, ui::MessageButtons::YesNo);
        // Only Yes starts the written file. The fixture records started programs instead of
        // running them.
        QCOMPARE(fixture_->started.size(), size_t{yes ? 1u : 0u});
        if (yes) {
            QCOMPARE(fixture_->started[0], cleaner);
        }
    }

    void closingSavesTheBoxesAndTheNextStartRestoresThem() {
        ui::Controls& controls = *fixture_->controls;
        // 编辑框13 and 编辑框15 are saved on close, and 编辑框1 is not.
        controls.SetText("编辑框13", "第一行\r\n第二行\r\n");
        controls.SetText("编辑框15", "连衣裙");
        controls.SetText("编辑框1", "不保存");
        fixture_->window->show();
        QVERIFY(fixture_->window->close());
        // From now on the window contract does nothing.
        controls.SetText("编辑框15", "too late");
        // After close, the controls contract ignores writes and reads as empty, while the widget
        // itself still holds the saved text.
        QCOMPARE(Q(controls.GetText("编辑框15")), QString());
        QCOMPARE(fixture_->Control<QPlainTextEdit>("编辑框15")->toPlainText(),
                 QStringLiteral("连衣裙"));

        std::ifstream in(fixture_->DocumentsFolder() / "Tarnevo.ini", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // The saved file is GB18030, so it is converted to UTF-8 before parsing.
        const IniDocument saved = IniDocument::Parse(web::Gb18030ToUtf8(bytes));
        QCOMPARE(saved.Keys("编辑框").size(), size_t{6});
        // Line breaks are stored as ><br>< markers, so 第一行\r\n第二行\r\n is saved as
        // 第一行><br><第二行><br><, and loading turns them back into CRLF.
        QCOMPARE(Q(*saved.Get("编辑框", "编辑框13")), QStringLiteral("第一行><br><第二行><br><"));

        fixture_->Open();
        ui::Controls& next = *fixture_->controls;
        QCOMPARE(Q(next.GetText("编辑框13")), QStringLiteral("第一行\r\n第二行\r\n"));
        QCOMPARE(Q(next.GetText("编辑框15")), QStringLiteral("连衣裙"));
        QCOMPARE(Q(next.GetText("编辑框1")), QString());
    }

    void aFailedSaveOnCloseIsToldAndTheCloseCompletes() {
        // Writes into the documents folder fail, while writes to other folders still work.
        fixture_->storage = std::make_shared<FolderFailingStorage>(fixture_->DocumentsFolder());
        fixture_->Open();
        fixture_->controls->SetText("编辑框13", "历史");
        fixture_->window->show();
        // close still succeeds and the context reports it is closing, although the save failed.
        QVERIFY(fixture_->window->close());
        QVERIFY(fixture_->context->IsClosing());
        QCOMPARE(fixture_->messages.size(), size_t{1});
        QCOMPARE(Q(fixture_->messages[0].title), QStringLiteral("提示"));
        QVERIFY(Q(fixture_->messages[0].text).contains(QStringLiteral("未能保存")));
        // Nothing reaches the documents folder. The only .ini in the data folder is the copy, and
        // the message names its file.
        QVERIFY(!std::filesystem::exists(fixture_->DocumentsFolder() / "Tarnevo.ini"));
        // The copy in the data folder holds the history.
        const QStringList copies = QDir(Q(fixture_->DataFolder().string()))
                                       .entryList({QStringLiteral("*.ini")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(Q(fixture_->messages[0].text).contains(copies[0]));
        const std::string copy = ReadFile(fixture_->DataFolder() / copies[0].toStdString());
        QCOMPARE(Q(*IniDocument::Parse(web::Gb18030ToUtf8(copy)).Get("编辑框", "编辑框13")),
                 QStringLiteral("历史"));
    }

    void aFailedSaveAtSessionEndIsToldOnceAtTheNextStart() {
        fixture_->storage = std::make_shared<FolderFailingStorage>(fixture_->DocumentsFolder());
        fixture_->Open();
        fixture_->controls->SetText("编辑框13", "历史");
        // Ending with the session shows no message box, so the failure is reported later.
        fixture_->window->Shutdown(MainWindow::Ending::SessionEnds);
        QVERIFY(fixture_->messages.empty());

        fixture_->storage = MakeFileSettingsStorage();
        fixture_->Open();
        // The next start, with working storage, reports the failure once. QTRY lets the posted
        // report arrive.
        QTRY_COMPARE(fixture_->messages.size(), size_t{1});
        QCOMPARE(Q(fixture_->messages[0].title), QStringLiteral("提示"));
        QVERIFY(Q(fixture_->messages[0].text).contains(QStringLiteral("上次关闭时")));

        fixture_->messages.clear();
        // A third start, with posted events flushed, shows nothing: the report is not repeated.
        fixture_->Open();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(fixture_->messages.empty());
    }

    // A no-break space and a line separator are characters of the history,
    // not a blank and a line break; a paragraph separator is a line break in
    // the box itself.
    void specialSpacesInTheHistorySurviveSaveAndLoad() {
        // Holds U+00A0, U+2028 and U+2029 in UTF-8, followed by a CRLF.
        const std::string text = "a\u00A0b\u2028c\u2029d\r\ne";
        fixture_->controls->SetText("编辑框13", text);
        QVERIFY(fixture_->window->close());
        fixture_->Open();
        // After save and load, only the paragraph separator has become CRLF.
        QCOMPARE(Q(fixture_->controls->GetText("编辑框13")),
                 QStringLiteral("a\u00A0b\u2028c\r\nd\r\ne"));
        // toRawText is read because QTextDocument::toPlainText would turn the no-break space into
        // a space and the line separator into a newline.
        const QString raw = fixture_->Control<QPlainTextEdit>("编辑框13")->document()->toRawText();
        QVERIFY(raw.contains(QChar(0x00A0)));
        QVERIFY(raw.contains(QChar(0x2028)));
    }

    void theContextOutlivesTheClosedWindow() {
        // The test keeps its own shared owner of the context before the window is destroyed.
        std::shared_ptr<ui::QueryContext> context = fixture_->context;
        fixture_->window->close();
        fixture_->window.reset();
        // A window opened from the main one may still hold the context; its
        // calls are harmless.
        QVERIFY(context->IsClosing());
        // Window() still answers after the window is gone: writes are ignored, GetText is empty,
        // and MessageBox returns Ok.
        context->Window().SetText("编辑框13", "line");
        context->Window().AppendText("编辑框13", "line");
        QCOMPARE(Q(context->Window().GetText("编辑框13")), QString());
        QCOMPARE(context->Window().MessageBox("提示", "添加成功!"), ui::MessageAnswer::Ok);
    }

  private:
    // Every control's visible state, to tell that a handler changed nothing.
    QStringList Snapshot() const {
        QStringList state;
        ui::Controls& controls = *fixture_->controls;
        for (const ui::ControlEntry& entry : ui::MainWindowControls()) {
            // Each entry becomes name=text, then * when checked, - when disabled, then the row
            // count, so a change in any one control changes the list.
            state << Q(entry.name) + "=" + Q(controls.GetText(entry.name)) +
                         (controls.IsChecked(entry.name) ? "*" : "") +
                         (controls.IsEnabled(entry.name) ? "" : "-") +
                         QString::number(controls.RowCount(entry.name));
        }
        return state;
    }

    // Created by init and released by cleanup around every test.
    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

QTEST_MAIN(velmora::app::MainWindowTest)
#include "main_window_test.moc"
