/*
 * Shows one tracked check's competitors in a dialog: a summary label built from the latest and
 * previous checks, a tree with one row per competitor plus rows for charted SKUs the latest check
 * no longer lists, and a label counting the ticks. LimitTicks caps the ticks; it runs once at
 * construction and again on every itemChanged. Chosen reads the ticks back from the SKU stored on
 * each row, and Ask returns them only when the seller accepts. CompetitorPointText stands apart
 * from the dialog: it builds the chart tooltip for one competitor's point.
 */
#include "app/tracking_tab/competitors_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/qt_text.h"
#include "app/tracking_tab/tracking_texts.h"
#include "tracking/check_store.h"

namespace velmora::app {
namespace {

// Column indices in header order. kColumnCount sizes the tree, so a new column goes before it and
// needs a header label in the same place.
enum Column { kChart, kMovement, kRank, kPlace, kPrevious, kSku, kAd, kTitle, kColumnCount };

QString LocalTime(const tracking::CheckTime& time) {
    return ToQ(LocalTimeText(time));
}

// Up and Down add the number of places moved after an arrow, e.g. Up by 3 gives the movement word
// then "↑3". Other movements show the word alone.
QString MovementText(const tracking::Competitor& row) {
    const QString word = ToQ(tracking::MovementWord(row.movement));
    switch (row.movement) {
        case tracking::Movement::Up:
            return QStringLiteral("%1 ↑%2").arg(word).arg(row.places);
        case tracking::Movement::Down:
            return QStringLiteral("%1 ↓%2").arg(word).arg(row.places);
        default:
            return word;
    }
}

// Colours are read from the seller's side: New and Up in red, Down and Out in green. Same breaks
// out of the switch to grey.
QColor MovementColour(tracking::Movement movement) {
    switch (movement) {
        case tracking::Movement::New:
        case tracking::Movement::Up:
            return QColor(0xc6, 0x28, 0x28);  // a competitor gaining on the seller
        case tracking::Movement::Down:
        case tracking::Movement::Out:
            return QColor(0x2e, 0x7d, 0x32);
        case tracking::Movement::Same:
            break;
    }
    return QColor(0x60, 0x60, 0x60);
}

}  // namespace

CompetitorsDialog::CompetitorsDialog(const QString& name, const tracking::CompetitorView& view,
                                     const std::vector<std::string>& chosen, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("竞争对手 - %1").arg(name));
    resize(760, 460);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("competitorsSummary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    // Without a latest check there is nothing to compare, so the label only tells the seller to
    // run 全部检查.
    if (!view.latest) {
        summary_->setText(
            QStringLiteral(
                "“%1”还没有读到商品列表的检查。点“全部检查”后，这里会列出排在它前面的商品。")
                .arg(name));
    } else {
        // When the seller's product was found, the summary gives its overall rank. Otherwise it
        // gives how many pages were read, since the list then holds every product on them.
        const bool found = view.latest->outcome == ranking::Outcome::Found;
        QString text = found ? QStringLiteral("%1 的检查中排在“%2”前面的商品（它在总排名第%3位）")
                                   .arg(LocalTime(view.latest->time), name)
                                   .arg(view.latest->overallRank)
                             : QStringLiteral("%1 的检查没有找到“%2”：列出所读%3页的全部商品")
                                   .arg(LocalTime(view.latest->time), name)
                                   .arg(view.latest->pagesRead);
        if (view.previous) {
            // Tallies rows by movement, using the enum's value as the index. Same is counted but
            // not printed, so the four printed counts need not add up to the number of rows.
            int moved[5] = {};
            for (const tracking::Competitor& row : view.rows) {
                ++moved[static_cast<int>(row.movement)];
            }
            text += QStringLiteral("，与 %1 的检查相比：新进%2个，上升%3个，下降%4个，跌出%5个。")
                        .arg(LocalTime(view.previous->time))
                        .arg(moved[static_cast<int>(tracking::Movement::New)])
                        .arg(moved[static_cast<int>(tracking::Movement::Up)])
                        .arg(moved[static_cast<int>(tracking::Movement::Down)])
                        .arg(moved[static_cast<int>(tracking::Movement::Out)]);
        } else {
            text += QStringLiteral("；还没有更早的检查可以比较。");
        }
        summary_->setText(text);
    }
    layout->addWidget(summary_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("competitorsList"));
    list_->setColumnCount(kColumnCount);
    list_->setHeaderLabels({QStringLiteral("画图"), QStringLiteral("变化"),
                            QStringLiteral("总排名"), QStringLiteral("页码位置"),
                            QStringLiteral("上次排名"), QStringLiteral("SKU"),
                            QStringLiteral("广告"), QStringLiteral("标题")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(kChart, 44);
    list_->setColumnWidth(kMovement, 72);
    list_->setColumnWidth(kRank, 56);
    list_->setColumnWidth(kPlace, 90);
    list_->setColumnWidth(kPrevious, 64);
    list_->setColumnWidth(kSku, 110);
    list_->setColumnWidth(kAd, 40);
    // missing starts as every charted SKU and loses each one the latest check lists. E.g. chosen
    // {A, B} with rows A and C leaves {B}, which the loop below appends, ticked.
    std::vector<std::string> missing = chosen;
    for (const tracking::Competitor& row : view.rows) {
        auto* item = new QTreeWidgetItem(list_);
        const bool ticked = std::find(chosen.begin(), chosen.end(), row.sku) != chosen.end();
        missing.erase(std::remove(missing.begin(), missing.end(), row.sku), missing.end());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kChart, ticked ? Qt::Checked : Qt::Unchecked);
        // The SKU is kept in the chart column's UserRole, so Chosen reads it whatever the text
        // columns show.
        item->setData(kChart, Qt::UserRole, ToQ(row.sku));
        item->setText(kMovement, MovementText(row));
        item->setForeground(kMovement, MovementColour(row.movement));
        // Rank and page place are filled only when the competitor appears in this check; otherwise
        // the rank stays blank and the place says it is not on the pages read.
        if (row.now) {
            item->setText(kRank, QString::number(row.now->rank));
            item->setText(kPlace,
                          QStringLiteral("第%1页第%2位").arg(row.now->page).arg(row.now->position));
        } else {
            item->setText(kPlace, QStringLiteral("不在所读页中"));
        }
        if (row.previousRank) {
            item->setText(kPrevious, QString::number(*row.previousRank));
        }
        item->setText(kSku, ToQ(row.sku));
        item->setText(kAd, row.ad ? QStringLiteral("广告") : QString());
        item->setText(kTitle, ToQ(row.title));
        item->setToolTip(kTitle, ToQ(row.title));
    }
    // Charted competitors the latest check did not list keep their tick.
    for (const std::string& sku : missing) {
        auto* item = new QTreeWidgetItem(list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kChart, Qt::Checked);
        item->setData(kChart, Qt::UserRole, ToQ(sku));
        item->setText(kPlace, QStringLiteral("不在所读页中"));
        item->setText(kSku, ToQ(sku));
    }
    // Every tick or untick re-applies the cap. LimitTicks blocks the tree's signals while it
    // changes flags, so this does not recurse.
    connect(list_, &QTreeWidget::itemChanged, this, [this] { LimitTicks(); });
    layout->addWidget(list_, 1);
    // The list runs from rank 1; the first product that moved is what the
    // seller opened it for.
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        if (view.previous && view.rows[i].movement != tracking::Movement::Same) {
            list_->scrollToItem(list_->topLevelItem(static_cast<int>(i)),
                                QAbstractItemView::PositionAtTop);
            break;
        }
    }

    limit_ = new QLabel(this);
    limit_->setObjectName(QStringLiteral("competitorsLimit"));
    layout->addWidget(limit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("画在图上"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Applied once here so that a dialog opened with the cap already reached starts with unticked
    // rows disabled and the count label filled.
    LimitTicks();
}

void CompetitorsDialog::LimitTicks() {
    // At most five lines beside the seller's: more would hide it. Once five
    // are ticked the others cannot be, until one is unticked.
    const std::size_t ticked = Chosen().size();
    const bool full = ticked >= tracking::kMaxCompetitors;
    // Without the blocker, each setFlags would emit itemChanged and re-enter LimitTicks.
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const bool checked = item->checkState(kChart) == Qt::Checked;
        // When full, only unticked rows are disabled, so ticked ones can still be unticked. Below
        // the cap every row is enabled again.
        item->setFlags(full && !checked ? item->flags() & ~Qt::ItemIsEnabled
                                        : item->flags() | Qt::ItemIsEnabled);
    }
    limit_->setText(
        QStringLiteral("勾选的商品（最多%1个）画在排名图上，与自己的排名对比；已勾选%2个。")
            .arg(tracking::kMaxCompetitors)
            .arg(ticked));
}

// Walks the top-level items in list order, so listed competitors come before the rows appended for
// missing SKUs.
std::vector<std::string> CompetitorsDialog::Chosen() const {
    std::vector<std::string> skus;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->checkState(kChart) == Qt::Checked) {
            skus.push_back(item->data(kChart, Qt::UserRole).toString().toStdString());
        }
    }
    return skus;
}

QString CompetitorsDialog::Summary() const {
    return summary_->text();
}

std::optional<std::vector<std::string>> CompetitorsDialog::Ask(
    const QString& name, const tracking::CompetitorView& view,
    const std::vector<std::string>& chosen, QWidget* parent) {
    // The dialog lives on the stack. exec blocks until it closes, and Chosen is read before the
    // dialog is destroyed.
    CompetitorsDialog dialog(name, view, chosen, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Chosen();
}

// The ad marker follows the rank on the same line. The title gets a line of its own only when it
// is not empty.
QString CompetitorPointText(const std::string& sku, const tracking::CompetitorPoint& point) {
    QString text = QStringLiteral("竞争对手 %1\n%2\n第%3页第%4位，总排名%5")
                       .arg(ToQ(sku), LocalTime(point.time))
                       .arg(point.page)
                       .arg(point.position)
                       .arg(point.rank);
    if (point.ad) {
        text += QStringLiteral("（广告）");
    }
    if (!point.title.empty()) {
        text += QStringLiteral("\n") + ToQ(point.title);
    }
    return text;
}

}  // namespace velmora::app
