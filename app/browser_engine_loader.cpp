#include "app/browser_engine_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace velmora::app {

QString BrowserEngineFileName() {
    return QStringLiteral(VELMORA_BROWSER_ENGINE_FILE);
}

LoadedEngine LoadBrowserEngine(const QString& folder) {
    const QString base = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    const QString path = QDir(base).filePath(BrowserEngineFileName());
    if (!QFileInfo::exists(path)) {
        return {nullptr, QStringLiteral("浏览器引擎不可用：程序目录中没有浏览器组件 %1。")
                             .arg(BrowserEngineFileName())};
    }
    // Never unloaded: Chromium's processes and threads live until the program ends.
    QPluginLoader loader(path);
    auto* factory = qobject_cast<browser::BrowserEngineFactory*>(loader.instance());
    if (factory == nullptr) {
        return {nullptr, QStringLiteral("浏览器引擎不可用：浏览器组件无法加载（%1）。")
                             .arg(loader.errorString())};
    }
    return {factory, {}};
}

}  // namespace velmora::app
