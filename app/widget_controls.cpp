/*
 * Carries the window contract's calls to real Qt widgets, looked up by name in the map given to
 * Attach. Each public call wraps its work in a lambda and hands it to OnWindowThread, which runs
 * it directly on the window thread or queues it there and blocks the worker on callDone_ until the
 * result is stored or BeginClosing sets closing_. Once closing is set, every call returns its own
 * neutral value (empty text, false, 0, -1, No or Ok). Writes to the status line are mirrored into
 * tabStatus_, keyed by tab index, so ShowTabStatus can restore a tab's words when it comes to
 * front.
 */
#include "app/widget_controls.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <memory>
#include <optional>
#include <utility>

#include "app/qt_text.h"
#include "app/result_list.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

// A multi-line box holds lines; callers see its line breaks as CR LF. Read
// from the raw text: toPlainText turns a no-break space into a blank and a
// line separator (U+2028) into a line break, which a save would then keep.
std::string EditorText(const QPlainTextEdit& editor) {
    const QString raw = editor.document()->toRawText();
    QString text;
    // Each raw character yields one or two output characters, so reserving the raw size avoids
    // most regrowth.
    text.reserve(raw.size());
    // For example, raw "a", a paragraph separator, then "b" becomes "a\r\nb"; every other
    // character is copied as it is.
    for (const QChar c : raw) {
        // Block and frame boundaries, as toPlainText reads them.
        if (c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1)) {
            text += QStringLiteral("\r\n");
        } else {
            text += c;
        }
    }
    return text.toStdString();
}

// Maps the contract's request to a modal QMessageBox and its answer back; an icon other than
// Information or Error shows none.
ui::MessageAnswer ShowRealMessageBox(const ui::MessageRequest& request) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (request.icon == ui::MessageIcon::Information) {
        icon = QMessageBox::Information;
    } else if (request.icon == ui::MessageIcon::Error) {
        icon = QMessageBox::Critical;
    }
    const bool yesNo = request.buttons == ui::MessageButtons::YesNo;
    QString text = ToQ(request.text);
    // Callers write CR LF; the box is given LF line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // No owner window, as the program's message boxes have none.
    QMessageBox box(icon, ToQ(request.title), text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // Plain text, so angle brackets or ampersands in the message show as written instead of being
    // read as rich text.
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    // With only OK shown, any way of closing the box counts as Ok.
    if (!yesNo) {
        return ui::MessageAnswer::Ok;
    }
    // A Yes/No box closed any other way than Yes counts as No.
    return answer == QMessageBox::Yes ? ui::MessageAnswer::Yes : ui::MessageAnswer::No;
}

}  // namespace

WidgetControls::~WidgetControls() = default;

// Set under the mutex because OnWindowThread reads window_ and windowThread_ from worker threads.
void WidgetControls::Attach(QWidget* window, WidgetMap widgets) {
    std::lock_guard lock(mutex_);
    window_ = window;
    windowThread_ = window->thread();
    widgets_ = std::move(widgets);
}

void WidgetControls::BeginClosing() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Notified after the lock is released; each waiting worker rechecks closing_ in its predicate
    // and leaves with its neutral result.
    callDone_.notify_all();
}

bool WidgetControls::IsClosing() const {
    std::lock_guard lock(mutex_);
    return closing_;
}

void WidgetControls::SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(mutex_);
    messageHandler_ = std::move(handler);
}

std::size_t WidgetControls::PendingCalls() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

std::size_t WidgetControls::HandOffs() const {
    std::lock_guard lock(mutex_);
    return handOffs_;
}

// Every action captures copies of its arguments: once closing has released
// the waiting worker, the action may still be running (a message box).
template <typename R, typename Action>
R WidgetControls::OnWindowThread(R neutral, Action action) {
    // One lock covers the check of closing_, the queuing, the counting and the entry into the
    // wait, so BeginClosing cannot set closing_ and notify in a gap where the notification would
    // be missed.
    std::unique_lock lock(mutex_);
    // Before Attach, after the window is destroyed (the QPointer reads null), or once closing,
    // nothing runs.
    if (closing_ || !window_) {
        return neutral;
    }
    if (QThread::currentThread() == windowThread_) {
        // A blocking hand-over to our own thread would wait for ever.
        lock.unlock();
        return action();
    }
    struct Call {
        std::optional<R> result;
    };
    // Shared between the waiting worker and the queued lambda, so it lives until both are done;
    // after a closing release the worker may return while the lambda still runs.
    auto call = std::make_shared<Call>();
    // The window outlives this object's attachment (see Attach), so the
    // queued action may safely use `this` whenever Qt still delivers it.
    QMetaObject::invokeMethod(
        window_.data(),
        [this, call, action = std::move(action)]() mutable {
            // An action still queued when closing begins is dropped without running.
            if (IsClosing()) {
                return;
            }
            R result = action();
            {
                // Stored under mutex_ so the waiting worker's predicate reads it consistently.
                std::lock_guard done(mutex_);
                call->result = std::move(result);
            }
            callDone_.notify_all();
        },
        Qt::QueuedConnection);
    // Counted under mutex_, which the wait releases while blocked, so PendingCalls can read it
    // meanwhile.
    ++pending_;
    ++handOffs_;
    // Closing releases the wait even while the action runs (it may be showing
    // a message box), so a join of this worker can never deadlock.
    callDone_.wait(lock, [&] { return call->result.has_value() || closing_; });
    // pending_ falls back whether the result came or closing released the wait; handOffs_ only
    // grows.
    --pending_;
    if (call->result) {
        return std::move(*call->result);
    }
    // Released by closing before the action finished: the worker gets the neutral value and any
    // later result goes only into call.
    return neutral;
}

