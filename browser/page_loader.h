// Loads one marketplace page in the engine, the way a shopper reads it: lets
// its scripts run, scrolls down screen by screen so the lazily loaded half
// arrives, waits until the count of products stands still, and hands over the
// rendered document. Lives on the window thread, like every engine object.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_engine.h"
#include "browser/settle_watch.h"
#include "web/page_fetcher.h"

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QUrl;

namespace velmora::browser {

using LoadDone = std::function<void(web::FetchResult result, FetchTrace trace)>;

class PageLoader final : public QObject {
    Q_OBJECT

  public:
    PageLoader(QWebEngineProfile* profile, const EngineSetup& setup, QObject* parent = nullptr);
    ~PageLoader() override;

    // Starts a load; `done` is called once, on this thread, unless Abort or
    // another Start comes first (a load the fetcher gave up on is not
    // answered).
    void Start(const web::FetchRequest& request, LoadDone done);
    // Ends the load under way, if any, without an answer.
    void Abort();

    QWebEngineView* View() const { return view_; }

  private:
    // Whether `url` is on the marketplace this load belongs to.
    bool OnMarketplace(const QUrl& url) const;
    // Asked by the page before its document is replaced.
    bool AdmitNavigation(const QUrl& url);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnLoaded();
    void OnRendererGone();
    void LookAtPage();
    void ReadDocument();
    void ReadText(std::optional<std::vector<std::string>> listedSkus);
    void Fail(web::FetchFailure failure);
    void Finish(web::FetchResult result);
    void Reset();

    const EngineSetup setup_;
    QWebEngineView* view_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QTimer lookTimer_;
    QTimer loadBound_;
    QElapsedTimer sinceLoad_;
    // Tells a late answer of the page's asynchronous calls from the load it
    // was asked for.
    quint64 generation_ = 0;
    bool active_ = false;
    bool lookPending_ = false;
    bool loaded_ = false;
    // The page tried to leave the marketplace during this load (and was kept).
    bool leftMarketplace_ = false;
    std::string startUrl_;
    long httpStatus_ = 200;
    std::unique_ptr<SettleWatch> watch_;
    LoadDone done_;
};

// Whether the program draws on a real display (not the offscreen platform):
// there the engine's view is a real window.
bool OnADisplay();

// How Chromium's network error codes read as our fetch failures.
web::FetchFailure FailureOfNetError(int code);

}  // namespace velmora::browser
