#include "app/tracking_tab/rank_chart/rank_chart_view.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QHelpEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineF>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora::app {
namespace {

using tracking::MarkerKind;

constexpr qint64 kMillisecondsPerSecond = 1000;

const QColor kRankColour(0x1f, 0x6f, 0xc5);
// A dot on every check while they stand apart; beyond this many in one line
// the dots would touch, and drawing them costs the window most of a chart's
// layout (years of daily checks): the line alone, its points still answer
// the pointer.
constexpr std::size_t kMostDottedPoints = 150;
// Competitors in thinner, dashed lines of colours apart from the seller's
// blue and the markers' grey, orange and red.
const QColor kCompetitorColours[] = {QColor(0x2e, 0x9e, 0x5b), QColor(0x8e, 0x44, 0xad),
                                     QColor(0x17, 0xa2, 0xb8), QColor(0xb0, 0x7d, 0x2b),
                                     QColor(0xd8, 0x4f, 0xa0)};

struct MarkerStyle {
    MarkerKind kind;
    const char* name;
    QColor colour;
    QScatterSeries::MarkerShape shape;
};

// Three kinds the eye must tell apart at a glance, also in grey scale:
// colour and shape both differ.
const MarkerStyle kMarkerStyles[] = {
    {MarkerKind::NotFound, "未上榜", QColor(0x80, 0x80, 0x80), QScatterSeries::MarkerShapeCircle},
    {MarkerKind::Stopped, "已停止", QColor(0xe0, 0x8a, 0x00), QScatterSeries::MarkerShapeRectangle},
    {MarkerKind::Failed, "检查失败", QColor(0xc6, 0x28, 0x28), QScatterSeries::MarkerShapeTriangle},
};

// The points a line is drawn through: all of them while there are fewer
// than `buckets` pairs; else, for each of `buckets` equal slices of the time
// axis, the highest and the lowest rank in it, in time order. A screen shows
// no more, and the chart lays out every point it is given, on the window
// thread, years of daily checks at a time. Tooltips keep every point.
QList<QPointF> Thinned(const QList<QPointF>& values, double from, double to, int buckets) {
    if (values.size() <= 2 * buckets || to <= from) {
        return values;
    }
    QList<QPointF> kept;
    kept.reserve(2 * buckets + 2);
    const double width = (to - from) / buckets;
    qsizetype i = 0;
    while (i < values.size()) {
        const auto bucket = static_cast<qint64>((values[i].x() - from) / width);
        qsizetype lowest = i;
        qsizetype highest = i;
        qsizetype j = i;
        for (; j < values.size() && static_cast<qint64>((values[j].x() - from) / width) == bucket;
             ++j) {
            lowest = values[j].y() < values[lowest].y() ? j : lowest;
            highest = values[j].y() > values[highest].y() ? j : highest;
        }
        kept.push_back(values[std::min(lowest, highest)]);
        if (lowest != highest) {
            kept.push_back(values[std::max(lowest, highest)]);
        }
        i = j;
    }
    return kept;
}

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series)) {
        marker->setVisible(false);
    }
}

// An axis labelled at the model's ticks only, with a grid line at each: the
// value axis' own ticks fall on odd values and print alike ("1, 1, 2, 2").
QCategoryAxis* TickAxis(const std::vector<tracking::ChartTick>& ticks, double scale, double from,
                        double to, QStringList& labels) {
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(from);
    axis->setRange(from, to);
    for (const tracking::ChartTick& tick : ticks) {
        const QString label = QString::fromStdString(tick.label);
        axis->append(label, tick.value * scale);
        labels.push_back(label);
    }
    QPen grid(QColor(0, 0, 0, 40));
    grid.setStyle(Qt::DashLine);
    axis->setGridLinePen(grid);
    return axis;
}

}  // namespace

int RankChartWidget::ThinningBuckets() const {
    // One slice per two pixels of the widget when drawn, and at least 300:
    // six hundred points across are more than a screen-wide window shows.
    return std::max(300, width() / 2);
}

RankChartWidget::RankChartWidget(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(200, 150);
    Show({});
}

void RankChartWidget::Clear() {
    mapped_ = nullptr;
    contents_ = {};
    toolTips_.clear();
    drawn_.clear();
}