// A name missing from the map gives null, and qobject_cast of null is null, so calls on an unknown
// name do nothing or return the empty result.
QWidget* WidgetControls::Find(std::string_view name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

std::string WidgetControls::GetText(std::string_view name) {
    return OnWindowThread(std::string(), [this, name = std::string(name)] {
        QWidget* w = Find(name);
        // The first matching widget kind wins; a multi-line box is read through EditorText so its
        // line breaks come back as CR LF.
        if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) {
            return EditorText(*editor);
        }
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            return line->text().toStdString();
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return label->text().toStdString();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            return button->text().toStdString();
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            return group->title().toStdString();
        }
        // Any other widget kind, or an unknown name, reads as empty text.
        return std::string();
    });
}

void WidgetControls::SetText(std::string_view name, std::string_view text) {
    // The bool result only gives OnWindowThread a type and a neutral value; it is discarded.
    OnWindowThread(false, [this, name = std::string(name), text = std::string(text)] {
        QWidget* w = Find(name);
        if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) {
            editor->setPlainText(ToQ(text));
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(ToQ(text));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(ToQ(text));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(ToQ(text));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(ToQ(text));
        }
        // A direct write to the shared status line or its links is also kept for the tab in front,
        // so switching away and back shows it again.
        if (name == ui::control::kStatusLine || name == ui::control::kStatusLinks) {
            KeepStatusOfFront();
        }
        return true;
    });
}

void WidgetControls::AppendText(std::string_view name, std::string_view text) {
    OnWindowThread(false, [this, name = std::string(name), text = std::string(text)] {
        QWidget* w = Find(name);
        // Appends at the end wherever the user's cursor was, then moves the visible cursor there
        // so the box scrolls to the new text.
        if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) {
            QTextCursor cursor = editor->textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(ToQ(text));
            editor->setTextCursor(cursor);
            editor->ensureCursorVisible();
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(line->text() + ToQ(text));
            // end(false) moves the cursor to the end without selecting.
            line->end(false);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(label->text() + ToQ(text));
        }
        if (name == ui::control::kStatusLine) {
            KeepStatusOfFront();
        }
        return true;
    });
}

int WidgetControls::TabInFront() const {
    // With no tab widget in the map the front tab is -1, so status kept then lives under key -1.
    const auto* tabs = qobject_cast<const QTabWidget*>(Find(ui::kTabControlName));
    return tabs != nullptr ? tabs->currentIndex() : -1;
}

void WidgetControls::KeepStatusOfFront() {
    // operator[] creates an empty entry for a tab not yet seen.
    TabStatus& kept = tabStatus_[TabInFront()];
    if (const auto* line = qobject_cast<const QLabel*>(Find(ui::control::kStatusLine))) {
        kept.text = line->text();
    }
    if (const auto* links = qobject_cast<const QLabel*>(Find(ui::control::kStatusLinks))) {
        kept.links = links->text();
    }
}

void WidgetControls::ChangeTabStatus(int tab, std::function<void(TabStatus&)> change) {
    // change runs on the window thread, the only thread that touches tabStatus_.
    OnWindowThread(false, [this, tab, change = std::move(change)] {
        // The tab in front's kept line is the one shown: KeepStatusOfFront
        // follows every write to it.
        change(tabStatus_[tab]);
        // A tab behind only keeps its words; they reach the labels when ShowTabStatus runs for it.
        if (tab == TabInFront()) {
            ShowTabStatus(tab);
        }
        return true;
    });
}

void WidgetControls::SetTabStatus(int tab, std::string_view text) {
    // Converted to QString on the calling thread; the lambda holds its own copy.
    ChangeTabStatus(tab, [text = ToQ(text)](TabStatus& kept) { kept.text = text; });
}

void WidgetControls::AppendTabStatus(int tab, std::string_view text) {
    // Appends to what the tab kept, not to the label, so a tab behind keeps growing its line
    // unseen.
    ChangeTabStatus(tab, [text = ToQ(text)](TabStatus& kept) { kept.text += text; });
}

void WidgetControls::SetTabStatusLinks(int tab, std::string_view links) {
    ChangeTabStatus(tab, [links = ToQ(links)](TabStatus& kept) { kept.links = links; });
}

