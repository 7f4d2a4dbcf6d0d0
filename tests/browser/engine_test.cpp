// The browser engine against pages served on loopback: a script-built list
// whose second half arrives on scroll, a page that never settles, a renderer
// that dies, a redirect loop, a page that leaves the marketplace, a proxy
// that cannot be used, a cancel, the cookie jar a signed-in profile keeps,
// and the browser the engine presents to pages and servers. One engine for the
// whole program: Chromium starts once.
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "browser/engine.h"
#include "browser/engine_environment.h"
#include "browser/page_loader.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "ranking/reading/page_reading.h"
#include "tests/browser/list_reply_page.h"
#include "web/cookie_jar.h"
#include "web/regex_object.h"

namespace velmora::browser {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakeMarketplace;

// Thirty products on load, thirty more once the shopper scrolls near the end,
// the way the marketplace's result pages build their list.
constexpr const char* kLazyListPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>list</title>
<style>li { height: 90px; }</style></head>
<body><ul id="list"></ul>
<script>
function add(from, count) {
  var list = document.getElementById('list');
  for (var i = from; i < from + count; i++) {
    var li = document.createElement('li');
    li.innerHTML = '<div class="p-name"><a href="//item.jd.com/' + (1000 + i) +
        '.html"><em>商品' + i + '</em></a></div>';
    list.appendChild(li);
  }
}
add(0, 30);
var second = false;
window.addEventListener('scroll', function () {
  if (!second && window.scrollY + window.innerHeight > document.body.scrollHeight - 300) {
    second = true;
    setTimeout(function () { add(30, 30); }, 150);
  }
});
</script></body></html>)html";

// A page built by script, as the marketplace's search page is since 2025: an
// empty shell that, a while after it loaded, asks the server for its list and
// draws it ten cards at a time, with a recommendation box beside it. The
// cards carry data-sku under class names made up afresh on every load, and
// nothing on the page has the class p-name.
constexpr const char* kLateCardsPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>cards</title>
<style>div[data-sku] { height: 90px; }</style></head>
<body><div id="root"></div>
<script>
function hashed(name) { return name + '_' + Math.random().toString(36).slice(2, 8); }
function card(sku, title) {
  var c = document.createElement('div');
  c.className = hashed('goodsCard');
  c.setAttribute('data-sku', sku);
  c.innerHTML = '<a href="//item.jd.com/' + sku + '.html" title="' + title + '">' + title + '</a>';
  return c;
}
function draw(skus) {
  var root = document.getElementById('root');
  var list = document.createElement('div');
  list.className = hashed('goodsList');
  root.appendChild(list);
  var box = document.createElement('div');
  box.className = hashed('recommend');
  for (var r = 0; r < 8; r++) {
    box.appendChild(card(900 + r, 'recommended ' + r));
  }
  root.appendChild(box);
  var at = 0;
  (function more() {
    for (var i = 0; i < 10 && at < skus.length; i++, at++) {
      list.appendChild(card(skus[at], 'late card ' + at));
    }
    if (at < skus.length) {
      setTimeout(more, 100);
    }
  })();
}
window.addEventListener('load', function () {
  setTimeout(function () {
    fetch('/late-list').then(function (r) { return r.json(); }).then(draw);
  }, 700);
});
</script></body></html>)html";

// A page that writes down how the browser showing it introduces itself, in
// its own document and in a frame inside it, and then shows its one card.
constexpr const char* kIdentityPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>who</title></head>
<body><div id="list"></div><pre id="seen"></pre>
<iframe id="frame" srcdoc="<p>frame</p>"></iframe>
<script>
function seen(w) {
  var d = w.navigator.userAgentData;
  return {userAgent: w.navigator.userAgent, webdriver: w.navigator.webdriver,
          brands: d ? d.brands : null, mobile: d ? d.mobile : null,
          platform: d ? d.platform : null, languages: w.navigator.languages,
          plugins: w.navigator.plugins.length, visibility: w.document.visibilityState,
          screen: [w.screen.width, w.screen.height]};
}
var frame = document.getElementById('frame');
frame.addEventListener('load', function () {
  navigator.userAgentData.getHighEntropyValues(['fullVersionList']).then(function (high) {
    var out = seen(window);
    out.frame = seen(frame.contentWindow);
    out.fullVersionList = high.fullVersionList;
    document.getElementById('seen').textContent = '@@' + JSON.stringify(out) + '@@';
    // Only now a card: the page settles once it wrote what it saw.
    document.getElementById('list').innerHTML = '<div data-sku="1"><a title="who">who</a></div>';
  });
});
</script></body></html>)html";

