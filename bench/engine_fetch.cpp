// One user page through the browser engine against the demo marketplace's
// today mode (signed in, the list built by script, the second half loaded on
// scroll), beside the plain HTTP fetch of the same catalogue page from the
// demo's server-rendered mode. Wall time and CPU for both; the engine's CPU
// and memory summed over its processes (the program and every process it
// started). Both demos run as processes of their own, so their work is never
// counted.
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <sys/resource.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_tree.h"
#include "bench/value_line.h"
#include "browser/engine.h"
#include "browser/engine_environment.h"
#include "ranking/keyword/result_page.h"
#include "ranking/keyword/search_address.h"
#include "ranking/keyword/search_pages.h"
#include "ranking/reading/page_reading.h"
#include "web/http_client.h"
#include "web/proxy_route.h"
#include "web/regex_object.h"

namespace {

using namespace velmora;
using namespace velmora::bench;
using Clock = std::chrono::steady_clock;

// This process alone, to the microsecond (the plain fetch takes well under a tick).
double OwnCpuSeconds() {
    // User and system time for this process, all its threads, added as seconds plus microseconds.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits while still serving Qt events, so the engine's loads and signals keep being delivered
// during the pause.
void Spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
T RunBeside(std::future<T>& future) {
    // Polls the future every 5 ms and spins the event loop between looks, so events keep flowing
    // on this thread while the work runs elsewhere.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        Spin(5);
    }
    return future.get();
}

std::string StartDemo(QProcess& demo, const char* program, const QStringList& arguments) {
    demo.start(QString::fromLocal8Bit(program), arguments);
    // The demo announces its port on its first line; no line within 10 s, or a different first
    // line, gives an empty address, which main treats as a failed start.
    if (!demo.waitForReadyRead(10'000)) {
        return {};
    }
    const QString first = QString::fromUtf8(demo.readLine()).trimmed();
    if (!first.startsWith("listening 127.0.0.1:")) {
        return {};
    }
    // The text after the last colon is taken as the port of a local http address.
    return "http://127.0.0.1:" + first.section(':', -1).toStdString();
}

// The engine returns the page as one body, so the split between halves is set at its end.
int CountProducts(const std::string& page) {
    web::RegexObject re;
    ranking::UserPageText text{page, page.size()};
    return static_cast<int>(ranking::ReadUserPageProducts(re, text).rows.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora_engine_fetch DEMO_BINARY [REPETITIONS]\n");
        return 2;
    }
    // Defaults to 5 repetitions; a zero, negative or unreadable count becomes 1.
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Set before QApplication is built, so the engine and the window system see them from the
    // start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::ostringstream ignored;
    browser::TurnOffSandboxForRoot(ignored);
    browser::AddChromiumSwitches(
        "--disable-gpu --disable-dev-shm-usage --disable-background-networking");
    browser::QuietEngineLog();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QProcess today, classic;
    // Port 0 lets each demo choose a free port, read back by StartDemo.
    const std::string todayProxy = StartDemo(today, argv[1], {"--port", "0", "--today"});
    const std::string classicProxy = StartDemo(classic, argv[1], {"--port", "0"});
    if (todayProxy.empty() || classicProxy.empty()) {
        std::fprintf(stderr, "velmora_engine_fetch: the demo marketplace did not start\n");
        return 1;
    }
    const web::MarketplaceHosts hosts;
    const std::string keyword = ranking::EncodeKeyword("手机壳");
    auto firstHalf = [&](int userPage) {
        return ranking::SearchAddress(hosts.search, ranking::SearchOrder::Relevance, keyword,
                                      ranking::MarketplacePages(userPage).first);
    };

    // Plain fetches first, before the engine exists: both halves of a user
    // page, this process alone.
    std::vector<double> plainWall, plainCpu;
    int plainProducts = 0;
    {
        web::HttpClientOptions options;
        // Routed through the classic demo, so the marketplace hosts are served by its
        // server-rendered mode.
        options.proxy = web::ProxyRoute{classicProxy, classicProxy, {}};
        web::HttpClient client(options);
        web::FetchPage(client, firstHalf(1));  // warm: connection and libcurl loaded
        for (int r = 0; r < repetitions; ++r) {
            // User pages cycle through 1 to 12: r = 13 gives page 2.
            const int userPage = 1 + r % 12;
            const auto [first, second] = ranking::MarketplacePages(userPage);
            const double cpu = OwnCpuSeconds();
            const auto start = Clock::now();
            std::string page =
                web::FetchPage(client, firstHalf(userPage), web::Compression::Offered);
            // Marks where the first half ends, so the reader can tell the two halves apart.
            const std::size_t split = page.size();
            page +=
                web::FetchPage(client,
                               ranking::SearchAddress(hosts.search, ranking::SearchOrder::Relevance,
                                                      keyword, second),
                               web::Compression::Offered);
            plainWall.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Milliseconds of this process alone; the demo's work, in its own process, is not
            // counted.
            plainCpu.push_back((OwnCpuSeconds() - cpu) * 1e3);
            web::RegexObject re;
            plainProducts =
                static_cast<int>(ranking::ReadUserPageProducts(re, {page, split}).rows.size());
        }
    }

    // Memory of the process tree before the engine exists, so later readings give only the
    // engine's extra.
    const double pssBefore = PssMiB(ProcessTree());
    const browser::RouteState route = browser::UseProxyRoute(todayProxy);
    browser::EngineSetup setup;  // off the record: signed in for this run only
    setup.hosts = hosts;
    setup.proxy = todayProxy;
    browser::Engine engine(setup, route);

    // Sign in as a seller would: the demo takes any name and password.
    auto* profile = engine.findChild<QWebEngineProfile*>();
    {
        QWebEnginePage signIn(profile);
        bool cookie = false;
        QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                         [&cookie](const QNetworkCookie&) { cookie = true; });
        QObject::connect(&signIn, &QWebEnginePage::loadFinished, [&signIn](bool) {
            signIn.runJavaScript(
                "var f = document.querySelector('form');"
                "if (f) { f.querySelectorAll('input').forEach(function (i) {"
                "  if (i.type === 'text' || i.type === 'password') i.value = 'demo'; });"
                "  f.submit(); }");
        });
        signIn.load(QUrl("http://passport.jd.com/new/login.aspx"));
        // Polls every 50 ms for up to 15 s until the profile's cookie store reports any cookie,
        // taken as a finished sign-in.
        for (int waited = 0; !cookie && waited < 15000; waited += 50) {
            Spin(50);
        }
        if (!cookie) {
            std::fprintf(stderr, "velmora_engine_fetch: signing in to the demo did not work\n");
            return 1;
        }
        Spin(300);
    }

    auto fetch = [&](int userPage) {
        // Fetch runs on another thread while this one spins its event loop in RunBeside.
        std::future<web::FetchResult> result = std::async(std::launch::async, [&, userPage] {
            web::FetchRequest request;
            request.url = firstHalf(userPage);
            return engine.Fetcher().Fetch(request);
        });
        return RunBeside(result);
    };
    Spin(1200);
    // Made outside the timed loop; a failure here ends the run, printing the failure's name.
    const web::FetchResult warm = fetch(1);  // the renderer's cold start
    if (!warm.ok) {
        std::fprintf(stderr, "velmora_engine_fetch: the first engine fetch failed: %s\n",
                     std::string(web::FetchFailureName(warm.failure)).c_str());
        return 1;
    }
    std::vector<double> engineWall, engineCpu, pss;
    int engineProducts = 0;
    for (int r = 0; r < repetitions; ++r) {
        // The marketplace's pace between top-level loads; not measured.
        Spin(1200);
        // Sampled before the fetch for the starting CPU; the tree is sampled again afterwards, so
        // processes started during the fetch count only in the end reading.
        const std::set<int> tree = ProcessTree();
        const double cpu = CpuSeconds(tree);
        const auto start = Clock::now();
        // User pages 2 to 12, never the warm-up's page 1: r = 0 gives 2 and r = 11 gives 2 again.
        const web::FetchResult result = fetch(2 + r % 11);
        engineWall.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        engineCpu.push_back((CpuSeconds(ProcessTree()) - cpu) * 1e3);
        // Extra proportional memory over the baseline, in MiB, read after each fetch.
        pss.push_back(PssMiB(ProcessTree()) - pssBefore);
        // -1 marks a failed fetch; only the last repetition's count is printed.
        engineProducts = result.ok ? CountProducts(result.body) : -1;
    }
    // Both demos are asked to end and given up to 5 s each.
    today.terminate();
    classic.terminate();
    today.waitForFinished(5000);
    classic.waitForFinished(5000);

    // The number of looks comes from the engine's last trace, so only the final fetch is reported.
    std::printf(
        "EngineFetch: %d repetitions; products per user page: engine %d, plain %d; "
        "looks per engine page %d\n",
        repetitions, engineProducts, plainProducts, engine.LastTrace().polls);
    bench::PrintValueLine("engine_wall_ms_per_user_page", engineWall);
    bench::PrintValueLine("engine_cpu_ms_per_user_page (all processes)", engineCpu);
    bench::PrintValueLine("plain_wall_ms_per_user_page", plainWall);
    bench::PrintValueLine("plain_cpu_ms_per_user_page (process)", plainCpu);
    bench::PrintValueLine("engine_extra_pss_MiB (all processes)", pss);
    return 0;
}