void WidgetControls::ShowTabStatus(int tab) {
    // Copied out of the map, creating an empty entry for an unseen tab, so such a tab clears both
    // labels.
    const TabStatus kept = tabStatus_[tab];
    if (auto* line = qobject_cast<QLabel*>(Find(ui::control::kStatusLine))) {
        line->setText(kept.text);
    }
    if (auto* links = qobject_cast<QLabel*>(Find(ui::control::kStatusLinks))) {
        links->setText(kept.links);
    }
}

bool WidgetControls::IsChecked(std::string_view name) {
    return OnWindowThread(false, [this, name = std::string(name)] {
        auto* button = qobject_cast<QAbstractButton*>(Find(name));
        // A missing or non-checkable button reads as false.
        return button && button->isCheckable() && button->isChecked();
    });
}

void WidgetControls::SetChecked(std::string_view name, bool checked) {
    OnWindowThread(false, [this, name = std::string(name), checked] {
        auto* button = qobject_cast<QAbstractButton*>(Find(name));
        // A radio button of an exclusive group is cleared by checking its
        // partner; Qt ignores the attempt to clear it directly.
        if (button && button->isCheckable()) {
            button->setChecked(checked);
        }
        return true;
    });
}

bool WidgetControls::IsEnabled(std::string_view name) {
    return OnWindowThread(false, [this, name = std::string(name)] {
        QWidget* w = Find(name);
        // Qt's isEnabled is false also for a widget whose parent is disabled, so this reports the
        // effective state.
        return w && w->isEnabled();
    });
}

void WidgetControls::SetEnabled(std::string_view name, bool enabled) {
    OnWindowThread(false, [this, name = std::string(name), enabled] {
        if (QWidget* w = Find(name)) {
            w->setEnabled(enabled);
        }
        return true;
    });
}

void WidgetControls::ClearRows(std::string_view list) {
    OnWindowThread(false, [this, list = std::string(list)] {
        if (auto* l = qobject_cast<ResultList*>(Find(list))) {
            l->setRowCount(0);
        }
        return true;
    });
}

void WidgetControls::AddRow(std::string_view list, const std::vector<std::string>& cells) {
    // cells is copied into the lambda, since the caller's vector may be gone once a closing
    // release returns.
    OnWindowThread(false, [this, list = std::string(list), cells] {
        if (auto* l = qobject_cast<ResultList*>(Find(list))) {
            l->AddRow(cells);
        }
        return true;
    });
}

void WidgetControls::ReplaceRows(std::string_view list, std::vector<ui::ListRow> rows) {
    OnWindowThread(false, [this, list = std::string(list), rows = std::move(rows)] {
        if (auto* l = qobject_cast<ResultList*>(Find(list))) {
            l->ReplaceRows(rows);
        }
        return true;
    });
}

void WidgetControls::Batch(std::function<void(ui::Controls&)> actions) {
    OnWindowThread(false, [this, actions = std::move(actions)] {
        // The whole batch is one hand-over; each call it makes on *this is then already on the
        // window thread and runs directly without queuing again.
        actions(*this);
        return true;
    });
}

int WidgetControls::RowCount(std::string_view list) {
    return OnWindowThread(0, [this, list = std::string(list)] {
        auto* l = qobject_cast<ResultList*>(Find(list));
        return l ? l->rowCount() : 0;
    });
}

std::string WidgetControls::CellText(std::string_view list, int row, int column) {
    return OnWindowThread(std::string(), [this, list = std::string(list), row, column] {
        auto* l = qobject_cast<ResultList*>(Find(list));
        // A null item, from a missing list or cell, reads as empty text.
        const QTableWidgetItem* item = l ? l->item(row, column) : nullptr;
        return item ? item->text().toStdString() : std::string();
    });
}

int WidgetControls::SelectedRow(std::string_view list) {
    return OnWindowThread(-1, [this, list = std::string(list)] {
        auto* l = qobject_cast<ResultList*>(Find(list));
        return l ? l->SelectedRow() : -1;
    });
}

ui::MessageAnswer WidgetControls::ShowMessage(const ui::MessageRequest& request) {
    // No is neutral for a Yes/No question, so a question cut off by closing never counts as yes.
    const ui::MessageAnswer neutral = request.buttons == ui::MessageButtons::YesNo
                                          ? ui::MessageAnswer::No
                                          : ui::MessageAnswer::Ok;
    return OnWindowThread(neutral, [this, request] {
        MessageHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called after it is released: a message box runs a nested
            // event loop, where other queued actions take mutex_.
            handler = messageHandler_;
        }
        return handler ? handler(request) : ShowRealMessageBox(request);
    });
}

void WidgetControls::SetClipboard(std::string_view text) {
    OnWindowThread(false, [text = std::string(text)] {
        // The application clipboard is touched only on the window thread, hence the hand-over.
        QGuiApplication::clipboard()->setText(ToQ(text));
        return true;
    });
}

}  // namespace velmora::app
