// Stands in for the application in the tests of a take that outlives it: on the X display it is
// started on, it opens the Record page with the real recorders and ffmpeg.
//   full|region <folder> <store> <Capvane> <Glintcap>: starts a take of the whole screen or of a
//     region and prints "recorder <pid>" (full) and "first <ms since the epoch>" once the take's
//     first frame is known; then it records until it is killed.
//   list <folder> <store>: the next start: prints "listed <path>" for every recording once the
//     takes left unfinished were looked for, "notice <text>" and "done".
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "downloads/DownloadedItem.h"
#include "recording/RecordViewCtrl.h"
#include "recording/SRCropView.h"
#include "recording/ScreenRecordCtrl.h"
#include "recording/ScreenRecordServer.h"
#include "recording/ScreenRecordWndCtr.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Both runs read and write the same settings.
    QCoreApplication::setOrganizationName(QStringLiteral("RecordKillDriver"));
    QCoreApplication::setApplicationName(QStringLiteral("RecordKillDriver"));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args.at(1);
    UserDefaults::standard().setString(QStringLiteral("recordPath"), args.at(2));
    UserDefaults::standard().synchronize();
    ScreenRecordCtrl::setInstallAskerForTesting([] { return false; });
    ScreenRecordCtrl::setFailureNotifierForTesting([](const QString &m) { std::printf("told %s\n", qPrintable(m)); });
    Workspace::setHookForTesting([](const QString &, const QStringList &) { return true; });

    ThumbnailServerWraper thumbnails{false};
    ScreenRecordServer server;
    if (args.size() >= 6) {
        server.setScreenRecordClientExecPath(args.at(4));
        ScreenRecordWndCtr::setToolProgramForTesting(args.at(5));
    }
    RecordViewCtrl page(args.at(3), &thumbnails, &server);
    QTimer poll;
    if (mode == QLatin1String("list")) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!page.recoveryDone())
                return;
            poll.stop();
            for (const auto &node : page.recordList())
                std::printf("listed %s\n", qPrintable(node->downloadItem()->filePath()));
            std::printf("notice %s\n", qPrintable(page.stateText()));
            std::printf("done\n");
            QCoreApplication::exit(0);
        });
    } else if (mode == QLatin1String("full")) {
        page.Record();
        // Held by the slot: it runs in app.exec(), after this block's locals are gone.
        QObject::connect(&poll, &QTimer::timeout, [&server, &poll, pidShown = false]() mutable {
            if (!pidShown && server.clientProcessId() > 0) {
                pidShown = true;
                std::printf("recorder %lld\n", server.clientProcessId());
            }
            const QString said = server.clientErrorOutput();
            const qsizetype at = said.indexOf(QLatin1String("first frame at "));
            if (at < 0)
                return;
            poll.stop();
            std::printf("first %s\n", qPrintable(said.mid(at + 15).section(QLatin1Char(' '), 0, 0)));
        });
    } else if (mode == QLatin1String("region")) {
        page.RecordRegion();
        // The overlay opens once the sound server has been asked.
        QObject::connect(&poll, &QTimer::timeout, [&page, &poll, overlay = static_cast<ScreenRecordWndCtr *>(nullptr)]() mutable {
            if (!overlay) {
                overlay = page.screenRecordCtrl() ? page.screenRecordCtrl()->regionRecorder() : nullptr;
                if (!overlay) {
                    if (!page.isHasTask())
                        QCoreApplication::exit(1);
                    return;
                }
                overlay->cropView()->setCropFrame(QRectF(40, 30, 480, 300));
                overlay->clickRecord();
            }
            const qint64 captured = overlay->capturedMs();
            if (captured < 0)
                return;
            poll.stop();
            std::printf("first %lld\n", QDateTime::currentMSecsSinceEpoch() - captured);
        });
    } else {
        return 2;
    }
    poll.start(20);
    return app.exec();
}
