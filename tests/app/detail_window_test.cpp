/*
 * Drives the main window and its detail windows only through simulated clicks. Open clicks a row,
 * or an empty area, of one tab's result list, then finds the single visible top-level DetailWindow
 * of that kind by its object name. The tests check each kind's fixed geometry and controls, the
 * overall rank worked out from the page box and the listed row count, reuse of an already open
 * window, and the exact history line that 按钮1 appends to 编辑框13 under a fixed clock. They also
 * check that history persists when the window is reopened and how detail windows behave once the
 * main window is gone. init builds and shows a fresh fixture for each test; cleanup destroys it
 * and deletes any remaining detail windows.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/detail_window.h"
#include "app/result_list.h"
#include "tests/app/window_fixture.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

// Passes the size explicitly, so a view that is not null-terminated still converts as UTF-8.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Returns the kind's title, which is also the window's object name; OpenDetailWindows finds
// windows by it.
std::string_view TitleOf(ui::DetailKind kind) {
    return kind == ui::DetailKind::Keyword ? kKeywordDetailTitle : kCategoryDetailTitle;
}

// The open (visible) detail windows of one kind.
QList<DetailWindow*> OpenDetailWindows(ui::DetailKind kind) {
    QList<DetailWindow*> found;
    // Detail windows have no parent, so only the top-level list holds them. A closed window that
    // still exists fails the isVisible check and is not counted.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* detail = qobject_cast<DetailWindow*>(widget);
        if (detail && detail->isVisible() && detail->objectName() == Q(TitleOf(kind))) {
            found << detail;
        }
    }
    return found;
}

// Title and link boxes are QPlainTextEdit for the keyword kind and QLineEdit for the category
// kind, so the line edit is looked up when no plain-text editor has that name.
QString BoxText(const DetailWindow* detail, const char* name) {
    if (auto* editor = detail->findChild<QPlainTextEdit*>(Q(name))) {
        return editor->toPlainText();
    }
    return detail->findChild<QLineEdit*>(Q(name))->text();
}

// Uses the same lookup order as BoxText, so one call works for either kind.
void SetBoxText(DetailWindow* detail, const char* name, const QString& text) {
    if (auto* editor = detail->findChild<QPlainTextEdit*>(Q(name))) {
        editor->setPlainText(text);
    } else {
        detail->findChild<QLineEdit*>(Q(name))->setText(text);
    }
}

// Returns the same time on every call, so timestamps in history lines can be compared exactly.
ui::Clock FixedClock(ui::LocalTime time) {
    return [time] { return time; };
}

}  // namespace

// The object name of one control and its expected position and size inside the detail window.
struct ExpectedControl {
    const char* name;
    QRect geometry;
};

}  // namespace velmora::app

// QTest::addColumn needs these types registered as metatypes to carry them in data rows.
Q_DECLARE_METATYPE(velmora::ui::DetailKind)
Q_DECLARE_METATYPE(std::vector<velmora::app::ExpectedControl>)

namespace velmora::app {

class DetailWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fixture_ = std::make_unique<test::WindowFixture>();
        fixture_->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture_->window.get()));
    }

    void cleanup() {
        fixture_.reset();
        // Detail windows have no owner; each test ends with none left.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // qobject_cast gives null for any other top-level widget, and deleting null does
            // nothing, so only detail windows are destroyed.
            delete qobject_cast<DetailWindow*>(widget);
        }
    }

    void eachWindowHasItsFrameSizeAndControls_data() {
        QTest::addColumn<ui::DetailKind>("kind");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<bool>("minimiseButton");
        QTest::addColumn<bool>("multiLineBoxes");
        QTest::addColumn<std::vector<ExpectedControl>>("controls");
        // Outer 272 x 161 and 261 x 155 less the fixed frame.
        QTest::newRow("keyword") << ui::DetailKind::Keyword << QSize(266, 134) << false << true
                                 << std::vector<ExpectedControl>{
                                        {"标签2", {5, 9, 39, 32}},
                                        {"编辑框2", {51, 7, 207, 33}},
                                        {"标签3", {5, 49, 39, 32}},
                                        {"编辑框3", {51, 48, 207, 33}},
                                        {"标签1", {5, 92, 35, 32}},
                                        {"编辑框1", {51, 97, 94, 24}},
                                        {"按钮1", {161, 95, 97, 31}},
                                    };
        // Unlike the keyword window, the category window has a minimise button and single-line
        // title and link boxes.
        QTest::newRow("category") << ui::DetailKind::Category << QSize(255, 128) << true << false
                                  << std::vector<ExpectedControl>{
                                         {"标签2", {2, 2, 39, 32}},
                                         {"编辑框2", {42, 7, 207, 33}},
                                         {"标签3", {2, 42, 39, 32}},
                                         {"编辑框3", {42, 48, 207, 33}},
                                         {"标签1", {2, 86, 38, 32}},
                                         {"编辑框1", {43, 89, 93, 24}},
                                         {"按钮1", {145, 86, 103, 32}},
                                     };
    }
    // Opens the window from row 0 and checks a fixed size (minimum equals maximum), a close
    // button, no maximise button and a minimise button only where the row says so.
    void eachWindowHasItsFrameSizeAndControls() {
        QFETCH(ui::DetailKind, kind);
        QFETCH(QSize, clientSize);
        QFETCH(bool, minimiseButton);
        QFETCH(bool, multiLineBoxes);
        QFETCH(std::vector<ExpectedControl>, controls);
        DetailWindow* detail = Open(kind, 0);
        QVERIFY(detail);
        QVERIFY(QTest::qWaitForWindowExposed(detail));
        QCOMPARE(detail->windowTitle(), Q(TitleOf(kind)));
        QVERIFY(!detail->parentWidget());
        QVERIFY(!detail->isModal());
        QCOMPARE(detail->size(), clientSize);
        QCOMPARE(detail->minimumSize(), detail->maximumSize());
        QVERIFY(detail->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(detail->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(bool(detail->windowFlags() & Qt::WindowMinimizeButtonHint), minimiseButton);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame must sit within 3 pixels of the centre of the primary screen's available area,
        // on each axis.
        QVERIFY(qAbs(detail->frameGeometry().center().x() - screen.center().x()) <= 3);
        QVERIFY(qAbs(detail->frameGeometry().center().y() - screen.center().y()) <= 3);

        // Position and height must match exactly. A label only has to be at least the listed
        // width, while any other control must match the width exactly.
        for (const ExpectedControl& expected : controls) {
            QWidget* control = detail->findChild<QWidget*>(Q(expected.name));
            QVERIFY2(control && control->isVisible(), expected.name);
            QCOMPARE(control->pos(), expected.geometry.topLeft());
            QCOMPARE(control->height(), expected.geometry.height());
            if (qobject_cast<QLabel*>(control)) {
                QVERIFY2(control->width() >= expected.geometry.width(), expected.name);
            } else {
                QCOMPARE(control->width(), expected.geometry.width());
            }
        }
        QCOMPARE(detail->findChild<QLabel*>("标签2")->text(), QStringLiteral("标题："));
        QCOMPARE(detail->findChild<QLabel*>("标签3")->text(), QStringLiteral("链接："));
        QCOMPARE(detail->findChild<QLabel*>("标签1")->text(), QStringLiteral("排名："));
        QCOMPARE(detail->findChild<QPushButton*>("按钮1")->text(),
                 QStringLiteral("添加到历史排名"));
        QVERIFY(detail->findChild<QLineEdit*>("编辑框1"));
        // The title and link boxes are multi-line editors only for the keyword kind.
        QCOMPARE(detail->findChild<QPlainTextEdit*>("编辑框2") != nullptr, multiLineBoxes);
        QCOMPARE(detail->findChild<QPlainTextEdit*>("编辑框3") != nullptr, multiLineBoxes);
    }

    // The rank is (page − 1) × rows listed + row + 1, using the rows actually listed, not
    // pageRowCount. For keyword page 3 with 60 listed, row 4 gives 2 × 60 + 5 = 125. An empty
    // keyword page box counts as page 0, giving −60 + 5 = −55, while an empty category page box
    // counts as page 1, giving 5. An empty-area click uses row −1, so keyword page 3 with 3 listed
    // gives 6, and page 1 gives 0, which is shown as an empty box.
    void theWindowShowsTheClickedRowWithItsOverallRank_data() {
        QTest::addColumn<ui::DetailKind>("kind");
        QTest::addColumn<QString>("pageBox");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("row");  // -1: a click on an empty area
        QTest::addColumn<QString>("rank");
        // pageRowCount is 30 throughout, as left by a query of the other tab.
        QTest::newRow("keyword page 3") << ui::DetailKind::Keyword << "3" << 60 << 4 << "125";
        QTest::newRow("keyword page 1") << ui::DetailKind::Keyword << "1" << 60 << 4 << "5";
        QTest::newRow("keyword empty page box")
            << ui::DetailKind::Keyword << "" << 60 << 4 << "-55";
        QTest::newRow("keyword empty area, page 3")
            << ui::DetailKind::Keyword << "3" << 3 << -1 << "6";
        QTest::newRow("keyword empty area, page 1")
            << ui::DetailKind::Keyword << "1" << 3 << -1 << "";
        QTest::newRow("category page 3") << ui::DetailKind::Category << "3" << 48 << 4 << "101";
        QTest::newRow("category empty page box")
            << ui::DetailKind::Category << "" << 48 << 4 << "5";
        QTest::newRow("category empty area, page 2")
            << ui::DetailKind::Category << "2" << 3 << -1 << "3";
    }
    // Stale values are set first: pageRowCount 30 and detailRowIndex 7. Opening must replace
    // detailRowIndex with the clicked row (−1 for an empty area) and leave pageRowCount untouched.
    void theWindowShowsTheClickedRowWithItsOverallRank() {
        QFETCH(ui::DetailKind, kind);
        QFETCH(QString, pageBox);
        QFETCH(int, listed);
        QFETCH(int, row);
        QFETCH(QString, rank);
        const ui::DetailSource& source = ui::SourceOf(kind);
        fixture_->controls->SetText(source.pageBox, pageBox.toStdString());
        ListProducts(source.list, listed);
        fixture_->context->pageRowCount = 30;
        fixture_->context->detailRowIndex = 7;

        DetailWindow* detail = Open(kind, row);
        QVERIFY(detail);
        QCOMPARE(fixture_->context->detailRowIndex.load(), row);
        QCOMPARE(BoxText(detail, "编辑框1"), rank);
        const QString n = QString::number(row + 1);
        // Products are numbered from 1, so row 4 shows 标题5 and item 5's link; an empty-area click
        // leaves both boxes empty.
        QCOMPARE(BoxText(detail, "编辑框2"), row < 0 ? QString() : "标题" + n);
        QCOMPARE(BoxText(detail, "编辑框3"),
                 row < 0 ? QString() : "http://item.example/" + n + ".html");
        QCOMPARE(fixture_->context->pageRowCount.load(), 30);
    }

    // Page 2 with 10 rows listed, so row 0 opens with rank (2 − 1) × 10 + 1 = 11.
    void aFurtherClickBringsTheOpenWindowBackWithoutRefillingIt() {
        ListProducts(ui::control::kSearchList, 10);
        fixture_->controls->SetText("编辑框2", "2");
        DetailWindow* detail = Open(ui::DetailKind::Keyword, 0);
        QVERIFY(detail);
        detail->SetClock(FixedClock({2014, 7, 26, 9, 5, 3}));
        detail->showMinimized();
        QVERIFY(detail->isMinimized());

        // A second click returns the same window, restored from minimised, and updates
        // detailRowIndex to 2. The boxes still show row 0.
        QCOMPARE(Open(ui::DetailKind::Keyword, 2), detail);
        QVERIFY(!detail->isMinimized());
        QCOMPARE(fixture_->context->detailRowIndex.load(), 2);
        QCOMPARE(BoxText(detail, "编辑框1"), QStringLiteral("11"));
        QCOMPARE(BoxText(detail, "编辑框2"), QStringLiteral("标题1"));
        // The line keeps the row the window shows, whatever was clicked since:
        // one line never joins the position of one row to the link of another.
        ClickHistoryButton(detail);
        QVERIFY(Q(fixture_->controls->GetText("编辑框13"))
                    .contains(QStringLiteral("[2页1位]*关键词总排名：[11] *链接：http://"
                                             "item.example/1.html\r\n")));

        // Once closed, the next click opens a window filled anew.
        detail->close();
        // The new window shows the row just clicked, and only one keyword window is visible.
        DetailWindow* again = Open(ui::DetailKind::Keyword, 2);
        QVERIFY(again);
        QVERIFY(again != detail);
        QCOMPARE(BoxText(again, "编辑框2"), QStringLiteral("标题3"));
        QCOMPARE(OpenDetailWindows(ui::DetailKind::Keyword).size(), 1);
    }

    // Each kind has its own window, filled from its own list and row.
    void theTwoWindowsAreIndependent() {
        ListProducts(ui::control::kSearchList, 5);
        ListProducts(ui::control::kCategoryList, 5);
        DetailWindow* keyword = Open(ui::DetailKind::Keyword, 1);
        DetailWindow* category = Open(ui::DetailKind::Category, 3);
        QVERIFY(keyword && category && keyword != category);
        QCOMPARE(BoxText(keyword, "编辑框2"), QStringLiteral("标题2"));
        QCOMPARE(BoxText(category, "编辑框2"), QStringLiteral("标题4"));
    }

    // Each line is a timestamp, the bracketed choices (sort and match for keyword, match only for
    // category), the query, the condition, [page页position位], the rank, the link and a blank line.
    // The position is row 2 + 1 = 3. With nothing chosen, the keyword line shows 按相关性查询 and
    // 产品标题匹配.
    void historyButtonAppendsTheExactLineAndConfirmsIt_data() {
        QTest::addColumn<ui::DetailKind>("kind");
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<QString>("line");
        QTest::newRow("keyword, sales and SKU chosen after opening")
            << ui::DetailKind::Keyword << QStringList{"单选框2", "单选框4"}
            << "2014-07-26 09:05:03：[按销量查询][产品SKU匹配]*搜索词：[移动电源]*匹配条件[1003]"
               "*在[3页3位]*关键词总排名：[63] *链接：http://item.example/3.html\r\n\r\n";
        QTest::newRow("keyword, the opening choices")
            << ui::DetailKind::Keyword << QStringList{}
            << "2014-07-26 09:05:03：[按相关性查询][产品标题匹配]*搜索词：[移动电源]*匹配条件["
               "1003]*在[3页3位]*关键词总排名：[63] *链接：http://item.example/3.html\r\n\r\n";
        QTest::newRow("category, SKU")
            << ui::DetailKind::Category << QStringList{"单选框6"}
            << "2014-07-26 09:05:03：[产品SKU匹配]*类目：[移动电源]*匹配条件[1003]*在[3页3位]*"
               "类目总排名：[63] *链接：http://item.example/3.html\r\n\r\n";
        QTest::newRow("category, title")
            << ui::DetailKind::Category << QStringList{"单选框4"}
            << "2014-07-26 09:05:03：[产品标题匹配]*类目：[移动电源]*匹配条件[1003]*在[3页3位]*"
               "类目总排名：[63] *链接：http://item.example/3.html\r\n\r\n";
    }
    // The window opens on page 1, row 2 with rank 3. The page box is then changed to 3 and the
    // rank box to 63, and the line must carry 3页 and 63, while the link stays that of row 2.
    void historyButtonAppendsTheExactLineAndConfirmsIt() {
        QFETCH(ui::DetailKind, kind);
        QFETCH(QStringList, select);
        QFETCH(QString, line);
        const ui::DetailSource& source = ui::SourceOf(kind);
        ui::Controls& controls = *fixture_->controls;
        ListProducts(source.list, 60);
        controls.SetText(source.pageBox, "1");
        DetailWindow* detail = Open(kind, 2);
        QVERIFY(detail);
        QCOMPARE(BoxText(detail, "编辑框1"), QStringLiteral("3"));
        detail->SetClock(FixedClock({2014, 7, 26, 9, 5, 3}));

        // Everything is read at the click: the main window's choices and
        // inputs as they are now, the detail window's boxes as edited.
        for (const QString& radio : select) {
            controls.SetChecked(radio.toStdString(), true);
        }
        controls.SetText(source.query, "移动电源");
        controls.SetText(source.condition, "1003");
        controls.SetText(source.pageBox, "3");
        SetBoxText(detail, "编辑框1", QStringLiteral("63"));
        controls.SetText("编辑框13", "earlier\r\n\r\n");
        ClickHistoryButton(detail);

        // The line is appended after the earlier text, and exactly one 提示 message with an OK
        // button confirms it.
        QCOMPARE(Q(controls.GetText("编辑框13")), "earlier\r\n\r\n" + line);
        QCOMPARE(fixture_->messages.size(), std::size_t{1});
        QCOMPARE(Q(fixture_->messages[0].title), QStringLiteral("提示"));
        QCOMPARE(Q(fixture_->messages[0].text), QStringLiteral("添加成功!"));
        QVERIFY(fixture_->messages[0].buttons == ui::MessageButtons::Ok);
    }

    // The ad mark lies beside the cells: an ad row's detail window and its
    // history line are those of any row with the same cells.
    void anAdRowShowsAndRecordsItsCellsUnchanged() {
        ui::Controls& controls = *fixture_->controls;
        std::vector<ui::ListRow> rows;
        // Five products, where the third (row index 2) is flagged as an ad by the row's second
        // member.
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            rows.push_back({{n, "标题" + n, "http://item.example/" + n + ".html"}, i == 3});
        }
        controls.ReplaceRows(ui::control::kSearchList, rows);
        controls.SetText("编辑框2", "3");
        DetailWindow* detail = Open(ui::DetailKind::Keyword, 2);
        QVERIFY(detail);
        QVERIFY(fixture_->Control<ResultList>(ui::control::kSearchList)->IsAdRow(2));
        QCOMPARE(BoxText(detail, "编辑框1"), QStringLiteral("13"));  // 2 pages of 5 rows, then 3
        QCOMPARE(BoxText(detail, "编辑框2"), QStringLiteral("标题3"));
        QCOMPARE(BoxText(detail, "编辑框3"), QStringLiteral("http://item.example/3.html"));
        detail->SetClock(FixedClock({2014, 7, 26, 9, 5, 3}));
        // The main window's 编辑框1 and 编辑框4 supply the search word and the condition that appear in
        // the line.
        controls.SetText("编辑框1", "移动电源");
        controls.SetText("编辑框4", "1003");
        ClickHistoryButton(detail);
        // Exact equality: the history starts empty and the line shows no trace of the ad flag.
        QCOMPARE(
            Q(controls.GetText("编辑框13")),
            QStringLiteral("2014-07-26 09:05:03：[按相关性查询][产品标题匹配]*搜索词：[移动电源]"
                           "*匹配条件[1003]*在[3页3位]*关键词总排名：[13] *链接：http://"
                           "item.example/3.html\r\n\r\n"));
    }

    void twoClicksAddTwoLinesAndTheClearButtonEmptiesTheHistoryAtOnce() {
        ListProducts(ui::control::kCategoryList, 3);
        DetailWindow* detail = Open(ui::DetailKind::Category, 0);
        QVERIFY(detail);
        int second = 3;
        // The clock advances one second per call, so the two clicks are stamped 09:05:03 and
        // 09:05:04. It captures second by reference, which lives until the test ends.
        detail->SetClock([&second] { return ui::LocalTime{2014, 7, 26, 9, 5, second++}; });
        ClickHistoryButton(detail);
        ClickHistoryButton(detail);
        const QString history = Q(fixture_->controls->GetText("编辑框13"));
        // No page box was set for the category list, and row 0 gives rank 1 in both lines.
        QCOMPARE(history.count(QStringLiteral("*类目总排名：[1] *链接：")), 2);
        QVERIFY(history.startsWith(QStringLiteral("2014-07-26 09:05:03：")));
        QVERIFY(history.contains(QStringLiteral("\r\n\r\n2014-07-26 09:05:04：")));
        QCOMPARE(fixture_->messages.size(), std::size_t{2});

        // 按钮13 empties the history at once and adds no message, so the count stays at 2.
        QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮13"), Qt::LeftButton);
        QCOMPARE(Q(fixture_->controls->GetText("编辑框13")), QString());
        QCOMPARE(fixture_->messages.size(), std::size_t{2});
    }

    void theHistoryIsKeptAcrossARestart_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("added") << false;
        QTest::newRow("added, then cleared") << true;
    }
    // Whether the history was added to or then cleared, reopening the main window must show
    // exactly the same text.
    void theHistoryIsKeptAcrossARestart() {
        QFETCH(bool, clear);
        ListProducts(ui::control::kSearchList, 3);
        DetailWindow* detail = Open(ui::DetailKind::Keyword, 1);
        QVERIFY(detail);
        detail->SetClock(FixedClock({2014, 7, 26, 9, 5, 3}));
        ClickHistoryButton(detail);
        if (clear) {
            QTest::mouseClick(fixture_->Control<QAbstractButton>("按钮13"), Qt::LeftButton);
        }
        const std::string history = fixture_->controls->GetText("编辑框13");
        QCOMPARE(history.empty(), clear);

        fixture_->window->close();
        fixture_->Open();
        QCOMPARE(Q(fixture_->controls->GetText("编辑框13")), Q(history));
    }

    // After the main window closes, both detail windows stay visible but their 按钮1 buttons are
    // disabled.
    void closingTheMainWindowLeavesTheDetailWindowsOpenButUnableToAdd() {
        ListProducts(ui::control::kSearchList, 3);
        ListProducts(ui::control::kCategoryList, 3);
        DetailWindow* keyword = Open(ui::DetailKind::Keyword, 0);
        DetailWindow* category = Open(ui::DetailKind::Category, 0);
        QVERIFY(keyword && category);
        auto* keywordButton = keyword->findChild<QPushButton*>("按钮1");
        auto* categoryButton = category->findChild<QPushButton*>("按钮1");
        QVERIFY(keywordButton->isEnabled());

        fixture_->window->close();
        QVERIFY(keyword->isVisible());
        QVERIFY(category->isVisible());
        QVERIFY(!keywordButton->isEnabled());
        QVERIFY(!categoryButton->isEnabled());

        // Even a click that reaches the button adds nothing and reports nothing.
        emit keywordButton->clicked();
        QVERIFY(fixture_->messages.empty());
    }

    // The three closes run as nested zero-delay timers, one per pass of the event loop. If the
    // loop stopped early the later steps would not be recorded, and a stop by the safety net
    // returns 1 instead of 0.
    void theProgramRunsUntilItsLastDetailWindowCloses() {
        ListProducts(ui::control::kSearchList, 1);
        ListProducts(ui::control::kCategoryList, 1);
        QPointer<DetailWindow> keyword = Open(ui::DetailKind::Keyword, 0);
        QPointer<DetailWindow> category = Open(ui::DetailKind::Category, 0);
        QVERIFY(keyword && category);
        // The message loop ends when the program's last window has closed:
        // each step runs only if the loop is still going.
        QStringList steps;
        QObject scope;  // drops whatever is still pending when the test ends
        QTimer::singleShot(0, &scope, [&] {
            steps << "main closed";
            fixture_->window->close();
            QTimer::singleShot(0, &scope, [&] {
                steps << "keyword closed";
                keyword->close();
                QTimer::singleShot(0, &scope, [&] {
                    steps << "category closed";
                    category->close();
                });
            });
        });
        // Only a safety net against a loop that never ends.
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safetyNet.start(60000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(steps, (QStringList{"main closed", "keyword closed", "category closed"}));
    }

    void aMainWindowDestroyedWithoutClosingAlsoDisablesTheButton() {
        ListProducts(ui::control::kCategoryList, 1);
        DetailWindow* detail = Open(ui::DetailKind::Category, 0);
        QVERIFY(detail);
        // Resetting the pointer destroys the main window without a close event; the detail
        // window's button must still end up disabled.
        fixture_->window.reset();
        QVERIFY(detail->isVisible());
        QVERIFY(!detail->findChild<QPushButton*>("按钮1")->isEnabled());
    }

    void minimisingTheMainWindowKeepsTheButtonEnabled() {
        ListProducts(ui::control::kSearchList, 1);
        DetailWindow* detail = Open(ui::DetailKind::Keyword, 0);
        QVERIFY(detail);
        // Minimising and then hiding the main window does not count as closing it, so the button
        // stays enabled.
        fixture_->window->showMinimized();
        fixture_->window->hide();
        QVERIFY(detail->findChild<QPushButton*>("按钮1")->isEnabled());
    }

  private:
    // Fills a result list as a query does: one row per product of the page.
    void ListProducts(std::string_view list, int count) {
        // Row i shows number i, 标题i and item i's link, so list row r shows product r + 1.
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            fixture_->controls->AddRow(list, {n, "标题" + n, "http://item.example/" + n + ".html"});
        }
    }

    // Clicks `row` of the kind's list (-1: an empty area below the rows) and
    // returns the one open detail window of that kind.
    DetailWindow* Open(ui::DetailKind kind, int row) {
        auto* list = fixture_->Control<ResultList>(ui::SourceOf(kind).list);
        // Switches to the kind's tab first (0 for keyword, 1 for category) so its list is on
        // screen to be clicked.
        fixture_->Control<QTabWidget>(ui::kTabControlName)
            ->setCurrentIndex(kind == ui::DetailKind::Keyword ? 0 : 1);
        // A row is clicked at the centre of its column-1 cell. An empty area is clicked 10 pixels
        // in and 5 pixels above the bottom of the viewport.
        const QPoint at = row >= 0 ? list->visualRect(list->model()->index(row, 1)).center()
                                   : QPoint(10, list->viewport()->height() - 5);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        const QList<DetailWindow*> open = OpenDetailWindows(kind);
        // Returns null when zero or more than one window of the kind is visible, so a caller's
        // QVERIFY also catches a duplicate window.
        return open.size() == 1 ? open.front() : nullptr;
    }

    // Clicks the detail window's 按钮1, its add-to-history button.
    static void ClickHistoryButton(DetailWindow* detail) {
        QTest::mouseClick(detail->findChild<QPushButton*>("按钮1"), Qt::LeftButton);
    }

    // Rebuilt by init and destroyed by cleanup; fixture_->Open reopens the main window within a
    // test.
    std::unique_ptr<test::WindowFixture> fixture_;
};

}  // namespace velmora::app

// QTEST_MAIN creates the application and runs each slot with its data rows. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(velmora::app::DetailWindowTest)
#include "detail_window_test.moc"
