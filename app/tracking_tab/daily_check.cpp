/*
 * Sets up, reads and removes a once-a-day run of velmora-check tracked. The run is either a
 * systemd user service plus timer written into the unit folder, or one crontab line ending in
 * kCronMark. Every external command goes through Run, which blocks up to kCommandMs for the start
 * and again for the finish, so callers must be on a worker. ReadCrontab splits the seller's table
 * into their lines and ours; scheduling and removal reinstall the table from the seller's lines
 * alone, which is how an older line of ours is dropped. The unit and cron texts are built by plain
 * functions from a DailyCheckPlan.
 */
#include "app/tracking_tab/daily_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace velmora::app {
namespace {

// Milliseconds allowed for a command to start and, separately, to finish.
constexpr int kCommandMs = 20000;

// started stays false when the program could not be launched. exitCode stays -1 on a timeout or a
// crash, so Succeeded is false in every one of these cases.
struct Ran {
    bool started = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command to its end; the caller is a worker.
Ran Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForStarted(kCommandMs)) {
        return ran;
    }
    ran.started = true;
    // Input is written before the write channel is closed. Closing the channel gives the child its
    // end of input, which crontab - needs before it stops reading.
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    // A command that hangs is killed and given one second to exit; its output is not collected.
    if (!process.waitForFinished(kCommandMs)) {
        process.kill();
        process.waitForFinished(1000);
        return ran;
    }
    // A crash is reported as -1 rather than as the exit code Qt holds for it.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    // stderr is trimmed for use in messages and for the "no crontab" test.
    ran.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return ran;
}

bool Succeeded(const Ran& ran) {
    return ran.started && ran.exitCode == 0;
}

// systemd's own quoting: in double quotes, with \ and " escaped.
QString UnitQuoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // % is doubled as well, since systemd expands %-specifiers in these settings. E.g. a"b becomes
    // "a\"b".
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The shell's: in single quotes, a quote closed, escaped and reopened.
QString ShellQuoted(const QString& text) {
    QString escaped = text;
    // E.g. it's becomes 'it'\''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString TimeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

bool WriteWhole(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier unit file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

// The seller's crontab, read once: their own lines, and ours if it is there.
struct Crontab {
    QStringList others;
    // The line ending in kCronMark. If several do, the last one read is kept, and none of them go
    // into others.
    std::optional<QString> ours;
};

// Nothing when there is no crontab program, or it cannot be read.
std::optional<Crontab> ReadCrontab() {
    const Ran listed = Run(QStringLiteral("crontab"), {QStringLiteral("-l")});
    if (!listed.started) {
        return std::nullopt;
    }
    Crontab table;
    // "no crontab for USER" exits 1: an empty table.
    if (listed.exitCode == 0) {
        for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QString::fromLatin1(kCronMark))) {
                table.ours = line;
            } else {
                table.others << line;
            }
        }
    } else if (!listed.err.contains(QStringLiteral("no crontab"))) {
        // Any other failure gives nothing, so no caller reinstalls a table it could not read.
        return std::nullopt;
    }
    return table;
}

