#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// A take as the recorder writes it: Matroska in half-second clusters, flushed as it goes, of a
// test picture of this size and rate coded with encoder. Made with ffmpeg in folder (as
// "made.mkv", kept there); empty when ffmpeg cannot make it.
namespace RecorderTake {

QByteArray make(const QString &folder, double seconds, QSize size, int rate, const QString &encoder);
// Where the first cluster begins in take: what comes before is its header and tracks alone.
qsizetype firstCluster(const QByteArray &take);
// The frame of the first block of the first cluster at or after offset from: where its coded
// bytes start, and how many there are ({-1, 0} when none is found). Bytes changed in there
// leave every element of the take as it was.
struct Span
{
    qsizetype at = -1;
    qsizetype size = 0;
};
Span firstFrameFrom(const QByteArray &take, qsizetype from);

} // namespace RecorderTake
