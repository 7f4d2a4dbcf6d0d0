// The small window a click on a result list opens: the product's title, link
// and overall rank, and the button that writes them into the ranking history.
#pragma once

#include <QWidget>

#include <memory>
#include <string_view>

#include "ui/query_context.h"
#include "ui/ranking_history.h"

class QLineEdit;
class QPushButton;

namespace velmora::app {

// Window titles, which are also the windows' object names.
inline constexpr std::string_view kKeywordDetailTitle = "关键词排名明细";
inline constexpr std::string_view kCategoryDetailTitle = "类目排名明细";

class DetailWindow final : public QWidget {
    Q_OBJECT

  public:
    // A top-level window without an owner, deleted when closed, filled with
    // the detail of the context's `detailRowIndex`. It watches `mainWindow`:
    // once that has closed its controls no longer answer, so a history line
    // could not be written and the history button is disabled.
    DetailWindow(ui::DetailKind kind, std::shared_ptr<ui::QueryContext> context,
                 QWidget* mainWindow);

    ui::DetailKind Kind() const { return kind_; }
    // The clock of the history lines' time stamps; the system's local time
    // unless replaced.
    void SetClock(ui::Clock clock);

    // Puts the window in front of the others, restored if minimised.
    void BringToFront();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void Fill();
    void CentreOnScreen();
    void OnAddToHistory();
    void FollowMainWindow();
    std::string BoxText(std::string_view name) const;

    ui::DetailKind kind_;
    std::shared_ptr<ui::QueryContext> context_;
    ui::Clock clock_;
    int row_ = -1;  // the list row this window was opened for
    QPushButton* historyButton_ = nullptr;
};

// The current local time from the system clock.
ui::LocalTime SystemLocalTime();

}  // namespace velmora::app