void RankChartWidget::Track(QXYSeries* series, std::vector<Drawn> points) {
    if (mapped_ == nullptr) {
        mapped_ = series;
    }
    drawn_.insert(drawn_.end(), points.begin(), points.end());
}

QScatterSeries* RankChartWidget::AddMarkers(const tracking::ChartModel& model, MarkerKind kind) {
    const auto* style = std::find_if(std::begin(kMarkerStyles), std::end(kMarkerStyles),
                                     [kind](const MarkerStyle& s) { return s.kind == kind; });
    std::vector<Drawn> points;
    for (const tracking::ChartMarker& marker : model.markers) {
        if (marker.kind == kind) {
            points.push_back(
                {QPointF(static_cast<double>(marker.utcSeconds * kMillisecondsPerSecond),
                         tracking::MarkerRank(model, kind)),
                 marker.record});
        }
    }
    if (points.empty()) {
        return nullptr;
    }
    auto* series = new QScatterSeries();
    series->setName(QString::fromUtf8(style->name));
    series->setColor(style->colour);
    series->setBorderColor(style->colour.darker(130));
    series->setMarkerShape(style->shape);
    series->setMarkerSize(9);
    // In one go: a point at a time, the series tells each addition on its own.
    QList<QPointF> values;
    values.reserve(static_cast<qsizetype>(points.size()));
    for (const Drawn& point : points) {
        values.push_back(point.value);
    }
    series->append(values);
    Track(series, std::move(points));
    return series;
}

void RankChartWidget::Show(const RankChartData& data) {
    Clear();
    toolTips_ = data.toolTips;
    const tracking::ChartModel& model = data.model;
    const bool empty = model.runs.empty() && model.markers.empty();

    auto* chart = new QChart();
    chart->setTitle(empty ? data.emptyNote : data.title);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    if (empty) {
        contents_.note = data.emptyNote;
    }
    // The axes are the model's, worked out by the tab: this library links
    // nothing of the program's.
    const double first = static_cast<double>(model.timeAxisFrom * kMillisecondsPerSecond);
    const double last = static_cast<double>(model.timeAxisTo * kMillisecondsPerSecond);
    // No axis titles: in a short chart Qt elides a title to "⋮", and the
    // labels (第3页, 05-02) say what the axes are.
    auto* timeAxis =
        TickAxis(model.timeTicks, kMillisecondsPerSecond, first, last, contents_.timeLabels);
    auto* rankAxis =
        TickAxis(model.rankTicks, 1, model.rankAxisTop,
                 std::max(model.rankAxisBottom, model.rankAxisTop + 1), contents_.rankLabels);
    rankAxis->setReverse(true);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(rankAxis, Qt::AlignLeft);

    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(rankAxis);
    };

    // A line through `points`, whose tooltips start at `firstTip` in toolTips_.
    auto addLine = [&](const std::vector<tracking::ChartPoint>& points, const QString& name,
                       const QPen& pen, qreal markerSize, std::size_t firstTip) {
        auto* line = new QLineSeries();
        line->setName(name);
        line->setPen(pen);
        line->setPointsVisible(points.size() <= kMostDottedPoints);
        line->setMarkerSize(markerSize);
        std::vector<Drawn> drawn;
        QList<QPointF> values;
        values.reserve(static_cast<qsizetype>(points.size()));
        for (const tracking::ChartPoint& point : points) {
            const QPointF value(static_cast<double>(point.utcSeconds * kMillisecondsPerSecond),
                                static_cast<double>(point.overallRank));
            values.push_back(value);
            drawn.push_back({value, firstTip + point.record});
        }
        line->append(Thinned(values, first, last, ThinningBuckets()));
        Track(line, std::move(drawn));
        attach(line);
        return line;
    };

    QPen rankPen(kRankColour);
    rankPen.setWidthF(2);
    for (const std::vector<tracking::ChartPoint>& run : model.runs) {
        QLineSeries* line = addLine(run, QStringLiteral("总排名"), rankPen, 5, 0);
        // One legend entry for the rank however often a gap breaks its line.
        if (contents_.rankLines > 0) {
            HideFromLegend(chart, line);
        }
        ++contents_.rankLines;
        contents_.pointsPerLine.push_back(static_cast<int>(run.size()));
    }

    for (std::size_t c = 0; c < model.competitors.size(); ++c) {
        const tracking::CompetitorLine& competitor = model.competitors[c];
        // Their tooltips follow the records' in one list.
        const std::size_t firstTip = toolTips_.size();
        if (c < data.competitorToolTips.size()) {
            toolTips_.insert(toolTips_.end(), data.competitorToolTips[c].begin(),
                             data.competitorToolTips[c].end());
        }
        const QString name = c < static_cast<std::size_t>(data.competitorNames.size())
                                 ? data.competitorNames[static_cast<qsizetype>(c)]
                                 : QString::fromStdString(competitor.sku);
        QPen pen(kCompetitorColours[c % std::size(kCompetitorColours)]);
        pen.setWidthF(1.5);
        pen.setStyle(Qt::DashLine);
        addLine(competitor.points, name, pen, 4, firstTip);
        contents_.competitorLines.push_back(name);
        contents_.competitorPoints.push_back(static_cast<int>(competitor.points.size()));
    }

    for (const MarkerStyle& style : kMarkerStyles) {
        if (QScatterSeries* markers = AddMarkers(model, style.kind)) {
            attach(markers);
            const int count = markers->count();
            switch (style.kind) {
                case MarkerKind::NotFound:
                    contents_.notFoundMarkers = count;
                    break;
                case MarkerKind::Stopped:
                    contents_.stoppedMarkers = count;
                    break;
                case MarkerKind::Failed:
                    contents_.failedMarkers = count;
                    break;
            }
        }
    }
    chart->legend()->setVisible(!empty);

    timeSpan_ = last - first;
    rankSpan_ = rankAxis->max() - rankAxis->min();
    contents_.rankAxisReversed = rankAxis->isReverse();
    contents_.rankAxisTop = rankAxis->min();
    contents_.rankAxisBottom = rankAxis->max();

    QChart* previous = this->chart();
    setChart(chart);
    delete previous;
}

