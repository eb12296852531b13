// Many small files in one start, side by side in one run: `aria2c -j 5`, `curl --parallel
// --parallel-max 5` and the FennixPro program itself on the same files from a loopback server.
// The program runs on a private X server with openbox, in a home of its own, started first and
// then handed every address by a second start, as a browser's hand-off does. For the program:
//   - from the hand-off to the last file whole (at its own name, every byte there);
//   - from the hand-off to the last row finished (its record in the library);
//   - how long each row finished after its file was whole;
//   - the window's slowest answer to the window manager's ping meanwhile (_NET_WM_PING, which
//     the program answers from its event loop).
// Goals: the hand-off to the last file whole and to the last row finished within 3 times
// aria2c; every row within 0.5 s of its file; the window answering within 0.5 s. Exits 1 when a
// goal is missed. Not a test; run by hand:
//   fennix_batch_bench [COUNT ...] [--mib SIZE] [--idle SECONDS] [--program FENNIXPRO]
// (default: 30 and 200 files of about 5 MiB). With --idle: the program started over a queue of
// three paused rows, left alone for SECONDS: the processor time its processes and helpers used
// then (goal: under 1 % of a core together) and the memory they hold.
#include "LoopbackServer.h"

#include "reelgrab/QVReelgrabTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr double RatioGoal = 3.0;
constexpr double RowLagGoalMs = 500;
constexpr double AnswerGoalMs = 500;
constexpr double IdleCoreGoal = 0.01;
constexpr int PollMs = 20;

double seconds(qint64 ns) { return double(ns) / 1e9; }

