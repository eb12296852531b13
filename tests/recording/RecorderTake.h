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

} // namespace RecorderTake
