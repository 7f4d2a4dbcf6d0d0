#include "browser/page_loader.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <chrono>
#include <cstddef>
#include <utility>

#include "browser/list_replies.h"
#include "web/redirect_policy.h"

namespace velmora::browser {
namespace {

// The same cap as the plain client's: a rendered document beyond it is no result page.
constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;

// Chromium's net error codes that have a failure of their own.
constexpr int kAborted = -3;
constexpr int kTimedOut = -7;
constexpr int kConnectionRefused = -102;
constexpr int kConnectionTimedOut = -118;
constexpr int kNameNotResolved = -105;
constexpr int kNameResolutionFailed = -137;
constexpr int kProxyConnectionFailed = -130;
constexpr int kTunnelConnectionFailed = -111;
constexpr int kTooManyRedirects = -310;
constexpr int kUnsafeRedirect = -311;
constexpr int kInvalidUrl = -300;
constexpr int kDisallowedUrlScheme = -301;
constexpr int kUnknownUrlScheme = -302;
constexpr int kContentDecodingFailed = -330;
constexpr int kFirstCertificateError = -299;
constexpr int kLastCertificateError = -200;
// Chromium's handshake and secure-channel failures outside the certificate range.
constexpr int kSslErrors[] = {-107, -110, -112, -113, -117, -123, -125,
                              -126, -129, -134, -141, -148, -172};

}  // namespace

web::FetchFailure FailureOfNetError(int code) {
    using web::FetchFailure;
    switch (code) {
        case kAborted:
            return FetchFailure::Cancelled;
        case kTimedOut:
        case kConnectionTimedOut:
            return FetchFailure::Timeout;
        case kConnectionRefused:
        case kProxyConnectionFailed:
        case kTunnelConnectionFailed:
            return FetchFailure::Refused;
        case kNameNotResolved:
        case kNameResolutionFailed:
            return FetchFailure::Dns;
        case kTooManyRedirects:
            return FetchFailure::RedirectLoop;
        case kUnsafeRedirect:
            return FetchFailure::OffMarketplaceRedirect;
        case kInvalidUrl:
        case kDisallowedUrlScheme:
        case kUnknownUrlScheme:
            return FetchFailure::BadAddress;
        case kContentDecodingFailed:
            return FetchFailure::BadEncoding;
        default:
            break;
    }
    if (code >= kFirstCertificateError && code <= kLastCertificateError) {
        return FetchFailure::Tls;
    }
    for (const int ssl : kSslErrors) {
        if (code == ssl) {
            return FetchFailure::Tls;
        }
    }
    return FetchFailure::Network;
}

bool OnADisplay() {
    const QString platform = QGuiApplication::platformName();
    return QGuiApplication::primaryScreen() != nullptr && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

namespace {

// The page the loader reads. The marketplace's scripts log freely; their
// console is not ours to print. Where the page goes is the loader's to say.
class LoaderPage final : public QWebEnginePage {
  public:
    LoaderPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> admit, QObject* parent)
        : QWebEnginePage(profile, parent), admit_(std::move(admit)) {}

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

    // Every way the document itself is replaced: a load, a server's
    // redirect, a script setting location, a form, a link. Frames inside the
    // page (adverts, a widget) go where they like: only the main frame's
    // document is read.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || admit_(url);
    }

  private:
    std::function<bool(const QUrl&)> admit_;
};

}  // namespace

