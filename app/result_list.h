// The report-style result list: three columns, grid lines, one whole row
// selected at a time, and a click signal that also fires on an empty area.
// A sponsored product's row keeps its cells and is marked beside them: a
// tinted row, a "广告" mark drawn before the title, and a tooltip. A right
// click offers the rows as a CSV file; the list's place on its tab is fixed,
// so the export has no button of its own.
#pragma once

#include <QColor>
#include <QTableWidget>

class QMenu;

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
    // The role on a row's first item that holds the page it was read from.
    static constexpr int kPageRole = Qt::UserRole + 2;
    static constexpr const char* kExportAction = "导出为CSV…";
    static constexpr const char* kPageCaption = "页码";
    static constexpr const char* kAdCaption = "广告";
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
    // The page a row was read from; empty for a row added without one.
    std::string PageOfRow(int row) const;

    // The rows as a CSV file: the page, the list's own columns in order, and
    // whether the product is an ad ("是" or "否").
    std::string ToCsv() const;

    // The menu a right click opens, owned by the caller; its export item is
    // disabled while the list is empty.
    QMenu* MakeContextMenu();

  signals:
    // A left click anywhere in the list, after the selection has followed it.
    void LeftClicked();
    // The seller chose to save the rows as a CSV file.
    void ExportRequested();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace velmora::app
