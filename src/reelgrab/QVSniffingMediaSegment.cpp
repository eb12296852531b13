/*
 * Gives a downloadable segment a readable description, a field-by-field equality and a
 * keyed-archive form. encodeWithCoder and initWithCoder must keep the same keys and widths, so a
 * key renamed in one but not the other leaves that field at its decoded default.
 */
#include "reelgrab/QVSniffingMediaSegment.h"

#include "reelgrab/MediaFormatCode.h"

// Defaults come from the member initializers: status 4, zero counts and empty strings.
QVSniffingMediaSegment::QVSniffingMediaSegment() = default;

QString QVSniffingMediaSegment::extName() const
{
    return MediaFormatCode::extName(m_mediaFormat);
}

QString QVSniffingMediaSegment::description() const
{
    // The multi-argument arg() fills all nine markers in one pass, so a URL or path holding "%2"
    // is not substituted again.
    return QStringLiteral("Url:%1 Bytes:%2 Duration:%3 Format:%4 Quality:%5 Status:%6 Downloaded:%7 Speed:%8 Save:%9")
        .arg(m_url, QString::number(m_bytes), QString::number(m_duration), extName(),
             QString::number(m_mediaQuality), QString::number(m_downloadStatus), QString::number(m_downloadedBytes),
             QString::number(m_downloadSpeed), m_savePath);
}

bool QVSniffingMediaSegment::operator==(const QVSniffingMediaSegment &o) const
{
    // Every stored field counts, progress and note included, so two records of one URL differ once
    // their downloads move apart.
    return m_bytes == o.m_bytes && m_url == o.m_url && m_duration == o.m_duration
           && m_mediaFormat == o.m_mediaFormat && m_mediaQuality == o.m_mediaQuality
           && m_downloadStatus == o.m_downloadStatus && m_downloadedBytes == o.m_downloadedBytes
           && m_downloadSpeed == o.m_downloadSpeed && m_savePath == o.m_savePath && m_note == o.m_note;
}

QString QVSniffingMediaSegment::archiveClassName() const
{
    return QStringLiteral("QVSniffingMediaSegment");
}

void QVSniffingMediaSegment::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeInt64(QStringLiteral("bytes"), m_bytes);
    coder.encodeString(QStringLiteral("url"), m_url);
    coder.encodeInt64(QStringLiteral("duration"), m_duration);
    // The 32-bit format code is stored as a 64-bit integer; initWithCoder narrows it back.
    coder.encodeInt64(QStringLiteral("format"), m_mediaFormat);
    coder.encodeInt32(QStringLiteral("quality"), m_mediaQuality);
    coder.encodeInt32(QStringLiteral("download-status"), m_downloadStatus);
    coder.encodeInt64(QStringLiteral("downloaded-bytes"), m_downloadedBytes);
    coder.encodeInt64(QStringLiteral("download-speed"), m_downloadSpeed);
    coder.encodeString(QStringLiteral("save-path"), m_savePath);
    // Only while there is one; a record without it (older ones too) reads as none.
    if (!m_note.isEmpty())
        coder.encodeString(QStringLiteral("note"), m_note);
}

void QVSniffingMediaSegment::initWithCoder(KeyedUnarchiver &coder)
{
    // Keys and integer widths here mirror encodeWithCoder one for one.
    setBytes(coder.decodeInt64(QStringLiteral("bytes")));
    setUrl(coder.decodeString(QStringLiteral("url")));
    setDuration(coder.decodeInt64(QStringLiteral("duration")));
    // The cast keeps the low 32 bits, the width m_mediaFormat was written from.
    setMediaFormat(quint32(coder.decodeInt64(QStringLiteral("format"))));
    setMediaQuality(coder.decodeInt32(QStringLiteral("quality")));
    setDownloadStatus(coder.decodeInt32(QStringLiteral("download-status")));
    setDownloadedBytes(coder.decodeInt64(QStringLiteral("downloaded-bytes")));
    setDownloadSpeed(coder.decodeInt64(QStringLiteral("download-speed")));
    setSavePath(coder.decodeString(QStringLiteral("save-path")));
    setNote(coder.decodeString(QStringLiteral("note")));
}
