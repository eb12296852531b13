// The library page over 100,000 finished items (a quarter in play lists of ten): each sort key
// chosen from the "Sort by" menu, with half of the rows selected one apart (the selection the
// sort keeps follows the files, so it comes back scattered), and the context menu opened over
// that selection; then the search typed after a drag to the bottom of the list. Sorting and
// the menu are to grow with n log n, not with the selection's shape: the program also runs the
// same steps at a quarter of the items and reports the ratio (n log n gives about 4.5). Goals:
// every sort and every menu under 2 s at the full size, the ratio under 8, and the search
// building views only for the rows in sight. Exits 1 when a goal is missed. Not a test; run
// by hand:
//   fennix_library_sort_bench [items]
#include "BenchHome.h"

#include "controls/DownloadTableView.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/DownloadedViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double StepGoalMs = 2000;
constexpr double RatioGoal = 8;

struct Figures
{
    QMap<QString, double> sortMs, menuMs;
    double searchMs = 0;
    int searchRows = 0, searchViews = 0, fit = 0;
};

// Item i: every ninth is "silent"; lengths, sizes and dates spread by primes; every fourth in a
// play list of ten.
void fillItem(DownloadedItem &item, int i, const QString &folder)
{
    item.setFilePath(QStringLiteral("%1/%2 video %3 of the library.mp4")
                         .arg(folder, QLatin1String(i % 9 == 0 ? "silent" : "loud"))
                         .arg(i));
    item.setPageURL(QStringLiteral("https://site%1.example.com/watch?v=%2").arg(i % 40).arg(i));
    const qint64 spread = qint64(i) * 7919;
    item.setTime(30 + spread % 7200);
    item.setVideoSize(Q_INT64_C(1000000) + spread * 13 % 900000000);
    item.setAddDate(QDateTime::currentDateTimeUtc().addSecs(-(spread % 1000003)));
    if (i % 4 == 0) {
        const int list = i / 40;
        item.setPlaylistName(QStringLiteral("Playlist %1").arg(list));
        item.setPlaylistUId(QStringLiteral("PL%1").arg(list));
        item.setPlaylistIndex(i % 40);
    }
}

QAction *sortItem(DownloadedViewCtrl &page, const QString &code)
{
    for (QAction *a : page.sortMenu()->actions())
        if (a->data().toString() == code)
            return a;
    return nullptr;
}

Figures run(int count, const QString &folder)
{
    Figures f;
    QDir().mkpath(folder);
    DataBaseManager db(folder);
    db.loadDataBase();
    for (int i = 0; i < count; ++i) {
        DownloadedItem item;
        fillItem(item, i, folder);
        db.insertDownloadedItem(item);
    }
    ThumbnailServerWraper thumbnails(false);
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Descending"));
    DownloadedViewCtrl page(&db, &thumbnails);
    QWidget *view = page.view();
    view->resize(900, 700);
    view->show();
    QApplication::processEvents();

    QElapsedTimer timer;
    for (const char *key : {"Name", "Length", "Size", "Site", "Date"}) {
        const QString code = QString::fromLatin1(key);
        QList<int> everyOther;
        for (int r = 0; r < page.numberOfRowsInTableView(); r += 2)
            everyOther << r;
        page.selectRows(everyOther);
        timer.start();
        page.menuWillOpen(page.contextMenu());
        f.menuMs[code + QStringLiteral(" before")] = timer.nsecsElapsed() / 1e6;
        timer.start();
        sortItem(page, code)->trigger();
        QApplication::processEvents();
        f.sortMs[code] = timer.nsecsElapsed() / 1e6;
        timer.start();
        page.menuWillOpen(page.contextMenu());
        f.menuMs[code + QStringLiteral(" after")] = timer.nsecsElapsed() / 1e6;
        // As it goes: a slow step shows before the run ends.
        std::printf("  %d items, %-6s: menu %.1f ms, sort %.1f ms, menu after %.1f ms\n", count, key,
                    f.menuMs[code + QStringLiteral(" before")], f.sortMs[code], f.menuMs[code + QStringLiteral(" after")]);
        std::fflush(stdout);
    }

    page.selectRows({});
    QScrollBar *bar = page.tableView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    auto views = [&page] {
        int loaded = 0;
        for (const DownloadNode::Ptr &node : page.downloadedNodeArr())
            if (auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>(); row && row->isViewLoaded())
                ++loaded;
        return loaded;
    };
    const int viewsBefore = views();
    timer.start();
    page.searchFeild()->setText(QStringLiteral("silent"));
    QApplication::processEvents();
    f.searchMs = timer.nsecsElapsed() / 1e6;
    f.searchRows = page.numberOfRowsInTableView();
    f.searchViews = views() - viewsBefore;
    f.fit = page.tableView()->viewport()->height() / DownloadedItemViewCtrl::RowHeight + 2;
    return f;
}

double worst(const QMap<QString, double> &ms)
{
    double w = 0;
    for (double v : ms)
        w = qMax(w, v);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    BenchHome::useOffscreen(home.path());
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    const Figures quarter = run(count / 4, home.path() + QStringLiteral("/quarter"));
    const Figures full = run(count, home.path() + QStringLiteral("/full"));

    std::printf("library  %d items, half the rows selected one apart before each sort\n", count);
    for (auto it = full.sortMs.cbegin(); it != full.sortMs.cend(); ++it)
        std::printf("sort     by %-6s from the menu, selection kept:  %9.1f ms  (%d items: %.1f ms)\n",
                    qPrintable(it.key()), it.value(), count / 4, quarter.sortMs.value(it.key()));
    for (auto it = full.menuMs.cbegin(); it != full.menuMs.cend(); ++it)
        std::printf("menu     opened, %-13s sort:              %9.1f ms  (%d items: %.1f ms)\n",
                    qPrintable(it.key()), it.value(), count / 4, quarter.menuMs.value(it.key()));
    std::printf("search   \"silent\" after a drag to the bottom:     %9.1f ms  (%d rows found, %d row views made by it, %d fit)\n",
                full.searchMs, full.searchRows, full.searchViews, full.fit);
    const double ratio = qMax(worst(full.sortMs) / qMax(worst(quarter.sortMs), 1.0),
                              worst(full.menuMs) / qMax(worst(quarter.menuMs), 1.0));
    std::printf("scale    worst step at %d items over %d items:  %9.1f\n", count, count / 4, ratio);
    const bool met = worst(full.sortMs) < StepGoalMs && worst(full.menuMs) < StepGoalMs && ratio < RatioGoal
                     && full.searchViews <= full.fit;
    std::printf("goal     sort and menu under %.0f ms, ratio under %.0f, views only in sight: %s\n", StepGoalMs, RatioGoal,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
