// The running-downloads list over a stored queue of paused downloads (20,000 by default, a
// third of them in play lists of 1,000): from the list's creation until every row is in, how
// long the program could not answer (the longest time between two turns of its event loop),
// how soon a hand-off from a second instance and a SIGTERM sent as the load begins are
// answered, the memory at the end, a scroll to the bottom, and the quit (the queue stored,
// the list gone). Goals: loaded well under 10 s, under 1 GiB, nothing waits more than 250 ms.
// Exits 1 when a goal is missed. Not a test; run by hand:
//   fennix_queue_bench [rows [--keep]]
#include "BenchHome.h"
#include "EventWait.h"

#include "controls/DownloadTableView.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadingViewCtr.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UnixSignalQuit.h"
#include "reelgrab/QVReelgrabTask.h"
#include "shell/URLHandOff.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double LoadGoalMs = 10000;
constexpr double MemoryGoalMiB = 1024;
constexpr double AnswerGoalMs = 250;

// Paused tasks as quitting leaves them, written the way the queue stores itself.
bool storeQueue(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Downloading(DownloadID,PageURL,Title,FilePath,ResumeData,Status,Size,DownloadSize,"
                       "AddDate,OnlyAudio,GUID) VALUES(?,?,?,?,?,?,?,?,?,0,?)",
                       -1, &st, nullptr);
    bool ok = st;
    // One record rewritten for every row: a task that goes logs its end.
    QVReelgrabTask task;
    for (int i = 1; ok && i <= rows; ++i) {
        task.setGuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        task.setTaskId(i);
        task.setPageUrl(QStringLiteral("https://videos.example.com/watch?v=%1").arg(i));
        task.setMediaTitle(QStringLiteral("A video of the queue, number %1").arg(i));
        task.setTargetFilePath(QStringLiteral("/home/user/Videos/Downloads"));
        task.setDownloadStatus(QVReelgrabTaskStatusPaused);
        const bool listed = i % 3 == 0;
        task.setPlaylistName(listed ? QStringLiteral("Play list %1").arg(i / 3000) : QString());
        task.setPlaylistUUID(listed ? QStringLiteral("PL-%1").arg(i / 3000) : QString());
        task.setIndexInPlaylist(listed ? (i / 3) % 1000 : 0);
        const QByteArray archive = task.archivedData();
        const QByteArray url = task.pageUrl().toUtf8(), title = task.mediaTitle().toUtf8(), guid = task.guid().toUtf8();
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, "", 0, SQLITE_STATIC);
        sqlite3_bind_blob(st, 5, archive.constData(), int(archive.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 6, QVReelgrabTaskStatusPaused);
        sqlite3_bind_int64(st, 7, task.mediaSize());
        sqlite3_bind_int64(st, 8, task.downloadedSize());
        sqlite3_bind_text(st, 9, "2026-01-01 10:00:00 +0000", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 10, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    BenchHome::useOffscreen(home.path());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    // "--keep": the private home stays, with the queue where the program looks for it (a run of
    // FennixPro with HOME and the XDG folders there finds it).
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("--keep"))
        home.setAutoRemove(false);

    DataBaseManager library(AppPaths::productSupport());
    if (!library.loadDataBase() || !storeQueue(library.databasePath(), rows)) {
        std::fprintf(stderr, "could not store the queue in %s\n", qPrintable(library.databasePath()));
        return 2;
    }
    const double baseMiB = residentMiB();

    QElapsedTimer clock;
    double signalAt = -1, handOffAt = -1, handOffReturnedAt = -1;
    UnixSignalQuit signalQuit([&] { signalAt = clock.nsecsElapsed() / 1e6; });
    URLHandOff handOff(QStringLiteral("queue-bench"));
    QString error;
    if (!handOff.listen([&](const QStringList &) { handOffAt = clock.nsecsElapsed() / 1e6; }, &error)) {
        std::fprintf(stderr, "no hand-off: %s\n", qPrintable(error));
        return 2;
    }

    // The longest stretch without a turn of the event loop: nothing can be answered in it.
    double lastTurn = 0, longestGap = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        longestGap = qMax(longestGap, now - lastTurn);
        lastTurn = now;
    });

    clock.start();
    turns.start();
    // A second instance hands an address over, and the signal arrives, as the load begins.
    std::thread second([&] {
        URLHandOff client(QStringLiteral("queue-bench"));
        QString sendError;
        client.sendToRunningInstance({QStringLiteral("https://videos.example.com/handed-over")}, &sendError);
        handOffReturnedAt = clock.nsecsElapsed() / 1e6;
    });
    ::kill(::getpid(), SIGTERM);
    auto list = std::make_unique<DownloadingViewCtr>(library.databasePath());
    QWidget *view = list->view();
    view->resize(1000, 700);
    view->show();
    const bool loaded = EventWait::until([&] { return list->tasksCount() >= rows; }, 600000);
    const double loadMs = clock.nsecsElapsed() / 1e6;
    EventWait::until([&] { return signalAt >= 0 && handOffAt >= 0 && handOffReturnedAt >= 0; }, 30000);
    second.join();
    turns.stop();
    const double memoryMiB = residentMiB();

    clock.start();
    list->tableView()->verticalScrollBar()->setValue(list->tableView()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const double scrollMs = clock.nsecsElapsed() / 1e6;

    clock.start();
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    list.reset();
    const double quitMs = clock.nsecsElapsed() / 1e6;

    std::printf("queue    %6d paused rows (a third in play lists of 1,000)\n", rows);
    std::printf("load     list made until every row is in:        %9.1f ms%s\n", loadMs, loaded ? "" : "  (NOT ALL IN)");
    std::printf("answer   longest time without an event-loop turn: %9.1f ms\n", longestGap);
    std::printf("answer   SIGTERM sent as the load began, seen at: %9.1f ms\n", signalAt);
    std::printf("answer   hand-off sent as the load began, taken:  %9.1f ms (sender done %.1f ms)\n", handOffAt,
                handOffReturnedAt);
    std::printf("memory   resident after the load:                 %9.1f MiB (%.1f before the list, peak %.1f)\n",
                memoryMiB, baseMiB, peakMiB());
    std::printf("scroll   to the bottom:                           %9.1f ms\n", scrollMs);
    std::printf("quit     queue stored, list gone:                 %9.1f ms\n", quitMs);
    const bool met = loaded && loadMs < LoadGoalMs && peakMiB() < MemoryGoalMiB && longestGap < AnswerGoalMs
                     && signalAt >= 0 && signalAt < AnswerGoalMs && handOffAt >= 0 && handOffAt < AnswerGoalMs;
    if (!home.autoRemove())
        std::printf("home     kept: %s\n", qPrintable(home.path()));
    std::printf("goal     load under %.0f s, under %.0f MiB, answers within %.0f ms: %s\n", LoadGoalMs / 1000,
                MemoryGoalMiB, AnswerGoalMs, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
