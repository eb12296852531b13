// Bulk work on the running-downloads list, each timed from the command until its end is in the
// list and the queue is stored, with the longest time the program could not answer (the longest gap between two turns
// of its event loop) beside it:
//   - Resume All, Pause All and Delete All over a loaded queue of 20,000 paused rows;
//   - Pause All clicked while a queue of 100,000 rows loads;
//   - Resume All over 100,000 paused rows with no helper program: every task fails to launch;
//   - a load of 20,000 stored rows that carry no archive, beside a library of 100,000;
//   - a play list of 10,000 items accepted;
//   - 1,000 addresses of one start, plain and then from the browser extension ("pelqa://"),
//     from the start's hand-off through the main window to the list, with how soon the start
//     was answered.
// Goals: each within a few seconds (GoalMs), the window answering within AnswerGoalMs
// throughout. Exits 1 when a goal is missed. Not a test; run by hand:
//   fennix_list_commands_bench [scale [part]]   (scale 1 = the sizes above, 0.1 for a quick look;
//   part: commands, click, nohelper, archives, playlist or addresses to run only that one)
#include "BenchHome.h"
#include "EventWait.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/DownloadingViewCtr.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "reelgrab/QVReelgrabTask.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/MainWindowPage.h"
#include "shell/ShellRegistry.h"
#include "shell/URLHandOff.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

constexpr double GoalMs = 5000;
constexpr double AnswerGoalMs = 100;

