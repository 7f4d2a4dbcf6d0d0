// Start-up measured from inside: with VELMORA_STARTUP_PROBE set, the first
// paint of the watched window prints how long after the process began it
// came, and the program then quits. Header-only on Qt Widgets alone, so a
// minimal Qt program can carry the very same probe for comparison.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::app {

// Milliseconds since the process started, by the kernel's own start time
// (field 22 of /proc/self/stat, in clock ticks since boot) against the boot
// clock, so what runs before main() counts too. Negative when unknown.
inline double MillisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1;
    }
    // The command name in field 2 may hold spaces; count fields after its ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            startTicks = std::stoull(field);
            break;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double nowMs =
        static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1e3 / ticks;
}

class FirstPaintProbe final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The monotonic time lets a parent that noted the clock before
            // starting the program measure to the microsecond; the
            // kernel's start time only counts in clock ticks.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first_paint_ms=%.1f first_paint_monotonic_ns=%lld\n",
                        MillisecondsSinceProcessStart(),
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
};

// Watches `window` when VELMORA_STARTUP_PROBE is set; otherwise does nothing.
inline void WatchFirstPaint(QWidget* window) {
    if (std::getenv("VELMORA_STARTUP_PROBE") != nullptr) {
        window->installEventFilter(new FirstPaintProbe(window));
    }
}

}  // namespace velmora::app