// A list that keeps growing: never settles.
constexpr const char* kEndlessPage = R"html(<!DOCTYPE html>
<html><body><ul id="list"></ul>
<script>
var n = 0;
setInterval(function () {
  var li = document.createElement('li');
  li.innerHTML = '<div class="p-name">' + (n++) + '</div>';
  document.getElementById('list').appendChild(li);
}, 50);
</script></body></html>)html";

// A result page that, once loaded, keeps adding to its list and 300 ms later
// moves on by `leave` (a script taking `target`): it never stands still long
// enough to be read before it leaves, so what is read is wherever it went.
std::string LeavingPage(const std::string& leave, const std::string& target) {
    return R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>result</title></head>
<body><ul id="list"></ul>
<form id="form" method="get"></form><a id="link">next</a>
<script>
var n = 0;
setInterval(function () {
  var li = document.createElement('li');
  li.innerHTML = '<div class="p-name"><em>商品' + (n++) + '</em></div>';
  document.getElementById('list').appendChild(li);
}, 30);
window.addEventListener('load', function () {
  setTimeout(function () {
    var target = ')html" +
           target + R"html(';
    )html" +
           leave +
           R"html(
  }, 300);
});
</script></body></html>)html";
}

// What the other site shows: a list of one product, settled at once.
constexpr const char* kFakeListPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><ul><li>
<div class="p-name"><a href="//item.jd.com/666.html"><em>FAKE product from elsewhere</em></a></div>
</li></ul></body></html>)html";

// Runs the window thread's loop until `done` holds; the test's watchdog is
// ctest's own time-out.
template <typename Done>
void SpinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
}

// Fetches on a worker, as the window's queries do, while this thread loads.
web::FetchResult FetchFromWorker(web::PageFetcher& fetcher, const std::string& url) {
    std::future<web::FetchResult> result = std::async(std::launch::async, [&fetcher, url] {
        web::FetchRequest request;
        request.url = url;
        return fetcher.Fetch(request);
    });
    SpinUntil([&] { return result.wait_for(0ms) == std::future_status::ready; });
    return result.get();
}

// What the identity page wrote down, from the document the engine handed over.
QJsonObject SeenIdentity(const std::string& document) {
    const std::size_t from = document.find("@@{");
    const std::size_t to = document.find("}@@", from);
    if (from == std::string::npos || to == std::string::npos) {
        return {};
    }
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(document.substr(from + 2, to - from - 1)))
        .object();
}

