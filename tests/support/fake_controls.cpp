/*
 * FakeControls stands in for the main window's controls, building one entry per control in the
 * window's table and keying it by name. Interface calls lock the mutex and look the control up
 * with Find, which refuses an unknown name or a control of the wrong kind and logs a misuse. Each
 * call is recorded after the lock is released and is passed to the observer if one is set.
 * Test-side accessors such as Text, Put, Select, Rows and SelectRow read or change state directly,
 * without recording or misuse checks. After BeginClosing, interface calls change nothing and
 * return defaults, and message boxes answer No or Ok.
 */
#include "tests/support/fake_controls.h"

#include <utility>

#include "ui/window_layout.h"

namespace velmora::testing {
namespace {

using ui::ControlKind;

// One bit per control kind, so a set of allowed kinds is a mask tested with a single AND.
constexpr unsigned Bit(ControlKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The kinds that carry text; ResultList is not among them, so text calls on a list are misuses.
constexpr unsigned kTextKinds = Bit(ControlKind::Label) | Bit(ControlKind::Button) |
                                Bit(ControlKind::RadioButton) | Bit(ControlKind::LineEdit) |
                                Bit(ControlKind::DigitBox) | Bit(ControlKind::TextBox) |
                                Bit(ControlKind::GroupBox);
// Appending is allowed on these three edit kinds, and AppendText adds Label on top.
constexpr unsigned kEditKinds =
    Bit(ControlKind::LineEdit) | Bit(ControlKind::DigitBox) | Bit(ControlKind::TextBox);
// Every bit set, so any known control passes the kind check.
constexpr unsigned kAnyKind = ~0u;

// A multi-line box of the real window keeps lines, not line-break characters:
// CR LF, a lone CR and a lone LF all read back as CR LF.
std::string NormaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the record of one interface call; `text` is empty unless given.
FakeControls::Call MakeCall(FakeControls::Op op, std::string_view name,
                            std::string_view text = {}) {
    FakeControls::Call call;
    call.op = op;
    call.name = name;
    call.text = text;
    return call;
}

}  // namespace

// Every control starts with its table text for the given hosts, and radio buttons start checked
// where the table marks them.
FakeControls::FakeControls(const web::MarketplaceHosts& hosts) {
    for (const ui::ControlEntry& entry : ui::MainWindowControls()) {
        Control control;
        control.kind = static_cast<int>(entry.kind);
        control.text = ui::InitialText(entry, hosts);
        control.checked = (entry.traits & ui::kChecked) != 0;
        controls_.emplace(std::string(entry.name), std::move(control));
    }
}

// The caller must hold mutex_. While closing it returns null without logging anything. Otherwise
// an unknown name, or a kind outside `kinds`, logs "what name" as a misuse.
FakeControls::Control* FakeControls::Find(std::string_view name, unsigned kinds,
                                          std::string_view what) {
    if (closing_) {
        return nullptr;
    }
    auto it = controls_.find(name);
    if (it == controls_.end() || (Bit(static_cast<ControlKind>(it->second.kind)) & kinds) == 0) {
        misuses_.push_back(std::string(what) + " " + std::string(name));
        return nullptr;
    }
    return &it->second;
}

// A plain lookup without a kind check or misuse logging, for the test-side accessors.
const FakeControls::Control* FakeControls::FindConst(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : &it->second;
}

namespace {

// A row as the list shows it: three columns; cells beyond them are not shown.
std::vector<std::string> ListRow(const std::vector<std::string>& cells) {
    std::vector<std::string> row(ui::kResultColumns.size());
    for (std::size_t i = 0; i < row.size() && i < cells.size(); ++i) {
        row[i] = cells[i];
    }
    return row;
}

}  // namespace

// The observer is copied under the lock and called after it is released, so an observer that calls
// back into the fake does not run while mutex_ is held.
void FakeControls::Record(Call call) {
    std::function<void(const Call&)> observer;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        observer = observer_;
    }
    if (observer) {
        observer(call);
    }
}

// A misused or closing call is still recorded, with empty text.
std::string FakeControls::GetText(std::string_view name) {
    Call call = MakeCall(Op::GetText, name);
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(name, kTextKinds, "GetText")) {
            call.text = c->text;
        }
    }
    Record(call);
    return call.text;
}

void FakeControls::SetText(std::string_view name, std::string_view text) {
    Call call = MakeCall(Op::SetText, name, text);
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(name, kTextKinds, "SetText")) {
            // Only multi-line boxes have their line breaks normalised; other kinds keep the text
            // as given.
            c->text = c->kind == static_cast<int>(ControlKind::TextBox) ? NormaliseLineBreaks(text)
                                                                        : std::string(text);
        }
    }
    Record(std::move(call));
}

