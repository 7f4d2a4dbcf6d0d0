// Loads the rank chart plugin, beside the program or installed with it, once,
// when the tracking tab is first shown: the chart library never slows the start.
#pragma once

#include <QString>

#include "app/tracking_tab/rank_chart_interface.h"

namespace velmora::app {

struct LoadedChart {
    RankChartFactory* factory = nullptr;  // lives until the program ends
    QString problem;                      // why there is none, in plain words
};

// The plugin's file name, as the build names it.
QString RankChartFileName();

// Loads the plugin from `folder` (empty: beside the program, or in
// lib/velmora of an installed tree).
LoadedChart LoadRankChart(const QString& folder);

}  // namespace velmora::app
