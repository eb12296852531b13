#include "recording/RecorderTake.h"

#include <QFile>
#include <QProcess>

namespace RecorderTake {

QByteArray make(const QString &folder, double seconds, QSize size, int rate, const QString &encoder)
{
    const QString path = folder + QStringLiteral("/made.mkv");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=%4").arg(seconds).arg(size.width()).arg(size.height()).arg(rate),
             QStringLiteral("-c:v"), encoder, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-flush_packets"),
             QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-cluster_time_limit"), QStringLiteral("500"),
             path});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype firstCluster(const QByteArray &take) { return take.indexOf(QByteArray("\x1F\x43\xB6\x75", 4)); }

} // namespace RecorderTake
