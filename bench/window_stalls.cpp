// The longest wait of the real window's thread while it exports 100,000
// records of 1,000 tracked checks, opens the tracking tab on them, draws a
// chart of 2,000 checks with five competitors, refreshes after another
// program's tracked run, shows the competitor view, loads the browser engine
// and opens the sign-in page: a precise 5 ms timer whose lateness is recorded.
// Each repetition is a fresh process (the browser engine starts once per
// process); the driver prints min/median/max of each run's longest stall and
// the worst single stall.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browser_engine_loader.h"
#include "app/main_window.h"
#include "app/rank_tabs/status_line.h"
#include "app/tracking_tab/competitors_dialog.h"
#include "app/tracking_tab/tracking_tab.h"
#include "bench/daily_checks.h"
#include "tracking/check_store.h"
#include "ui/window_layout.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;

// The window thread's lateness on a 5 ms precise timer while it runs.
class StallProbe {
  public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = ThreadCpuMs();
            const double late = static_cast<double>(now - expected_) / 1e6;
            if (late > worst_) {
                worst_ = late;
                worstCpu_ = cpu - lastCpu_;
            }
            lastCpu_ = cpu;
            expected_ = now + kIntervalMs * 1000000LL;
        });
    }
    void Start() {
        worst_ = 0;
        worstCpu_ = 0;
        lastCpu_ = ThreadCpuMs();
        clock_.start();
        expected_ = kIntervalMs * 1000000LL;
        timer_.start(kIntervalMs);
    }
    double Stop() {
        timer_.stop();
        return worst_;
    }
    // The window thread's own CPU time between the two ticks of the longest
    // stall: near the stall's length when the thread was busy, near zero
    // when it was waiting or not scheduled.
    double WorstCpu() const { return worstCpu_; }

  private:
    static constexpr int kIntervalMs = 5;
    QTimer timer_;
    QElapsedTimer clock_;
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    qint64 expected_ = 0;
    double worst_ = 0;
    double worstCpu_ = 0;
    double lastCpu_ = 0;
};

// With VELMORA_STALL_TRACE set, names each event the window thread took
// more than 20 ms to handle (outermost only), to find a stall's cause.
class TracingApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!trace_ || depth_ > 0) {
            return QApplication::notify(receiver, event);
        }
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const QString name = receiver->objectName();
        const char* kind = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        if (clock.elapsed() > 20) {
            std::fprintf(stderr, "slow event: %lld ms, type %d, %s \"%s\"\n",
                         static_cast<long long>(clock.elapsed()), type, kind,
                         name.toUtf8().constData());
        }
        --depth_;
        return handled;
    }

  private:
    bool trace_ = std::getenv("VELMORA_STALL_TRACE") != nullptr;
    int depth_ = 0;
};

// Runs the event loop until `done` holds (or a generous watchdog ends it).
bool RunUntil(const std::function<bool()>& done, int watchdogMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > watchdogMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void RunFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.elapsed() >= milliseconds; });
}

// The tracked check the chart and competitor cases show: 2,000 daily
// checks, each with the lists of the pages it read, five competitors charted.
constexpr int kLongHistory = 2000;

// `records` daily checks over `tracked` tracked checks: the first has
// kLongHistory of them with their lists; the others share the rest, their
// two latest with lists.
bool Seed(const fs::path& store, int records, int tracked) {
    auto opened = tracking::CheckStore::Open(store);
    if (!opened.store) {
        return false;
    }
    int left = records;
    const int longHistory = std::min(kLongHistory, records);
    const int days = tracked > 1 ? (records - longHistory + tracked - 2) / (tracked - 1) : 0;
    for (int product = 0; product < tracked && left > 0; ++product) {
        opened.store->AddTracked("跟踪 " + std::to_string(product), bench::RequestOf(product));
        std::vector<tracking::CheckRecord> batch;
        const int count = product == 0 ? longHistory : std::min(days, left);
        for (int day = 0; day < count; ++day, --left) {
            tracking::CheckRecord record = bench::DailyCheck(product, day);
            if (product == 0 || day >= count - 2) {
                bench::ListPages(record, product, day);
            }
            batch.push_back(std::move(record));
        }
        if (!opened.store->RecordAll(batch).ok()) {
            return false;
        }
    }
    const std::vector<std::string> competitors = {"200000000003", "200000000004", "200000000005",
                                                  "200000000006", "200000000007"};
    return opened.store->SetTrackedCompetitors("跟踪 0", competitors).ok();
}

