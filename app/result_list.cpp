#include "app/result_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>

#include "tracking/csv.h"
#include "ui/window_layout.h"

namespace velmora::app {
namespace {

constexpr int kTitleColumn = 1;

// Qt measures a header's captions as if they were bold, so that a highlighted
// section never outgrows its size. The list's captions are never highlighted,
// and measuring them in bold would load a bold face of each font only to lay
// out the first paint; they are measured in the font they are drawn in.
class CaptionHeader final : public QHeaderView {
  public:
    using QHeaderView::QHeaderView;

  protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

// Draws an ad row's title cell as the list would, with the "广告" mark
// before the title. The mark is painted, never put into the cell: the
// cell's text is what the detail windows and the history read.
class AdMarkDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // A title read from the markup keeps the line breaks around its parts
    // ("\n\t\t<em>…"), and a cell shows only its first line: often none but
    // "…". The cell shows the title on one line; its text stays as read.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = option->text.simplified();
    }

  public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.data(ResultList::kAdRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString title = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // Background, tint, selection and focus, as for any other cell.
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);

        QFont markFont = item.font;
        if (markFont.pixelSize() > 0) {
            markFont.setPixelSize(std::max(9, markFont.pixelSize() - 2));
        } else {
            markFont.setPointSizeF(std::max(6.0, markFont.pointSizeF() - 1.5));
        }
        const QFontMetrics markMetrics(markFont);
        const QString mark = QString::fromUtf8(ResultList::kAdMark);
        const int markWidth = markMetrics.horizontalAdvance(mark) + 6;
        const int markHeight = std::min(markMetrics.height() + 2, textArea.height());
        const QRect markRect(textArea.left() + 1, textArea.center().y() - markHeight / 2 + 1,
                             markWidth, markHeight);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(ResultList::kAdMarkColour);
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(QRectF(markRect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->setFont(markFont);
        painter->drawText(markRect, Qt::AlignCenter, mark);

        const QRect titleRect = textArea.adjusted(markWidth + 5, 0, 0, 0);
        const bool selected = item.state & QStyle::State_Selected;
        painter->setFont(item.font);
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(item.font).elidedText(title, Qt::ElideRight, titleRect.width()));
        painter->restore();
    }
};

QTableWidgetItem* MakeItem(const std::string& text, bool ad) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (ad) {
        item->setData(ResultList::kAdRole, true);
        item->setBackground(ResultList::kAdRowTint);
        item->setToolTip(QString::fromUtf8(ResultList::kAdToolTip));
    }
    return item;
}

}  // namespace

ResultList::ResultList(QWidget* parent) : QTableWidget(parent) {
    setHorizontalHeader(new CaptionHeader(Qt::Horizontal, this));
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
    setItemDelegateForColumn(kTitleColumn, new AdMarkDelegate(this));
}

void ResultList::AddRow(const std::vector<std::string>& cells) {
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        const std::string text =
            column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : "";
        setItem(row, column, MakeItem(text, false));
    }
}

void ResultList::ReplaceRows(const std::vector<ui::ListRow>& rows) {
    static const std::string kEmpty;
    setUpdatesEnabled(false);
    setSortingEnabled(false);
    setRowCount(0);
    setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const ui::ListRow& source = rows[static_cast<size_t>(row)];
        for (int column = 0; column < columnCount(); ++column) {
            const std::string& text = column < static_cast<int>(source.cells.size())
                                          ? source.cells[static_cast<size_t>(column)]
                                          : kEmpty;
            setItem(row, column, MakeItem(text, source.ad));
        }
        if (!source.page.empty()) {
            item(row, 0)->setData(kPageRole, QString::fromStdString(source.page));
        }
    }
    setUpdatesEnabled(true);
}

bool ResultList::IsAdRow(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    return first && first->data(kAdRole).toBool();
}

std::string ResultList::PageOfRow(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    return first ? first->data(kPageRole).toString().toStdString() : std::string();
}

std::string ResultList::ToCsv() const {
    std::vector<std::string> header{kPageCaption};
    for (int column = 0; column < columnCount(); ++column) {
        const QTableWidgetItem* caption = horizontalHeaderItem(column);
        header.push_back(caption ? caption->text().toStdString() : std::string());
    }
    header.emplace_back(kAdCaption);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string> cells{PageOfRow(row)};
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem* cell = item(row, column);
            cells.push_back(cell ? cell->text().toStdString() : std::string());
        }
        cells.emplace_back(IsAdRow(row) ? "是" : "否");
        rows.push_back(std::move(cells));
    }
    return tracking::CsvDocument(header, rows);
}

QMenu* ResultList::MakeContextMenu() {
    auto* menu = new QMenu(this);
    QAction* exportAction = menu->addAction(QString::fromUtf8(kExportAction));
    exportAction->setEnabled(rowCount() > 0);
    connect(exportAction, &QAction::triggered, this, &ResultList::ExportRequested);
    return menu;
}

void ResultList::contextMenuEvent(QContextMenuEvent* event) {
    // The list may go while the menu is open (the window closes under it).
    const QPointer<QMenu> menu(MakeContextMenu());
    menu->exec(event->globalPos());
    delete menu.data();
    event->accept();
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
