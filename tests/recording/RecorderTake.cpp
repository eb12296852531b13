/*
 * The file makes a small take with ffmpeg and then walks its EBML elements to find where coded
 * picture bytes lie. make returns the whole file's bytes. firstCluster and firstFrameFrom search
 * those bytes for the cluster ID. firstFrameFrom then reads sizes with number to step from child
 * to child until the first block, and returns that block's frame.
 */
#include "recording/RecorderTake.h"

#include <QFile>
#include <QProcess>

namespace RecorderTake {

QByteArray make(const QString &folder, double seconds, QSize size, int rate, const QString &encoder)
{
    const QString path = folder + QStringLiteral("/made.mkv");
    QProcess p;
    // As an example, seconds 1.5, size 320x240 and rate 25 give
    // "testsrc=duration=1.5:size=320x240:rate=25". The 500 ms cluster limit gives half-second
    // clusters.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=%4").arg(seconds).arg(size.width()).arg(size.height()).arg(rate),
             QStringLiteral("-c:v"), encoder, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-flush_packets"),
             QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-cluster_time_limit"), QStringLiteral("500"),
             path});
    // A two-minute timeout, a crash or a non-zero exit all give an empty array.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype firstCluster(const QByteArray &take) { return take.indexOf(QByteArray("\x1F\x43\xB6\x75", 4)); }

namespace {

// An EBML number's length at at, and its value with the length marker taken off.
int number(const QByteArray &take, qsizetype at, quint64 *value)
{
    // The count of leading zero bits gives the length. A first byte of 0x82 means length 1 and
    // value 2, while 0x40 0x05 means length 2 and value 5.
    const auto first = uchar(take.at(at));
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    quint64 v = first & (0xFF >> length);
    for (int i = 1; i < length; ++i)
        v = (v << 8) | uchar(take.at(at + i));
    *value = v;
    return length;
}

} // namespace

Span firstFrameFrom(const QByteArray &take, qsizetype from)
{
    const qsizetype cluster = take.indexOf(QByteArray("\x1F\x43\xB6\x75", 4), from);
    if (cluster < 0)
        return {};
    quint64 size = 0;
    // Data starts after the 4 ID bytes and the size field, and the cluster ends size bytes later.
    qsizetype at = cluster + 4 + number(take, cluster + 4, &size);
    const qsizetype end = at + qsizetype(size);
    // Its children: a CRC-32, its time, then blocks; the first block's frame follows its
    // track number, time and flags.
    while (at < end && at < take.size()) {
        // Each child's ID is read as one byte.
        const uchar id = uchar(take.at(at));
        const int length = number(take, at + 1, &size);
        const qsizetype data = at + 1 + length;
        if (id == 0xA3) {
            quint64 track = 0;
            // Three bytes for time and flags follow the track number. A block of 1000 bytes with a
            // one-byte track number gives a frame at data + 4 of 996 bytes.
            const qsizetype frame = data + number(take, data, &track) + 3;
            return {frame, qsizetype(size) - (frame - data)};
        }
        at = data + qsizetype(size);
    }
    return {};
}

} // namespace RecorderTake
