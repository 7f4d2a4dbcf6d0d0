// The browser engine as the window and the command see it. The engine itself
// (Qt WebEngine, a few hundred megabytes once started) lives in a plugin that
// is loaded the first time a seller uses it; this header is all both sides
// share.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "web/cancel.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::browser {

struct EngineSetup {
    // Where the signed-in profile keeps its cookies and cache. Empty: an
    // off-the-record profile seeded from the cookie jar (a second process may
    // not share a profile folder with the window).
    std::filesystem::path profileFolder;
    // Our copy of the profile's cookies for the plain HTTP client: kept up to
    // date from a persistent profile, read into an off-the-record one.
    std::filesystem::path cookieJar;
    // For a copy of the window's profile: the window's jar, which the window's
    // engine rewrites a moment after each change while the profile's own
    // cookie file may lag by half a minute (Chromium writes it when it
    // pleases). Its cookies are set over the copy's when the engine starts,
    // so a check right after a sign-in is signed in; the jar is only read.
    std::filesystem::path laterCookies;
    // "http://host:port", or none for a direct connection. Applied once,
    // before the first profile is made, to the whole engine; one whose
    // address cannot be read fails every fetch rather than going direct.
    std::optional<std::string> proxy;
    web::MarketplaceHosts hosts;
    // Fired when the program closes: a fetch under way ends at once.
    const web::CancelSource* cancel = nullptr;
    // A page whose product count is still changing this long after it loaded
    // is given up as unsettled.
    std::chrono::milliseconds settleBound{20000};
    // A page showing no product yet may still be asking for its list this
    // long after it loaded; it is read once this has passed (or the bound,
    // when that is shorter) and it stood still.
    std::chrono::milliseconds emptyHold{4000};
    // How often the page is scrolled and its products counted.
    std::chrono::milliseconds pollInterval{200};
    // The view the page is laid out in, as a shopper's window would be.
    int viewWidth = 1280;
    int viewHeight = 900;
    // A window to hold that view just outside its own edge, where nobody sees
    // it while the engine counts it as shown. None: a window of its own, on a
    // display kept beneath the seller's windows, on the offscreen platform
    // drawn in memory only.
    QWidget* viewHost = nullptr;
};

// What the engine saw of one fetch, for tests and the benchmark.
struct FetchTrace {
    int polls = 0;
    int lastProductCount = 0;
    bool settled = false;
};

class BrowserEngine {
  public:
    virtual ~BrowserEngine() = default;

    // Fetches through the engine from any thread but the window thread, which
    // does the loading, so the window stays responsive. One page at a time.
    virtual web::PageFetcher& Fetcher() = 0;
    virtual FetchTrace LastTrace() const = 0;

    // A window showing the marketplace's sign-in page in the engine's
    // profile, deleted when closed.
    virtual QWidget* CreateSignInWindow(QWidget* parent, const QUrl& signInPage) = 0;
    // Forgets the profile's cookies and empties the cookie jar.
    virtual bool SignOut(QString* problem) = 0;
    // Why the engine runs without a persistent profile or a jar; empty when
    // it has both.
    virtual QString ProfileProblem() const = 0;
};

class BrowserEngineFactory {
  public:
    virtual ~BrowserEngineFactory() = default;
    // Call on the window thread, with the application object made. Only the
    // first engine's proxy and sandbox settings take effect.
    virtual std::unique_ptr<BrowserEngine> Create(const EngineSetup& setup) = 0;
};

}  // namespace velmora::browser

#define VELMORA_BROWSER_ENGINE_IID "org.velmora.BrowserEngineFactory/1"
Q_DECLARE_INTERFACE(velmora::browser::BrowserEngineFactory, VELMORA_BROWSER_ENGINE_IID)
