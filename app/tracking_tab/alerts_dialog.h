// The small dialog of "提醒…": when a tracked check should alert the seller.
#pragma once

#include <QDialog>

#include <optional>

#include "tracking/alerts.h"

class QSpinBox;

namespace velmora::app {

class AlertsDialog final : public QDialog {
    Q_OBJECT

  public:
    AlertsDialog(const QString& name, const tracking::AlertRules& rules, QWidget* parent);

    tracking::AlertRules Rules() const;

    // Shows the dialog; nothing when the seller cancels.
    static std::optional<tracking::AlertRules> Edit(const QString& name,
                                                    const tracking::AlertRules& rules,
                                                    QWidget* parent);

  private:
    QSpinBox* drop_ = nullptr;
    QSpinBox* pages_ = nullptr;
    QSpinBox* failures_ = nullptr;
};

}  // namespace velmora::app
