// The dialog of "每天自动检查…": on or off, and the time of day.
#pragma once

#include <QDialog>
#include <QTime>

#include <optional>

#include "app/tracking_tab/daily_check.h"

class QCheckBox;
class QTimeEdit;

namespace velmora::app {

// What the seller chose: nothing when cancelled; else the time, or none to
// turn the daily check off.
using DailyCheckChoice = std::optional<std::optional<QTime>>;

class DailyCheckDialog final : public QDialog {
    Q_OBJECT

  public:
    DailyCheckDialog(const DailyCheckState& state, const QString& lastRun, QWidget* parent);

    std::optional<QTime> Choice() const;

    static DailyCheckChoice Ask(const DailyCheckState& state, const QString& lastRun,
                                QWidget* parent);

  private:
    QCheckBox* enabled_ = nullptr;
    QTimeEdit* time_ = nullptr;
};

}  // namespace velmora::app