std::string HeaderOf(const velmora::testing::ReceivedRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        if (QString::fromStdString(key).compare(QString::fromStdString(name),
                                                Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

int EngineMajor() {
    return QString::fromLatin1(qWebEngineChromiumVersion()).section(QLatin1Char('.'), 0, 0).toInt();
}

// A Chrome of the engine's own release on this machine's platform (Linux),
// nothing that names the engine or a headless browser.
void ExpectChromeOnThisPlatform(const QString& agent) {
    EXPECT_FALSE(agent.contains(QLatin1String("QtWebEngine"), Qt::CaseInsensitive))
        << agent.toStdString();
    EXPECT_FALSE(agent.contains(QLatin1String("Headless"), Qt::CaseInsensitive))
        << agent.toStdString();
    EXPECT_TRUE(agent.startsWith(QLatin1String("Mozilla/5.0 (X11; Linux "))) << agent.toStdString();
    EXPECT_TRUE(agent.contains(QStringLiteral(" Chrome/%1.0.0.0 ").arg(EngineMajor())))
        << agent.toStdString();
    EXPECT_TRUE(agent.endsWith(QLatin1String(" Safari/537.36"))) << agent.toStdString();
}

// The brands as the Sec-CH-UA header lists them.
std::string BrandsAsHeader(const QJsonArray& brands) {
    std::string header;
    for (const QJsonValue& brand : brands) {
        header += (header.empty() ? "\"" : ", \"") +
                  brand[QLatin1String("brand")].toString().toStdString() + "\";v=\"" +
                  brand[QLatin1String("version")].toString().toStdString() + "\"";
    }
    return header;
}

class EngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                             ("velmora-engine-test-" + std::to_string(getpid())));
        std::filesystem::create_directories(*scratch_);
        server_ = new FakeMarketplace();
        cancel_ = new web::CancelSource();
        EngineSetup setup;
        setup.profileFolder = *scratch_ / "profile";
        setup.cookieJar = *scratch_ / "cookies.txt";
        setup.hosts.search = server_->BaseUrl();
        setup.hosts.list = server_->BaseUrl();
        setup.cancel = cancel_;
        setup.settleBound = 4s;
        setup.pollInterval = 100ms;
        engine_ = new Engine(setup, UseProxyRoute(std::nullopt));
    }
    static void TearDownTestSuite() {
        delete engine_;
        delete server_;
        delete cancel_;
        std::error_code ignored;
        std::filesystem::remove_all(*scratch_, ignored);
        delete scratch_;
    }

    static std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

    static inline Engine* engine_ = nullptr;
    static inline FakeMarketplace* server_ = nullptr;
    static inline web::CancelSource* cancel_ = nullptr;
    static inline std::filesystem::path* scratch_ = nullptr;
};

TEST_F(EngineTest, ScrollsUntilTheLazyHalfArrivesAndHandsOverTheWholeList) {
    server_->Serve("/lazy", velmora::testing::HtmlReply(kLazyListPage));
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/lazy"));
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    EXPECT_EQ(result.status, 200);
    EXPECT_NE(result.body.find("商品0<"), std::string::npos);
    EXPECT_NE(result.body.find("商品59<"), std::string::npos);
    EXPECT_EQ(engine_->LastTrace().lastProductCount, 60);
    EXPECT_TRUE(engine_->Fetcher().LoadsSecondHalfItself());
}

TEST_F(EngineTest, WaitsForCardsAListBuiltLateByScriptAndCountsOnlyTheList) {
    std::string skus = "[";
    for (int i = 0; i < 60; ++i) {
        skus += (i > 0 ? "," : "") + std::to_string(100000 + i);
    }
    skus += "]";
    server_->Serve("/late-list", velmora::testing::HtmlReply(skus, "application/json"));
    server_->Serve("/late-cards", velmora::testing::HtmlReply(kLateCardsPage));
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/late-cards"));
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    EXPECT_EQ(engine_->LastTrace().lastProductCount, 60);
    web::RegexObject re;
    const ranking::SavedPageReading reading =
        ranking::ReadSavedPage(re, ranking::SavedPageText(result.body));
    EXPECT_EQ(reading.kind, ranking::PageKind::Products);
    int ranked = 0;
    int side = 0;
    for (const ranking::MarkupProduct& product : reading.products) {
        if (product.side) {
            ++side;
        } else {
            EXPECT_EQ(product.title, "late card " + std::to_string(ranked));
            EXPECT_EQ(product.sku, std::to_string(100000 + ranked));
            ++ranked;
        }
    }
    EXPECT_EQ(ranked, 60);
    EXPECT_EQ(side, 8);
}

