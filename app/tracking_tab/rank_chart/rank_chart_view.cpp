#include "app/tracking_tab/rank_chart/rank_chart_view.h"

#include <QChart>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora::app {
namespace {

using tracking::MarkerKind;

constexpr qint64 kMillisecondsPerSecond = 1000;
// A single check still gets a readable time axis: half a day either side.
constexpr qint64 kLoneCheckMargin = 12 * 3600 * kMillisecondsPerSecond;
// An empty chart shows the past week, so its axes read as a calendar.
constexpr qint64 kEmptySpan = 7 * 24 * 3600 * kMillisecondsPerSecond;
constexpr int kEmptyRankBottom = 10;

const QColor kRankColour(0x1f, 0x6f, 0xc5);

struct MarkerStyle {
    MarkerKind kind;
    const char* name;
    QColor colour;
    QScatterSeries::MarkerShape shape;
};

// Three kinds the eye must tell apart at a glance, also in grey scale:
// colour and shape both differ.
const MarkerStyle kMarkerStyles[] = {
    {MarkerKind::NotFound, "未找到", QColor(0x80, 0x80, 0x80), QScatterSeries::MarkerShapeCircle},
    {MarkerKind::Stopped, "已停止", QColor(0xe0, 0x8a, 0x00), QScatterSeries::MarkerShapeRectangle},
    {MarkerKind::Failed, "检查失败", QColor(0xc6, 0x28, 0x28), QScatterSeries::MarkerShapeTriangle},
};

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series)) {
        marker->setVisible(false);
    }
}

}  // namespace

RankChartWidget::RankChartWidget(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(200, 150);
    Show({});
}

void RankChartWidget::Clear() {
    contents_ = {};
    toolTips_.clear();
    drawn_.clear();
}

void RankChartWidget::Track(QXYSeries* series, std::vector<Drawn> points) {
    connect(series, &QXYSeries::hovered, this, &RankChartWidget::OnHovered);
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
                         static_cast<double>(model.edgeRank)),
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

    auto* timeAxis = new QDateTimeAxis();
    timeAxis->setFormat(QStringLiteral("MM-dd HH:mm"));
    timeAxis->setTitleText(QStringLiteral("检查时间"));
    auto* rankAxis = new QValueAxis();
    rankAxis->setReverse(true);
    rankAxis->setLabelFormat(QStringLiteral("%d"));
    rankAxis->setTitleText(QStringLiteral("总排名"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(rankAxis, Qt::AlignLeft);

    qint64 first = 0;
    qint64 last = 0;
    double bottom = kEmptyRankBottom;
    if (empty) {
        last = QDateTime::currentMSecsSinceEpoch();
        first = last - kEmptySpan;
        contents_.note = data.emptyNote;
    } else {
        first = model.firstUtc * kMillisecondsPerSecond;
        last = model.lastUtc * kMillisecondsPerSecond;
        if (first == last) {
            first -= kLoneCheckMargin;
            last += kLoneCheckMargin;
        } else {
            const qint64 margin = (last - first) / 30;
            first -= margin;
            last += margin;
        }
        bottom = static_cast<double>(std::max<int64_t>(model.edgeRank, 2));
    }
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // A little room below the edge rank, so its markers show whole above the time axis.
    rankAxis->setRange(1, bottom + std::max(1.0, bottom / 25));
    rankAxis->setTickCount(5);

    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(rankAxis);
    };

    // The pages' ends first, so the ranks are drawn over them.
    QPen boundaryPen(QColor(0, 0, 0, 55));
    boundaryPen.setStyle(Qt::DashLine);
    boundaryPen.setWidthF(1);
    for (int64_t boundary : model.pageBoundaries) {
        auto* line = new QLineSeries();
        line->setPen(boundaryPen);
        line->append(static_cast<double>(first), static_cast<double>(boundary));
        line->append(static_cast<double>(last), static_cast<double>(boundary));
        attach(line);
        HideFromLegend(chart, line);
        ++contents_.pageBoundaryLines;
    }

    QPen rankPen(kRankColour);
    rankPen.setWidthF(2);
    for (const std::vector<tracking::ChartPoint>& run : model.runs) {
        auto* line = new QLineSeries();
        line->setName(QStringLiteral("总排名"));
        line->setPen(rankPen);
        line->setPointsVisible(true);
        line->setMarkerSize(5);
        std::vector<Drawn> points;
        QList<QPointF> values;
        values.reserve(static_cast<qsizetype>(run.size()));
        for (const tracking::ChartPoint& point : run) {
            const QPointF value(static_cast<double>(point.utcSeconds * kMillisecondsPerSecond),
                                static_cast<double>(point.overallRank));
            values.push_back(value);
            points.push_back({value, point.record});
        }
        line->append(values);
        Track(line, std::move(points));
        attach(line);
        // One legend entry for the rank however often a gap breaks its line.
        if (contents_.rankLines > 0) {
            HideFromLegend(chart, line);
        }
        ++contents_.rankLines;
        contents_.pointsPerLine.push_back(static_cast<int>(run.size()));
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

    timeSpan_ = static_cast<double>(last - first);
    rankSpan_ = rankAxis->max() - rankAxis->min();
    contents_.rankAxisReversed = rankAxis->isReverse();
    contents_.rankAxisTop = rankAxis->min();
    contents_.rankAxisBottom = rankAxis->max();

    QChart* previous = this->chart();
    setChart(chart);
    delete previous;
}

QString RankChartWidget::ToolTipNear(QPointF value) const {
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
    if (nearest == nullptr || nearest->record >= toolTips_.size()) {
        return {};
    }
    return toolTips_[nearest->record];
}

void RankChartWidget::OnHovered(const QPointF& value, bool entered) {
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), ToolTipNear(value), this);
}

}  // namespace velmora::app
