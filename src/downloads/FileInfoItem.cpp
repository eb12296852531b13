/*
 * Stores one media file's details as a plain value and writes and reads them as a keyed archive.
 * encodeWithCoder always writes the numeric fields, but writes a string path or address only when
 * it is non-empty. initWithCoder reads the same keys back, and a string key that was not written
 * comes back as a null string. The path helpers split the last component of filePath into a name
 * and an extension. subtitlePath and timeString work those values out each time they are called;
 * nothing is cached.
 */
#include "downloads/FileInfoItem.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

// These key names are what initWithCoder looks up, so renaming one leaves archives already written
// unreadable for that field.
const QString KeyIdentity = QStringLiteral("Identity");
const QString KeyResolution = QStringLiteral("resolution");
const QString KeyVideoWidth = QStringLiteral("videoWidth");
const QString KeyVideoHeight = QStringLiteral("videoHeight");
const QString KeyVideoBitrate = QStringLiteral("videoBitrate");
const QString KeyVideoTime = QStringLiteral("videoTime");
const QString KeyVideoSize = QStringLiteral("videoSize");
const QString KeyVideoFrame = QStringLiteral("videoFrame");
const QString KeyPageURL = QStringLiteral("strPageURL");
const QString KeyFilePath = QStringLiteral("strFilePath");
const QString KeySubtitlePath = QStringLiteral("subtitlePath");
const QString KeyThumbnailPath = QStringLiteral("thumbnailPath");
const QString KeyIconFilePath = QStringLiteral("iconFilePath");

// Skipping empty strings pairs with decodeOptional: an empty value is not stored and reads back as
// a null string.
void encodeIfNotEmpty(KeyedArchiver &coder, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        coder.encodeString(key, value);
}

// An absent key stays a null string, so "never set" and "set empty" read the same as stored.
QString decodeOptional(const KeyedUnarchiver &coder, const QString &key)
{
    return coder.containsKey(key) ? coder.decodeString(key) : QString();
}

// Trailing slashes are dropped before the split, so "/a/b/" gives "b" and "clip.mp4" (no slash) is
// returned whole; a lone "/" gives an empty name.
QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// A leading dot names a hidden file, not an extension.
qsizetype extensionDot(const QString &name)
{
    // Using the last dot means "a.tar.gz" has the extension "gz" and the name "a.tar", while
    // ".srt" has no extension at all.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

} // namespace