TEST_F(EngineTest, HandsOverWhatThePagesOwnListRepliesNamedInPageOrder) {
    velmora::testing::ServeListReplyPage(*server_);
    for (const char* address : {"/list-page", "/list-page?swap"}) {
        SCOPED_TRACE(address);
        const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url(address));
        ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
        EXPECT_EQ(engine_->LastTrace().lastProductCount, 60);
        // What the page was sent, however it drew it.
        ASSERT_TRUE(result.listedSkus.has_value());
        EXPECT_EQ(*result.listedSkus, velmora::testing::ListReplyPageSkus());
    }
    // A page built without the list service has no reply to compare with.
    server_->Serve("/lazy", velmora::testing::HtmlReply(kLazyListPage));
    EXPECT_FALSE(FetchFromWorker(engine_->Fetcher(), Url("/lazy")).listedSkus.has_value());
}

TEST_F(EngineTest, IntroducesItselfAsChromeOfItsOwnReleaseInEveryPlaceAPageLooks) {
    server_->Serve("/who", velmora::testing::HtmlReply(kIdentityPage));
    const std::size_t before = server_->RequestsFor("/who").size();
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/who"));
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    const QJsonObject seen = SeenIdentity(result.body);
    ASSERT_FALSE(seen.isEmpty()) << result.body;
    const auto requests = server_->RequestsFor("/who");
    ASSERT_EQ(requests.size(), before + 1);
    const velmora::testing::ReceivedRequest& request = requests.back();

    // The header and the page say one user agent, Chrome's.
    const std::string agent = HeaderOf(request, "User-Agent");
    ExpectChromeOnThisPlatform(QString::fromStdString(agent));
    EXPECT_EQ(seen[QLatin1String("userAgent")].toString().toStdString(), agent);
    ASSERT_TRUE(seen[QLatin1String("webdriver")].isBool());
    EXPECT_FALSE(seen[QLatin1String("webdriver")].toBool());

    // The client hints name the same release in the page and on the wire.
    const QJsonArray brands = seen[QLatin1String("brands")].toArray();
    const std::string major = std::to_string(EngineMajor());
    const std::string named = BrandsAsHeader(brands);
    EXPECT_NE(named.find("\"Google Chrome\";v=\"" + major + "\""), std::string::npos) << named;
    EXPECT_NE(named.find("\"Chromium\";v=\"" + major + "\""), std::string::npos) << named;
    EXPECT_EQ(HeaderOf(request, "sec-ch-ua"), named);
    EXPECT_EQ(HeaderOf(request, "sec-ch-ua-mobile"), "?0");
    EXPECT_EQ(HeaderOf(request, "sec-ch-ua-platform"), "\"Linux\"");
    EXPECT_EQ(seen[QLatin1String("platform")].toString(), QStringLiteral("Linux"));
    EXPECT_EQ(seen[QLatin1String("mobile")], QJsonValue(false));
    bool fullVersion = false;
    for (const QJsonValue& brand : seen[QLatin1String("fullVersionList")].toArray()) {
        fullVersion =
            fullVersion || (brand[QLatin1String("brand")] == QStringLiteral("Google Chrome") &&
                            brand[QLatin1String("version")].toString() ==
                                QString::fromLatin1(qWebEngineChromiumVersion()));
    }
    EXPECT_TRUE(fullVersion);

    // A frame inside the page meets the same browser.
    const QJsonObject frame = seen[QLatin1String("frame")].toObject();
    EXPECT_EQ(frame[QLatin1String("userAgent")].toString().toStdString(), agent);
    EXPECT_EQ(frame[QLatin1String("brands")].toArray(), brands);
    EXPECT_EQ(frame[QLatin1String("webdriver")], QJsonValue(false));

    // What else a shopper's Chrome has: the languages it asks for, its PDF
    // viewer, and a page that is shown rather than hidden.
    const std::string languages = HeaderOf(request, "Accept-Language");
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.substr(0, languages.find(',')),
              seen[QLatin1String("languages")].toArray().first().toString().toStdString());
    EXPECT_EQ(seen[QLatin1String("plugins")].toInt(), 5);
    EXPECT_EQ(seen[QLatin1String("visibility")].toString(), QStringLiteral("visible"));
    // The screen the page measures is the one the program draws on (the
    // seller's display where there is one).
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(seen[QLatin1String("screen")].toArray(),
              (QJsonArray{screen.width(), screen.height()}));
}

