/*
 * Lets the seller turn the daily check on or off and pick its time, showing what is scheduled now
 * and the last-run text it is given. Ask runs the dialog modally and hands the seller's choice
 * back to the caller.
 */
#include "app/tracking_tab/daily_check_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velmora::app {
namespace {

QString StateText(const DailyCheckState& state) {
    // at stays empty when the schedule's time could not be read, so the sentence shows no time.
    const QString at = state.time ? state.time->toString(QStringLiteral("HH:mm")) : QString();
    switch (state.scheduler) {
        case Scheduler::Systemd:
            return QStringLiteral("现在：每天 %1 由 systemd 定时器（velmora-tracked.timer）运行。")
                .arg(at);
        case Scheduler::Cron:
            return QStringLiteral("现在：每天 %1 由 crontab 运行。").arg(at);
        case Scheduler::None:
            break;
    }
    return QStringLiteral("现在：没有设置自动检查。");
}

}  // namespace

DailyCheckDialog::DailyCheckDialog(const DailyCheckState& state, const QString& lastRun,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("每天自动检查"));
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("每天在设定的时间运行一次全部跟踪检查（velmora-check tracked），"
                                  "不需要打开本程序；使用本窗口现在的代理设置。"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    enabled_ = new QCheckBox(QStringLiteral("每天自动检查"), this);
    enabled_->setObjectName(QStringLiteral("dailyCheckEnabled"));
    // The box starts ticked whenever either scheduler is in place.
    enabled_->setChecked(state.scheduler != Scheduler::None);
    // 07:30 is offered when nothing is scheduled or the time could not be read.
    time_ = new QTimeEdit(state.time.value_or(QTime(7, 30)), this);
    time_->setObjectName(QStringLiteral("dailyCheckTime"));
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    time_->setEnabled(enabled_->isChecked());
    // The time edit follows the box, so a time can only be picked while the check is on.
    connect(enabled_, &QCheckBox::toggled, time_, &QWidget::setEnabled);
    auto* form = new QFormLayout();
    form->addRow(enabled_);
    form->addRow(QStringLiteral("时间："), time_);
    layout->addLayout(form);
    auto* now = new QLabel(StateText(state), this);
    now->setWordWrap(true);
    layout->addWidget(now);
    auto* last = new QLabel(lastRun, this);
    last->setWordWrap(true);
    layout->addWidget(last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::optional<QTime> DailyCheckDialog::Choice() const {
    // Unticked means no daily check, so no time is given.
    if (!enabled_->isChecked()) {
        return std::nullopt;
    }
    return time_->time();
}

DailyCheckChoice DailyCheckDialog::Ask(const DailyCheckState& state, const QString& lastRun,
                                       QWidget* parent) {
    DailyCheckDialog dialog(state, lastRun, parent);
    // Cancel returns before Choice is read; only the OK button passes the choice on.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Choice();
}

}  // namespace velmora::app
