// "每天自动检查…": velmora-check tracked once a day at the seller's time,
// scheduled by the desktop's own means (a systemd user timer, or a crontab
// line where there is no systemd user manager), with the window's proxy
// settings. No program of ours keeps running for it. Everything here but
// the unit texts runs commands and touches files: call it on a worker.
#pragma once

#include <QString>
#include <QTime>

#include <optional>
#include <utility>
#include <vector>

namespace velmora::app {

struct DailyCheckPlan {
    QTime time;            // local time of day
    QString checkProgram;  // velmora-check, absolute
    // The proxy variables of the window's environment (http_proxy, …), so
    // the scheduled run reaches the marketplace the same way.
    std::vector<std::pair<QString, QString>> environment;
};

// Where the schedule lives: $XDG_CONFIG_HOME/systemd/user (or
// ~/.config/systemd/user) for the units.
struct DailyCheckPlaces {
    QString unitFolder;
};
DailyCheckPlaces DefaultDailyCheckPlaces();

// velmora-check beside the window program (installed, or the build tree's
// cli/ folder), else on PATH; empty when there is none.
QString FindCheckProgram();

// The proxy variables of this program's environment, to hand to the
// scheduled run.
std::vector<std::pair<QString, QString>> ProxyEnvironment();

inline constexpr const char* kDailyTimerName = "velmora-tracked.timer";
inline constexpr const char* kDailyServiceName = "velmora-tracked.service";
// Ends our crontab line, so it is found again among the seller's own.
inline constexpr const char* kCronMark = "# velmora: daily tracked checks";

QString ServiceUnitText(const DailyCheckPlan& plan);
QString TimerUnitText(const DailyCheckPlan& plan);
QString CronLineText(const DailyCheckPlan& plan);

enum class Scheduler { None, Systemd, Cron };

struct DailyCheckState {
    Scheduler scheduler = Scheduler::None;
    std::optional<QTime> time;  // when it runs, as written
};

struct DailyCheckResult {
    bool ok = false;
    QString problem;  // in the seller's words when not ok
    DailyCheckState state;
};

// What is scheduled now: our timer file, else our crontab line.
DailyCheckState ReadDailyCheck(const DailyCheckPlaces& places);

// Schedules the plan (replacing an earlier one): the timer where the user's
// systemd answers, else the crontab line.
DailyCheckResult ScheduleDailyCheck(const DailyCheckPlan& plan, const DailyCheckPlaces& places);

// Removes the timer and the crontab line, whichever is there.
DailyCheckResult RemoveDailyCheck(const DailyCheckPlaces& places);

}  // namespace velmora::app
