#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// Runs the adb program. Arguments always go as an argument vector, never through a local
// shell; text meant for the device's shell is built with shellQuote().
//
// An adb client that finds no server starts one of its own, in a session of its own, which
// outlives whatever started it (a program killed, a quit that had already ended the servers it
// knew of). Every client this program runs is told the server's address instead
// (ANDROID_ADB_SERVER_ADDRESS), which adb reads as a server it must not start: the only server
// this program ever starts is the one it runs itself as its own child (AdbBackend).
class AdbHelper
{
public:
    struct Result
    {
        bool started = false;
        int exitCode = -1;
        QByteArray output;  // standard output
        QByteArray error;   // standard error
        bool ok() const { return started && exitCode == 0; }
    };

    // The adb program found on PATH (looked up on each call); empty when there is none.
    static QString adbProgram();

    // "shell settings get system screen_off_timeout" and the like: the words of a fixed
    // command (no quoting inside) run as `adb -s serial <words>`; the trimmed output. Empty
    // output means success.
    static QString pipeExecuteCmd(const QString &command, const QString &serialNumber);

    // adb [-s serial] args…; waits up to timeoutMs.
    static Result run(const QStringList &args, const QString &serialNumber = QString(), int timeoutMs = 30000);
    // Runs `adb -s serial shell <command>`; the command is one argument, already quoted.
    static Result shell(const QString &serialNumber, const QString &command, int timeoutMs = 30000);

    // text in single quotes for a POSIX shell: nothing inside is expanded.
    static QString shellQuote(const QString &text);

    // Readies process to run adb as a client: it dies with this program and never starts a
    // server. Every adb the program runs but its own server goes through here.
    static void prepareClient(QProcess &process);
    // Readies process to run adb's server: it dies with this program, and adb is not told an
    // address (a server told one refuses to listen).
    static void prepareServer(QProcess &process);
    // Whether the user points adb at a server on another machine ($ANDROID_ADB_SERVER_ADDRESS):
    // then there is no server here to start or end.
    static bool serverIsElsewhere();
    // The address a client is told: the user's own, else the loopback address a local server
    // listens on.
    static QString serverAddress();
};