qint32 FileInfoItem::covertStringToResolution(const QString &widthTimesHeight)
{
    // The height is the second '*' part, so "1920*1080" reads 1080; text with no '*', such as
    // "1080p", leaves h at 0 and answers 0.
    const QStringList parts = widthTimesHeight.split(QLatin1Char('*'));
    qint64 h = 0;
    if (parts.size() >= 2) {
        // Read like a C integer: blanks, a sign and the leading digits; the rest is ignored. Any
        // height beyond a billion lines snaps like one, which keeps the distances below from
        // overflowing.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?)([0-9]+)"));
        const QRegularExpressionMatch m = leading.match(parts.at(1));
        if (m.hasMatch()) {
            bool ok = false;
            // toLongLong fails on a digit run too long for 64 bits, and that case is clamped to
            // the same billion.
            h = std::min(m.captured(2).toLongLong(&ok), Q_INT64_C(1000000000));
            if (!ok)
                h = Q_INT64_C(1000000000);
            if (m.captured(1) == QLatin1String("-"))
                h = -h;
        }
    }
    // The comparison is a strict <, so the earlier candidate wins a tie: 300 lies 60 from both 240
    // and 360 and gives 240. Any negative height gives 0, and 1000 gives 1080 (80 away, against
    // 280 for 720).
    static const qint32 candidates[] = {0, 240, 360, 480, 720, 1080, 1440, 2160};
    qint32 best = candidates[0];
    qint64 bestDistance = std::llabs(h - best);
    for (const qint32 c : candidates) {
        const qint64 d = std::llabs(h - c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

QString FileInfoItem::fileName() const
{
    const QString name = lastComponent(m_filePath);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString FileInfoItem::fileExt() const
{
    const QString name = lastComponent(m_filePath);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString FileInfoItem::timeString() const
{
    // Rounded to whole seconds; hours only when there are any.
    const qint64 n = qint64(double(m_time) + 0.5);
    // A negative duration answers a bare "0", not a padded "00:00".
    if (n < 0)
        return QStringLiteral("0");
    // For example, 3725 s splits into 1 h, 2 min and 5 s and gives "01:02:05"; 125 s gives
    // "02:05".
    const qint64 h = n / 3600, m = (n % 3600) / 60, s = n % 60;
    if (h == 0)
        return QString::asprintf("%02lld:%02lld", m, s);
    return QString::asprintf("%02lld:%02lld:%02lld", h, m, s);
}

QString FileInfoItem::subtitlePath() const
{
    // A stored path only counts when it still exists on disk; otherwise the lookup falls back to
    // an .srt beside the media file.
    if (!m_subtitlePath.isEmpty() && QFileInfo::exists(m_subtitlePath))
        return m_subtitlePath;
    if (m_filePath.isEmpty())
        return QString();
    const QFileInfo media(m_filePath);
    // For example, "/m/clip.mp4" is checked against "/m/clip.srt".
    const QString sibling = media.path() + QStringLiteral("/%1.srt").arg(fileName());
    // Anything there counts: the player and the converter check it and say why a FIFO or a
    // device is refused, rather than acting as if there were no subtitles.
    if (QFileInfo(sibling).exists())
        return sibling;
    return QString();
}

QString FileInfoItem::chosenSubtitlePath() const
{
    // Any non-empty stored choice is returned without checking the disk; only an empty one falls
    // back to the lookup.
    return m_subtitlePath.isEmpty() ? subtitlePath() : m_subtitlePath;
}

QString FileInfoItem::archiveClassName() const
{
    return QStringLiteral("FileInfoItem");
}

void FileInfoItem::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeInt32(KeyIdentity, m_fileID);
    coder.encodeInt32(KeyResolution, m_resolution);
    coder.encodeInt32(KeyVideoWidth, m_videoWidth);
    coder.encodeInt32(KeyVideoHeight, m_videoHeight);
    coder.encodeInt32(KeyVideoBitrate, m_videoBitrate);
    coder.encodeInt64(KeyVideoTime, m_time);
    coder.encodeInt64(KeyVideoSize, m_videoSize);
    coder.encodeDouble(KeyVideoFrame, m_videoFrame);
    encodeIfNotEmpty(coder, KeyPageURL, m_pageURL);
    encodeIfNotEmpty(coder, KeyFilePath, m_filePath);
    encodeIfNotEmpty(coder, KeySubtitlePath, m_subtitlePath);
    encodeIfNotEmpty(coder, KeyThumbnailPath, m_thumbnailPath);
    encodeIfNotEmpty(coder, KeyIconFilePath, m_iconFilePath);
}

void FileInfoItem::initWithCoder(KeyedUnarchiver &coder)
{
    m_fileID = coder.decodeInt32(KeyIdentity);
    m_resolution = coder.decodeInt32(KeyResolution);
    m_videoWidth = coder.decodeInt32(KeyVideoWidth);
    m_videoHeight = coder.decodeInt32(KeyVideoHeight);
    m_videoBitrate = coder.decodeInt32(KeyVideoBitrate);
    m_time = coder.decodeInt64(KeyVideoTime);
    m_videoSize = coder.decodeInt64(KeyVideoSize);
    m_videoFrame = coder.decodeDouble(KeyVideoFrame);
    m_pageURL = decodeOptional(coder, KeyPageURL);
    m_filePath = decodeOptional(coder, KeyFilePath);
    m_subtitlePath = decodeOptional(coder, KeySubtitlePath);
    m_thumbnailPath = decodeOptional(coder, KeyThumbnailPath);
    m_iconFilePath = decodeOptional(coder, KeyIconFilePath);
}
