// One user page of the demo's 2026 marketplace (signed in, a script shell
// whose list comes from a signed service, 60 cards) through each engine a
// seller may have: the built-in one (Qt WebEngine), the seller's Chromium
// driven by Velmora, and, as the yardstick a seller's own script would use,
// Debian's `chromium --headless=new --dump-dom` started afresh for the page.
// In one run, the engines' pages taken in turn so that drift touches all
// alike: wall time, CPU summed over every process of that engine (this
// process included for the two Velmora drives), and extra memory (PSS) once
// loaded; for --dump-dom the peak PSS of its processes while it ran.
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_tree.h"
#include "bench/value_line.h"
#include "browser/chromium_fetcher.h"
#include "browser/chromium_pipe.h"
#include "browser/engine.h"
#include "browser/engine_environment.h"
#include "ranking/keyword/result_page.h"
#include "ranking/keyword/search_address.h"
#include "ranking/keyword/search_pages.h"
#include "ranking/reading/page_reading.h"
#include "web/regex_object.h"

extern char** environ;

namespace {

using namespace velmora;
using namespace velmora::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

void Spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
T RunBeside(std::future<T>& future) {
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        Spin(5);
    }
    return future.get();
}

std::string StartDemo(QProcess& demo, const char* program) {
    demo.start(QString::fromLocal8Bit(program), {"--port", "0", "--today"});
    if (!demo.waitForReadyRead(10'000)) {
        return {};
    }
    const QString first = QString::fromUtf8(demo.readLine()).trimmed();
    if (!first.startsWith("listening 127.0.0.1:")) {
        return {};
    }
    return "http://127.0.0.1:" + first.section(':', -1).toStdString();
}

int CountRanked(const std::string& page) {
    web::RegexObject re;
    ranking::UserPageText text{page, page.size()};
    int ranked = 0;
    for (const auto& row : ranking::ReadUserPageProducts(re, text).rows) {
        ranked += row.position > 0 ? 1 : 0;
    }
    return ranked;
}

// A browser started for one command: waited for, its processes' CPU time
// (from the kernel's account of reaped children) and peak PSS (sampled).
struct Spawned {
    int status = -1;
    double wallMs = 0;
    double cpuMs = 0;
    double peakPssMiB = 0;
    std::string out;
};

Spawned Run(const std::vector<std::string>& arguments, const fs::path& outFile) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that what it leaves behind can be ended.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    Spawned spawned;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        return spawned;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        spawned.peakPssMiB = std::max(spawned.peakPssMiB, PssMiB(ProcessTree(pid)));
        usleep(20'000);
    }
    spawned.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kill(-pid, SIGKILL);
    while (waitpid(-pid, nullptr, 0) > 0) {
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    spawned.cpuMs = (seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                     seconds(before.ru_stime)) *
                    1e3;
    spawned.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outFile, std::ios::binary);
    spawned.out.assign(std::istreambuf_iterator<char>(in), {});
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

std::vector<std::string> ChromiumBase(const fs::path& program, const fs::path& profile,
                                      const std::string& proxy) {
    std::vector<std::string> arguments = {
        program.string(),          "--headless=new", "--disable-gpu",
        "--disable-dev-shm-usage", "--no-first-run", "--user-data-dir=" + profile.string(),
        "--proxy-server=" + proxy};
    if (geteuid() == 0) {
        arguments.push_back("--no-sandbox");
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora_engines_today DEMO_BINARY [REPETITIONS]\n");
        return 2;
    }
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::optional<fs::path> chromium = browser::FindChromium();
    if (!chromium) {
        std::fprintf(stderr, "velmora_engines_today: needs Chromium (Debian's chromium)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::ostringstream ignored;
    browser::TurnOffSandboxForRoot(ignored);
    browser::AddChromiumSwitches(
        "--disable-gpu --disable-dev-shm-usage --disable-background-networking");
    browser::QuietEngineLog();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QProcess demo;
    const std::string proxy = StartDemo(demo, argv[1]);
    if (proxy.empty()) {
        std::fprintf(stderr, "velmora_engines_today: the demo marketplace did not start\n");
        return 1;
    }
    const web::MarketplaceHosts hosts;
    const std::string keyword = ranking::EncodeKeyword("手机壳");
    auto address = [&](int userPage) {
        return ranking::SearchAddress(hosts.search, ranking::SearchOrder::Relevance, keyword,
                                      ranking::MarketplacePages(userPage).first);
    };
    char scratch[] = "/tmp/velmora-engines-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        return 1;
    }
    const fs::path base = scratch;
    const fs::path profile = base / "chromium";

    // Both Chromium drives share one signed-in profile, signed in by the
    // browser itself posting the demo's form.
    std::ofstream(base / "sign-in.html")
        << "<form method=post action='http://passport.jd.com/uc/loginService'>"
           "<input name=loginname value=demo><input name=nloginpwd value=demo>"
           "<input name=ReturnUrl value='http://www.jd.com/'></form>"
           "<script>document.forms[0].submit()</script>";
    {
        std::vector<std::string> signIn = ChromiumBase(*chromium, profile, proxy);
        signIn.push_back("--virtual-time-budget=5000");
        signIn.push_back("--dump-dom");
        signIn.push_back("file://" + (base / "sign-in.html").string());
        if (Run(signIn, base / "out.html").status != 0) {
            std::fprintf(stderr, "velmora_engines_today: signing Chromium in did not work\n");
            return 1;
        }
    }
    // --dump-dom's browser cannot share a profile with a running one: a copy.
    fs::copy(profile, base / "dump-profile", fs::copy_options::recursive);

    // The built-in engine, signed in as a seller would in its window.
    const double pssBefore = PssMiB(ProcessTree());
    const browser::RouteState route = browser::UseProxyRoute(proxy);
    browser::EngineSetup setup;
    setup.hosts = hosts;
    setup.proxy = proxy;
    browser::Engine engine(setup, route);
    auto* qtProfile = engine.findChild<QWebEngineProfile*>();
    {
        QWebEnginePage signIn(qtProfile);
        bool cookie = false;
        QObject::connect(qtProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                         [&cookie](const QNetworkCookie&) { cookie = true; });
        QObject::connect(&signIn, &QWebEnginePage::loadFinished, [&signIn](bool) {
            signIn.runJavaScript(
                "var f = document.querySelector('form');"
                "if (f) { f.querySelectorAll('input').forEach(function (i) {"
                "  if (i.type === 'text' || i.type === 'password') i.value = 'demo'; });"
                "  f.submit(); }");
        });
        signIn.load(QUrl("http://passport.jd.com/new/login.aspx"));
        for (int waited = 0; !cookie && waited < 15000; waited += 50) {
            Spin(50);
        }
        if (!cookie) {
            std::fprintf(stderr, "velmora_engines_today: signing in to the demo did not work\n");
            return 1;
        }
        Spin(300);
    }

    browser::ChromiumSetup chromiumSetup;
    chromiumSetup.executable = *chromium;
    chromiumSetup.profileFolder = profile;
    chromiumSetup.proxy = proxy;
    chromiumSetup.hosts = hosts;
    browser::ChromiumFetcher driven(chromiumSetup);

    auto fetch = [](web::PageFetcher& fetcher, const std::string& url) {
        std::future<web::FetchResult> result = std::async(std::launch::async, [&fetcher, url] {
            web::FetchRequest request;
            request.url = url;
            return fetcher.Fetch(request);
        });
        return RunBeside(result);
    };
    // Cold starts, not measured: the renderer, the browser.
    Spin(1200);
    if (!fetch(engine.Fetcher(), address(1)).ok || !fetch(driven, address(1)).ok) {
        std::fprintf(stderr, "velmora_engines_today: a first fetch failed\n");
        return 1;
    }
    const int chromiumPid = driven.BrowserProcess().value_or(-1);

    std::vector<double> builtinWall, builtinCpu, builtinPss, drivenWall, drivenCpu, drivenPss,
        dumpWall, dumpCpu, dumpPss;
    int builtinRanked = 0, drivenRanked = 0, dumpRanked = 0;
    auto minus = [](std::set<int> all, const std::set<int>& out) {
        for (const int pid : out) {
            all.erase(pid);
        }
        return all;
    };
    for (int r = 0; r < repetitions; ++r) {
        const int userPage = 2 + r % 11;
        // The marketplace's pace between top-level loads; not measured.
        Spin(1200);
        {
            const std::set<int> mine = minus(ProcessTree(), ProcessTree(chromiumPid));
            const double cpu = CpuSeconds(mine);
            const auto start = Clock::now();
            const web::FetchResult result = fetch(engine.Fetcher(), address(userPage));
            builtinWall.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            const std::set<int> after = minus(ProcessTree(), ProcessTree(chromiumPid));
            builtinCpu.push_back((CpuSeconds(after) - cpu) * 1e3);
            builtinPss.push_back(PssMiB(after) - pssBefore);
            builtinRanked = result.ok ? CountRanked(result.body) : -1;
        }
        Spin(1200);
        {
            std::set<int> mine = ProcessTree(chromiumPid);
            mine.insert(getpid());
            const double cpu = CpuSeconds(mine);
            const auto start = Clock::now();
            const web::FetchResult result = fetch(driven, address(userPage));
            drivenWall.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::set<int> after = ProcessTree(chromiumPid);
            after.insert(getpid());
            drivenCpu.push_back((CpuSeconds(after) - cpu) * 1e3);
            drivenPss.push_back(PssMiB(ProcessTree(chromiumPid)));
            drivenRanked = result.ok ? CountRanked(result.body) : -1;
        }
        Spin(1200);
        {
            std::vector<std::string> dump = ChromiumBase(*chromium, base / "dump-profile", proxy);
            // As a seller's script would make it pass: no headless mark, no
            // automation flag, a window tall enough to draw the whole list.
            dump.push_back("--user-agent=" +
                           browser::PresentedUserAgent("Mozilla/5.0 (X11; Linux x86_64) "
                                                       "AppleWebKit/537.36 (KHTML, like Gecko) "
                                                       "HeadlessChrome/" +
                                                       driven.BrowserVersion() + " Safari/537.36"));
            dump.push_back("--disable-blink-features=AutomationControlled");
            dump.push_back("--window-size=1280,20000");
            dump.push_back("--virtual-time-budget=8000");
            dump.push_back("--dump-dom");
            dump.push_back(address(userPage));
            const Spawned spawned = Run(dump, base / "dump.html");
            dumpWall.push_back(spawned.wallMs);
            dumpCpu.push_back(spawned.cpuMs);
            dumpPss.push_back(spawned.peakPssMiB);
            dumpRanked = spawned.status == 0 ? CountRanked(spawned.out) : -1;
        }
    }
    demo.terminate();
    demo.waitForFinished(5000);
    std::printf(
        "EnginesToday: %d repetitions; ranked products per user page: built-in %d, Chromium "
        "driven %d, --dump-dom %d; Chromium %s, Qt WebEngine %s\n",
        repetitions, builtinRanked, drivenRanked, dumpRanked, driven.BrowserVersion().c_str(),
        qWebEngineChromiumVersion());
    PrintValueLine("builtin_wall_ms_per_user_page", builtinWall);
    PrintValueLine("builtin_cpu_ms (all its processes)", builtinCpu);
    PrintValueLine("builtin_extra_pss_MiB (loaded)", builtinPss);
    PrintValueLine("chromium_wall_ms_per_user_page", drivenWall);
    PrintValueLine("chromium_cpu_ms (all its processes)", drivenCpu);
    PrintValueLine("chromium_pss_MiB (loaded)", drivenPss);
    PrintValueLine("dump_dom_wall_ms_per_user_page", dumpWall);
    PrintValueLine("dump_dom_cpu_ms (all its processes)", dumpCpu);
    PrintValueLine("dump_dom_peak_pss_MiB", dumpPss);
    fs::remove_all(base);
    return 0;
}
