/*
 * Builds the keyword or category detail window from a fixed table of seven controls per kind,
 * fills it from the shared query context, and writes a history line when its button is clicked.
 * The constructor sets the size, font and controls, and captures the list row once. It then
 * centres the window and watches the main window's hiding and destruction, so the history button
 * is disabled once the context reports closing. Later clicks use the captured row and the
 * replaceable clock, not the context's current row.
 */
#include "app/detail_window.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <array>
#include <utility>

#include "app/qt_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

// The windows' sizes are outer sizes; the client area is what a fixed frame
// of 3 pixels a side under a 24-pixel caption leaves, the same allowance the
// main window makes.
constexpr int kFrameWidth = 6;
// Subtracted from the layouts' outer sizes; for example the keyword window's 272 by 161 becomes a
// fixed 266 by 134 client area.
constexpr int kFrameHeight = 27;

// In pixels rather than points, to match the pixel geometries of the layout tables.
constexpr int kDialogFontPixels = 12;

// One entry of a layout table: the object name later lookups find it by, its widget kind, its
// initial text and its client-area rectangle.
struct DetailControl {
    std::string_view name;
    ui::ControlKind kind = ui::ControlKind::Label;
    std::string_view text;
    ui::Rect geometry;  // in the client area
};

// Both kinds list the same seven object names, so Fill, BoxText and BuildControls find their
// widgets by name whichever layout built them.
struct DetailLayout {
    std::string_view title;
    int outerWidth = 0;
    int outerHeight = 0;
    Qt::WindowFlags buttons;
    std::array<DetailControl, 7> controls;
};

using Kind = ui::ControlKind;

// Keyword window: title and link are multi-line boxes, and the frame offers only a close button.
const DetailLayout kKeywordLayout{
    kKeywordDetailTitle,
    272,
    161,
    Qt::WindowCloseButtonHint,
    {{
        {ui::control::kDetailTitleLabel, Kind::Label, "标题：", {5, 9, 39, 32}},
        {ui::control::kDetailTitleBox, Kind::TextBox, "", {51, 7, 207, 33}},
        {ui::control::kDetailLinkLabel, Kind::Label, "链接：", {5, 49, 39, 32}},
        {ui::control::kDetailLinkBox, Kind::TextBox, "", {51, 48, 207, 33}},
        {ui::control::kDetailRankLabel, Kind::Label, "排名：", {5, 92, 35, 32}},
        {ui::control::kDetailRankBox, Kind::LineEdit, "", {51, 97, 94, 24}},
        {ui::control::kDetailHistoryButton, Kind::Button, "添加到历史排名", {161, 95, 97, 31}},
    }},
};

// Category window: title and link are single-line edits, and the frame has a minimise button as
// well as close.
const DetailLayout kCategoryLayout{
    kCategoryDetailTitle,
    261,
    155,
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
    {{
        {ui::control::kDetailTitleLabel, Kind::Label, "标题：", {2, 2, 39, 32}},
        {ui::control::kDetailTitleBox, Kind::LineEdit, "", {42, 7, 207, 33}},
        {ui::control::kDetailLinkLabel, Kind::Label, "链接：", {2, 42, 39, 32}},
        {ui::control::kDetailLinkBox, Kind::LineEdit, "", {42, 48, 207, 33}},
        {ui::control::kDetailRankLabel, Kind::Label, "排名：", {2, 86, 38, 32}},
        {ui::control::kDetailRankBox, Kind::LineEdit, "", {43, 89, 93, 24}},
        {ui::control::kDetailHistoryButton, Kind::Button, "添加到历史排名", {145, 86, 103, 32}},
    }},
};

// Any kind other than Keyword gets the category layout.
const DetailLayout& LayoutOf(ui::DetailKind kind) {
    return kind == ui::DetailKind::Keyword ? kKeywordLayout : kCategoryLayout;
}

// Makes the widget for one entry as a child of parent; any kind without its own case, LineEdit
// among them, becomes a QLineEdit.
QWidget* MakeControl(const DetailControl& control, QWidget* parent) {
    const QString text = ToQ(control.text);
    switch (control.kind) {
        case Kind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case Kind::TextBox: {
            auto* edit = new QPlainTextEdit(text, parent);
            // Tab moves focus to the next control instead of inserting a tab into the multi-line
            // box.
            edit->setTabChangesFocus(true);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            return edit;
        }
        case Kind::Button:
            return new QPushButton(text, parent);
        default:
            return new QLineEdit(text, parent);
    }
}

}  // namespace

