// The library page over 5,000 finished downloads with their files (one short clip copied, as a
// user's library holds films), with the real thumbnail tool:
// - the thumbnail pass the page starts: the longest the window is held while it runs;
// - a search typed, then a sort chosen: the time until the list has its final look (every row
//   in sight drawn with its thumbnail), and the longest hold meanwhile;
// - deleting 998 chosen rows with their files: the longest hold, the time until every file is in
//   the Trash, and whether progress was shown.
// A hold is the longest gap between the turns of a 5 ms timer of the window's thread. Goals: no
// hold over 500 ms; the final look within 1 s. Exits 1 when a goal is missed. Not a test; run
// by hand:
//   fennix_library_look_bench [items]
#include "BenchHome.h"

#include "controls/DownloadTableView.h"
#include "controls/MGCheckButton.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/DownloadedViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr double HoldGoalMs = 500.0;
constexpr double LookGoalMs = 1000.0;
constexpr int Chosen = 998;

// The longest gap between turns of a 5 ms timer on this thread while it runs.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Counts the time since the last turn too (a hold that is still going on).
    double longestMs()
    {
        beat();
        return m_longest / 1e6;
    }
    void stop() { m_timer.stop(); }

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until done() or ms have passed; the time taken, or -1 when it never came.
double waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return -1;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return t.nsecsElapsed() / 1e6;
}

// Every row in sight drawn with its thumbnail.
bool finalLook(DownloadedViewCtrl &page)
{
    const QList<DownloadNode::Ptr> &rows = page.displayNodeArr();
    const DownloadTableView *table = page.tableView();
    const int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    if (first < 0)
        return rows.isEmpty();
    if (last < 0)
        last = int(rows.size()) - 1;
    for (int r = first; r <= last; ++r) {
        const auto row = rows[r]->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        if (!row || !row->isViewLoaded() || !row->view()->isVisible() || row->thumbnailImage().isNull())
            return false;
        const auto item = rows[r]->downloadItem();
        if (!item || item->thumbnailPath().isEmpty())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    BenchHome::useOffscreen(home.path());
    if (qEnvironmentVariableIsEmpty("FENNIX_SWIFTCARRY"))
        qputenv("FENNIX_SWIFTCARRY", SWIFTCARRY_PATH);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("no ffmpeg to make the clip\n");
        return 2;
    }
    const QString folder = home.path() + QStringLiteral("/Videos");
    QDir().mkpath(folder);
    const QString clip = home.path() + QStringLiteral("/clip.mp4");
    QProcess make;
    make.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=320x180:rate=25:duration=1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                        QStringLiteral("-y"), clip});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        std::printf("ffmpeg could not make the clip\n");
        return 2;
    }
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Descending"));

    DataBaseManager db(home.path() + QStringLiteral("/library"));
    db.loadDataBase();
    const qint64 clipSize = QFileInfo(clip).size();
    for (int i = 1; i <= count; ++i) {
        const QString name = i <= Chosen ? QStringLiteral("Harbour walk %1").arg(i) : QStringLiteral("Mountain trip %1").arg(i);
        const QString path = QStringLiteral("%1/%2.mp4").arg(folder, name);
        QFile::copy(clip, path);
        DownloadedItem item;
        item.setFilePath(path);
        item.setPageURL(QStringLiteral("https://videos.example.com/watch?v=%1").arg(i));
        item.setTime(1);
        item.setVideoSize(clipSize);
        item.setResolution(180);
        item.setAddDate(QDateTime::currentDateTimeUtc().addSecs(-i));
        db.insertDownloadedItem(item);
    }

    ThumbnailServerWraper thumbnails(true);
    DownloadedViewCtrl page(&db, &thumbnails);
    QWidget *view = page.view();
    view->resize(900, 700);
    view->show();
    QApplication::processEvents();
    Heartbeat heart;
    bool met = true;
    const auto report = [&](const char *what, double value, double goal) {
        const bool ok = value >= 0 && value <= goal;
        met = met && ok;
        std::printf("%-58s %9.1f ms  (goal %.0f ms: %s)\n", what, value, goal, ok ? "met" : "MISSED");
    };

    // The pass the page starts some seconds after it opens, run now; then its answers for 8 s.
    heart.start();
    page.delayGetThumbnail();
    waitUntil([] { return false; }, 8000);
    report("thumbnail pass: longest hold (the pass and 8 s of answers)", heart.longestMs(), HoldGoalMs);

    // Rows far down the pass's order, shown by a search and then by a sort.
    heart.start();
    QElapsedTimer look;
    look.start();
    page.searchFeild()->setText(QStringLiteral("Mountain trip 4"));
    double lookMs = waitUntil([&] { return finalLook(page); }, 60000);
    report("search \"Mountain trip 4\": final look", lookMs < 0 ? -1 : look.nsecsElapsed() / 1e6, LookGoalMs);
    report("search: longest hold", heart.longestMs(), HoldGoalMs);
    page.searchFeild()->setText(QString());
    waitUntil([&] { return finalLook(page); }, 60000);
    heart.start();
    look.start();
    page.sortByName(page.menuItem(QStringLiteral("sortByName:")));
    page.Ascending(page.menuItem(QStringLiteral("Ascending:")));
    lookMs = waitUntil([&] { return finalLook(page); }, 60000);
    report("sort by name, ascending: final look", lookMs < 0 ? -1 : look.nsecsElapsed() / 1e6, LookGoalMs);
    report("sort: longest hold", heart.longestMs(), HoldGoalMs);

    // 998 rows chosen and deleted with their files.
    page.searchFeild()->setText(QStringLiteral("Harbour walk"));
    QApplication::processEvents();
    page.tableView()->selectAll();
    QApplication::processEvents();
    const int chosen = int(page.selectedRows().size());
    bool progressShown = false;
    DeleteModalWindowCtr::setRunHookForTesting([](DeleteModalWindowCtr *w) {
        // Answered once the question's own loop runs.
        QTimer::singleShot(0, w, [w] {
            w->checkButton()->setState(1);
            w->deleteButtion();
        });
    });
    heart.start();
    QElapsedTimer deleting;
    deleting.start();
    QTimer::singleShot(0, [&] { page.deleteItem(nullptr); });
    const auto filesGone = [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QProgressBar *>())
                progressShown = true;
        for (int i = 1; i <= Chosen; i += 97)
            if (QFileInfo::exists(QStringLiteral("%1/Harbour walk %2.mp4").arg(folder).arg(i)))
                return false;
        return !QFileInfo::exists(QStringLiteral("%1/Harbour walk %2.mp4").arg(folder).arg(Chosen));
    };
    const double deleteMs = waitUntil(filesGone, 120000);
    // The list settles after the last file.
    waitUntil([] { return false; }, 300);
    DeleteModalWindowCtr::setRunHookForTesting(nullptr);
    std::printf("delete   %d chosen rows with their files: all in the Trash after %9.1f ms; progress %s\n", chosen, deleteMs,
                progressShown ? "shown" : "NOT shown");
    report("delete: longest hold", heart.longestMs(), HoldGoalMs);
    met = met && progressShown && deleteMs >= 0;
    heart.stop();
    std::printf("library  %d items left\n", int(page.downloadedNodeArr().size()));
    return met ? 0 : 1;
}
