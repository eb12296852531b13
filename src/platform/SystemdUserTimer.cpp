/*
 * Writes a timer unit and a service unit for one label into a user folder, and drives systemctl
 * through a runner whose real form is runProcess. escapeUnitName, quoteExecWord and
 * descriptionValue turn any text into unit names and unit-file values. timerText and serviceText
 * build the two files. install writes both, reloads, and disables then enables the timer; remove
 * disables it and deletes both files. Every instance shares one Runs record, through which
 * abandonRuns kills the systemctl runs under way and makes later runProcess calls fail at once.
 */
#include "platform/SystemdUserTimer.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <mutex>
#include <unistd.h>

namespace {

// The runs of the real runner under way, by process group, and whether they were given up.
struct Runs
{
    std::mutex mutex;
    // Set by abandonRuns and cleared only by resumeRunsForTesting; while it is set, runProcess
    // starts nothing.
    bool abandoned = false;
    // Process ids of the systemctl children still running. Each is also its own group id, because
    // the child calls setpgid(0, 0).
    QList<qint64> groups;
};

Runs &runs()
{
    static Runs r;
    return r;
}

int runProcess(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    // No systemctl on PATH gives -1, the same as a failed start.
    if (path.isEmpty())
        return -1;
    QProcess p;
    p.setProgram(path);
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: what it started ends with it.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    qint64 group = 0;
    {
        // The start happens under the mutex, so abandonRuns cannot run between the abandoned check
        // and the recording of the group, which would miss this child.
        std::lock_guard lock(runs().mutex);
        if (runs().abandoned)
            return -1;
        p.start();
        if (!p.waitForStarted(5000))
            return -1;
        group = p.processId();
        runs().groups << group;
    }
    // systemctl answers in well under a second; a hung bus must not hang the window.
    const bool finished = p.waitForFinished(15000);
    {
        std::lock_guard lock(runs().mutex);
        runs().groups.removeOne(group);
        if (!finished)
            ::kill(pid_t(-group), SIGKILL);
    }
    if (!finished) {
        // Gives the killed child a moment to end before -1 is returned.
        p.waitForFinished(1000);
        return -1;
    }
    // A crash also gives -1, so a caller cannot tell it from a failed start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

SystemdUserTimer::Runner &defaultRunner()
{
    // The constructor copies this into each new instance, so changing it affects only timers made
    // afterwards.
    static SystemdUserTimer::Runner runner = runProcess;
    return runner;
}

bool hasLineBreak(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return true;
    return false;
}

// A Description= value: "%" would start a specifier, a line break a new directive.
QString descriptionValue(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        // Anything not printable, line breaks included, becomes a blank. For example, "50%\n"
        // becomes "50%% ".
        out += c.isPrint() ? c : QLatin1Char(' ');
    }
    return out;
}

} // namespace

void SystemdUserTimer::abandonRuns()
{
    std::lock_guard lock(runs().mutex);
    runs().abandoned = true;
    for (const qint64 group : std::as_const(runs().groups))
        ::kill(pid_t(-group), SIGKILL);
}

bool SystemdUserTimer::runsAbandoned()
{
    std::lock_guard lock(runs().mutex);
    return runs().abandoned;
}

void SystemdUserTimer::resumeRunsForTesting()
{
    std::lock_guard lock(runs().mutex);
    runs().abandoned = false;
}

void SystemdUserTimer::setDefaultRunnerForTesting(Runner runner)
{
    defaultRunner() = runner ? std::move(runner) : Runner(runProcess);
}

QString SystemdUserTimer::escapeUnitName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QString out;
    // Works byte by byte on the UTF-8 form. For example, "a b/c" becomes "a\x20b-c", and "é"
    // becomes "\xc3\xa9".
    for (int i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // A dot stays plain except as the first byte, so ".x" becomes "\x2ex".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' || (c == '.' && i > 0);
        if (c == '/')
            out += QLatin1Char('-');
        else if (plain)
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString SystemdUserTimer::quoteExecWord(const QString &word)
{
    if (hasLineBreak(word))
        return {};
    QString out = QStringLiteral("\"");
    // For example, a"b%$ becomes "a\"b%%$$", quotes included.
    for (QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('$')) // else an environment variable is put in its place
            out += QLatin1Char('$');
        out += c;
    }
    return out + QLatin1Char('"');
}