std::unique_ptr<app::MainWindow> MakeWindow(const fs::path& home) {
    setenv("VELMORA_COOKIE_JAR", (home / "cookies.txt").c_str(), 1);
    app::MainWindowServices services = app::MakeServices(
        web::MarketplaceHosts{}, std::make_shared<app::SettingsFile>(home.string()),
        std::make_shared<app::CleanerLauncher>(home.string(), std::span<const unsigned char>()),
        home / "data" / "checks.sqlite3", nullptr, home / "cookies.txt");
    services.chartPluginFolder = VELMORA_BENCH_CHART_PLUGIN_FOLDER;
    services.browserPluginFolder = VELMORA_BENCH_BROWSER_PLUGIN_FOLDER;
    services.browserProfile = home / "browser";
    services.chromium.reset();  // the built-in engine, also where a Chromium is installed
    services.chooseRecords = [](const std::vector<std::string>&, const std::string&) {
        return std::optional(tracking::RecordFilter{});
    };
    services.saveDialogs.documentsFolder = home / "Documents";
    services.saveDialogs.choosePath = [home](const app::SaveDialogRequest&) {
        return std::optional(home / "Documents" / "export.csv");
    };
    return std::make_unique<app::MainWindow>(std::move(services));
}

app::TrackingTab* TrackingTabOf(app::MainWindow& window) {
    auto* tabs = qobject_cast<QTabWidget*>(window.Control(ui::kTabControlName));
    return tabs == nullptr ? nullptr : qobject_cast<app::TrackingTab*>(tabs->widget(4));
}

void ShowTab(app::MainWindow& window, int index) {
    qobject_cast<QTabWidget*>(window.Control(ui::kTabControlName))->setCurrentIndex(index);
}

