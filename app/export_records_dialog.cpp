/*
 * Builds a dialog of three exclusive choices. Each radio button enables only its own list or date
 * edits through UpdateEnabled, which runs on every toggle. Filter reads the chosen option and
 * turns it into a tracking::RecordFilter; a day range becomes a span of UTC seconds measured from
 * local midnights.
 */
#include "app/export_records_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <utility>

namespace velmora::app {

int64_t LocalDayStartUtc(QDate date) {
    // Midnight in the machine's time zone, so a date means the local day rather than the UTC day.
    return QDateTime(date, QTime(0, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch();
}

ExportRecordsDialog::ExportRecordsDialog(const std::vector<std::string>& trackedNames, QDate today,
                                         QWidget* parent)
    : QDialog(parent),
      all_(new QRadioButton(QStringLiteral("全部排名记录"), this)),
      tracked_(new QRadioButton(QStringLiteral("一个跟踪查询的记录："), this)),
      range_(new QRadioButton(QStringLiteral("日期范围内的记录："), this)),
      names_(new QComboBox(this)),
      from_(new QDateEdit(today.addDays(-29), this)),
      to_(new QDateEdit(today, this)) {
    setWindowTitle(QStringLiteral("导出排名记录"));
    for (const std::string& name : trackedNames) {
        names_->addItem(QString::fromStdString(name));
    }
    // With no names this choice cannot be clicked; all_ is checked below, so a usable choice
    // starts selected.
    tracked_->setEnabled(!trackedNames.empty());
    for (QDateEdit* edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    all_->setChecked(true);

    auto* grid = new QGridLayout;
    grid->addWidget(all_, 0, 0, 1, 4);
    grid->addWidget(tracked_, 1, 0);
    grid->addWidget(names_, 1, 1, 1, 3);
    grid->addWidget(range_, 2, 0);
    grid->addWidget(from_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), this), 2, 2);
    grid->addWidget(to_, 2, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导出…"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    for (QRadioButton* radio : {all_, tracked_, range_}) {
        connect(radio, &QRadioButton::toggled, this, &ExportRecordsDialog::UpdateEnabled);
    }
    // The connections are made after setChecked above, so this first call sets the starting
    // enabled states.
    UpdateEnabled();
}

void ExportRecordsDialog::UpdateEnabled() {
    names_->setEnabled(tracked_->isChecked());
    from_->setEnabled(range_->isChecked());
    to_->setEnabled(range_->isChecked());
}

tracking::RecordFilter ExportRecordsDialog::Filter() const {
    // With no name selected, the tracked choice falls through and, as range_ is not checked,
    // yields the default filter.
    if (tracked_->isChecked() && names_->currentIndex() >= 0) {
        return tracking::RecordFilter::OfTracked(names_->currentText().toStdString());
    }
    if (range_->isChecked()) {
        QDate from = from_->date();
        QDate to = to_->date();
        // Days given the wrong way round still mean the days between them.
        if (to < from) {
            std::swap(from, to);
        }
        // The end is the start of the day after `to`, so the last day is covered whole. From and
        // to on the same day give one day's span: 86400 seconds unless the clock shifts that day.
        return tracking::RecordFilter::Between(LocalDayStartUtc(from),
                                               LocalDayStartUtc(to.addDays(1)));
    }
    return {};
}

}  // namespace velmora::app