const RankChartWidget::Drawn* RankChartWidget::Nearest(QPointF value) const {
    // Distances in shares of each axis' span, so milliseconds and ranks weigh alike.
    const double xSpan = std::max(1.0, timeSpan_);
    const double ySpan = std::max(1.0, rankSpan_);
    const Drawn* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const Drawn& drawn : drawn_) {
        const double dx = (drawn.value.x() - value.x()) / xSpan;
        const double dy = (drawn.value.y() - value.y()) / ySpan;
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = &drawn;
        }
    }
    return nearest;
}

QString RankChartWidget::ToolTipNear(QPointF value) const {
    const Drawn* nearest = Nearest(value);
    if (nearest == nullptr || nearest->record >= toolTips_.size()) {
        return {};
    }
    return toolTips_[nearest->record];
}

QPoint RankChartWidget::PositionOf(QPointF value) const {
    if (mapped_ == nullptr) {
        return {};
    }
    return mapFromScene(chart()->mapToScene(chart()->mapToPosition(value, mapped_)));
}

bool RankChartWidget::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QChartView::viewportEvent(event);
    }
    // The scene would answer a resting pointer with its items' tooltips,
    // which are none, and hide ours: the chart answers it here instead, for
    // any point within a few pixels of the pointer.
    auto* help = static_cast<QHelpEvent*>(event);
    constexpr int kReach = 12;  // pixels
    QString tip;
    QPoint drawnAt;
    if (mapped_ != nullptr) {
        const QPointF inChart = chart()->mapFromScene(mapToScene(help->pos()));
        const Drawn* nearest = Nearest(chart()->mapToValue(inChart, mapped_));
        if (nearest != nullptr && nearest->record < toolTips_.size()) {
            drawnAt = PositionOf(nearest->value);
            if (QLineF(drawnAt, help->pos()).length() <= kReach) {
                tip = toolTips_[nearest->record];
            }
        }
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Hidden again once the pointer leaves the point.
        const QRect around(drawnAt - QPoint(kReach, kReach), QSize(2 * kReach, 2 * kReach));
        QToolTip::showText(help->globalPos(), tip, viewport(), around);
    }
    return true;
}

}  // namespace velmora::app