bool exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// rows rows through one statement in one transaction; bind fills in row i (from 1).
bool insertRows(const QString &path, const char *clear, const char *insert, int rows,
                const std::function<void(sqlite3_stmt *, int)> &bind)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt *st = nullptr;
    bool ok = exec(db, "BEGIN") && exec(db, clear) && sqlite3_prepare_v2(db, insert, -1, &st, nullptr) == SQLITE_OK;
    for (int i = 1; ok && i <= rows; ++i) {
        bind(st, i);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

void bindText(sqlite3_stmt *st, int column, const QByteArray &text)
{
    sqlite3_bind_text(st, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Paused rows as the queue stores them; without archives only the table's columns.
bool storeQueue(const QString &path, int rows, bool archives)
{
    QVReelgrabTask task;
    return insertRows(path, "DELETE FROM Downloading",
                      "INSERT INTO Downloading(DownloadID,PageURL,Title,FilePath,ResumeData,Status,Size,DownloadSize,"
                      "AddDate,OnlyAudio,GUID) VALUES(?,?,?,'',?,?,0,0,'2026-01-01 10:00:00 +0000',0,?)",
                      rows, [&task, archives](sqlite3_stmt *st, int i) {
                          const qint64 id = 200000 + i;
                          task.setGuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                          task.setTaskId(id);
                          task.setPageUrl(QStringLiteral("https://videos.example.com/watch?v=%1").arg(i));
                          task.setMediaTitle(QStringLiteral("A video of the queue, number %1").arg(i));
                          task.setTargetFilePath(QStringLiteral("/home/user/Videos/Downloads"));
                          task.setDownloadStatus(QVReelgrabTaskStatusPaused);
                          sqlite3_bind_int64(st, 1, id);
                          bindText(st, 2, task.pageUrl().toUtf8());
                          bindText(st, 3, task.mediaTitle().toUtf8());
                          if (archives) {
                              const QByteArray archive = task.archivedData();
                              sqlite3_bind_blob(st, 4, archive.constData(), int(archive.size()), SQLITE_TRANSIENT);
                          } else {
                              sqlite3_bind_null(st, 4);
                          }
                          sqlite3_bind_int(st, 5, QVReelgrabTaskStatusPaused);
                          bindText(st, 6, task.guid().toUtf8());
                      });
}

bool storeLibrary(const QString &path, int rows)
{
    return insertRows(path, "DELETE FROM Downloaded",
                      "INSERT INTO Downloaded(DownloadID,PageURL,FilePath,Time,Size,Status,Resolution,AddDate) "
                      "VALUES(?,?,?,60,1000000,0,720,'2026-01-01 10:00:00 +0000')",
                      rows, [](sqlite3_stmt *st, int i) {
                          sqlite3_bind_int64(st, 1, i);
                          bindText(st, 2, "https://videos.example.com/done?v=" + QByteArray::number(i));
                          bindText(st, 3, "/home/user/Videos/Downloads/done-" + QByteArray::number(i) + ".mp4");
                      });
}

// The longest stretch without a turn of the event loop while it runs.
class AnswerWatch
{
public:
    AnswerWatch()
    {
        m_turns.setInterval(1);
        QObject::connect(&m_turns, &QTimer::timeout, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_turns.start();
    }
    // The elapsed time, and the watch stops.
    double stop()
    {
        m_turns.stop();
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_longest = qMax(m_longest, now - m_last);
        return now;
    }
    double longest() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_turns;
    double m_last = 0, m_longest = 0;
};

struct Line
{
    QString what;
    double ms = 0, answerMs = 0;
    bool done = false;
    bool answers = true; // the window must answer meanwhile (not so for the quit)
};

QList<Line> g_lines;

void print(const Line &line)
{
    std::printf("%-58s %9.1f ms   slowest answer %7.1f ms%s\n", qPrintable(line.what), line.ms, line.answerMs,
                line.done ? "" : "  (NOT DONE)");
    if (!line.answers)
        std::printf("%-58s (the window goes: no answer is due)\n", "");
    std::fflush(stdout);
    g_lines << line;
}

// Runs act from the event loop (as a click is), then waits until done() holds; with a list,
// then until the queue's store that follows is written, a line of its own.
void measure(const QString &what, const std::function<void()> &act, const std::function<bool()> &done, bool answers = true,
             const std::function<DownloadingViewCtr *()> &list = {})
{
    AnswerWatch watch;
    watch.start();
    QTimer::singleShot(0, act);
    const bool ok = EventWait::until(done, 600000);
    print({what, watch.stop(), watch.longest(), ok, answers});
    if (!list)
        return;
    const auto stored = [&list] {
        QVReelgrabTaskDispatcher *d = list() ? list()->reelgrabDispatcher() : nullptr;
        return !d || (!d->hasStoreDue() && !d->isLoadingTasks());
    };
    watch.start();
    const bool written = EventWait::until(stored, 600000);
    print({QStringLiteral("  and the queue stored after it"), watch.stop(), watch.longest(), written, answers});
}

int countStatus(DownloadingViewCtr &list, qint32 status)
{
    int n = 0;
    for (QVReelgrabTask *t : list.reelgrabDispatcher()->tasks())
        n += t->downloadStatus() == status;
    return n;
}

std::unique_ptr<DownloadingViewCtr> makeList(const QString &path)
{
    auto list = std::make_unique<DownloadingViewCtr>(path);
    list->view()->resize(1000, 700);
    list->view()->show();
    return list;
}

void quit(std::unique_ptr<DownloadingViewCtr> &list)
{
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    list.reset();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    BenchHome::useOffscreen(home.path());
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto n = [scale](int count) { return qMax(1, int(count * scale)); };
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto runs = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };

    DataBaseManager library(AppPaths::productSupport());
    if (!library.loadDataBase()) {
        std::fprintf(stderr, "no library in %s\n", qPrintable(library.databasePath()));
        return 2;
    }
    const QString path = library.databasePath();
    // One helper at a time, which stays silent: a started task stays under way, the others
    // wait, and nothing leaves this machine. Without the stand-in, a helper that ends at once.
#ifdef FAKE_REELGRAB_PATH
    QVReelgrabTask::setHelperExecutable(QStringLiteral(FAKE_REELGRAB_PATH));
    qputenv("FAKE_RGK_MODE", "silent");
#else
    QVReelgrabTask::setHelperExecutable(QStringLiteral("/bin/true"));
#endif
    UserDefaults::standard().setInteger(QStringLiteral("numberOfDownload"), 1);

    if (runs("commands")) {
        const int rows = n(20000);
        if (!storeQueue(path, rows, true))
            return 2;
        auto list = makeList(path);
        if (!EventWait::until([&] { return list->tasksCount() >= rows; }, 600000))
            return 2;
        measure(
            QStringLiteral("Resume All over %1 paused rows").arg(rows), [&] { list->resumeAll(); },
            [&] { return countStatus(*list, QVReelgrabTaskStatusPaused) == 0; }, true, [&] { return list.get(); });
        measure(
            QStringLiteral("Pause All over %1 waiting rows").arg(rows), [&] { list->pauseAll(); },
            [&] {
                return countStatus(*list, QVReelgrabTaskStatusWaiting) + countStatus(*list, QVReelgrabTaskStatusQueued) == 0;
            },
            true, [&] { return list.get(); });
        measure(
            QStringLiteral("Delete All over %1 rows").arg(rows), [&] { list->clickDeleteAllMenuItem(); },
            [&] { return list->tasksCount() == 0 && list->reelgrabDispatcher()->tasks().isEmpty(); }, true,
            [&] { return list.get(); });
        quit(list);
    }
    if (runs("click")) {
        const int rows = n(100000);
        if (!storeQueue(path, rows, true))
            return 2;
        std::unique_ptr<DownloadingViewCtr> list;
        // Opening the stored queue (its check for damage included) is a step of its own.
        measure(
            QStringLiteral("List made on a stored queue of %1 rows").arg(rows), [&] { list = makeList(path); },
            [&] { return list && list->tasksCount() > 0; });
        measure(
            QStringLiteral("Pause All clicked as the load goes on, until loaded"), [&] { list->pauseAll(); },
            [&] { return list->tasksCount() >= rows && countStatus(*list, QVReelgrabTaskStatusPaused) == rows; }, true,
            [&] { return list.get(); });
        quit(list);
    }
    if (runs("nohelper")) {
        const int rows = n(100000);
        if (!storeQueue(path, rows, true))
            return 2;
        auto list = makeList(path);
        if (!EventWait::until([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 600000))
            return 2;
        QVReelgrabTask::setHelperExecutable(home.path() + QStringLiteral("/no-helper/Reelgrab"));
        measure(
            QStringLiteral("Resume All over %1 rows, no helper program").arg(rows), [&] { list->resumeAll(); },
            [&] { return countStatus(*list, QVReelgrabTaskStatusFailed) == rows; }, true, [&] { return list.get(); });
        quit(list);
#ifdef FAKE_REELGRAB_PATH
        QVReelgrabTask::setHelperExecutable(QStringLiteral(FAKE_REELGRAB_PATH));
#else
        QVReelgrabTask::setHelperExecutable(QStringLiteral("/bin/true"));
#endif
    }
    if (runs("archives")) {
        const int rows = n(20000);
        if (!storeLibrary(path, n(100000)) || !storeQueue(path, rows, false))
            return 2;
        std::unique_ptr<DownloadingViewCtr> list;
        measure(
            QStringLiteral("Load of %1 rows without archives, library of %2").arg(rows).arg(n(100000)),
            [&] { list = makeList(path); }, [&] { return list && list->tasksCount() >= rows; });
        quit(list);
    }
    if (runs("playlist")) {
        storeQueue(path, 0, true);
        auto list = makeList(path);
        EventWait::until([&] { return !list->reelgrabDispatcher()->isLoadingTasks(); }, 60000);
        const int items = n(10000);
        QList<QVariantMap> playlist;
        for (int i = 0; i < items; ++i)
            playlist << QVariantMap{{QStringLiteral("Title"), QStringLiteral("Item %1").arg(i)},
                                    {QStringLiteral("Duration"), 10},
                                    {QStringLiteral("PageUrl"), QStringLiteral("https://videos.example.com/watch?v=p%1").arg(i)}};
        measure(
            QStringLiteral("Play list of %1 items accepted").arg(items),
            [&] { list->addReelgrabTasks(playlist, QStringLiteral("https://videos.example.com/playlist?list=PL1"),
                                         QVariantMap{{QStringLiteral("Contents"), 16}}); },
            [&] { return list->tasksCount() >= items; }, true, [&] { return list.get(); });
        measure(
            QStringLiteral("Quit after it"), [&] { quit(list); }, [&] { return !list; }, false);
    }
    if (runs("addresses")) {
        // The real road: a start hands its addresses to the running program's listener, which
        // answers on its own thread; the main window hands them on to the Download page's list.
        storeQueue(path, 0, true);
        registerDownloadPage();
        AppDelegate::initializeClass();
        AppDelegate delegate;
        delegate.launch();
        const QString name = QStringLiteral("bench-addresses-%1").arg(QCoreApplication::applicationPid());
        URLHandOff handOff(name);
        if (!handOff.listen([&delegate](const QStringList &urls) { delegate.openURLs(urls); }))
            return 2;
        // The Download page is up, as the program shows it at launch.
        delegate.mainWindowCtrl()->gotoDownloadView();
        const auto pageList = [&delegate]() -> DownloadingViewCtr * {
            auto *page = dynamic_cast<DownloadPageInterface *>(delegate.mainWindowCtrl()->page(ShellRegistry::Download));
            return page ? dynamic_cast<DownloadingViewCtr *>(page->downloadingViewCtr()) : nullptr;
        };
        EventWait::until([&] { return pageList() && !pageList()->reelgrabDispatcher()->isLoadingTasks(); }, 60000);
        const int addresses = n(1000);
        // The same count of plain addresses, then of the browser extension's ("pelqa://"), each
        // with the parameters the extension gives a page.
        const struct
        {
            const char *what;
            bool extension;
        } kinds[] = {{"addresses of one start", false}, {"pelqa:// addresses of one start", true}};
        for (const auto &kind : kinds) {
            QStringList handed;
            for (int i = 0; i < addresses; ++i) {
                const QString page = QStringLiteral("https://videos.example.com/watch?v=%1%2").arg(kind.extension ? 'e' : 's').arg(i);
                handed << (kind.extension ? QStringLiteral("pelqa://")
                                                + QString::fromLatin1(
                                                    QStringLiteral("pageUrl=%1-QV-GUES-resolution=720p-QV-GUES-browser=Chrome"
                                                                   "-QV-GUES-cookies=session=%2")
                                                        .arg(page)
                                                        .arg(i)
                                                        .toUtf8()
                                                        .toBase64())
                                          : page);
            }
            const int before = pageList() ? pageList()->tasksCount() : 0;
            std::atomic<bool> answered = false;
            std::atomic<qint64> answerNs = 0;
            std::thread start;
            measure(
                QStringLiteral("%1 %2").arg(addresses).arg(QLatin1String(kind.what)),
                [&] {
                    start = std::thread([&] {
                        QElapsedTimer clock;
                        clock.start();
                        answered = URLHandOff(name).sendToRunningInstance(handed);
                        answerNs = clock.nsecsElapsed();
                    });
                },
                [&] {
                    DownloadingViewCtr *list = pageList();
                    return list && list->tasksCount() >= before + addresses && !list->reelgrabDispatcher()->isLoadingTasks();
                },
                true, pageList);
            if (start.joinable())
                start.join();
            std::printf("%-58s %9.1f ms   (%s)\n", "  the start answered after", answerNs / 1e6, answered ? "taken" : "NOT TAKEN");
            if (!answered)
                g_lines << Line{QStringLiteral("the start"), 0, 0, false};
        }
        delegate.applicationWillTerminate();
    }

    bool met = true;
    for (const Line &l : std::as_const(g_lines))
        met = met && l.done && l.ms < GoalMs && (!l.answers || l.answerMs < AnswerGoalMs);
    std::printf("goal     each under %.0f s, the window answering within %.0f ms: %s\n", GoalMs / 1000, AnswerGoalMs,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
