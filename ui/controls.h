// The window contract: what a query may do with the main window's controls,
// addressed by their names, without knowing the toolkit behind them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control_names.h"

namespace velmora::ui {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Error };
enum class MessageAnswer { Ok, Yes, No };

// The two captions the program's message boxes use.
inline constexpr std::string_view kInfoTitle = "信息：";
inline constexpr std::string_view kPromptTitle = "提示";

struct MessageRequest {
    std::string title;
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;

    friend bool operator==(const MessageRequest&, const MessageRequest&) = default;
};

// One row of a result list: its cells, and whether it is a sponsored product,
// which the list marks without changing the cells, and the page it was read
// from (as the page box names it), which the list keeps for an export.
struct ListRow {
    std::vector<std::string> cells;
    bool ad = false;
    std::string page{};  // braced, so a row may still be written {cells, ad}

    friend bool operator==(const ListRow&, const ListRow&) = default;
};

// Every text is UTF-8; a line break inside an edit box reads as CR LF. Any
// thread may call; a name that names no suitable control gives the neutral
// result (empty text, false, 0) and changes nothing, as does every call once
// the window has started closing.
class Controls {
  public:
    virtual ~Controls() = default;

    // Text of an edit box, label, button, radio button or group box.
    virtual std::string GetText(std::string_view name) = 0;
    virtual void SetText(std::string_view name, std::string_view text) = 0;
    // Puts `text` at the end of an edit box and scrolls the box there.
    virtual void AppendText(std::string_view name, std::string_view text) = 0;

    // The status line as the tab at `tab` (its index) says it. A window that
    // keeps one status line per tab shows it while that tab is in front and
    // keeps it for the tab while another is; this one has a single line.
    virtual void SetTabStatus(int tab, std::string_view text) {
        (void)tab;
        SetText(control::kStatusLine, text);
    }
    virtual void AppendTabStatus(int tab, std::string_view text) {
        (void)tab;
        AppendText(control::kStatusLine, text);
    }
    // The links beside the status line, kept with it.
    virtual void SetTabStatusLinks(int tab, std::string_view links) {
        (void)tab;
        SetText(control::kStatusLinks, links);
    }

    virtual bool IsChecked(std::string_view name) = 0;
    // Checking a radio button clears the other one of its group; a radio
    // button is cleared only that way, so SetChecked(name, false) does nothing.
    virtual void SetChecked(std::string_view name, bool checked) = 0;

    virtual bool IsEnabled(std::string_view name) = 0;
    virtual void SetEnabled(std::string_view name, bool enabled) = 0;

    // Result lists.
    virtual void ClearRows(std::string_view list) = 0;
    virtual void AddRow(std::string_view list, const std::vector<std::string>& cells) = 0;
    // The list's rows become `rows`, in one go: the list repaints once. An ad
    // row is marked beside its cells; CellText reads the same either way.
    virtual void ReplaceRows(std::string_view list, std::vector<ListRow> rows) {
        ClearRows(list);
        for (const ListRow& row : rows) {
            AddRow(list, row.cells);
        }
    }
    virtual int RowCount(std::string_view list) = 0;
    virtual std::string CellText(std::string_view list, int row, int column) = 0;
    // The selected row, or -1 when none is.
    virtual int SelectedRow(std::string_view list) = 0;

    // Modal, without an owner window; returns when the user has answered.
    virtual MessageAnswer ShowMessage(const MessageRequest& request) = 0;
    virtual void SetClipboard(std::string_view text) = 0;

    // Runs `actions` against the window in one hand-off, so a page's hint,
    // rows and page box change together. `actions` must own what it uses:
    // once the window closes it may be dropped without running.
    virtual void Batch(std::function<void(Controls&)> actions) { actions(*this); }

    MessageAnswer MessageBox(std::string_view title, std::string_view text,
                             MessageButtons buttons = MessageButtons::Ok,
                             MessageIcon icon = MessageIcon::None) {
        return ShowMessage({std::string(title), std::string(text), buttons, icon});
    }
};

}  // namespace velmora::ui