TEST_F(EngineTest, TheSignInWindowPresentsTheSameBrowserAsTheFetches) {
    server_->Serve("/who", velmora::testing::HtmlReply(kIdentityPage));
    server_->Serve("/who-signs-in", velmora::testing::HtmlReply(kIdentityPage));
    const web::FetchResult fetched = FetchFromWorker(engine_->Fetcher(), Url("/who"));
    ASSERT_TRUE(fetched.ok) << web::FetchFailureName(fetched.failure);
    const QJsonObject byFetch = SeenIdentity(fetched.body);
    ASSERT_FALSE(byFetch.isEmpty());

    QPointer<QWidget> window =
        engine_->CreateSignInWindow(nullptr, QUrl(QString::fromStdString(Url("/who-signs-in"))));
    auto* view = window->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    window->show();
    std::string text;
    bool asked = false;
    SpinUntil([&] {
        if (!asked) {
            asked = true;
            view->page()->runJavaScript(
                QStringLiteral("(function () { var e = document.getElementById('seen');"
                               " return e ? e.textContent : ''; })()"),
                [&](const QVariant& answer) {
                    text = answer.toString().toStdString();
                    asked = false;
                });
        }
        return text.find("}@@") != std::string::npos;
    });
    const QJsonObject bySignIn = SeenIdentity(text);
    window->close();
    SpinUntil([&] { return window.isNull(); });

    EXPECT_EQ(bySignIn[QLatin1String("userAgent")], byFetch[QLatin1String("userAgent")]);
    EXPECT_EQ(bySignIn[QLatin1String("brands")], byFetch[QLatin1String("brands")]);
    EXPECT_EQ(bySignIn[QLatin1String("webdriver")], QJsonValue(false));
    const auto requests = server_->RequestsFor("/who-signs-in");
    ASSERT_FALSE(requests.empty());
    const velmora::testing::ReceivedRequest& request = requests.back();
    EXPECT_EQ(HeaderOf(request, "User-Agent"),
              byFetch[QLatin1String("userAgent")].toString().toStdString());
    EXPECT_EQ(HeaderOf(request, "sec-ch-ua"),
              BrandsAsHeader(byFetch[QLatin1String("brands")].toArray()));
}

