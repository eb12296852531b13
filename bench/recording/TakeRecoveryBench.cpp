// What the Record page does with a take an earlier run left unfinished, for a long one: its
// structure read and checked (MatroskaTake::wholePart), then the whole recovery the page runs
// off the window's thread as it opens (RecordingFiles::finishUnfinishedTakes: the check, the
// rewrite to MP4 and the decode of what needs decoding). The take is made first, as the recorder
// writes it (1280×720, 24 frames a second, libx264 ultrafast, half-second clusters), with the
// room the recorder reserves after it; its making is not measured.
#include "recording/MatroskaTake.h"
#include "recording/RecordingFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A take made earlier may be given instead of minutes (making 30 min takes a few minutes).
    const QString given = argc > 1 && QFileInfo(QString::fromLocal8Bit(argv[1])).isFile() ? QString::fromLocal8Bit(argv[1]) : QString();
    const int minutes = argc > 1 && given.isEmpty() ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral(".2026-12-14 10-00-00.part.mkv"));
    if (!given.isEmpty() && !QFile::copy(given, part)) {
        std::printf("%s could not be copied\n", argv[1]);
        return 1;
    }
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (given.isEmpty())
        make.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=duration=%1:size=1280x720:rate=24").arg(minutes * 60), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                    QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-crf"),
                    QStringLiteral("23"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-flush_packets"), QStringLiteral("1"),
                    QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-cluster_time_limit"), QStringLiteral("500"), part});
    if (given.isEmpty() && (!make.waitForFinished(-1) || make.exitCode() != 0)) {
        std::printf("no ffmpeg with libx264: nothing measured\n");
        return 1;
    }
    {
        // The room the recorder reserved past what it wrote reads back as zeros.
        QFile f(part);
        if (!f.open(QIODevice::Append) || !f.resize(f.size() + (64 << 20)))
            std::printf("the reserved room could not be added\n");
    }
    const double megabytes = double(QFileInfo(part).size()) / (1 << 20);

    QElapsedTimer timer;
    timer.start();
    const MatroskaTake::Whole whole = MatroskaTake::wholePart(part);
    const qint64 checkMs = timer.elapsed();
    std::printf("a take of %.1f min (%.0f MB with its reserved room): structure read and checked in %lld ms (%s, %lld clusters)\n",
                double(whole.keptMs) / 60000, megabytes, qlonglong(checkMs),
                whole.checked ? "every cluster matched its CRC-32" : "not checked by CRC-32", qlonglong(whole.clusterEnds.size()));

    timer.restart();
    QStringList problems, notes;
    const QStringList made = RecordingFiles::finishUnfinishedTakes(dir.path(), &problems, &notes);
    std::printf("recovered in %lld ms: %s%s\n", qlonglong(timer.elapsed()), made.isEmpty() ? "nothing made" : "made an MP4",
                problems.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + problems.join(QStringLiteral("; ")) + u')'));
    return made.isEmpty() ? 1 : 0;
}
