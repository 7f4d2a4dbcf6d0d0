// The report-style result list: three columns, grid lines, one whole row
// selected at a time, and a click signal that also fires on an empty area.
#pragma once

#include <QTableWidget>

#include <string>
#include <vector>

namespace velmora::app {

class ResultList final : public QTableWidget {
    Q_OBJECT

  public:
    explicit ResultList(QWidget* parent = nullptr);

    void AddRow(const std::vector<std::string>& cells);
    // Replaces every row with painting held off, so a page of products costs
    // one repaint instead of one per row.
    void ReplaceRows(const std::vector<std::vector<std::string>>& rows);
    // The selected row, or -1 when none is.
    int SelectedRow() const;

  signals:
    // A left click anywhere in the list, after the selection has followed it.
    void LeftClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace velmora::app