TEST_F(EngineTest, ItsViewIsARealWindowOnADisplayAndDrawnInMemoryWithoutOne) {
    QWebEngineView* view = engine_->findChild<PageLoader*>()->View();
    EXPECT_TRUE(view->isVisible());
    if (!OnADisplay()) {
        EXPECT_TRUE(view->testAttribute(Qt::WA_DontShowOnScreen));
        return;
    }
    EXPECT_TRUE(view->isWindow());
    EXPECT_FALSE(view->testAttribute(Qt::WA_DontShowOnScreen));
    ASSERT_NE(view->windowHandle(), nullptr);
    EXPECT_TRUE(view->windowHandle()->isVisible());
    EXPECT_TRUE(view->windowHandle()->isExposed());
    // Beneath the seller's windows, never taking their focus or their clicks.
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

TEST_F(EngineTest, APageThatNeverSettlesEndsAtItsBoundAsUnsettled) {
    server_->Serve("/endless", velmora::testing::HtmlReply(kEndlessPage));
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/endless"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, web::FetchFailure::Unsettled);
}

TEST_F(EngineTest, ARedirectLoopIsReportedAsOne) {
    server_->Serve("/loop", velmora::testing::Redirect(302, Url("/loop")));
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/loop"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, web::FetchFailure::RedirectLoop);
}

TEST_F(EngineTest, ARedirectOffTheMarketplaceIsNotRead) {
    FakeMarketplace elsewhere;
    elsewhere.Serve("/", velmora::testing::HtmlReply("<html><body>elsewhere</body></html>"));
    server_->Serve("/away", velmora::testing::Redirect(302, elsewhere.BaseUrl() + "/"));
    const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url("/away"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, web::FetchFailure::OffMarketplaceRedirect);
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(EngineTest, AResultPageThatLeavesTheMarketplaceAfterLoadingIsAFailedPage) {
    // Another port of the same machine: a service the configured hosts do not name.
    FakeMarketplace elsewhere;
    elsewhere.Serve("/fake", velmora::testing::HtmlReply(kFakeListPage));
    const std::string target = elsewhere.BaseUrl() + "/fake";
    server_->Serve("/bounce", velmora::testing::Redirect(302, target));
    const struct {
        const char* name;
        std::string leave;
    } cases[] = {
        {"a script sets location.href", "location.href = target;"},
        {"a script replaces the location", "location.replace(target);"},
        {"a form is submitted there",
         "var f = document.getElementById('form'); f.action = target; f.submit();"},
        {"a link is followed",
         "var a = document.getElementById('link'); a.href = target; a.click();"},
        {"a marketplace address redirects there", "location.href = '" + Url("/bounce") + "';"},
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/leaving-" + std::to_string(page++);
        server_->Serve(path, velmora::testing::HtmlReply(LeavingPage(c.leave, target)));
        const web::FetchResult result = FetchFromWorker(engine_->Fetcher(), Url(path));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, web::FetchFailure::OffMarketplaceRedirect)
            << web::FetchFailureName(result.failure);
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.body.find("FAKE"), std::string::npos);
        // Refused as it happened: the other site was never asked for its page.
        EXPECT_TRUE(elsewhere.Requests().empty());
    }
    // The engine reads the next page as before.
    server_->Serve("/lazy", velmora::testing::HtmlReply(kLazyListPage));
    EXPECT_TRUE(FetchFromWorker(engine_->Fetcher(), Url("/lazy")).ok);
}

TEST_F(EngineTest, AProxyWhoseAddressCannotBeReadFailsEveryFetchAndSendsNothing) {
    const RouteState route = UseProxyRoute("http://[::1:3128");
    EXPECT_EQ(route, RouteState::Unusable);
    EngineSetup setup;  // off the record
    setup.cookieJar = *scratch_ / "unusable-route-cookies.txt";
    setup.hosts.search = server_->BaseUrl();
    setup.settleBound = 4s;
    setup.pollInterval = 100ms;
    Engine closed(setup, route);
    server_->Serve("/lazy", velmora::testing::HtmlReply(kLazyListPage));
    server_->Serve("/sign-in", velmora::testing::HtmlReply("<html><body>sign in</body></html>"));
    const std::size_t before = server_->Requests().size();

    const web::FetchResult result = FetchFromWorker(closed.Fetcher(), Url("/lazy"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, kUnusableProxyFailure) << web::FetchFailureName(result.failure);

    // Nor does the sign-in window go direct instead.
    auto* window =
        closed.CreateSignInWindow(nullptr, QUrl(QString::fromStdString(Url("/sign-in"))));
    auto* view = window->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    bool finished = false;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&finished] { finished = true; });
    SpinUntil([&] { return finished; });
    EXPECT_EQ(server_->Requests().size(), before);
    EXPECT_EQ(UseProxyRoute(std::nullopt), RouteState::Applied);
}

