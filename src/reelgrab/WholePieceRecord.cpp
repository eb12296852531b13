/*
 * Keeps a small text record beside a finished piece, "url <address>" and "bytes <n>", so that a
 * later run can know the piece is whole. write saves it through SafeSaveFile with any login
 * stripped from the address. wholeBytes trusts it only while the piece is a regular file, not a
 * link, whose size and address still match.
 */
#include "reelgrab/WholePieceRecord.h"

#include "platform/AddressMask.h"
#include "platform/SafeFileReader.h"
#include "platform/SafeSaveFile.h"

#include <QFileInfo>

// The record sits beside its piece: "a.ts" gets "a.ts.whole".
static const QLatin1String Suffix(".whole");

QString WholePieceRecord::pathFor(const QString &piece) { return piece + Suffix; }

bool WholePieceRecord::write(const QString &piece, const QString &url, qint64 bytes)
{
    // Written whole or not at all: a half record must not pass a piece as whole. No login is
    // kept, as in the engine's state.
    SafeSaveFile file(pathFor(piece));
    const QByteArray text = "url " + AddressMask::withoutUserInfo(url).toUtf8() + "\nbytes " + QByteArray::number(bytes) + '\n';
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

bool WholePieceRecord::read(const QString &recordPath, QString *url, qint64 *bytes)
{
    // Reads at most 64 KiB, and refuses a link.
    const SafeFileReader::Result r = SafeFileReader::read(recordPath, 64 * 1024, SafeFileReader::Links::Refuse);
    if (!r.ok())
        return false;
    bool haveUrl = false, haveBytes = false;
    for (const QByteArray &line : r.data.split('\n')) {
        if (line.startsWith("url ")) {
            *url = QString::fromUtf8(line.mid(4));
            haveUrl = true;
        } else if (line.startsWith("bytes ")) {
            *bytes = line.mid(6).toLongLong(&haveBytes);
        }
    }
    // A record that lacks either line, or names zero or fewer bytes, counts as no record.
    return haveUrl && haveBytes && *bytes > 0;
}

qint64 WholePieceRecord::wholeBytes(const QString &piece, const QString &url)
{
    QString named;
    qint64 bytes = 0;
    const QFileInfo file(piece);
    if (!file.isFile() || file.isSymLink() || !read(pathFor(piece), &named, &bytes))
        return -1;
    // A record saying 5000 bytes for a piece now 4096 bytes long gives -1, so the piece is not
    // taken as whole.
    if (named != AddressMask::withoutUserInfo(url) || file.size() != bytes)
        return -1;
    return bytes;
}