void FakeControls::AppendText(std::string_view name, std::string_view text) {
    Call call = MakeCall(Op::AppendText, name, text);
    {
        std::lock_guard lock(mutex_);
        // After each append the whole text of a multi-line box is normalised again, so it holds
        // only CR LF pairs.
        if (Control* c = Find(name, kEditKinds | Bit(ControlKind::Label), "AppendText")) {
            c->text += text;
            if (c->kind == static_cast<int>(ControlKind::TextBox)) {
                c->text = NormaliseLineBreaks(c->text);
            }
        }
    }
    Record(std::move(call));
}

bool FakeControls::IsChecked(std::string_view name) {
    Call call = MakeCall(Op::IsChecked, name);
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(name, Bit(ControlKind::RadioButton), "IsChecked")) {
            call.flag = c->checked;
        }
    }
    Record(call);
    return call.flag;
}

// The caller must hold mutex_ and pass a known radio button name. Every radio in the same tab and
// group box is cleared except the named one, which is checked.
void FakeControls::CheckRadio(std::string_view name) {
    const ui::ControlEntry* entry = ui::FindControl(name);
    for (const ui::ControlEntry& other : ui::MainWindowControls()) {
        if (other.kind == ControlKind::RadioButton && other.tab == entry->tab &&
            other.groupBox == entry->groupBox) {
            controls_.find(other.name)->second.checked = other.name == name;
        }
    }
}

void FakeControls::SetChecked(std::string_view name, bool checked) {
    Call call = MakeCall(Op::SetChecked, name);
    call.flag = checked;
    {
        // SetChecked(false) on a radio button is still kind-checked and recorded, but changes
        // nothing.
        std::lock_guard lock(mutex_);
        // As in the real window, a radio button is cleared only by checking
        // the other one of its group.
        if (Find(name, Bit(ControlKind::RadioButton), "SetChecked") && checked) {
            CheckRadio(name);
        }
    }
    Record(std::move(call));
}

bool FakeControls::IsEnabled(std::string_view name) {
    Call call = MakeCall(Op::IsEnabled, name);
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(name, kAnyKind, "IsEnabled")) {
            call.flag = c->enabled;
        }
    }
    Record(call);
    return call.flag;
}

void FakeControls::SetEnabled(std::string_view name, bool enabled) {
    Call call = MakeCall(Op::SetEnabled, name);
    call.flag = enabled;
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(name, kAnyKind, "SetEnabled")) {
            c->enabled = enabled;
        }
    }
    Record(std::move(call));
}

// Clearing the rows also drops their ad flags and the selection.
void FakeControls::ClearRows(std::string_view list) {
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "ClearRows")) {
            c->rows.clear();
            c->ads.clear();
            c->selectedRow = -1;
        }
    }
    Record(MakeCall(Op::ClearRows, list));
}

void FakeControls::AddRow(std::string_view list, const std::vector<std::string>& cells) {
    Call call = MakeCall(Op::AddRow, list);
    call.cells = cells;
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "AddRow")) {
            // Rows added one by one are never ads.
            c->rows.push_back(ListRow(cells));
            c->ads.push_back(false);
        }
    }
    Record(std::move(call));
}

// The record keeps the row count and the indexes of ad rows. For example, three rows with only the
// second an ad record row 3 and adRows {1}.
void FakeControls::ReplaceRows(std::string_view list, std::vector<ui::ListRow> rows) {
    Call call = MakeCall(Op::ReplaceRows, list);
    call.row = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ad) {
            call.adRows.push_back(static_cast<int>(i));
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "ReplaceRows")) {
            c->rows.clear();
            c->ads.clear();
            c->selectedRow = -1;
            for (const ui::ListRow& row : rows) {
                c->rows.push_back(ListRow(row.cells));
                c->ads.push_back(row.ad);
            }
        }
    }
    Record(std::move(call));
}

// Closing is checked only before the actions run. The Batch record comes first and the actions run
// outside the lock, so each of their calls is recorded on its own after it.
void FakeControls::Batch(std::function<void(ui::Controls&)> actions) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return;
        }
    }
    Record(MakeCall(Op::Batch, ""));
    actions(*this);
}

int FakeControls::RowCount(std::string_view list) {
    Call call = MakeCall(Op::RowCount, list);
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "RowCount")) {
            call.row = static_cast<int>(c->rows.size());
        }
    }
    Record(call);
    return call.row;
}

// A row or column out of range gives empty text without logging a misuse.
std::string FakeControls::CellText(std::string_view list, int row, int column) {
    Call call = MakeCall(Op::CellText, list);
    call.row = row;
    call.column = column;
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "CellText")) {
            if (row >= 0 && row < static_cast<int>(c->rows.size()) && column >= 0 &&
                column < static_cast<int>(c->rows[row].size())) {
                call.text = c->rows[row][column];
            }
        }
    }
    Record(call);
    return call.text;
}

