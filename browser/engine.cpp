#include "browser/engine.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "browser/browser_identity.h"
#include "browser/cookie_mirror.h"
#include "browser/engine_fetcher.h"
#include "browser/page_loader.h"
#include "browser/sign_in_window.h"

namespace velmora::browser {

namespace {

// Every request of the profile (a fetch's page, the sign-in window's) goes
// out as Chrome's would, with its client hints. On an unusable proxy route
// none goes out at all: the seller named a proxy, so no request may go
// direct instead.
class ProfileRequests final : public QWebEngineUrlRequestInterceptor {
  public:
    ProfileRequests(BrowserIdentity identity, bool closed, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent),
          identity_(std::move(identity)),
          closed_(closed) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (closed_) {
            info.block(true);
            return;
        }
        AddClientHints(info, identity_);
    }

  private:
    const BrowserIdentity identity_;
    const bool closed_;
};

}  // namespace

QString ProfileFolderProblem(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return QString::fromStdString(folder.string() + ": " + error.message());
    }
    // The profile holds the seller's signed-in cookies: theirs alone to read.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    // Permission bits say little to root, and Chromium fails silently: try a write.
    const std::filesystem::path probe = folder / ".velmora-write-probe";
    {
        errno = 0;
        std::ofstream out(probe, std::ios::trunc);
        if (!out || !(out << "ok") || !out.flush()) {
            const int why = errno != 0 ? errno : EACCES;
            return QString::fromStdString(folder.string() + ": " + std::strerror(why));
        }
    }
    std::filesystem::remove(probe, error);
    return {};
}

Engine::Engine(const EngineSetup& setup, RouteState route) {
    if (!setup.profileFolder.empty()) {
        profileProblem_ = ProfileFolderProblem(setup.profileFolder);
    }
    if (!setup.profileFolder.empty() && profileProblem_.isEmpty()) {
        profile_ = new QWebEngineProfile(QString::fromUtf8(kProfileName), this);
        profile_->setPersistentStoragePath(QString::fromStdString(setup.profileFolder.string()));
        profile_->setCachePath(QString::fromStdString((setup.profileFolder / "cache").string()));
        // A seller who signed in stays signed in until signing out, as a
        // browser's "remember me" keeps them.
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        mirror_ = new CookieMirror(profile_->cookieStore(), setup.cookieJar, this);
        profileProblem_ = SeedFromJar(profile_->cookieStore(), setup.laterCookies);
    } else {
        // No name: off the record, nothing written to disk.
        profile_ = new QWebEngineProfile(this);
        const QString jarProblem = SeedFromJar(profile_->cookieStore(), setup.cookieJar);
        if (profileProblem_.isEmpty()) {
            profileProblem_ = jarProblem;
        }
    }
    // Both the fetch pages and the sign-in window are pages of this profile:
    // the marketplace meets one browser.
    const BrowserIdentity identity = ChromeIdentityOf(
        profile_->httpUserAgent(), QString::fromLatin1(qWebEngineChromiumVersion()));
    PresentAsChrome(profile_, identity);
    profile_->setUrlRequestInterceptor(
        new ProfileRequests(identity, route == RouteState::Unusable, profile_));
    loader_ = new PageLoader(profile_, setup, this);
    fetcher_ = std::make_unique<EngineFetcher>(loader_, setup, route);
}

Engine::~Engine() {
    for (const QPointer<QWidget>& window : windows_) {
        delete window.data();
    }
    fetcher_.reset();
    // Pages before their profile, or Chromium warns and may crash at exit.
    delete loader_;
    loader_ = nullptr;
}

web::PageFetcher& Engine::Fetcher() {
    return *fetcher_;
}

FetchTrace Engine::LastTrace() const {
    return fetcher_->LastTrace();
}

QWidget* Engine::CreateSignInWindow(QWidget* parent, const QUrl& signInPage) {
    auto* window = new SignInWindow(profile_, mirror_, signInPage, parent);
    windows_.append(window);
    return window;
}

bool Engine::SignOut(QString* problem) {
    if (mirror_ != nullptr) {
        return mirror_->Clear(problem);
    }
    profile_->cookieStore()->deleteAllCookies();
    return true;
}

}  // namespace velmora::browser