bool InstallCrontab(const QStringList& lines) {
    // The lines are joined and given a final newline so the last entry is ended. The whole table
    // replaces the old one.
    return Succeeded(Run(QStringLiteral("crontab"), {QStringLiteral("-")},
                         (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
}

bool SystemdAnswers() {
    // show-environment succeeds only when the user's systemd manager can be reached; that decides
    // between the timer and the crontab.
    return Succeeded(Run(QStringLiteral("systemctl"),
                         {QStringLiteral("--user"), QStringLiteral("show-environment")}));
}

QString TimerPath(const DailyCheckPlaces& places) {
    return QDir(places.unitFolder).filePath(QString::fromLatin1(kDailyTimerName));
}

QString ServicePath(const DailyCheckPlaces& places) {
    return QDir(places.unitFolder).filePath(QString::fromLatin1(kDailyServiceName));
}

DailyCheckResult Failed(QString problem) {
    DailyCheckResult result;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

DailyCheckPlaces DefaultDailyCheckPlaces() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and
    // ~/.config is used instead.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::home().filePath(QStringLiteral(".config"));
    }
    return {QDir(config).filePath(QStringLiteral("systemd/user"))};
}

QString FindCheckProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    // The installed layout is tried first, then the build tree's cli folder. The canonical path
    // resolves the ../, so the schedule records a plain absolute path.
    for (const QString& candidate : {here.filePath(QStringLiteral("velmora-check")),
                                     here.filePath(QStringLiteral("../cli/velmora-check"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return info.canonicalFilePath();
        }
    }
    // The PATH lookup gives an empty string when nothing is found, and ScheduleDailyCheck refuses
    // an empty program.
    return QStandardPaths::findExecutable(QStringLiteral("velmora-check"));
}

std::vector<std::pair<QString, QString>> ProxyEnvironment() {
    std::vector<std::pair<QString, QString>> environment;
    // Both spellings are copied because programs differ in which one they read. Unset or empty
    // variables are skipped.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            environment.emplace_back(QString::fromLatin1(name), value);
        }
    }
    return environment;
}

QString ServiceUnitText(const DailyCheckPlan& plan) {
    QString text = QStringLiteral(
        "[Unit]\n"
        "Description=Velmora: run the tracked rank checks\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n");
    for (const auto& [name, value] : plan.environment) {
        // Each variable gets its own Environment= line, quoted as one NAME=value word, so spaces
        // in a value survive.
        text += QStringLiteral("Environment=%1\n").arg(UnitQuoted(name + QLatin1Char('=') + value));
    }
    // The program path is quoted the same way, with tracked following as its argument.
    text += QStringLiteral("ExecStart=%1 tracked\n").arg(UnitQuoted(plan.checkProgram));
    return text;
}

QString TimerUnitText(const DailyCheckPlan& plan) {
    // E.g. 07:30 gives OnCalendar=*-*-* 07:30:00, which ReadDailyCheck's pattern reads back.
    return QStringLiteral(
               "[Unit]\n"
               "Description=Velmora: run the tracked rank checks every day\n"
               "\n"
               "[Timer]\n"
               "OnCalendar=*-*-* %1:00\n"
               // A day the computer was off at that time runs when it starts.
               "Persistent=true\n"
               "\n"
               "[Install]\n"
               "WantedBy=timers.target\n")
        .arg(TimeText(plan.time));
}

QString CronLineText(const DailyCheckPlan& plan) {
    // Cron order is minute then hour, so 07:30 gives "30 7 * * * ". The variables come before the
    // quoted program as NAME='value' assignments for that one command.
    QString line = QStringLiteral("%1 %2 * * * ").arg(plan.time.minute()).arg(plan.time.hour());
    for (const auto& [name, value] : plan.environment) {
        line += name + QLatin1Char('=') + ShellQuoted(value) + QLatin1Char(' ');
    }
    // The mark follows after a space, so the shell running the line treats it as a comment, while
    // ReadCrontab still finds the line by its ending.
    return line + ShellQuoted(plan.checkProgram) + QStringLiteral(" tracked ") +
           QString::fromLatin1(kCronMark);
}

DailyCheckState ReadDailyCheck(const DailyCheckPlaces& places) {
    DailyCheckState state;
    QFile timer(TimerPath(places));
    // A readable timer file means systemd, and the crontab is not checked. The time stays empty if
    // the OnCalendar line is not in the written form.
    if (timer.open(QIODevice::ReadOnly)) {
        state.scheduler = Scheduler::Systemd;
        const QRegularExpression calendar(
            QStringLiteral("OnCalendar=\\*-\\*-\\* (\\d\\d):(\\d\\d)"));
        const QRegularExpressionMatch match = calendar.match(QString::fromUtf8(timer.readAll()));
        if (match.hasMatch()) {
            state.time = QTime(match.captured(1).toInt(), match.captured(2).toInt());
        }
        return state;
    }
    if (const std::optional<Crontab> table = ReadCrontab(); table && table->ours) {
        state.scheduler = Scheduler::Cron;
        const QStringList fields = table->ours->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2) {
            // The first field is the minute and the second the hour: "30 7 …" gives 07:30.
            state.time = QTime(fields[1].toInt(), fields[0].toInt());
        }
    }
    return state;
}

