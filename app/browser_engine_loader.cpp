#include "app/browser_engine_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QPointer>
#include <QSurfaceFormat>
#include <QThread>

#include "app/install_layout.h"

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

std::shared_ptr<browser::BrowserEngine> ShareOnThisThread(
    std::unique_ptr<browser::BrowserEngine> engine) {
    if (!engine) {
        return nullptr;
    }
    // An object living on this thread that the end is posted to; the
    // application object when this is its thread.
    QObject* home = QCoreApplication::instance();
    QPointer<QObject> receiver =
        home != nullptr && home->thread() == QThread::currentThread() ? home : nullptr;
    QThread* const thread = QThread::currentThread();
    return std::shared_ptr<browser::BrowserEngine>(
        engine.release(), [receiver, thread](browser::BrowserEngine* last) {
            if (QThread::currentThread() == thread) {
                delete last;
                return;
            }
            // With the application object gone there is no loop left to end
            // it on: it then stays until the process exits.
            if (QObject* loop = receiver.data()) {
                QMetaObject::invokeMethod(
                    loop, [last] { delete last; }, Qt::QueuedConnection);
            }
        });
}

QString BrowserEngineFileName() {
    return QStringLiteral(VELMORA_BROWSER_ENGINE_FILE);
}

LoadedEngine LoadBrowserEngine(const QString& folder) {
    // Beside the program in a build tree, in lib/velmora of an installed one.
    const QString base =
        folder.isEmpty()
            ? QString::fromStdString(
                  CompanionFolder(QCoreApplication::applicationDirPath().toStdString()).string())
            : folder;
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