// One repetition of one case in this process; prints "stall_ms=…" lines.
int RunOne(const std::string& which, const fs::path& home) {
    auto window = MakeWindow(home);
    window->show();
    RunFor(500);
    StallProbe probe;
    app::TrackingTab* tab = TrackingTabOf(*window);
    const auto ready = [tab] { return tab->Built() && tab->StoreIdle(); };
    if (which == "open-tab") {
        probe.Start();
        ShowTab(*window, 4);
        const bool ok = RunUntil(ready);
        RunFor(300);  // the chart's first paint
        const double stall = probe.Stop();
        std::printf("stall_ms=%.1f cpu_ms=%.1f ok=%d\n", stall, probe.WorstCpu(), ok);
    } else if (which == "chart") {
        // Another check's chart first; then the one of 2,000 points and five
        // competitor lines.
        ShowTab(*window, 4);
        RunUntil(ready);
        auto* list = tab->findChild<QTreeWidget*>("trackingList");
        list->setCurrentItem(list->topLevelItem(1));
        RunUntil(ready);
        RunFor(300);
        probe.Start();
        list->setCurrentItem(list->topLevelItem(0));
        const bool ok = RunUntil(ready);
        RunFor(300);
        const double stall = probe.Stop();
        const app::RankChartContents drawn = tab->Chart()->Contents();
        int points = 0;
        for (int n : drawn.pointsPerLine) {
            points += n;
        }
        std::printf("stall_ms=%.1f cpu_ms=%.1f points=%d competitors=%lld ok=%d\n", stall,
                    probe.WorstCpu(), points + drawn.notFoundMarkers + drawn.failedMarkers,
                    static_cast<long long>(drawn.competitorLines.size()), ok);
    } else if (which == "refresh") {
        // A velmora-check tracked run in another program: a record for every
        // tracked check, which the open tab picks up by itself.
        ShowTab(*window, 4);
        RunUntil(ready);
        RunFor(300);
        const auto writer = tracking::CheckStore::Open(home / "data" / "checks.sqlite3");
        const auto tracked = writer.store->TrackedChecks();
        std::vector<tracking::CheckRecord> run;
        for (std::size_t i = 0; i < tracked.value.size(); ++i) {
            tracking::CheckRecord record = bench::DailyCheck(static_cast<int>(i), 4000);
            record.request = tracked.value[i].request;
            record.time = tracking::Now();
            bench::ListPages(record, static_cast<int>(i), 4000);
            run.push_back(std::move(record));
        }
        probe.Start();
        // Written beside the window, as the other program would: the window
        // thread's share is noticing the change and showing it.
        std::atomic<bool> written = false;
        std::atomic<bool> finished = false;
        std::thread other([&] {
            written = writer.store->RecordAll(run).ok();
            finished = true;
        });
        RunUntil([&finished] { return finished.load(); });
        other.join();
        // The tab asks the store every two seconds; then reads list and chart.
        RunFor(2500);
        const bool ok = RunUntil(ready);
        RunFor(300);
        const double stall = probe.Stop();
        std::printf("stall_ms=%.1f cpu_ms=%.1f records=%zu ok=%d\n", stall, probe.WorstCpu(),
                    run.size(), ok && written);
    } else if (which == "competitors") {
        // The competitor view of the check with 2,000 checks: read, compared
        // and shown in its dialog, which is then closed.
        ShowTab(*window, 4);
        RunUntil(ready);
        RunFor(300);
        int rows = -1;
        app::TrackingDialogs dialogs;
        dialogs.chooseCompetitors = [&rows, tab](const tracking::TrackedCheck& check,
                                                 const tracking::CompetitorView& view) {
            app::CompetitorsDialog dialog(QString::fromStdString(check.name), view,
                                          check.competitors, tab);
            dialog.show();
            RunFor(300);
            rows = dialog.List()->topLevelItemCount();
            return std::optional<std::vector<std::string>>();
        };
        tab->SetDialogs(std::move(dialogs));
        auto* button = tab->findChild<QAbstractButton*>("trackingCompetitors");
        probe.Start();
        button->click();
        const bool ok = RunUntil([&rows] { return rows >= 0; }) && RunUntil(ready);
        RunFor(100);
        const double stall = probe.Stop();
        std::printf("stall_ms=%.1f cpu_ms=%.1f rows=%d ok=%d\n", stall, probe.WorstCpu(), rows, ok);
    } else if (which == "export") {
        ShowTab(*window, 4);
        RunUntil(ready);
        RunFor(300);
        auto* button = tab->findChild<QAbstractButton*>("trackingExport");
        probe.Start();
        button->click();
        const bool ok = RunUntil([tab] { return !tab->Exporting(); });
        RunFor(100);
        const double stall = probe.Stop();
        std::printf("stall_ms=%.1f cpu_ms=%.1f bytes=%lld ok=%d\n", stall, probe.WorstCpu(),
                    static_cast<long long>(fs::file_size(home / "Documents" / "export.csv")), ok);
    } else if (which == "engine-load") {
        // Diagnosis only: the plugin's loading alone, without starting the engine.
        QElapsedTimer call;
        call.start();
        const app::LoadedEngine loaded =
            app::LoadBrowserEngine(VELMORA_BENCH_BROWSER_PLUGIN_FOLDER);
        std::fprintf(stderr, "engine: loading the plugin took %lld ms%s\n",
                     static_cast<long long>(call.elapsed()),
                     loaded.factory == nullptr ? " (and failed)" : "");
    } else if (which == "engine") {
        // The first sign-in link loads the engine and opens its window on the
        // passport page; the second opens the page again on a warm engine.
        const QString link = QString::fromUtf8(app::kOfferSignIn.data(),
                                               static_cast<qsizetype>(app::kOfferSignIn.size()));
        probe.Start();
        QElapsedTimer call;
        call.start();
        window->FollowStatusLink(link);
        // The link's own handler: loading the plugin, starting the engine
        // and opening its window, all on the window thread.
        std::fprintf(stderr, "engine: the sign-in link's handler took %lld ms\n",
                     static_cast<long long>(call.elapsed()));
        RunFor(4000);
        const double cold = probe.Stop();
        const double coldCpu = probe.WorstCpu();
        if (window->BrowserEngine() == nullptr) {
            std::printf("skip: the browser engine could not start\n");
            window->Shutdown();
            return 3;
        }
        std::printf("stall_ms=%.1f cpu_ms=%.1f case=engine\n", cold, coldCpu);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window.get() && top->isVisible()) {
                top->close();
            }
        }
        RunFor(500);
        probe.Start();
        window->FollowStatusLink(link);
        RunFor(4000);
        const double warm = probe.Stop();
        std::printf("stall_ms=%.1f cpu_ms=%.1f case=sign-in\n", warm, probe.WorstCpu());
    }
    window->Shutdown();
    return 0;
}

struct Figures {
    std::vector<double> longest;
    std::vector<double> cpu;  // the window thread's CPU in each run's longest stall
    std::string note;
};

