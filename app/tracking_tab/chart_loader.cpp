#include "app/tracking_tab/chart_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include "app/install_layout.h"

namespace velmora::app {

QString RankChartFileName() {
    return QStringLiteral(VELMORA_RANK_CHART_FILE);
}

LoadedChart LoadRankChart(const QString& folder) {
    // Beside the program in a build tree, in lib/velmora of an installed one.
    const QString base =
        folder.isEmpty()
            ? QString::fromStdString(
                  CompanionFolder(QCoreApplication::applicationDirPath().toStdString()).string())
            : folder;
    const QString path = QDir(base).filePath(RankChartFileName());
    if (!QFileInfo::exists(path)) {
        return {nullptr,
                QStringLiteral("排名图表不可用：程序目录中没有图表组件 %1。列表和检查照常使用。")
                    .arg(RankChartFileName())};
    }
    // The loader is never unloaded: chart views made by the plugin live on.
    QPluginLoader loader(path);
    QObject* instance = loader.instance();
    auto* factory = qobject_cast<RankChartFactory*>(instance);
    if (factory == nullptr) {
        return {nullptr,
                QStringLiteral("排名图表不可用：图表组件无法加载（%1）。列表和检查照常使用。")
                    .arg(loader.errorString())};
    }
    return {factory, {}};
}

}  // namespace velmora::app
