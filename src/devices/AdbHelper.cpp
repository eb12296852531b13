/*
 * Runs adb as a child process, always with an argument vector, after marking each child to die
 * with this program and adjusting its environment: clients get ANDROID_ADB_SERVER_ADDRESS set, the
 * server gets it removed. run() is the one place that starts a client, waits for it and collects
 * its output; shell() and pipeExecuteCmd() only build argument lists for it. shellQuote() prepares
 * text that the phone's shell will parse.
 */
#include "devices/AdbHelper.h"

#include "platform/ProcessRegistry.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr const char *AddressVariable = "ANDROID_ADB_SERVER_ADDRESS";
}

QString AdbHelper::serverAddress()
{
    const QString given = qEnvironmentVariable(AddressVariable).trimmed();
    // adb starts a server of its own for "localhost" (or nothing); a number it does not.
    return serverIsElsewhere() ? given : QStringLiteral("127.0.0.1");
}

bool AdbHelper::serverIsElsewhere()
{
    const QString given = qEnvironmentVariable(AddressVariable).trimmed();
    // Every loopback spelling counts as local; any other non-empty value is taken as a remote
    // server and passed through unchanged.
    return !given.isEmpty() && given != QLatin1String("localhost") && given != QLatin1String("127.0.0.1")
           && given != QLatin1String("::1");
}

void AdbHelper::prepareClient(QProcess &process)
{
    ProcessRegistry::setDieWithParent(&process);
    // An empty environment means the caller set none, so the system environment is the base; one
    // the caller set earlier is kept, with only the address changed.
    QProcessEnvironment env = process.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                     : process.processEnvironment();
    env.insert(QString::fromLatin1(AddressVariable), serverAddress());
    process.setProcessEnvironment(env);
}

void AdbHelper::prepareServer(QProcess &process)
{
    ProcessRegistry::setDieWithParent(&process);
    QProcessEnvironment env = process.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                     : process.processEnvironment();
    // Removed, not set: a server started with an address would refuse to listen.
    env.remove(QString::fromLatin1(AddressVariable));
    process.setProcessEnvironment(env);
}

QString AdbHelper::adbProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("adb"));
}

AdbHelper::Result AdbHelper::run(const QStringList &args, const QString &serialNumber, int timeoutMs)
{
    Result result;
    const QString program = adbProgram();
    // Without adb, started stays false and exitCode -1, so ok() is false.
    if (program.isEmpty())
        return result;
    QStringList argv;
    // For an empty serial, -s is left out.
    if (!serialNumber.isEmpty())
        argv << QStringLiteral("-s") << serialNumber;
    argv << args;
    QProcess process;
    prepareClient(process);
    process.setProgram(program);
    process.setArguments(argv);
    process.start();
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;
    // On timeout the process is killed and exitCode set to -1 while started stays true: ok() is
    // false, but the output read so far is still returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.exitCode = -1;
    } else {
        // A crash also counts as -1, whatever code the process left.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.output = process.readAllStandardOutput();
    result.error = process.readAllStandardError();
    return result;
}

AdbHelper::Result AdbHelper::shell(const QString &serialNumber, const QString &command, int timeoutMs)
{
    return run({QStringLiteral("shell"), command}, serialNumber, timeoutMs);
}

QString AdbHelper::pipeExecuteCmd(const QString &command, const QString &serialNumber)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // "shell settings get system screen_off_timeout" becomes five separate arguments. A word
    // cannot hold a blank, and no quoting is undone.
    const QStringList words = command.split(space, Qt::SkipEmptyParts);
    // A blank command runs nothing and returns an empty string.
    if (words.isEmpty())
        return QString();
    const Result result = run(words, serialNumber);
    if (!result.started)
        return QStringLiteral("adb not found");
    QString text = QString::fromUtf8(result.output).trimmed();
    // On failure the text falls back from stdout to stderr, then to a fixed message. On success,
    // empty output stays empty.
    if (!result.ok() && text.isEmpty())
        text = QString::fromUtf8(result.error).trimmed();
    if (!result.ok() && text.isEmpty())
        text = QStringLiteral("adb failed");
    return text;
}

QString AdbHelper::shellQuote(const QString &text)
{
    QString quoted = text;
    // Each quote closes the quoted run, adds an escaped quote and reopens: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