void Print(const std::string& name, const Figures& f) {
    if (f.longest.empty()) {
        std::printf("%-10s skipped: %s\n", name.c_str(), f.note.c_str());
        return;
    }
    std::vector<double> v = f.longest;
    std::sort(v.begin(), v.end());
    std::vector<double> c = f.cpu;
    std::sort(c.begin(), c.end());
    std::printf(
        "%-10s runs=%zu longest_ms min=%.1f median=%.1f max=%.1f worst_single_ms=%.1f "
        "window_thread_cpu_in_it_ms median=%.1f max=%.1f %s\n",
        name.c_str(), v.size(), v.front(), v[v.size() / 2], v.back(), v.back(), c[c.size() / 2],
        c.back(), f.note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) {
        options[argv[i]] = argv[i + 1];
    }
    if (options.count("--one")) {
        TracingApplication app(argc, argv);
        return RunOne(options["--one"], fs::path(options["--home"]));
    }
    QApplication app(argc, argv);
    const int repetitions =
        options.count("--repetitions") ? std::atoi(options["--repetitions"].c_str()) : 5;
    const int records =
        options.count("--records") ? std::atoi(options["--records"].c_str()) : 100000;
    const int tracked = options.count("--tracked") ? std::atoi(options["--tracked"].c_str()) : 1000;
    QTemporaryDir home;
    const fs::path folder(home.path().toStdString());
    fs::create_directories(folder / "data");
    if (!Seed(folder / "data" / "checks.sqlite3", records, tracked)) {
        std::fprintf(stderr, "velmora_window_stalls: the store could not be seeded\n");
        return 1;
    }
    std::printf(
        "store: %d records over %d tracked checks, %d of them (with their page lists) "
        "for the first\n",
        records, tracked, std::min(kLongHistory, records));

    // The demo marketplace answers the sign-in page through http_proxy.
    QProcess demo;
    std::string demoNote;
    if (options.count("--demo")) {
        demo.start(QString::fromStdString(options["--demo"]), {"--port", "0"});
        const QString first =
            demo.waitForReadyRead(10000) ? QString::fromUtf8(demo.readLine()).trimmed() : QString();
        if (first.startsWith("listening 127.0.0.1:")) {
            setenv("http_proxy",
                   ("http://127.0.0.1:" + first.section(':', -1)).toUtf8().constData(), 1);
            unsetenv("no_proxy");
            unsetenv("NO_PROXY");
        } else {
            demoNote = "(the demo did not start: the sign-in page has no server)";
        }
    } else {
        demoNote = "(no --demo: the sign-in page has no server)";
    }

    std::map<std::string, Figures> figures;
    const QStringList cases =
        QString::fromStdString(options.count("--cases") ? options["--cases"]
                                                        : std::string("export,open-tab,chart,"
                                                                      "refresh,competitors,engine"))
            .split(',');
    for (const QString& chosen : cases) {
        const std::string which = chosen.toStdString();
        for (int r = 0; r < repetitions; ++r) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QString::fromLocal8Bit(argv[0]),
                        {"--one", QString::fromStdString(which), "--home", home.path()});
            child.waitForFinished(300000);
            const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
            for (const QString& line : lines) {
                if (line.startsWith("skip:")) {
                    figures[which == "engine" ? "engine" : which].note = line.mid(6).toStdString();
                    figures["sign-in"].note = line.mid(6).toStdString();
                }
                if (!line.startsWith("stall_ms=")) {
                    continue;
                }
                const double stall = line.section(' ', 0, 0).section('=', 1).toDouble();
                const double cpu = line.section(' ', 1, 1).section('=', 1).toDouble();
                const std::string name = line.contains("case=sign-in") ? "sign-in" : which;
                figures[name].longest.push_back(stall);
                for (const char* detail : {"points=", "rows=", "records="}) {
                    if (line.contains(detail)) {
                        figures[name].note = line.section(' ', 2, -2).toStdString();
                    }
                }
                if (line.contains("bytes=")) {
                    figures[name].note =
                        "file_bytes=" + line.section("bytes=", 1).section(' ', 0, 0).toStdString();
                }
                figures[name].cpu.push_back(cpu);
            }
        }
    }
    figures["sign-in"].note += demoNote;
    for (const std::string name :
         {"export", "open-tab", "chart", "refresh", "competitors", "engine", "sign-in"}) {
        Print(name, figures[name]);
    }
    if (demo.state() != QProcess::NotRunning) {
        demo.terminate();
        demo.waitForFinished(5000);
    }
    return 0;
}