PageLoader::PageLoader(QWebEngineProfile* profile, const EngineSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup) {
    page_ = new LoaderPage(
        profile, [this](const QUrl& url) { return AdmitNavigation(url); }, this);
    // An error is an answer of ours, not a page of Chromium's to read products from.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    // Copies the page's own list replies aside, for the read to check the
    // cards against; in the page's world, before its scripts, in its main frame.
    QWebEngineScript capture;
    capture.setName(QStringLiteral("list-replies"));
    capture.setSourceCode(QString::fromStdString(ListReplyCaptureScript()));
    capture.setInjectionPoint(QWebEngineScript::DocumentCreation);
    capture.setWorldId(QWebEngineScript::MainWorld);
    capture.setRunsOnSubFrames(false);
    page_->scripts().insert(capture);
    // A hidden page is throttled and never builds its lazy half: the view is
    // shown, at a shopper's window size, but where nobody sees it.
    view_ = new QWebEngineView(setup_.viewHost);
    view_->setPage(page_);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setFixedSize(setup_.viewWidth, setup_.viewHeight);
    if (setup_.viewHost != nullptr) {
        // Past the host's right edge: clipped away, yet shown as far as the engine knows.
        view_->move(setup_.viewHost->width() + 16, 0);
        view_->lower();
    } else {
        // Never the window that keeps the program running once the seller closed theirs.
        view_->setAttribute(Qt::WA_QuitOnClose, false);
        if (OnADisplay()) {
            // A real window, as a shopper's browser has one, kept beneath the
            // seller's windows and never taking focus or input. It stands on a
            // screen: the engine stalls in a window mapped beyond every
            // screen's edge (never exposed, its loads and a script's
            // navigation never finish), and on a display a window that is
            // not to be shown is mapped all the same.
            view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                                  Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
            view_->setAttribute(Qt::WA_ShowWithoutActivating);
            view_->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        } else {
            // No display: drawn in memory, shown as far as the engine knows.
            view_->setAttribute(Qt::WA_DontShowOnScreen);
        }
    }
    view_->show();

    lookTimer_.setInterval(static_cast<int>(setup_.pollInterval.count()));
    loadBound_.setSingleShot(true);
    connect(&lookTimer_, &QTimer::timeout, this, &PageLoader::LookAtPage);
    connect(&loadBound_, &QTimer::timeout, this, [this] { Fail(web::FetchFailure::Timeout); });
    connect(page_, &QWebEnginePage::loadingChanged, this, &PageLoader::OnLoadingChanged);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus) {
                    OnRendererGone();
                }
            });
}

PageLoader::~PageLoader() {
    Abort();
    // The view goes before the page it shows, and the page before its profile.
    delete view_;
    delete page_;
}

void PageLoader::Start(const web::FetchRequest& request, LoadDone done) {
    Abort();
    ++generation_;
    active_ = true;
    loaded_ = false;
    lookPending_ = false;
    leftMarketplace_ = false;
    httpStatus_ = 200;
    startUrl_ = request.url;
    done_ = std::move(done);
    watch_ = std::make_unique<SettleWatch>(setup_.settleBound, setup_.emptyHold);
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        Fail(web::FetchFailure::BadAddress);
        return;
    }
    // Loading gets the same bound as settling; a server that never answers
    // ends here rather than at Chromium's own, far longer limits.
    loadBound_.start(static_cast<int>(setup_.settleBound.count()));
    page_->load(url);
}

void PageLoader::Abort() {
    if (!active_) {
        return;
    }
    Reset();
    page_->triggerAction(QWebEnginePage::Stop);
}

void PageLoader::Reset() {
    active_ = false;
    ++generation_;
    lookTimer_.stop();
    loadBound_.stop();
    lookPending_ = false;
    done_ = nullptr;
}

// Judged from the loading info alone: loadFinished comes before the info
// that says why a load failed.
void PageLoader::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (!active_ || loaded_) {
        return;
    }
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            OnLoaded();
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // The server's own page for an error status is still a page to name.
        httpStatus_ = info.errorCode();
        OnLoaded();
        return;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
        Fail(web::FetchFailure::Tls);
        return;
    }
    const web::FetchFailure failure = FailureOfNetError(info.errorCode());
    if (failure == web::FetchFailure::Cancelled) {
        // A navigation replaced by the next one (a script's redirect): wait for that one.
        return;
    }
    Fail(failure);
}

bool PageLoader::OnMarketplace(const QUrl& url) const {
    // Encoded, as a keyword in the address is on the wire: the check reads
    // addresses as libcurl does.
    return web::RedirectStaysOnMarketplace(url.toString(QUrl::FullyEncoded).toStdString(),
                                           startUrl_, setup_.hosts);
}

bool PageLoader::AdmitNavigation(const QUrl& url) {
    if (OnMarketplace(url)) {
        return true;
    }
    // Refused as it happens, whenever it happens (a result page's script may
    // move on long after the page loaded): the document stays what it was, and
    // a load under way is answered as having left the marketplace. The answer
    // waits for the event loop: Chromium is inside its navigation here.
    if (active_ && !leftMarketplace_) {
        leftMarketplace_ = true;
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_) {
                    Fail(web::FetchFailure::OffMarketplaceRedirect);
                }
            },
            Qt::QueuedConnection);
    }
    return false;
}

void PageLoader::OnLoaded() {
    if (!OnMarketplace(page_->url())) {
        Fail(web::FetchFailure::OffMarketplaceRedirect);
        return;
    }
    loaded_ = true;
    loadBound_.stop();
    sinceLoad_.start();
    LookAtPage();
    lookTimer_.start();
}

