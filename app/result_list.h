// The report-style result list: three columns, grid lines, one whole row
// selected at a time, and a click signal that also fires on an empty area.
// A sponsored product's row keeps its cells and is marked beside them: a
// tinted row, a "广告" mark drawn before the title, and a tooltip.
#pragma once

#include <QColor>
#include <QTableWidget>

#include <string>
#include <vector>

#include "ui/controls.h"

namespace velmora::app {

class ResultList final : public QTableWidget {
    Q_OBJECT

  public:
    explicit ResultList(QWidget* parent = nullptr);

    // The item data role that marks an ad row's items.
    static constexpr int kAdRole = Qt::UserRole + 1;
    static constexpr QColor kAdRowTint{255, 243, 224};
    static constexpr QColor kAdMarkColour{228, 57, 60};
    static constexpr const char* kAdMark = "广告";
    static constexpr const char* kAdToolTip =
        "广告：商家付费推广的商品，按它在页面上的位置计入排名";

    void AddRow(const std::vector<std::string>& cells);
    // Replaces every row with painting held off, so a page of products costs
    // one repaint instead of one per row.
    void ReplaceRows(const std::vector<ui::ListRow>& rows);
    // The selected row, or -1 when none is.
    int SelectedRow() const;
    bool IsAdRow(int row) const;

  signals:
    // A left click anywhere in the list, after the selection has followed it.
    void LeftClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace velmora::app