SystemdUserTimer::SystemdUserTimer(const QString &label)
    : m_label(label), m_folder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user")), m_timerDescription(label), m_serviceDescription(label), m_program(AppPaths::startedProgram()), m_runner(defaultRunner())
{
}

void SystemdUserTimer::setDescriptions(const QString &timer, const QString &service)
{
    m_timerDescription = timer;
    m_serviceDescription = service;
}

QString SystemdUserTimer::timerName() const
{
    return escapeUnitName(m_label) + QStringLiteral(".timer");
}

QString SystemdUserTimer::serviceName() const
{
    return escapeUnitName(m_label) + QStringLiteral(".service");
}

QString SystemdUserTimer::timerPath() const
{
    return m_folder + QLatin1Char('/') + timerName();
}

QString SystemdUserTimer::servicePath() const
{
    return m_folder + QLatin1Char('/') + serviceName();
}

QString SystemdUserTimer::timerText(const QStringList &calendars) const
{
    QString lines;
    for (const QString &calendar : calendars) {
        // Each value is trimmed; blank values and values with a line break are dropped. For
        // example, {"daily", " "} gives one OnCalendar line.
        if (!calendar.trimmed().isEmpty() && !hasLineBreak(calendar))
            lines += QStringLiteral("OnCalendar=%1\n").arg(calendar.trimmed());
    }
    if (lines.isEmpty())
        return {};
    // Unit= names serviceName(), so both files must come from the same escaped label.
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\n").arg(descriptionValue(m_timerDescription)) + lines + QStringLiteral("WakeSystem=true\nPersistent=true\nUnit=%1\n\n[Install]\nWantedBy=timers.target\n").arg(serviceName());
}

QString SystemdUserTimer::serviceText() const
{
    QStringList words;
    // The program is the first word and the arguments follow; one word that cannot be quoted makes
    // the whole text empty.
    for (const QString &word : QStringList{m_program} + m_arguments) {
        words << quoteExecWord(word);
        if (words.last().isEmpty())
            return {};
    }
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=simple\nExecStart=%2\n")
        .arg(descriptionValue(m_serviceDescription), words.join(QLatin1Char(' ')));
}

bool SystemdUserTimer::install(const QStringList &calendars, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString timer = timerText(calendars);
    if (timer.isEmpty())
        return fail(QStringLiteral("no calendar moment to write"));
    const QString service = serviceText();
    // The empty-program check is separate because quoteExecWord("") returns "\"\"", which is not
    // empty.
    if (service.isEmpty() || m_program.isEmpty())
        return fail(QStringLiteral("the command cannot be written to a unit: %1").arg(m_program));
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("cannot make %1").arg(m_folder));
    // The service is written first, so a failed service write returns before the timer file is
    // touched.
    for (const auto &[path, text] : {std::pair{servicePath(), service}, std::pair{timerPath(), timer}}) {
        // QSaveFile writes through a link; the unit belongs in this folder, not where a link
        // left here points.
        if (QFileInfo(path).isSymLink() && !QFile::remove(path))
            return fail(QStringLiteral("cannot replace the link %1").arg(path));
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
            return fail(QStringLiteral("unit write failed: %1").arg(path));
    }
    // The results of reload and disable are ignored, so a timer that was never enabled does not
    // stop the install.
    run({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    // Restart so a changed calendar takes effect at once.
    run({QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), timerName()});
    const int status = run({QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), timerName()});
    // Any nonzero status fails here, including -1 when systemctl is missing or the runs were
    // abandoned.
    if (status != 0)
        return fail(QStringLiteral("systemctl could not enable %1 (%2)").arg(timerName()).arg(status));
    return true;
}

bool SystemdUserTimer::remove()
{
    // With neither file present it returns true without running systemctl.
    if (!QFileInfo::exists(timerPath()) && !QFileInfo::exists(servicePath()))
        return true;
    if (QFileInfo::exists(timerPath()))
        run({QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), timerName()});
    // The files stay while systemd may still have the timer: a later removal disables it.
    if (runsAbandoned())
        return false;
    QFile::remove(timerPath());
    QFile::remove(servicePath());
    // Reloads so systemd drops the units whose files were just deleted.
    run({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    return true;
}

bool SystemdUserTimer::isInstalled() const
{
    return QFileInfo::exists(timerPath());
}

int SystemdUserTimer::run(const QStringList &arguments) const
{
    // An empty runner gives -1, like a missing systemctl.
    return m_runner ? m_runner(QStringLiteral("systemctl"), arguments) : -1;
}
