/*
 * Shows a modal form of three spin boxes, seeded from the given AlertRules. Rules reads the boxes
 * back, and Edit runs the dialog with exec and returns the rules only when the seller presses OK.
 */
#include "app/tracking_tab/alerts_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora::app {
namespace {

// 0 shows as 不提醒: a rule the seller turned off.
QSpinBox* RuleBox(int value, const QString& suffix, int maximum, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // The range is set before the value; otherwise QSpinBox's default maximum of 99 would clamp a
    // stored value such as 500 places.
    box->setRange(0, maximum);
    // The special text replaces the minimum, 0, so a turned-off rule reads as a word rather than
    // "0 位".
    box->setSpecialValueText(QStringLiteral("不提醒"));
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

}  // namespace

AlertsDialog::AlertsDialog(const QString& name, const tracking::AlertRules& rules, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("提醒 - %1").arg(name));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("“全部检查”或定时检查后，出现下面的情况时在桌面上提醒，并在列表中标出："),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout();
    // Stored values above a box's maximum (1000 places, 100 pages, 100 failures) are clamped and
    // come back clamped from Rules.
    drop_ = RuleBox(rules.dropPlaces, QStringLiteral(" 位"), 1000, this);
    drop_->setObjectName(QStringLiteral("alertDrop"));
    pages_ = RuleBox(rules.leavesPages, QStringLiteral(" 页"), 100, this);
    pages_->setObjectName(QStringLiteral("alertPages"));
    failures_ = RuleBox(rules.failuresInARow, QStringLiteral(" 次"), 100, this);
    failures_->setObjectName(QStringLiteral("alertFailures"));
    form->addRow(QStringLiteral("总排名下降达到："), drop_);
    form->addRow(QStringLiteral("跌出前几页："), pages_);
    form->addRow(QStringLiteral("连续检查失败："), failures_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

tracking::AlertRules AlertsDialog::Rules() const {
    return {drop_->value(), pages_->value(), failures_->value()};
}

std::optional<tracking::AlertRules> AlertsDialog::Edit(const QString& name,
                                                       const tracking::AlertRules& rules,
                                                       QWidget* parent) {
    // The dialog lives on the stack; exec blocks until it closes, and the rules are read before it
    // is destroyed.
    AlertsDialog dialog(name, rules, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Rules();
}

}  // namespace velmora::app