DailyCheckResult ScheduleDailyCheck(const DailyCheckPlan& plan, const DailyCheckPlaces& places) {
    // An invalid time gets the same missing-program message as an empty path.
    if (!plan.time.isValid() || plan.checkProgram.isEmpty()) {
        return Failed(QStringLiteral("没有找到 velmora-check 程序，无法设置自动检查。"));
    }
    DailyCheckResult result;
    if (SystemdAnswers()) {
        // Both unit files must be written before systemd is reloaded.
        if (!QDir().mkpath(places.unitFolder) ||
            !WriteWhole(ServicePath(places), ServiceUnitText(plan)) ||
            !WriteWhole(TimerPath(places), TimerUnitText(plan))) {
            return Failed(QStringLiteral("无法写入 %1。").arg(places.unitFolder));
        }
        const QString user = QStringLiteral("--user");
        // daemon-reload makes systemd read the new files; enable --now both installs the timer and
        // starts it.
        const Ran reload =
            Run(QStringLiteral("systemctl"), {user, QStringLiteral("daemon-reload")});
        const Ran enable = Run(QStringLiteral("systemctl"),
                               {user, QStringLiteral("enable"), QStringLiteral("--now"),
                                QString::fromLatin1(kDailyTimerName)});
        if (!Succeeded(reload) || !Succeeded(enable)) {
            // enable's error is shown when it has one, else reload's.
            return Failed(QStringLiteral("systemd 没有接受定时器：%1")
                              .arg(enable.err.isEmpty() ? reload.err : enable.err));
        }
        // A crontab line of an earlier setting would run the checks twice.
        if (const std::optional<Crontab> table = ReadCrontab(); table && table->ours) {
            // The result of removing the old line is not checked, because the timer is already in
            // place.
            InstallCrontab(table->others);
        }
        result.state = {Scheduler::Systemd, plan.time};
    } else {
        // Without systemd the crontab must be readable; otherwise nothing is written.
        std::optional<Crontab> table = ReadCrontab();
        if (!table) {
            return Failed(
                QStringLiteral("这台电脑上既没有可用的 systemd 用户服务，也没有 crontab，"
                               "无法设置自动检查。"));
        }
        // others excludes any earlier line of ours, so appending the new line replaces it instead
        // of adding a second run.
        table->others.push_back(CronLineText(plan));
        if (!InstallCrontab(table->others)) {
            return Failed(QStringLiteral("crontab 没有接受新的一行。"));
        }
        result.state = {Scheduler::Cron, plan.time};
    }
    result.ok = true;
    return result;
}

DailyCheckResult RemoveDailyCheck(const DailyCheckPlaces& places) {
    if (QFile::exists(TimerPath(places))) {
        const QString user = QStringLiteral("--user");
        // Stops and disables the timer before its files go; the command's result is not checked.
        Run(QStringLiteral("systemctl"), {user, QStringLiteral("disable"), QStringLiteral("--now"),
                                          QString::fromLatin1(kDailyTimerName)});
        // The service file may be absent; only a failed removal of one that exists is an error.
        if (!QFile::remove(TimerPath(places)) ||
            (QFile::exists(ServicePath(places)) && !QFile::remove(ServicePath(places)))) {
            return Failed(QStringLiteral("无法删除 %1 中的定时器。").arg(places.unitFolder));
        }
        // Reloads so systemd forgets the removed units.
        Run(QStringLiteral("systemctl"), {user, QStringLiteral("daemon-reload")});
    }
    // A crontab that cannot be read is passed over, and the removal still reports success.
    if (const std::optional<Crontab> table = ReadCrontab(); table && table->ours) {
        if (!InstallCrontab(table->others)) {
            return Failed(QStringLiteral("crontab 中的自动检查没能删除。"));
        }
    }
    DailyCheckResult result;
    result.ok = true;
    return result;
}

}  // namespace velmora::app
