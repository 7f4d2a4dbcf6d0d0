// A stand-in for the main window in tests: holds the controls' state as the
// real window would, records every call a query makes, and answers message
// boxes from a script.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "web/hosts.h"

namespace velmora::testing {

class FakeControls final : public ui::Controls {
  public:
    enum class Op {
        GetText,
        SetText,
        AppendText,
        IsChecked,
        SetChecked,
        IsEnabled,
        SetEnabled,
        ClearRows,
        AddRow,
        RowCount,
        CellText,
        SelectedRow,
        ShowMessage,
        SetClipboard,
        ReplaceRows,
        Batch,  // one hand-off to the window; the calls inside are recorded too
    };

    struct Call {
        Op op = Op::GetText;
        std::string name;
        std::string text;  // text written or read
        bool flag = false;
        std::vector<std::string> cells;
        std::vector<int> adRows;  // ReplaceRows: the rows it marked as ads
        int row = 0;
        int column = 0;
        ui::MessageRequest message;
        ui::MessageAnswer answer = ui::MessageAnswer::Ok;
    };

    // Starts as the main window opens: initial texts, selections, all enabled.
    explicit FakeControls(const web::MarketplaceHosts& hosts = {});

    // ui::Controls, recorded. Thread-safe.
    std::string GetText(std::string_view name) override;
    void SetText(std::string_view name, std::string_view text) override;
    void AppendText(std::string_view name, std::string_view text) override;
    bool IsChecked(std::string_view name) override;
    void SetChecked(std::string_view name, bool checked) override;
    bool IsEnabled(std::string_view name) override;
    void SetEnabled(std::string_view name, bool enabled) override;
    void ClearRows(std::string_view list) override;
    void AddRow(std::string_view list, const std::vector<std::string>& cells) override;
    void ReplaceRows(std::string_view list, std::vector<ui::ListRow> rows) override;
    int RowCount(std::string_view list) override;
    std::string CellText(std::string_view list, int row, int column) override;
    int SelectedRow(std::string_view list) override;
    ui::MessageAnswer ShowMessage(const ui::MessageRequest& request) override;
    void SetClipboard(std::string_view text) override;
    void Batch(std::function<void(ui::Controls&)> actions) override;

    // The test's side: reads and arranges state without being recorded.
    std::string Text(std::string_view name) const;
    void Put(std::string_view name, std::string_view text);
    bool Checked(std::string_view name) const;
    void Select(std::string_view radio);  // as a user's click on a radio button
    bool Enabled(std::string_view name) const;
    std::vector<std::vector<std::string>> Rows(std::string_view list) const;
    // The rows of `list` marked as ads, in order.
    std::vector<int> AdRows(std::string_view list) const;
    void SelectRow(std::string_view list, int row);
    std::string Clipboard() const;

    // Message boxes take the queued answers in order; when none is queued an
    // OK box answers Ok and a Yes/No box answers `defaultYesNo`.
    void QueueAnswer(ui::MessageAnswer answer);
    void SetDefaultYesNoAnswer(ui::MessageAnswer answer);

    std::vector<Call> Calls() const;
    void ClearCalls();
    // Every text written into `name` by SetText, in order.
    std::vector<std::string> TextsWritten(std::string_view name) const;
    std::vector<ui::MessageRequest> Messages() const;
    // Names a call used that name no control of the kind the call needs.
    std::vector<std::string> Misuses() const;

    // Runs after each recorded call, on the caller's thread, outside the lock,
    // so a test can act at a chosen moment of a query (press stop, say).
    void SetObserver(std::function<void(const Call&)> observer);

    // From now on every call returns the neutral result and changes nothing,
    // as the real window's contract does once it is closing.
    void BeginClosing();

  private:
    struct Control {
        int kind = 0;
        std::string text;
        bool checked = false;
        bool enabled = true;
        std::vector<std::vector<std::string>> rows;
        std::vector<bool> ads;  // one per row
        int selectedRow = -1;
    };

    Control* Find(std::string_view name, unsigned kinds, std::string_view what);
    const Control* FindConst(std::string_view name) const;
    void Record(Call call);
    void CheckRadio(std::string_view name);

    mutable std::mutex mutex_;
    std::map<std::string, Control, std::less<>> controls_;
    std::vector<Call> calls_;
    std::vector<std::string> misuses_;
    std::deque<ui::MessageAnswer> answers_;
    ui::MessageAnswer defaultYesNo_ = ui::MessageAnswer::Yes;
    std::string clipboard_;
    std::function<void(const Call&)> observer_;
    bool closing_ = false;
};

}  // namespace velmora::testing
