// The choice of which records to export: all of them, those of one tracked
// check, or those checked between two days (local dates, both included).
#pragma once

#include <QDate>
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "tracking/check_store.h"

class QComboBox;
class QDateEdit;
class QRadioButton;

namespace velmora::app {

class ExportRecordsDialog final : public QDialog {
    Q_OBJECT

  public:
    // `trackedNames` fill the list of tracked checks; without any, that
    // choice is disabled.
    ExportRecordsDialog(const std::vector<std::string>& trackedNames, QDate today,
                        QWidget* parent = nullptr);

    // The records the seller chose.
    tracking::RecordFilter Filter() const;

    QRadioButton* allRecords() const { return all_; }
    QRadioButton* oneTracked() const { return tracked_; }
    QRadioButton* dateRange() const { return range_; }
    QComboBox* trackedList() const { return names_; }
    QDateEdit* fromDate() const { return from_; }
    QDateEdit* toDate() const { return to_; }

  private:
    void UpdateEnabled();

    QRadioButton* all_;
    QRadioButton* tracked_;
    QRadioButton* range_;
    QComboBox* names_;
    QDateEdit* from_;
    QDateEdit* to_;
};

// UTC seconds at the start of `date` in this machine's local time.
int64_t LocalDayStartUtc(QDate date);

}  // namespace velmora::app
