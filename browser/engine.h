// The engine itself: one profile (persistent and signed in for the window, or
// off the record and seeded from the jar for the command), one page loader and
// the fetcher in front of it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "browser/browser_engine.h"
#include "browser/engine_environment.h"

class QWebEngineProfile;

namespace velmora::browser {

class CookieMirror;
class EngineFetcher;
class PageLoader;

// The name of the persistent profile, which Chromium gives a folder of its own.
inline constexpr char kProfileName[] = "velmora";

class Engine final : public QObject, public BrowserEngine {
    Q_OBJECT

  public:
    // `route` is what UseProxyRoute made of the process's proxy: on an
    // unusable one the engine sends nothing and every fetch fails.
    Engine(const EngineSetup& setup, RouteState route);
    ~Engine() override;

    web::PageFetcher& Fetcher() override;
    FetchTrace LastTrace() const override;
    QWidget* CreateSignInWindow(QWidget* parent, const QUrl& signInPage) override;
    bool SignOut(QString* problem) override;
    QString ProfileProblem() const override { return profileProblem_; }

  private:
    QWebEngineProfile* profile_ = nullptr;
    CookieMirror* mirror_ = nullptr;
    PageLoader* loader_ = nullptr;
    std::unique_ptr<EngineFetcher> fetcher_;
    QString profileProblem_;
    // Sign-in windows show pages of the profile, so they go before it.
    QList<QPointer<QWidget>> windows_;
};

// Why a profile folder cannot hold the profile; empty when it can.
QString ProfileFolderProblem(const std::filesystem::path& folder);

}  // namespace velmora::browser
