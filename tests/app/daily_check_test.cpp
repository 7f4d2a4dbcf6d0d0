// "每天自动检查…": the unit and crontab texts, and scheduling and removing
// them against stand-in systemctl and crontab programs in a scratch home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "app/tracking_tab/daily_check.h"

namespace velmora::app {
namespace {

// Builds a plan whose program path contains a space and whose no_proxy value contains single
// quotes, so every expected text below has to show how that path and value are quoted.
DailyCheckPlan Plan() {
    DailyCheckPlan plan;
    plan.time = QTime(7, 5);
    plan.checkProgram = QStringLiteral("/opt/my tools/velmora-check");
    // The expected texts list http_proxy before no_proxy, the same order as here.
    plan.environment = {{QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:8642")},
                        {QStringLiteral("no_proxy"), QStringLiteral("localhost,'x'")}};
    return plan;
}

TEST(DailyCheckText, TheUnitsRunTheCheckDailyWithTheProxyAndQuotedPaths) {
    // Each variable becomes its own double-quoted Environment= line, and single quotes inside a
    // value pass through unchanged. The path is double-quoted because of its space, and the word
    // tracked follows it.
    EXPECT_EQ(ServiceUnitText(Plan()),
              "[Unit]\n"
              "Description=Velmora: run the tracked rank checks\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "Environment=\"http_proxy=http://127.0.0.1:8642\"\n"
              "Environment=\"no_proxy=localhost,'x'\"\n"
              "ExecStart=\"/opt/my tools/velmora-check\" tracked\n");
    // The timer fires daily at 07:05:00. Only contains() is checked, so the timer's other lines
    // may change freely.
    EXPECT_TRUE(TimerUnitText(Plan()).contains("OnCalendar=*-*-* 07:05:00\n"));
    EXPECT_TRUE(TimerUnitText(Plan()).contains("Persistent=true\n"));
    // Cron puts the minute first, so 07:05 becomes "5 7". Inside single quotes each ' in a value
    // is written as '\'' (close, escaped quote, reopen), so the shell receives localhost,'x'. The
    // path is single-quoted and the line ends with a # marker comment.
    EXPECT_EQ(CronLineText(Plan()),
              "5 7 * * * http_proxy='http://127.0.0.1:8642' no_proxy='localhost,'\\''x'\\''' "
              "'/opt/my tools/velmora-check' tracked # velmora: daily tracked checks");
}

// Stand-ins for systemctl and crontab, first on PATH: each call is logged,
// the crontab kept in a file; systemctl answers as `systemdUp` says.
class DailyCheckSchedule : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        bin = folder.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        log = folder.filePath(QStringLiteral("calls.log"));
        table = folder.filePath(QStringLiteral("crontab"));
        places.unitFolder = folder.filePath(QStringLiteral("config/systemd/user"));
        oldPath = qEnvironmentVariable("PATH");
        qputenv("PATH", (bin + QLatin1Char(':') + oldPath).toUtf8());
    }
    void TearDown() override { qputenv("PATH", oldPath.toUtf8()); }

