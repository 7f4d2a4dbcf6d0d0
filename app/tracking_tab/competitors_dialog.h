// "竞争对手…": the products ranked above the seller's at a tracked check's
// latest check, how each moved since the check before, and which of them the
// chart draws beside the seller's own line.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "tracking/check_store.h"
#include "tracking/competitors.h"

class QLabel;
class QTreeWidget;

namespace velmora::app {

class CompetitorsDialog final : public QDialog {
    Q_OBJECT

  public:
    // `chosen`: the SKUs charted now; they stay ticked even when the latest
    // check no longer lists them.
    CompetitorsDialog(const QString& name, const tracking::CompetitorView& view,
                      const std::vector<std::string>& chosen, QWidget* parent);

    // The ticked SKUs, in the list's order.
    std::vector<std::string> Chosen() const;
    QTreeWidget* List() const { return list_; }
    QString Summary() const;

    // Shows the dialog; nothing when the seller closes it without 确定.
    static std::optional<std::vector<std::string>> Ask(const QString& name,
                                                       const tracking::CompetitorView& view,
                                                       const std::vector<std::string>& chosen,
                                                       QWidget* parent);

  private:
    void LimitTicks();

    QLabel* summary_ = nullptr;
    QLabel* limit_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

// The tooltip of a competitor's point on the chart.
QString CompetitorPointText(const std::string& sku, const tracking::CompetitorPoint& point);

}  // namespace velmora::app
