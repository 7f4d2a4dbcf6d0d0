// The window contract on real widgets. Workers' calls are carried to the
// window thread and wait there; calls on the window thread act directly; once
// closing has begun every call returns at once with the neutral result.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ui/controls.h"

class QThread;

namespace velmora::app {

class WidgetControls final : public ui::Controls {
  public:
    using MessageHandler = std::function<ui::MessageAnswer(const ui::MessageRequest&)>;
    using WidgetMap = std::map<std::string, QWidget*, std::less<>>;

    WidgetControls() = default;
    ~WidgetControls() override;

    // On the window thread. The widgets must live until BeginClosing.
    void Attach(QWidget* window, WidgetMap widgets);
    // On the window thread. Releases every worker waiting for a call. Idempotent.
    void BeginClosing();
    bool IsClosing() const;

    // Replaces the real message box, for tests; runs on the window thread.
    void SetMessageHandler(MessageHandler handler);
    // Calls from workers now waiting for the window thread.
    std::size_t PendingCalls() const;
    // Calls from workers carried to the window thread so far.
    std::size_t HandOffs() const;

    std::string GetText(std::string_view name) override;
    void SetText(std::string_view name, std::string_view text) override;
    void AppendText(std::string_view name, std::string_view text) override;
    // One status line per tab: a tab's words show while it is in front, and
    // what is written to the line without a tab belongs to the tab in front.
    void SetTabStatus(int tab, std::string_view text) override;
    void AppendTabStatus(int tab, std::string_view text) override;
    void SetTabStatusLinks(int tab, std::string_view links) override;
    // On the window thread, when the tab in front changes: the line says
    // what that tab said last (nothing, for a tab that said nothing).
    void ShowTabStatus(int tab);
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

  private:
    template <typename R, typename Action>
    R OnWindowThread(R neutral, Action action);
    QWidget* Find(std::string_view name) const;
    int TabInFront() const;
    // After a write to the status line or its links: kept for the tab in front.
    void KeepStatusOfFront();
    struct TabStatus;
    // Changes what `tab` keeps, and shows it when that tab is in front.
    void ChangeTabStatus(int tab, std::function<void(TabStatus&)> change);

    mutable std::mutex mutex_;
    std::condition_variable callDone_;
    QPointer<QWidget> window_;
    QThread* windowThread_ = nullptr;
    WidgetMap widgets_;  // read on the window thread only
    bool closing_ = false;
    std::size_t pending_ = 0;
    std::size_t handOffs_ = 0;
    MessageHandler messageHandler_;
    // The status line and its links as each tab last said them; window thread only.
    struct TabStatus {
        QString text;
        QString links;
    };
    std::map<int, TabStatus> tabStatus_;
};

}  // namespace velmora::app