int FakeControls::SelectedRow(std::string_view list) {
    Call call = MakeCall(Op::SelectedRow, list);
    // -1 stands for no selection, and also for a refused call.
    call.row = -1;
    {
        std::lock_guard lock(mutex_);
        if (Control* c = Find(list, Bit(ControlKind::ResultList), "SelectedRow")) {
            call.row = c->selectedRow;
        }
    }
    Record(call);
    return call.row;
}

// While closing, a Yes/No box answers No and any other box answers Ok. Otherwise queued answers
// are used first, in order, whatever the buttons. After that, Yes/No boxes take the default and
// other boxes take Ok.
ui::MessageAnswer FakeControls::ShowMessage(const ui::MessageRequest& request) {
    Call call = MakeCall(Op::ShowMessage, "");
    call.message = request;
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            call.answer = request.buttons == ui::MessageButtons::YesNo ? ui::MessageAnswer::No
                                                                       : ui::MessageAnswer::Ok;
        } else if (!answers_.empty()) {
            call.answer = answers_.front();
            answers_.pop_front();
        } else {
            call.answer = request.buttons == ui::MessageButtons::YesNo ? defaultYesNo_
                                                                       : ui::MessageAnswer::Ok;
        }
    }
    Record(call);
    return call.answer;
}

// Recorded even while closing, though the clipboard then keeps its old text.
void FakeControls::SetClipboard(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (!closing_) {
            clipboard_ = text;
        }
    }
    Record(MakeCall(Op::SetClipboard, "", text));
}

// Test-side reads skip recording and kind checks, and an unknown name reads as empty.
std::string FakeControls::Text(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindConst(name);
    return c ? c->text : std::string();
}

// Sets text as a user would type it, with multi-line boxes normalised; an unknown name is ignored.
void FakeControls::Put(std::string_view name, std::string_view text) {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(name);
    if (it != controls_.end()) {
        it->second.text = it->second.kind == static_cast<int>(ControlKind::TextBox)
                              ? NormaliseLineBreaks(text)
                              : std::string(text);
    }
}

bool FakeControls::Checked(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindConst(name);
    return c && c->checked;
}

// Names that are not radio buttons are ignored.
void FakeControls::Select(std::string_view radio) {
    std::lock_guard lock(mutex_);
    const ui::ControlEntry* entry = ui::FindControl(radio);
    if (entry && entry->kind == ControlKind::RadioButton) {
        CheckRadio(radio);
    }
}

bool FakeControls::Enabled(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindConst(name);
    return c && c->enabled;
}

std::vector<std::vector<std::string>> FakeControls::Rows(std::string_view list) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindConst(list);
    return c ? c->rows : std::vector<std::vector<std::string>>{};
}

std::vector<int> FakeControls::AdRows(std::string_view list) const {
    std::lock_guard lock(mutex_);
    std::vector<int> ads;
    if (const Control* c = FindConst(list)) {
        for (std::size_t i = 0; i < c->ads.size(); ++i) {
            if (c->ads[i]) {
                ads.push_back(static_cast<int>(i));
            }
        }
    }
    return ads;
}

// A row out of range clears the selection to -1.
void FakeControls::SelectRow(std::string_view list, int row) {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(list);
    if (it != controls_.end()) {
        it->second.selectedRow =
            row >= 0 && row < static_cast<int>(it->second.rows.size()) ? row : -1;
    }
}

std::string FakeControls::Clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void FakeControls::QueueAnswer(ui::MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void FakeControls::SetDefaultYesNoAnswer(ui::MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    defaultYesNo_ = answer;
}

std::vector<FakeControls::Call> FakeControls::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeControls::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Only SetText records count, in call order, including refused and closing-time calls, since every
// call is recorded.
std::vector<std::string> FakeControls::TextsWritten(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Call& call : calls_) {
        if (call.op == Op::SetText && call.name == name) {
            texts.push_back(call.text);
        }
    }
    return texts;
}

std::vector<ui::MessageRequest> FakeControls::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<ui::MessageRequest> messages;
    for (const Call& call : calls_) {
        if (call.op == Op::ShowMessage) {
            messages.push_back(call.message);
        }
    }
    return messages;
}

// Each entry is the operation name followed by the control name.
std::vector<std::string> FakeControls::Misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

// Calls recorded after the swap see the new observer; a Record that already copied the old one
// still calls it.
void FakeControls::SetObserver(std::function<void(const Call&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Closing can't be undone for this instance.
void FakeControls::BeginClosing() {
    std::lock_guard lock(mutex_);
    closing_ = true;
}

}  // namespace velmora::testing
