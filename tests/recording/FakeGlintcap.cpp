// A stand-in for the capture tool in the region recorder's tests: it speaks the tool's protocol,
// writes each message it hears to FAKE_GLINTCAP_LOG and, instead of recording, writes a few
// bytes into the output file when stopped. Asked to prepare, it reports its first frame at once
// (a capture taken ahead of the take). FAKE_GLINTCAP_MODE: "hang" ignores the stop, "die"
// ends with a failure at the start, "mute" never announces itself, "slow" never reports a
// written frame; "nothing" ends at the stop as a tool that had taken no frame (after what ffmpeg
// says of an empty take), "noroom" finds the disk full at the start, "rawdie" dies with only
// ffmpeg's words, and "kept" keeps the take as it was written (Matroska beside the name).
#include "platform/KeyedArchiver.h"
#include "platform/NamedConnection.h"
#include "recording/RecordingFiles.h"
#include "tools/capvane/GlintcapProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <utility>

using namespace GlintcapProtocol;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return Usage;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = qgetenv("FAKE_GLINTCAP_MODE");
    QFile log(qEnvironmentVariable("FAKE_GLINTCAP_LOG"));
    if (!log.fileName().isEmpty())
        log.open(QIODevice::Append);
    auto controller = NamedConnection::connectTo(name);
    if (!controller)
        return Failed;
    QString output;
    bool started = false;
    bool reported = false; // the first frame
    auto root = NamedConnection::publish(toolRootName(name), [&](const QString &message, const QByteArray &object) {
        log.write(message.toUtf8() + '\n');
        log.flush();
        if (message == QLatin1String(SetOutputFile))
            output = KeyedUnarchiver::rootString(object);
        if (message == QLatin1String(PrepareCapture) && mode != "slow" && mode != "nothing" && !reported) {
            reported = true;
            controller->sendMessage(QLatin1String(ScreenRecorderCtrDidCapture),
                                    KeyedArchiver::archivedRootString(QString::number(QDateTime::currentMSecsSinceEpoch())));
        }
        if (message == QLatin1String(StartCapture)) {
            started = true;
            if (mode == "die") {
                std::fprintf(stderr, "Glintcap: the screen went away\n");
                QCoreApplication::exit(Failed);
                return;
            }
            if (mode == "noroom") {
                std::fprintf(stderr, "Glintcap: The disk of the recordings folder is full: nothing was recorded.\n");
                QCoreApplication::exit(NoRoom);
                return;
            }
            if (mode == "rawdie") {
                std::fprintf(stderr, "Glintcap (details): [x11grab @ 0x55e56fcd8240] Cannot open display :99, error 1.\n"
                                     "[libx264 @ 0x55e56fcd8240] final ratefactor: 16.19\n");
                QCoreApplication::exit(Failed);
                return;
            }
            if (mode == "nothing")
                return;
            // The first frame is written at once.
            if (mode != "slow" && !std::exchange(reported, true))
                controller->sendMessage(QLatin1String(ScreenRecorderCtrDidCapture), {});
        }
        if (message == QLatin1String(StopCapture) && mode == "nothing") {
            std::fprintf(stderr, "Glintcap (details): video:0kB audio:0kB subtitle:0kB other streams:0kB\n"
                                 "[libx264 @ 0x55e56fcd8240] final ratefactor: 16.19\n"
                                 "Glintcap: The recording was stopped before it had begun: nothing was recorded.\n");
            QCoreApplication::exit(NothingRecorded);
            return;
        }
        if (message == QLatin1String(StopCapture) && mode == "kept") {
            QFile f(RecordingFiles::keptMatroskaPath(output));
            f.open(QIODevice::WriteOnly);
            f.write("a take kept as it was written");
            f.close();
            controller->sendMessage(QLatin1String(ScreenRecorderCtrDidKeep),
                                    KeyedArchiver::archivedRootString(QStringLiteral("The disk filled up: kept up to there.")));
            QCoreApplication::exit(Recorded);
            return;
        }
        if (message == QLatin1String(StopCapture) && mode != "hang") {
            if (!started) {
                QCoreApplication::exit(NothingRecorded);
                return;
            }
            QFile f(output);
            f.open(QIODevice::WriteOnly);
            f.write("a finished take");
            QCoreApplication::exit(Recorded);
        }
    });
    if (!root)
        return Failed;
    QObject::connect(controller.get(), &NamedConnection::connectionDidDie, &app, [] { QCoreApplication::exit(NothingRecorded); });
    if (mode != "mute")
        controller->sendMessage(QLatin1String(ScreenRecorderCtrDidStart), KeyedArchiver::archivedRootString(toolRootName(name)));
    return app.exec();
}