// A video of about mib MiB that any reader takes for one (FFmpeg's own encoder): the file every
// address serves.
QByteArray makeClip(const QString &folder, double mib)
{
    const QString path = folder + QStringLiteral("/clip.mp4");
    const int seconds = 4;
    const qint64 bitrate = qint64(mib * 8 * 1024 * 1024 / seconds);
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
              QStringLiteral("-i"), QStringLiteral("testsrc=duration=%1:size=640x360:rate=25,noise=alls=80:allf=t").arg(seconds),
              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
              QStringLiteral("-b:v"), QString::number(bitrate), QStringLiteral("-maxrate"), QString::number(bitrate),
              QStringLiteral("-bufsize"), QString::number(bitrate), QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    if (!ff.waitForFinished(120000) || ff.exitCode() != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString name(int i) { return QStringLiteral("clip%1.mp4").arg(i, 3, 10, QLatin1Char('0')); }

// Runs program to its end: seconds taken, negative when it failed.
double timedRun(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return seconds(t.nsecsElapsed());
}

// Every file there, at its size.
bool allThere(const QString &folder, int count, qint64 size)
{
    for (int i = 0; i < count; ++i)
        if (QFileInfo(folder + u'/' + name(i)).size() != size)
            return false;
    return true;
}

// The private X server with its window manager; the display, or empty.
struct Display
{
    QProcess x;
    QProcess wm;
    QString display;

    bool start()
    {
        x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1280x1024x24")});
        if (!x.waitForStarted(60000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && x.waitForReadyRead(60000))
            out += x.readAllStandardOutput();
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        if (display.size() < 2)
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        wm.setProcessEnvironment(env);
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        return wm.waitForStarted(60000);
    }
    ~Display()
    {
        for (QProcess *p : {&wm, &x}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
};

// Asks the program's window for _NET_WM_PING answers, one after another, on a thread of its
// own: the slowest answer while it runs.
class Pinger
{
public:
    Pinger(const QString &display, qint64 pid) : m_display(display.toStdString()), m_pid(pid) {}
    ~Pinger() { stop(); }
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Only answers sent after this count.
    void resetFigures()
    {
        std::lock_guard lock(m_mutex);
        m_slowestMs = 0;
        m_answers = 0;
    }
    double slowestMs()
    {
        std::lock_guard lock(m_mutex);
        return m_slowestMs;
    }
    int answers()
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    bool foundWindow() const { return m_window != 0; }

private:
    xcb_atom_t atom(xcb_connection_t *c, const char *n)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(n)), n), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // The program's top window the window manager lists, by _NET_WM_PID.
    xcb_window_t findWindow(xcb_connection_t *c, xcb_window_t root)
    {
        const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
        const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        xcb_window_t found = 0;
        const auto *windows = r ? static_cast<const xcb_window_t *>(xcb_get_property_value(r)) : nullptr;
        for (int i = 0; r && i < xcb_get_property_value_length(r) / 4 && !found; ++i) {
            xcb_get_property_reply_t *p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (p && xcb_get_property_value_length(p) == 4 && *static_cast<const uint32_t *>(xcb_get_property_value(p)) == m_pid)
                found = windows[i];
            std::free(p);
        }
        std::free(r);
        return found;
    }
    void run()
    {
        xcb_connection_t *c = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The program answers to the root window for the window manager: StructureNotify reaches us.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = atom(c, "_NET_WM_PING");
        while (!m_stop && !m_window) {
            m_window = findWindow(c, root);
            if (!m_window)
                QThread::msleep(100);
        }
        uint32_t stamp = 1;
        while (!m_stop && m_window) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = m_window;
            ev.type = protocols;
            ev.data.data32[0] = ping;
            ev.data.data32[1] = ++stamp;
            ev.data.data32[2] = m_window;
            QElapsedTimer t;
            t.start();
            xcb_send_event(c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
            xcb_flush(c);
            bool answered = false;
            while (!answered && !m_stop) {
                xcb_generic_event_t *e = xcb_poll_for_event(c);
                if (!e) {
                    if (xcb_connection_has_error(c))
                        return;
                    QThread::usleep(500);
                    continue;
                }
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                    answered = m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == stamp;
                }
                std::free(e);
            }
            if (answered) {
                const double ms = t.nsecsElapsed() / 1e6;
                std::lock_guard lock(m_mutex);
                m_slowestMs = std::max(m_slowestMs, ms);
                ++m_answers;
                // FENNIX_BENCH_HOLDS=1: each answer slower than the goal, with the wall-clock
                // time it was asked at, to find in the program's log.
                if (ms > AnswerGoalMs && !qEnvironmentVariableIsEmpty("FENNIX_BENCH_HOLDS"))
                    std::fprintf(stderr, "  window held %.0f ms from %s\n", ms,
                                 qPrintable(QDateTime::currentDateTime().addMSecs(-qint64(ms)).toString(QStringLiteral("HH:mm:ss.zzz"))));
            }
            QThread::msleep(20);
        }
        xcb_disconnect(c);
    }

    std::string m_display;
    qint64 m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<xcb_window_t> m_window{0};
    std::thread m_thread;
    std::mutex m_mutex;
    double m_slowestMs = 0;
    int m_answers = 0;
};

// The program in a home of its own on the display.
class Program
{
public:
    Program(const QString &program, const QString &display) : m_program(program)
    {
        // FENNIX_BENCH_KEEP=1 keeps the home (logs, library) for a look afterwards.
        m_home.setAutoRemove(qEnvironmentVariableIsEmpty("FENNIX_BENCH_KEEP"));
        if (!m_home.autoRemove())
            std::printf("  the program's home: %s\n", qPrintable(m_home.path()));
        m_env = QProcessEnvironment::systemEnvironment();
        const QString h = m_home.path();
        m_env.insert(QStringLiteral("HOME"), h);
        for (const char *xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = h + u'/' + QLatin1String(xdg);
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_env.insert(QLatin1String(xdg), folder);
        }
        m_env.insert(QStringLiteral("DISPLAY"), display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.remove(QStringLiteral("FENNIX_REELGRAB"));
    }
    ~Program() { quit(); }
    QString home() const { return m_home.path(); }
    QString log() const { return m_home.path() + QStringLiteral("/XDG_STATE_HOME/fennixpro/logs/FennixPro.log"); }
    QString library() const
    {
        QDirIterator it(m_home.path() + QStringLiteral("/XDG_DATA_HOME"), {QStringLiteral("Library.db")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    QString videos() const { return m_home.path() + QStringLiteral("/Videos"); }
    qint64 pid() const { return m_app.processId(); }

    // Started and launched (its launch line in the log), then left to settle a few seconds as a
    // user's program has before a browser hands it anything.
    bool start()
    {
        m_app.setProcessEnvironment(m_env);
        m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_app.setStandardErrorFile(m_home.path() + QStringLiteral("/stderr.log"));
        m_app.start(m_program, {});
        if (!m_app.waitForStarted(60000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            QFile f(log());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("application Did FinishLaunching")) {
                QThread::sleep(4);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // A second start with addresses, which hands them to this one: true once it has ended.
    bool handOff(const QStringList &addresses)
    {
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(m_program, addresses);
        return second.waitForFinished(60000) && second.exitCode() == 0;
    }
    void quit()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        if (!m_app.waitForFinished(30000))
            m_app.kill();
        m_app.waitForFinished(5000);
    }

private:
    QString m_program;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_app;
};

// Files of count names whole under folder (any depth): the time each was first seen so.
void noteWholeFiles(const QString &folder, qint64 size, qint64 now, QHash<QString, qint64> &seen)
{
    QDirIterator it(folder, {QStringLiteral("clip*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = QFileInfo(path).fileName();
        if (!seen.contains(file) && QFileInfo(path).size() == size)
            seen.insert(file, now);
    }
}

// Rows of the library: the time each file's row was first seen.
void noteRows(const QString &library, qint64 now, QHash<QString, qint64> &seen)
{
    if (library.isEmpty())
        return;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 200) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT FilePath FROM Downloaded", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString file =
                QFileInfo(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))).fileName();
            if (!seen.contains(file))
                seen.insert(file, now);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

QString verdict(bool met) { return met ? QStringLiteral("met") : QStringLiteral("NOT met"); }

qint64 treeTicks(qint64 pid, bool withEnded = false);

// The processes below root (root too): pid, the program's name and its own ticks so far.
struct Seen
{
    QString name;
    qint64 ticks = 0;
};
void noteTree(qint64 root, QHash<qint64, Seen> &seen)
{
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (open > 0 && close > open && fields.size() > 12) {
                Seen &s = seen[p];
                s.name = QString::fromLatin1(line.mid(open + 1, close - open - 1));
                s.ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
            }
        }
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &c : children.readAll().split(' '))
                if (!c.trimmed().isEmpty())
                    todo << c.trimmed().toLongLong();
    }
}

struct ProgramFigures
{
    double lastWhole = -1;
    double lastRow = -1;
    double medianLagMs = 0;
    double slowestLagMs = 0;
    double slowestAnswerMs = 0;
    int answers = 0;
    double processorSeconds = 0; // the program and every helper it ran, from the hand-off on
    QString breakdown;           // seconds by program name, as sampled
};

ProgramFigures runProgram(const QString &program, const QString &display, const QStringList &addresses, qint64 size)
{
    ProgramFigures out;
    Program app(program, display);
    if (!app.start()) {
        std::fprintf(stderr, "the program did not start\n");
        return out;
    }
    Pinger pinger(display, app.pid());
    pinger.start();
    const long hz = sysconf(_SC_CLK_TCK);
    const qint64 ticksBefore = treeTicks(app.pid(), true);
    QElapsedTimer clock;
    clock.start();
    if (!app.handOff(addresses)) {
        std::fprintf(stderr, "the hand-off failed\n");
        return out;
    }
    pinger.resetFigures();
    QHash<QString, qint64> whole, rows;
    const int count = int(addresses.size());
    QString library;
    QHash<qint64, Seen> seen;
    noteTree(app.pid(), seen);
    const QHash<qint64, Seen> atStart = seen;
    while (clock.elapsed() < 1800000 && (whole.size() < count || rows.size() < count)) {
        noteTree(app.pid(), seen);
        const qint64 now = clock.nsecsElapsed();
        noteWholeFiles(app.videos(), size, now, whole);
        if (library.isEmpty())
            library = app.library();
        noteRows(library, now, rows);
        QThread::msleep(PollMs);
    }
    out.processorSeconds = double(treeTicks(app.pid(), true) - ticksBefore) / hz;
    QHash<QString, qint64> byName;
    QHash<QString, int> runs;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        byName[it.value().name] += it.value().ticks - atStart.value(it.key()).ticks;
        runs[it.value().name] += atStart.contains(it.key()) ? 0 : 1;
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        out.breakdown += QStringLiteral("    %1: %2 s in %3 new processes\n")
                             .arg(it.key(), -16)
                             .arg(double(it.value()) / hz, 0, 'f', 1)
                             .arg(runs.value(it.key()));
    out.slowestAnswerMs = pinger.slowestMs();
    out.answers = pinger.answers();
    if (!pinger.foundWindow())
        std::fprintf(stderr, "the program's window was not found on the display\n");
    pinger.stop();
    if (whole.size() < count || rows.size() < count) {
        std::fprintf(stderr, "only %lld files whole and %lld rows finished\n", qlonglong(whole.size()), qlonglong(rows.size()));
        return out;
    }
    QList<double> lags;
    qint64 lastWhole = 0, lastRow = 0;
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        lastWhole = std::max(lastWhole, it.value());
        lastRow = std::max(lastRow, rows.value(it.key()));
        lags << std::max<double>(0, (rows.value(it.key()) - it.value()) / 1e6);
    }
    std::sort(lags.begin(), lags.end());
    out.lastWhole = seconds(lastWhole);
    out.lastRow = seconds(lastRow);
    out.medianLagMs = lags.at(lags.size() / 2);
    out.slowestLagMs = lags.last();
    return out;
}

bool batch(const QString &program, Display &display, LoopbackServer &server, int count, qint64 size, const QString &work)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << QString::fromStdString(server.url("/batch/" + name(i).toStdString()));
    std::printf("%d files of %.1f MiB from loopback\n", count, double(size) / (1 << 20));

    const QString ariaFolder = work + QStringLiteral("/aria2c-%1").arg(count);
    QDir().mkpath(ariaFolder);
    QFile list(ariaFolder + QStringLiteral("/list.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    list.write(addresses.join(u'\n').toUtf8() + '\n');
    list.close();
    const double aria = timedRun(QStringLiteral("aria2c"),
                                 {QStringLiteral("-j"), QStringLiteral("5"), QStringLiteral("-q"), QStringLiteral("--allow-overwrite=true"),
                                  QStringLiteral("--auto-file-renaming=false"), QStringLiteral("-d"), ariaFolder,
                                  QStringLiteral("-i"), list.fileName()},
                                 ariaFolder);
    const QString curlFolder = work + QStringLiteral("/curl-%1").arg(count);
    QDir().mkpath(curlFolder);
    const double curl = timedRun(QStringLiteral("curl"),
                                 QStringList{QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("5"),
                                             QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("--remote-name-all")}
                                     + addresses,
                                 curlFolder);
    if (aria < 0 || !allThere(ariaFolder, count, size) || curl < 0 || !allThere(curlFolder, count, size)) {
        std::fprintf(stderr, "aria2c or curl did not fetch every file\n");
        return false;
    }
    std::printf("  aria2c -j 5:                          %7.2f s\n", aria);
    std::printf("  curl --parallel --parallel-max 5:     %7.2f s\n", curl);

    const ProgramFigures p = runProgram(program, display.display, addresses, size);
    if (p.lastWhole < 0)
        return false;
    const bool wholeMet = p.lastWhole <= RatioGoal * aria;
    const bool rowMet = p.lastRow <= RatioGoal * aria;
    const bool lagMet = p.slowestLagMs <= RowLagGoalMs;
    const bool answerMet = p.slowestAnswerMs <= AnswerGoalMs && p.answers > 0;
    std::printf("  FennixPro, hand-off to last file whole: %7.2f s (%.1fx aria2c; goal <= %.0fx) %s\n", p.lastWhole,
                p.lastWhole / aria, RatioGoal, qPrintable(verdict(wholeMet)));
    std::printf("  FennixPro, hand-off to last row finished: %5.2f s (%.1fx aria2c; goal <= %.0fx) %s\n", p.lastRow,
                p.lastRow / aria, RatioGoal, qPrintable(verdict(rowMet)));
    std::printf("  rows finished after their file whole: median %.0f ms, slowest %.0f ms (goal <= %.0f ms) %s\n",
                p.medianLagMs, p.slowestLagMs, RowLagGoalMs, qPrintable(verdict(lagMet)));
    std::printf("  processor time of the program and its helpers: %.1f s (%.0f ms a file)\n", p.processorSeconds,
                p.processorSeconds * 1000 / count);
    std::printf("%s", qPrintable(p.breakdown));
    std::printf("  window: slowest answer %.0f ms over %d pings (goal <= %.0f ms) %s\n", p.slowestAnswerMs, p.answers,
                AnswerGoalMs, qPrintable(verdict(answerMet)));
    std::fflush(stdout);
    return wholeMet && rowMet && lagMet && answerMet;
}

// /proc/<pid>/stat's user and system time of the process and everything below it, in clock ticks;
// withEnded: with the children that have ended too (each counted by the one that waited for it).
qint64 treeTicks(qint64 pid, bool withEnded)
{
    qint64 ticks = 0;
    QList<qint64> todo{pid};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 14)
                ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong()
                         + (withEnded ? fields.at(13).toLongLong() + fields.at(14).toLongLong() : 0);
        }
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &c : children.readAll().split(' '))
                if (!c.trimmed().isEmpty())
                    todo << c.trimmed().toLongLong();
    }
    return ticks;
}

// Proportional set size of the process and everything below it, in bytes; the processes counted.
qint64 treePss(qint64 pid, int *processes)
{
    qint64 bytes = 0;
    *processes = 0;
    QList<qint64> todo{pid};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(p));
        if (rollup.open(QIODevice::ReadOnly)) {
            ++*processes;
            for (const QByteArray &line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss:"))
                    bytes += line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
        }
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &c : children.readAll().split(' '))
                if (!c.trimmed().isEmpty())
                    todo << c.trimmed().toLongLong();
    }
    return bytes;
}

