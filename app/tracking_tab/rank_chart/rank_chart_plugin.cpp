// The plugin's entry: hands out rank chart views to the tracking tab.
#include <QObject>
#include <QtPlugin>

#include "app/tracking_tab/rank_chart/rank_chart_view.h"
#include "app/tracking_tab/rank_chart_interface.h"

namespace velmora::app {

class RankChartPlugin final : public QObject, public RankChartFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VelmoraRankChartFactory_iid)
    Q_INTERFACES(velmora::app::RankChartFactory)

  public:
    RankChartView* CreateView(QWidget* parent) override { return new RankChartWidget(parent); }
};

}  // namespace velmora::app

#include "rank_chart_plugin.moc"
