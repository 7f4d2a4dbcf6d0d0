#include "app/browser_engine_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QSurfaceFormat>

// Qt's own setter of the context every OpenGL context of the program shares
// with; exported by Qt GUI, without a public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace velmora::app {

void ProvideSharedOpenGLContext() {
    if (QOpenGLContext::globalShareContext() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    // Post routines run last-in first-out: the engine's own clean-up, added
    // when it starts, runs before this one, while the platform is still there.
    qAddPostRoutine([] {
        delete QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
    });
}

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
    // Before the library loads: Qt WebEngine looks for the context as it loads.
    ProvideSharedOpenGLContext();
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
