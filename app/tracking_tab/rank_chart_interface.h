// The rank chart as the tracking tab sees it. The chart itself lives in a
// plugin loaded when the tab is first shown, so the program starts without
// the chart library; this header is all the two sides share.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtPlugin>

#include <cstddef>
#include <vector>

#include "tracking/chart_model.h"

namespace velmora::app {

// What one tracked check's chart shows, worked out by the tab: the model and,
// for each record it was built from, the rich text of its tooltip.
struct RankChartData {
    tracking::ChartModel model;
    std::vector<QString> toolTips;  // indexed like the model's record numbers
    // For each of the model's competitor lines, the tooltips of its history's points.
    std::vector<std::vector<QString>> competitorToolTips;
    // The legend's name of each competitor line.
    QStringList competitorNames;
    QString title;
    // Shown instead of a chart when there is nothing to draw.
    QString emptyNote;
};

// What the chart holds after Show, so a test can check it without pixels.
struct RankChartContents {
    int rankLines = 0;               // one per unbroken run of found checks
    std::vector<int> pointsPerLine;  // in the order of the runs
    QStringList rankLabels;          // from the top: 第1页, 第2页, …, 未上榜, 检查失败
    QStringList timeLabels;          // from the left
    int notFoundMarkers = 0;         // each kind in a series of its own
    int stoppedMarkers = 0;
    int failedMarkers = 0;
    bool rankAxisReversed = false;  // rank 1 at the top
    double rankAxisTop = 0;         // the axis' smallest value
    double rankAxisBottom = 0;      // its largest, below the bands
    QString note;                   // the plain note of an empty chart
    QStringList competitorLines;    // the legend's names, in the model's order
    std::vector<int> competitorPoints;
};

class RankChartView {
  public:
    virtual ~RankChartView() = default;

    // The widget to place on the tab; it is the view itself, owned by the
    // parent it was created with.
    virtual QWidget* Widget() = 0;
    virtual void Show(const RankChartData& data) = 0;
    virtual RankChartContents Contents() const = 0;
    // The tooltip of the drawn point or marker nearest to `value` (x in
    // milliseconds since the epoch, y a rank), as hovering it shows; empty
    // when nothing is drawn.
    virtual QString ToolTipNear(QPointF value) const = 0;
    // Where `value` is drawn, in the widget's coordinates, so a test can
    // point at it.
    virtual QPoint PositionOf(QPointF value) const = 0;
};

class RankChartFactory {
  public:
    virtual ~RankChartFactory() = default;
    virtual RankChartView* CreateView(QWidget* parent) = 0;
};

}  // namespace velmora::app

#define VelmoraRankChartFactory_iid "org.velmora.RankChartFactory/2"
Q_DECLARE_INTERFACE(velmora::app::RankChartFactory, VelmoraRankChartFactory_iid)
