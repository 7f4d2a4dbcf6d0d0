// The real window during a keyword walk against the demo marketplace, with the
// real pauses: the program's CPU per user page (all threads, and the window
// thread alone), the hand-offs from the walk's worker to the window thread
// per user page, and the memory idle and during the walk. The demo
// marketplace runs as a process of its own, so its work is not counted.
//
//   velmora_window_walk DEMO_BINARY [PAGES] [REPETITIONS]
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/value_line.h"
#include "ui/control_names.h"

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A memory figure of this process from /proc, in MiB: VmRSS now, or VmHWM,
// the peak the kernel has kept since ResetPeakRss.
double StatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

double RssMiB() {
    return StatusMiB("VmRSS:");
}

// The kernel then tracks the peak from here on, so the walk is measured
// without a timer on the window thread reading /proc (which would add its
// own CPU to the figure).
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Ends `loop` once `widget` is enabled again.
class EnabledAgain final : public QObject {
  public:
    EnabledAgain(QWidget* widget, QEventLoop* loop) : widget_(widget), loop_(loop) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::EnabledChange && widget_->isEnabled()) {
            loop_->quit();
        }
        return false;
    }

  private:
    QWidget* widget_;
    QEventLoop* loop_;
};

// Waits in the event loop, so the window paints and the walk's calls arrive.
void Settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace velmora;
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora_window_walk DEMO_BINARY [PAGES] [REPETITIONS]\n");
        return 2;
    }
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    QProcess demo;
    demo.start(QString::fromLocal8Bit(argv[1]), {"--port", "0"});
    if (!demo.waitForReadyRead(10'000)) {
        std::fprintf(stderr, "velmora_window_walk: the demo marketplace did not start\n");
        return 1;
    }
    const QString first = QString::fromUtf8(demo.readLine()).trimmed();
    const QString port = first.section(':', -1);
    if (!first.startsWith("listening 127.0.0.1:") || port.isEmpty()) {
        std::fprintf(stderr, "velmora_window_walk: unexpected demo output\n");
        return 1;
    }
    setenv("http_proxy", ("http://127.0.0.1:" + port).toUtf8().constData(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    QTemporaryDir home;
    // No sign-in of the user's own goes out to the demo.
    setenv("VELMORA_COOKIE_JAR", (home.path() + "/cookies.txt").toUtf8().constData(), 1);
    app::MainWindow window(app::MakeServices(
        web::MarketplaceHosts{}, std::make_shared<app::SettingsFile>(home.path().toStdString()),
        std::make_shared<app::CleanerLauncher>(home.path().toStdString(),
                                               std::span<const unsigned char>()),
        std::filesystem::path(home.path().toStdString()) / "checks.sqlite3"));
    window.show();
    Settle(1000);
    const double idleMiB = RssMiB();

    ui::Controls& controls = window.Context()->Window();
    auto& widgets = static_cast<app::WidgetControls&>(controls);
    controls.SetText(ui::control::kSearchKeywordBox, "手机壳");
    controls.SetText(ui::control::kSearchConditionBox, "不在页上");
    controls.SetText(ui::control::kSearchWalkPagesBox, std::to_string(pages));
    auto* walk = qobject_cast<QAbstractButton*>(window.Control(ui::control::kSearchWalkButton));

    std::vector<double> cpuPerPage, windowCpuPerPage, cpuShareOfWall, handOffsPerPage, peakMiB,
        wallPerPage;
    for (int r = 0; r < repetitions; ++r) {
        const std::size_t handOffsBefore = widgets.HandOffs();
        const double cpuBefore = ProcessCpuSeconds();
        const double windowCpuBefore = ThreadCpuSeconds();
        const double wallBefore = WallSeconds();
        ResetPeakRss();
        // The walk is over once its button is enabled again.
        QEventLoop loop;
        const EnabledAgain over(walk, &loop);
        walk->click();
        loop.exec();
        const double peak = StatusMiB("VmHWM:");
        const double wall = WallSeconds() - wallBefore;
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        cpuPerPage.push_back(cpu * 1e3 / pages);
        windowCpuPerPage.push_back((ThreadCpuSeconds() - windowCpuBefore) * 1e3 / pages);
        cpuShareOfWall.push_back(cpu * 100.0 / wall);
        wallPerPage.push_back(wall * 1e3 / pages);
        handOffsPerPage.push_back(static_cast<double>(widgets.HandOffs() - handOffsBefore) / pages);
        peakMiB.push_back(peak);
    }
    const std::string hint = controls.GetText(ui::control::kSearchHintBox);
    window.Shutdown();
    demo.terminate();
    demo.waitForFinished(5000);

    std::printf("WindowWalk: %d user pages per walk, %d walks, real pauses; last hint: %s\n", pages,
                repetitions, hint.c_str());
    bench::PrintValueLine("cpu_ms_per_user_page (process)", cpuPerPage);
    bench::PrintValueLine("cpu_ms_per_user_page (window)", windowCpuPerPage);
    bench::PrintValueLine("cpu_percent_of_wall (process)", cpuShareOfWall);
    bench::PrintValueLine("wall_ms_per_user_page", wallPerPage);
    bench::PrintValueLine("hand_offs_per_user_page", handOffsPerPage);
    bench::PrintValueLine("rss_idle_MiB", {idleMiB});
    bench::PrintValueLine("rss_peak_during_walk_MiB", peakMiB);
    return 0;
}