    // Writes a /bin/sh script into bin. The owner-execute bit is needed for it to run when looked
    // up through PATH.
    void Script(const QString& name, const QString& body) {
        QFile file(QDir(bin).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void StandIns(bool systemdUp) {
        // Every systemctl call is appended to the log. It exits 1 when systemdUp is false, which
        // makes scheduling use cron, as the second test expects.
        Script(QStringLiteral("systemctl"),
               QStringLiteral("echo \"systemctl $*\" >> '%1'\nexit %2\n")
                   .arg(log)
                   .arg(systemdUp ? 0 : 1));
        // crontab -l prints the table file, or fails with a message when it is missing, as for a
        // user with no crontab. Any other call replaces the file with standard input.
        Script(QStringLiteral("crontab"),
               QStringLiteral("echo \"crontab $*\" >> '%1'\n"
                              "if [ \"$1\" = -l ]; then\n"
                              "  [ -f '%2' ] || { echo 'no crontab for seller' >&2; exit 1; }\n"
                              "  cat '%2'; exit 0\n"
                              "fi\n"
                              "cat > '%2'\n")
                   .arg(log, table));
    }
    // Returns an empty string when the file cannot be opened, so a missing file compares as empty
    // instead of failing.
    QString Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    QString bin, log, table, oldPath;
    DailyCheckPlaces places;
};

TEST_F(DailyCheckSchedule, WithSystemdTheTimerIsWrittenEnabledAndRemoved) {
    StandIns(true);
    const DailyCheckResult scheduled = ScheduleDailyCheck(Plan(), places);
    ASSERT_TRUE(scheduled.ok) << scheduled.problem.toStdString();
    EXPECT_EQ(scheduled.state.scheduler, Scheduler::Systemd);
    const QString timer = QDir(places.unitFolder).filePath(QString::fromLatin1(kDailyTimerName));
    EXPECT_EQ(Read(timer), TimerUnitText(Plan()));
    EXPECT_EQ(Read(QDir(places.unitFolder).filePath(QString::fromLatin1(kDailyServiceName))),
              ServiceUnitText(Plan()));
    // The log is only appended to, so these checks show that daemon-reload and enable --now each
    // ran, not the order they ran in.
    EXPECT_TRUE(Read(log).contains("systemctl --user daemon-reload\n"));
    EXPECT_TRUE(Read(log).contains("systemctl --user enable --now velmora-tracked.timer\n"));
    // The state is read back from what was written, so the time must come back as 07:05.
    const DailyCheckState state = ReadDailyCheck(places);
    EXPECT_EQ(state.scheduler, Scheduler::Systemd);
    EXPECT_EQ(state.time, QTime(7, 5));

    // Removal must delete the timer file and call disable --now; afterwards no scheduler is
    // reported.
    ASSERT_TRUE(RemoveDailyCheck(places).ok);
    EXPECT_FALSE(QFile::exists(timer));
    EXPECT_TRUE(Read(log).contains("systemctl --user disable --now velmora-tracked.timer\n"));
    EXPECT_EQ(ReadDailyCheck(places).scheduler, Scheduler::None);
}

TEST_F(DailyCheckSchedule, WithoutSystemdACrontabLineIsAddedBesideTheSellersOwnAndRemoved) {
    StandIns(false);
    // Seeds the seller's own line, which must survive both scheduling and removal unchanged.
    QFile own(table);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("0 3 * * * backup.sh\n");
    own.close();
    ASSERT_TRUE(ScheduleDailyCheck(Plan(), places).ok);
    // Set again at another time: still one line of ours.
    DailyCheckPlan later = Plan();
    later.time = QTime(21, 40);
    const DailyCheckResult scheduled = ScheduleDailyCheck(later, places);
    ASSERT_TRUE(scheduled.ok);
    EXPECT_EQ(scheduled.state.scheduler, Scheduler::Cron);
    // The table ends up with the seller's line and exactly one line of ours, for the later 21:40
    // time, each followed by a newline.
    EXPECT_EQ(Read(table), "0 3 * * * backup.sh\n" + CronLineText(later) + "\n");
    // Because systemctl failed, no timer unit is written.
    EXPECT_FALSE(
        QFile::exists(QDir(places.unitFolder).filePath(QString::fromLatin1(kDailyTimerName))));
    const DailyCheckState state = ReadDailyCheck(places);
    EXPECT_EQ(state.scheduler, Scheduler::Cron);
    EXPECT_EQ(state.time, QTime(21, 40));

    ASSERT_TRUE(RemoveDailyCheck(places).ok);
    EXPECT_EQ(Read(table), "0 3 * * * backup.sh\n");
    EXPECT_EQ(ReadDailyCheck(places).scheduler, Scheduler::None);
}

// Here systemctl always fails and even crontab -l fails. Scheduling must return the problem text
// and must not even create the unit folder.
TEST_F(DailyCheckSchedule, WithNeitherItSaysSoAndWritesNothing) {
    Script(QStringLiteral("systemctl"), QStringLiteral("exit 1\n"));
    Script(QStringLiteral("crontab"),
           QStringLiteral("echo 'crontab: permission denied' >&2\nexit 1\n"));
    const DailyCheckResult scheduled = ScheduleDailyCheck(Plan(), places);
    EXPECT_FALSE(scheduled.ok);
    EXPECT_TRUE(scheduled.problem.contains(QStringLiteral("无法设置自动检查")));
    EXPECT_FALSE(QDir(places.unitFolder).exists());
}

}  // namespace
}  // namespace velmora::app
