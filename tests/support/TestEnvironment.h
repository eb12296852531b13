#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Every test process gets a private home: HOME and the XDG folders point into a
// temporary folder made before the application object exists, so tests never
// touch the real user's settings and parallel tests never share files. The folder
// is removed when the process ends, unless FENNIX_KEEP_TEST_HOME=1 asks to keep it.
namespace TestEnvironment {

void setUp();
QString home();
bool keepsHome();
QString runtimeDir();
// A private (0700) folder under home() whose path is length characters long, for a runtime
// folder too long to hold socket addresses; empty when home() is already longer.
QString privateFolderOfLength(int length);
// The address of a session bus of this test process alone (a dbus-daemon started on first
// call, ended when the process ends); empty when dbus-daemon cannot start.
QString privateSessionBus();
// A test process started with this variable set takes its value as its session bus: a parent
// test's private bus, for code that reaches the bus only through QDBusConnection::sessionBus().
constexpr const char *SessionBusVariable = "FENNIX_TEST_SESSION_BUS";

// Runs the current case again in a child of this test program with env (its output forwarded)
// and reports a child that fails or does not end as this case's failure; where names what the
// child runs on ("the display", "the private bus").
void runThisCaseInChild(const QProcessEnvironment &env, const char *where);

// The files under folder, recursively (links not followed), whose bytes hold mark; a file whose
// name starts with one of setApart is not read (the queue's database keeps a login on purpose).
QStringList filesHolding(const QString &folder, const QByteArray &mark, const QStringList &setApart = {});

// Writes bytes to path, making its folders; false when that fails.
bool writeFile(const QString &path, const QByteArray &bytes);

// How many times longer our own code runs in this build: 1, or more where the build is
// instrumented (the sanitizers). A bound on the time or processor time of our own work is
// multiplied by it; what the bound judges stays the same.
#ifdef FENNIX_TEST_SLOWDOWN
constexpr int Slowdown = FENNIX_TEST_SLOWDOWN;
#else
constexpr int Slowdown = 1;
#endif

// How long a window may take to be shown or activated: an X server and window manager on a
// machine with every core busy can take many seconds; a shown window returns at once.
constexpr int WindowWaitMs = 60000;

// Spins the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

// Returns once everything posted to the main thread before the call has run: posted events
// are delivered in order, so a test can show that a queued step did nothing without sleeping.
// Zero-interval timers started by that work have fired too.
bool drainPostedEvents(int timeoutMs = 5000);

// A one-second MPEG-4 clip of noise (about 1.4 MB, so throttled downloads take a while), made
// once per process with the ffmpeg program; empty when ffmpeg is missing.
QByteArray noisyVideoClip();

} // namespace TestEnvironment