DetailWindow::DetailWindow(ui::DetailKind kind, std::shared_ptr<ui::QueryContext> context,
                           QWidget* mainWindow)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | LayoutOf(kind).buttons),
      kind_(kind),
      context_(std::move(context)),
      clock_(SystemLocalTime) {
    const DetailLayout& layout = LayoutOf(kind);
    // Deleted when closed, so each opening builds a new window and captures the row again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(ToQ(layout.title));
    setWindowTitle(ToQ(layout.title));
    setFixedSize(layout.outerWidth - kFrameWidth, layout.outerHeight - kFrameHeight);
    QFont dialogFont = font();
    dialogFont.setPixelSize(kDialogFontPixels);
    setFont(dialogFont);
    BuildControls();
    Fill();
    CentreOnScreen();
    // The filter sees the main window's Hide events, and the destroyed signal covers its removal;
    // both lead to FollowMainWindow.
    if (mainWindow) {
        mainWindow->installEventFilter(this);
        connect(mainWindow, &QObject::destroyed, this, &DetailWindow::FollowMainWindow);
    }
    // Checked once now, in case the context is already closing when the window opens.
    FollowMainWindow();
}

void DetailWindow::SetClock(ui::Clock clock) {
    clock_ = std::move(clock);
}

void DetailWindow::BuildControls() {
    for (const DetailControl& entry : LayoutOf(kind_).controls) {
        QWidget* control = MakeControl(entry, this);
        control->setObjectName(ToQ(entry.name));
        int width = entry.geometry.width;
        if (qobject_cast<QLabel*>(control)) {
            // A caption never loses its last character to a slightly wider font.
            width = std::max(width, control->sizeHint().width());
        }
        control->setGeometry(entry.geometry.x, entry.geometry.y, width, entry.geometry.height);
    }
    // Found by the object name BuildControls has just set; both layouts contain this button.
    historyButton_ = findChild<QPushButton*>(ToQ(ui::control::kDetailHistoryButton));
    connect(historyButton_, &QPushButton::clicked, this, &DetailWindow::OnAddToHistory);
}

void DetailWindow::Fill() {
    // The row is fixed as the window is filled: a later click in the list must
    // not give this window's history line another row's position.
    row_ = context_->detailRowIndex.load();
    // Reads rank, title and link for the captured row through the context's window.
    const ui::Detail detail = ui::ReadDetail(context_->Window(), kind_, row_);
    const std::pair<std::string_view, const std::string&> boxes[] = {
        {ui::control::kDetailRankBox, detail.rank},
        {ui::control::kDetailTitleBox, detail.title},
        {ui::control::kDetailLinkBox, detail.link}};
    // Each box is filled according to the widget its layout made. A single-line box returns to
    // position 0, so a long link shows its beginning.
    for (const auto& [name, text] : boxes) {
        QWidget* box = findChild<QWidget*>(ToQ(name));
        if (auto* editor = qobject_cast<QPlainTextEdit*>(box)) {
            editor->setPlainText(ToQ(text));
        } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
            line->setText(ToQ(text));
            line->setCursorPosition(0);
        }
    }
}

void DetailWindow::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres within the available area, which leaves out panels and docks; without a primary
        // screen the window stays where Qt placed it.
        move(screen->availableGeometry().center() - rect().center());
    }
}

void DetailWindow::BringToFront() {
    // Clears only the minimised bit, so a window that was maximised comes back maximised.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

// Returns an empty string when no box has that name or the widget is of another kind.
std::string DetailWindow::BoxText(std::string_view name) const {
    QWidget* box = findChild<QWidget*>(ToQ(name));
    if (auto* editor = qobject_cast<QPlainTextEdit*>(box)) {
        // Line breaks read as CR LF, as everywhere else in the program.
        QString text = editor->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return text.toStdString();
    }
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        return line->text().toStdString();
    }
    return {};
}

void DetailWindow::OnAddToHistory() {
    // A click that was already queued when the main window closed.
    if (context_->IsClosing()) {
        return;
    }
    // Uses the row captured in Fill and the current clock, so tests can fix the time stamp.
    ui::AddToHistory(context_->Window(), kind_, row_, BoxText(ui::control::kDetailRankBox),
                     BoxText(ui::control::kDetailLinkBox), clock_);
}

void DetailWindow::FollowMainWindow() {
    // Once the main window has closed, a line could neither be written nor
    // confirmed truthfully; a disabled button says so instead.
    if (context_->IsClosing()) {
        // Nothing in this window enables the button again once the context is closing.
        historyButton_->setEnabled(false);
    }
}

bool DetailWindow::eventFilter(QObject* watched, QEvent* event) {
    // The main window hides as it closes, after it has started closing its
    // controls; a minimised main window hides too but stays open.
    if (event->type() == QEvent::Hide) {
        FollowMainWindow();
    }
    // The base class's answer decides whether the event goes on to the main window; this filter
    // only observes it.
    return QWidget::eventFilter(watched, event);
}

ui::LocalTime SystemLocalTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // Fields in LocalTime's order: year, month, day, hour, minute, second.
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

}  // namespace velmora::app
