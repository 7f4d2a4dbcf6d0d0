// The rank chart on Qt Charts: a line per run of found checks on a reversed
// rank axis labelled by page over a time axis labelled by whole days or
// hours, and the checks that gave no rank as markers in labelled bands below
// the last page.
#pragma once

#include <QChartView>

#include <vector>

#include "app/tracking_tab/rank_chart_interface.h"

class QAbstractSeries;
class QScatterSeries;
class QXYSeries;

namespace velmora::app {

class RankChartWidget final : public QChartView, public RankChartView {
    Q_OBJECT

  public:
    explicit RankChartWidget(QWidget* parent);

    QWidget* Widget() override { return this; }
    void Show(const RankChartData& data) override;
    RankChartContents Contents() const override { return contents_; }
    QString ToolTipNear(QPointF value) const override;
    QPoint PositionOf(QPointF value) const override;

  protected:
    bool viewportEvent(QEvent* event) override;

  private:
    // A drawn point and the record it stands for.
    struct Drawn {
        QPointF value;
        std::size_t record = 0;
    };

    void Clear();
    void Track(QXYSeries* series, std::vector<Drawn> points);
    QScatterSeries* AddMarkers(const tracking::ChartModel& model, tracking::MarkerKind kind);
    const Drawn* Nearest(QPointF value) const;
    int ThinningBuckets() const;

    RankChartContents contents_;
    std::vector<QString> toolTips_;
    std::vector<Drawn> drawn_;
    // A drawn series, to map between the pointer and the axes' values.
    QXYSeries* mapped_ = nullptr;
    double timeSpan_ = 1;
    double rankSpan_ = 1;
};

}  // namespace velmora::app