TEST_F(EngineTest, ARendererThatDiesFailsTheFetchAndTheNextOneWorks) {
    server_->Serve("/endless", velmora::testing::HtmlReply(kEndlessPage));
    auto* page = engine_->findChild<PageLoader*>()->View()->page();
    const std::size_t endlessBefore = server_->RequestsFor("/endless").size();
    std::future<web::FetchResult> result = std::async(std::launch::async, [] {
        web::FetchRequest request;
        request.url = Url("/endless");
        return engine_->Fetcher().Fetch(request);
    });
    // Kill the renderer once the page is up and building.
    SpinUntil([&] { return server_->RequestsFor("/endless").size() > endlessBefore; });
    const auto building = std::chrono::steady_clock::now() + 500ms;
    SpinUntil([&] {
        return std::chrono::steady_clock::now() >= building && page->renderProcessPid() > 0;
    });
    const qint64 pid = page->renderProcessPid();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    SpinUntil([&] { return result.wait_for(0ms) == std::future_status::ready; });
    const web::FetchResult crashed = result.get();
    EXPECT_FALSE(crashed.ok);
    EXPECT_EQ(crashed.failure, web::FetchFailure::BrowserCrashed);

    server_->Serve("/lazy", velmora::testing::HtmlReply(kLazyListPage));
    EXPECT_TRUE(FetchFromWorker(engine_->Fetcher(), Url("/lazy")).ok);
}

TEST_F(EngineTest, AFetchOnTheWindowThreadFailsAtOnceInsteadOfWaitingForItself) {
    web::FetchRequest request;
    request.url = Url("/lazy");
    const web::FetchResult result = engine_->Fetcher().Fetch(request);
    EXPECT_FALSE(result.ok);
}

TEST_F(EngineTest, ASignedInProfilesCookiesAreMirroredToAPrivateJar) {
    server_->Serve(
        "/signed-in",
        velmora::testing::WithCookies(
            velmora::testing::HtmlReply("<html><body><div class=\"p-name\">1</div></body></html>"),
            {"session=abc123; Path=/; Max-Age=86400; HttpOnly"}));
    ASSERT_TRUE(FetchFromWorker(engine_->Fetcher(), Url("/signed-in")).ok);
    const std::filesystem::path jar = *scratch_ / "cookies.txt";
    web::JarRead read;
    SpinUntil([&] {
        read = web::ReadCookieJar(jar);
        return !read.cookies.empty();
    });
    EXPECT_EQ(read.problem, web::JarProblem::None);
    ASSERT_EQ(read.cookies.size(), 1u);
    EXPECT_EQ(read.cookies[0].name, "session");
    EXPECT_EQ(read.cookies[0].value, "abc123");
    EXPECT_TRUE(read.cookies[0].httpOnly);
    EXPECT_GT(read.cookies[0].expiry, 0);
    struct stat info {};
    ASSERT_EQ(::stat(jar.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QString problem;
    ASSERT_TRUE(engine_->SignOut(&problem)) << problem.toStdString();
    EXPECT_TRUE(web::ReadCookieJar(jar).cookies.empty());
}

// Last: the cancel is the program closing, after which every fetch ends at once.
TEST_F(EngineTest, ClosingCutsOffTheFetchUnderWayAndEveryLaterOne) {
    server_->Serve("/endless", velmora::testing::HtmlReply(kEndlessPage));
    const std::size_t endlessBefore = server_->RequestsFor("/endless").size();
    std::future<web::FetchResult> result = std::async(std::launch::async, [] {
        web::FetchRequest request;
        request.url = Url("/endless");
        return engine_->Fetcher().Fetch(request);
    });
    SpinUntil([&] { return server_->RequestsFor("/endless").size() > endlessBefore; });
    cancel_->Cancel();
    // No spinning: the worker must not need the window thread to end.
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    const web::FetchResult cut = result.get();
    EXPECT_TRUE(cut.cancelled);
    EXPECT_EQ(cut.failure, web::FetchFailure::Cancelled);
    const web::FetchResult later = FetchFromWorker(engine_->Fetcher(), Url("/lazy"));
    EXPECT_EQ(later.failure, web::FetchFailure::Cancelled);
}

}  // namespace
}  // namespace velmora::browser

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::ostringstream ignored;
    velmora::browser::TurnOffSandboxForRoot(ignored);
    velmora::browser::AddChromiumSwitches(
        "--disable-gpu --disable-dev-shm-usage --disable-background-networking");
    velmora::browser::QuietEngineLog();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
