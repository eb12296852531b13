// page_run_spare URL FOLDER REELGRAB: one download of URL into FOLDER as the running application
// makes it, for the page-run bench: the queue starts its spare helper, the bench waits until that
// helper has announced itself and its page browser has said it is ready (its log), and only then
// queues the download, which takes the spare. Exits 0 once the download has finished, 1 when it
// failed, 2 when no spare became ready. Run with a clean HOME: the helper's log is read there.
#include "EventWait.h"
#include "platform/AppPaths.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

struct Outcome : QVReelgrabTaskDispatcherDelegate, QVReelgrabTaskObserver
{
    bool finished = false;
    bool failed = false;
    void reelgrabTaskDidAdded(QVReelgrabTask *t) override { t->addObserver(this); }
    void reelgrabTaskDidFinished(QVReelgrabTask *) override { finished = true; }
    void reelgrabSniffingDidFailed(QVReelgrabTask *, const QVReelgrabError &) override { failed = true; }
    void reelgrabDownloadDidFailed(QVReelgrabTask *, const QVReelgrabError &) override { failed = true; }
};

bool browserReady()
{
    const QDir logs(AppPaths::reelgrabKitLogs());
    for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("the page browser is ready"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: page_run_spare URL FOLDER REELGRAB\n");
        return 2;
    }
    QVReelgrabTask::setHelperExecutable(QString::fromLocal8Bit(argv[3]));
    Outcome outcome;
    QVReelgrabTaskDispatcher d({});
    d.setDelegate(&outcome);
    d.setObjectForPreferenceKey(QString::fromLocal8Bit(argv[2]), QStringLiteral("download-directory"));
    d.setObjectForPreferenceKey(true, QStringLiteral("download-spare-helper"));
    if (!EventWait::until([&] { return d.hasReadySpareHelper() && browserReady(); }, 60000)) {
        std::fprintf(stderr, "page_run_spare: no spare helper with a ready page browser within 60 s\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    d.addReelgrabTask(QString::fromLocal8Bit(argv[1]), {});
    EventWait::until([&] { return outcome.finished || outcome.failed; }, 120000);
    d.cancelAllTasks();
    return outcome.finished && !outcome.failed ? 0 : 1;
}
