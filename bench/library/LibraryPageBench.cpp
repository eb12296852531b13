// The library page over 10,000 finished items: start-up load into nodes, the first refresh,
// each sort key, and the search field typed one character at a time. One keystroke is one full
// refresh (filter, sort, play-list grouping, table reload); the goal is under 30 ms. Then the
// preview player reading a large subtitle file: the window answers within 100 ms meanwhile.
// Exits 1 when either goal is missed. Not a test; run by hand:
//   fennix_library_page_bench [items]
#include "BenchHome.h"
#include "SubtitleLoadBench.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadedItem.h"
#include "library/DownloadedViewCtrl.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Compared with the medians of the keystroke times, not with the slowest keystroke, which is only
// printed.
constexpr double KeystrokeGoalMs = 30.0;

// Indexed by i % 15 and (i / 15) % 15, so the list must keep exactly fifteen entries; the accented
// ones give the search's folding real work.
const char *const Words[] = {"Live", "Concert", "Tutorial", "Café", "Straße", "Review", "Trailer", "Épisode",
                             "Music", "Highlights", "Interview", "Documentary", "Recipe", "Naïve", "Unboxing"};

// Builds item i from i alone, so every run fills the database with the same items.
std::shared_ptr<DownloadedItem> sampleItem(int i, const QString &folder)
{
    auto item = std::make_shared<DownloadedItem>();
    // For i = 16: Words[1] twice, 16 % 97 = 16, giving "Concert Concert 16 part 16".
    const QString name = QStringLiteral("%1 %2 %3 part %4")
                             .arg(QString::fromUtf8(Words[i % 15]), QString::fromUtf8(Words[(i / 15) % 15]))
                             .arg(i % 97)
                             .arg(i);
    item->setFilePath(QStringLiteral("%1/%2.mp4").arg(folder, name));
    item->setPageURL(QStringLiteral("https://site%1.example.com/watch?v=%2").arg(i % 40).arg(i));
    // Lengths land between 30 and 7229 seconds.
    item->setTime(30 + (i * 7919) % 7200);
    // Sizes land between 1,000,000 and 900,999,999 bytes.
    item->setVideoSize(Q_INT64_C(1000000) + (i * 104729) % 900000000);
    item->setResolution(i % 2 ? 720 : 1080);
    // Add dates go back as far as 999,999 seconds, so several items can share a date.
    item->setAddDate(QDateTime::currentDateTimeUtc().addSecs(-((i * 31) % 1000000)));
    // Every fourth item joins a play list; forty consecutive i share one id (i / 40), so each list
    // holds ten items, with indexes 0, 4, … 36.
    if (i % 4 == 0) {
        item->setPlaylistName(QStringLiteral("Playlist %1").arg(i / 40));
        item->setPlaylistUId(QStringLiteral("PL%1").arg(i / 40));
        item->setPlaylistIndex(i % 40);
    }
    return item;
}

// Takes the list by value so sorting leaves the caller's list alone; with an even count it returns
// the upper middle value, e.g. {3,1,2,4} gives 3; an empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The temporary folder is removed when main returns; the environment is set before the
    // application object is made.
    QTemporaryDir home;
    BenchHome::use(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0 items.
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const QString folder = home.path() + QStringLiteral("/library");
    // Set before the page is built, so the page starts sorted by date, newest first.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Descending"));

    DataBaseManager db(folder);
    db.loadDataBase();
    for (int i = 0; i < count; ++i) {
        auto item = sampleItem(i, folder);
        // All items are in the database before the page exists, so the constructor timed below
        // reads every one of them.
        db.insertDownloadedItem(*item);
    }
    ThumbnailServerWraper thumbnails(false);

    QElapsedTimer timer;
    timer.start();
    DownloadedViewCtrl page(&db, &thumbnails);
    // Only the constructor is timed here; showing and laying out the view are in firstMs.
    const double loadMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    QWidget *view = page.view();
    view->resize(900, 700);
    view->show();
    QApplication::processEvents();
    const double firstMs = timer.nsecsElapsed() / 1e6;
    std::printf("load     %6d items into nodes (database read included): %8.1f ms\n", count, loadMs);
    std::printf("view     first refresh and the visible rows:              %8.1f ms  (%d rows, %d counted)\n", firstMs,
                page.numberOfRowsInTableView(), page.displayItemCount());

    // Two runs per key; the median of two values is the larger one.
    for (const char *key : {"Name", "Date", "Length", "Size", "Site"}) {
        QList<double> runs;
        for (const char *order : {"Ascending", "Descending"}) {
            UserDefaults::standard().setString(QStringLiteral("SortByKey"), QString::fromLatin1(key));
            UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QString::fromLatin1(order));
            timer.start();
            // Called directly with no event processing, so painting is not part of the figure.
            page.refreshDownloadedTableView();
            runs.append(timer.nsecsElapsed() / 1e6);
        }
        std::printf("sort     by %-6s (refresh):                             %8.1f ms\n", key, median(runs));
    }
    // The order stays at Descending, the last one set in the loop.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));

    // Typed one character at a time, then erased again; the first pass folds names, later
    // passes find them folded.
    const QString typed = QStringLiteral("cafe straße");
    // "cafe straße" has 11 characters: first gets the 11 typing steps of pass 0; later gets the 11
    // erasing steps of pass 0 and 22 steps from each of passes 1 and 2, so 55 in all.
    QList<double> first, later;
    int shown = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int n = 1; n <= typed.size(); ++n) {
            timer.start();
            page.searchFeild()->setText(typed.left(n));
            QApplication::processEvents();
            (pass == 0 ? first : later).append(timer.nsecsElapsed() / 1e6);
            // At n = 4 the field holds "cafe"; each pass overwrites shown, so the value from the
            // last pass is kept.
            if (n == 4)
                shown = page.displayItemCount();
        }
        for (int n = typed.size() - 1; n >= 0; --n) {
            timer.start();
            page.searchFeild()->setText(typed.left(n));
            QApplication::processEvents();
            later.append(timer.nsecsElapsed() / 1e6);
        }
    }
    // Taken from the later steps only; the first pass's maximum is printed separately.
    const double worst = *std::max_element(later.begin(), later.end());
    std::printf("search   keystroke, first pass (names folded):            %8.1f ms median, %.1f ms max\n",
                median(first), *std::max_element(first.begin(), first.end()));
    std::printf("search   keystroke, later:                                %8.1f ms median, %.1f ms max"
                "  (\"cafe\" finds %d of %d)\n",
                median(later), worst, shown, count);
    const bool met = median(first) < KeystrokeGoalMs && median(later) < KeystrokeGoalMs;
    std::printf("goal     search keystroke under %.0f ms: %s\n", KeystrokeGoalMs, met ? "met" : "MISSED");
    // Uses the same temporary home; a skipped subtitle run counts as met.
    const bool subtitlesMet = runSubtitleLoadBench(home.path());
    return met && subtitlesMet ? 0 : 1;
}
