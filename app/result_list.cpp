#include "app/result_list.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "ui/window_layout.h"

namespace velmora::app {

ResultList::ResultList(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(static_cast<int>(ui::kResultColumns.size()));
    QStringList captions;
    for (size_t i = 0; i < ui::kResultColumns.size(); ++i) {
        captions << QString::fromUtf8(ui::kResultColumns[i].caption.data(),
                                      static_cast<qsizetype>(ui::kResultColumns[i].caption.size()));
        setColumnWidth(static_cast<int>(i), ui::kResultColumns[i].width);
    }
    setHorizontalHeaderLabels(captions);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
}

void ResultList::AddRow(const std::vector<std::string>& cells) {
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        const std::string text =
            column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : "";
        setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
    }
}

void ResultList::ReplaceRows(const std::vector<std::vector<std::string>>& rows) {
    setUpdatesEnabled(false);
    setSortingEnabled(false);
    setRowCount(0);
    setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const auto& cells = rows[static_cast<size_t>(row)];
        for (int column = 0; column < columnCount(); ++column) {
            const std::string& text =
                column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : "";
            setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
        }
    }
    setUpdatesEnabled(true);
}

int ResultList::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void ResultList::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A list view drops its selection when the click hits no row.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    emit LeftClicked();
}

}  // namespace velmora::app