// A queue of three paused downloads, stored as a quit leaves it.
bool storePaused(const QString &library, LoopbackServer &server)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(library).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "INSERT INTO Downloading(DownloadID,PageURL,ResumeData,Status) VALUES(?,?,?,?)", -1, &st,
                                 nullptr)
              == SQLITE_OK;
    for (int i = 1; ok && i <= 3; ++i) {
        QVReelgrabTask task;
        task.setGuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        task.setPageUrl(QString::fromStdString(server.url("/batch/" + name(i).toStdString())));
        task.setDownloadStatus(QVReelgrabTaskStatusPaused);
        const QByteArray archive = task.archivedData();
        const QByteArray url = task.pageUrl().toUtf8();
        sqlite3_bind_int64(st, 1, 1000 + i);
        sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 3, archive.constData(), int(archive.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, QVReelgrabTaskStatusPaused);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

bool idle(const QString &program, Display &display, LoopbackServer &server, int secondsIdle)
{
    Program app(program, display.display);
    // The first start makes the library; the queue is stored into it before the second.
    if (!app.start())
        return false;
    app.quit();
    if (app.library().isEmpty() || !storePaused(app.library(), server))
        return false;
    if (!app.start())
        return false;
    // Settled: the spare helper up with what it keeps, the rows listed.
    QThread::sleep(10);
    const long hz = sysconf(_SC_CLK_TCK);
    // Each process's own time, looked at twice a second: one that ends between two looks (a
    // spare replaced) loses at most that half second; the ones the program starts count whole.
    QHash<qint64, Seen> seen;
    noteTree(app.pid(), seen);
    const QHash<qint64, Seen> atStart = seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < secondsIdle * 1000LL) {
        QThread::msleep(500);
        noteTree(app.pid(), seen);
    }
    qint64 used = 0;
    QHash<QString, qint64> byName;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        used += it.value().ticks - atStart.value(it.key()).ticks;
        byName[it.value().name] += it.value().ticks - atStart.value(it.key()).ticks;
    }
    const double share = double(used) / hz / seconds(t.nsecsElapsed());
    int processes = 0;
    const qint64 pss = treePss(app.pid(), &processes);
    std::printf("idle with three paused rows for %d s\n", secondsIdle);
    std::printf("  processor: %.2f s used, %.2f %% of a core (goal < %.0f %%) %s\n", double(used) / hz, share * 100,
                IdleCoreGoal * 100, qPrintable(verdict(share < IdleCoreGoal)));
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        std::printf("    %-16s: %.2f s\n", qPrintable(it.key()), double(it.value()) / hz);
    std::printf("  memory: %.0f MB proportional set size over %d processes\n", double(pss) / 1e6, processes);
    std::fflush(stdout);
    return share < IdleCoreGoal;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    double mib = 5;
    int idleSeconds = 0;
    // Another build's program (a copy of its bin and lib folders) for figures before a change.
    QString program = QStringLiteral(FENNIXPRO_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mib") && i + 1 < args.size())
            mib = args[++i].toDouble();
        else if (args[i] == QLatin1String("--idle") && i + 1 < args.size())
            idleSeconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i].toInt() > 0)
            counts << args[i].toInt();
    }
    if (counts.isEmpty() && idleSeconds == 0)
        counts = {30, 200};
    for (const char *tool : {"aria2c", "curl", "ffmpeg", "Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "fennix_batch_bench needs %s on PATH\n", tool);
            return 2;
        }
    // Nothing the runs write (the helpers' logs, the program's settings) reaches the user's home.
    QTemporaryDir work;
    qputenv("HOME", QFile::encodeName(work.path()));
    const QByteArray clip = makeClip(work.path(), mib);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the served video\n");
        return 2;
    }
    LoopbackServer server;
    const int most = std::max(3, counts.isEmpty() ? 0 : *std::max_element(counts.begin(), counts.end()));
    for (int i = 0; i < most + 1; ++i) {
        LoopbackServer::Resource r;
        r.body = std::string(clip.constData(), size_t(clip.size()));
        r.contentType = "video/mp4";
        server.add("/batch/" + name(i).toStdString(), r);
    }
    Display display;
    if (!display.start()) {
        std::fprintf(stderr, "no private X server with openbox\n");
        return 2;
    }
    bool met = true;
    for (int count : counts)
        met = batch(program, display, server, count, clip.size(), work.path()) && met;
    if (idleSeconds > 0)
        met = idle(program, display, server, idleSeconds) && met;
    return met ? 0 : 1;
}