void PageLoader::OnRendererGone() {
    if (active_) {
        Fail(web::FetchFailure::BrowserCrashed);
    }
}

void PageLoader::LookAtPage() {
    if (!active_ || !loaded_) {
        return;
    }
    const std::chrono::milliseconds since{sinceLoad_.elapsed()};
    if (lookPending_) {
        // A renderer that stopped answering is as unsettled as a page that keeps changing.
        if (since >= setup_.settleBound) {
            Fail(web::FetchFailure::Unsettled);
        }
        return;
    }
    lookPending_ = true;
    const quint64 generation = generation_;
    QPointer<PageLoader> self(this);
    page_->runJavaScript(QString::fromStdString(LookScript()), QWebEngineScript::ApplicationWorld,
                         [self, generation](const QVariant& answer) {
                             if (!self || generation != self->generation_ || !self->active_) {
                                 return;
                             }
                             self->lookPending_ = false;
                             const QVariantList values = answer.toList();
                             PageLook look;
                             if (values.size() == 3) {
                                 look.products = values[0].toInt();
                                 look.atBottom = values[1].toBool();
                                 look.complete = values[2].toBool();
                             }
                             const std::chrono::milliseconds sinceLoad{self->sinceLoad_.elapsed()};
                             switch (self->watch_->Look(look, sinceLoad)) {
                                 case SettleState::Building:
                                     break;
                                 case SettleState::Settled:
                                     self->ReadDocument();
                                     break;
                                 case SettleState::Unsettled:
                                     self->Fail(web::FetchFailure::Unsettled);
                                     break;
                             }
                         });
}

void PageLoader::ReadDocument() {
    lookTimer_.stop();
    const quint64 generation = generation_;
    QPointer<PageLoader> self(this);
    // The page's own list replies live in its own world, where the capture ran.
    page_->runJavaScript(QString::fromStdString(ListedSkusScript()), QWebEngineScript::MainWorld,
                         [self, generation](const QVariant& listed) {
                             if (!self || generation != self->generation_ || !self->active_) {
                                 return;
                             }
                             std::optional<std::vector<std::string>> skus;
                             if (listed.typeId() == QMetaType::QString) {
                                 skus = ParseListedSkus(listed.toString().toStdString());
                             }
                             self->ReadText(std::move(skus));
                         });
}

void PageLoader::ReadText(std::optional<std::vector<std::string>> listedSkus) {
    const quint64 generation = generation_;
    QPointer<PageLoader> self(this);
    page_->toHtml([self, generation, listedSkus = std::move(listedSkus)](const QString& html) {
        if (!self || generation != self->generation_ || !self->active_) {
            return;
        }
        // Where the page is as its text is taken, not where it first loaded.
        const QUrl at = self->page_->url();
        if (!self->OnMarketplace(at)) {
            self->Fail(web::FetchFailure::OffMarketplaceRedirect);
            return;
        }
        web::FetchResult result;
        result.effectiveUrl = at.toString().toStdString();
        QByteArray bytes = html.toUtf8();
        if (static_cast<std::size_t>(bytes.size()) > kMaxDocumentBytes) {
            self->Fail(web::FetchFailure::TooLarge);
            return;
        }
        result.ok = true;
        result.status = self->httpStatus_;
        result.contentType = "text/html; charset=utf-8";
        result.body.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        result.listedSkus = listedSkus;
        self->Finish(std::move(result));
    });
}

void PageLoader::Fail(web::FetchFailure failure) {
    if (!active_) {
        return;
    }
    if (leftMarketplace_ && failure != web::FetchFailure::Cancelled) {
        // Whatever became of the load after a navigation off the marketplace
        // was refused (Chromium may report the refused redirect as an error
        // of its own first), that refusal is why it failed.
        failure = web::FetchFailure::OffMarketplaceRedirect;
    }
    web::FetchResult result;
    result.failure = failure;
    result.cancelled = failure == web::FetchFailure::Cancelled;
    result.effectiveUrl = page_->url().toString().toStdString();
    page_->triggerAction(QWebEnginePage::Stop);
    Finish(std::move(result));
}

void PageLoader::Finish(web::FetchResult result) {
    FetchTrace trace;
    if (watch_) {
        trace.polls = watch_->Looks();
        trace.lastProductCount = watch_->LastCount();
    }
    trace.settled = result.ok;
    LoadDone done = std::move(done_);
    Reset();
    if (done) {
        done(std::move(result), trace);
    }
}

}  // namespace velmora::browser
