#include "recording/MatroskaTake.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr quint32 EbmlHeaderId = 0x1A45DFA3;
constexpr quint32 SegmentId = 0x18538067;
constexpr quint32 ClusterId = 0x1F43B675;
constexpr quint32 TracksId = 0x1654AE6B;
constexpr quint32 TimestampId = 0xE7;
constexpr quint32 SimpleBlockId = 0xA3;
constexpr quint32 BlockGroupId = 0xA0;
constexpr quint32 BlockId = 0xA1;
constexpr quint32 VoidId = 0xEC;
constexpr quint32 TrackEntryId = 0xAE;
constexpr quint32 TrackNumberId = 0xD7;
constexpr quint32 TrackTypeId = 0x83;
constexpr quint64 VideoTrackType = 1;

// Elements that may stand in a segment beside the clusters.
constexpr quint32 SegmentChildren[] = {0x114D9B74 /* SeekHead */, 0x1549A966 /* Info */, TracksId, 0x1C53BB6B /* Cues */,
                                       0x1254C367 /* Tags */, 0x1043A770 /* Chapters */, 0x1941A469 /* Attachments */,
                                       VoidId, 0xBF /* CRC-32 */};
// Elements of a cluster beside its blocks.
constexpr quint32 ClusterChildren[] = {TimestampId, 0x5854 /* SilentTracks */, 0xA7 /* Position */, 0xAB /* PrevSize */,
                                       0xAF /* EncryptedBlock */, VoidId, 0xBF /* CRC-32 */};

// A page the disk never wrote reads back as zeros; whole pages of them do not occur in a
// cluster's coded data (bytes).
constexpr qint64 PageBytes = 4096;
// A cluster holds half a second or so; anything near this is not one (bytes).
constexpr qint64 MaxClusterBytes = qint64(1) << 30;

constexpr quint64 UnknownSize = ~quint64(0);

// An element's head: its id, the size of its data (UnknownSize when the writer left it open)
// and where its data starts.
struct Head
{
    quint32 id = 0;
    quint64 size = 0;
    qint64 data = 0;
};

// An EBML number at data[at…end): its length in bytes (0 when malformed or cut), its value with
// the length marker kept (ids) or taken off (sizes).
int readNumber(const uchar *data, qint64 at, qint64 end, int maxLength, bool keepMarker, quint64 *value)
{
    if (at >= end || data[at] == 0)
        return 0;
    int length = 1;
    while (!(data[at] & (0x80 >> (length - 1))))
        ++length;
    if (length > maxLength || at + length > end)
        return 0;
    quint64 v = keepMarker ? data[at] : data[at] & (0xFF >> length);
    bool allOnes = v == quint64(0xFF >> length);
    for (int i = 1; i < length; ++i) {
        v = (v << 8) | data[at + i];
        allOnes = allOnes && data[at + i] == 0xFF;
    }
    *value = !keepMarker && allOnes ? UnknownSize : v;
    return length;
}

bool readHead(const uchar *data, qint64 at, qint64 end, Head *head)
{
    quint64 id = 0, size = 0;
    const int idLength = readNumber(data, at, end, 4, true, &id);
    if (idLength == 0)
        return false;
    const int sizeLength = readNumber(data, at + idLength, end, 8, false, &size);
    if (sizeLength == 0)
        return false;
    head->id = quint32(id);
    head->size = size;
    head->data = at + idLength + sizeLength;
    return true;
}

bool fitsIn(const Head &head, qint64 end) { return head.size != UnknownSize && head.size <= quint64(end - head.data); }

template <size_t N>
bool isOneOf(quint32 id, const quint32 (&ids)[N])
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool isWholeBlock(const uchar *data, qint64 at, qint64 end)
{
    // Track number, a 16-bit time and the flags before the frame.
    quint64 track = 0;
    const int length = readNumber(data, at, end, 8, false, &track);
    return length > 0 && track != UnknownSize && track > 0 && at + length + 3 < end;
}

bool isWholeBlockGroup(const uchar *data, qint64 at, qint64 end)
{
    bool block = false;
    while (at < end) {
        Head child;
        if (!readHead(data, at, end, &child) || !fitsIn(child, end))
            return false;
        const qint64 childEnd = child.data + qint64(child.size);
        if (child.id == BlockId) {
            if (!isWholeBlock(data, child.data, childEnd))
                return false;
            block = true;
        }
        at = childEnd;
    }
    return block;
}

// The cluster's data (from its file offset base) holds a time first, then whole blocks to its end.
bool isWholeCluster(const QByteArray &bytes, qint64 base)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 end = bytes.size();
    for (qint64 page = (base + PageBytes - 1) / PageBytes * PageBytes; page + PageBytes <= base + end; page += PageBytes) {
        const uchar *from = data + (page - base);
        if (std::all_of(from, from + PageBytes, [](uchar b) { return b == 0; }))
            return false;
    }
    qint64 at = 0;
    bool timed = false, block = false;
    while (at < end) {
        Head child;
        if (!readHead(data, at, end, &child) || !fitsIn(child, end))
            return false;
        const qint64 childEnd = child.data + qint64(child.size);
        if (child.id == TimestampId) {
            timed = true;
        } else if (child.id == SimpleBlockId) {
            if (!timed || !isWholeBlock(data, child.data, childEnd))
                return false;
            block = true;
        } else if (child.id == BlockGroupId) {
            if (!timed || !isWholeBlockGroup(data, child.data, childEnd))
                return false;
            block = true;
        } else if (!isOneOf(child.id, ClusterChildren)) {
            return false;
        }
        at = childEnd;
    }
    return timed && block;
}

// An element's head at the file's offset at; false when it is cut or malformed.
bool readHeadAt(QFile &file, qint64 at, Head *head)
{
    if (!file.seek(at))
        return false;
    const QByteArray bytes = file.read(12);
    Head relative;
    if (!readHead(reinterpret_cast<const uchar *>(bytes.constData()), 0, bytes.size(), &relative))
        return false;
    *head = relative;
    head->data = at + relative.data;
    return true;
}

quint64 unsignedValue(const QByteArray &data, qint64 at, quint64 size)
{
    quint64 v = 0;
    for (quint64 i = 0; i < size && i < 8; ++i)
        v = (v << 8) | uchar(data.at(at + qint64(i)));
    return v;
}

// A block of a cluster: where its element starts in the file, its track and its time (ms, in
// the segment's usual scale).
struct Block
{
    qint64 at = 0;
    quint64 track = 0;
    qint64 time = 0;
};

// The blocks of a cluster whose data (from file offset base) parses; those past a fault are
// left out.
QList<Block> blocksOf(const QByteArray &bytes, qint64 base)
{
    QList<Block> blocks;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 end = bytes.size();
    qint64 at = 0, clusterTime = 0;
    while (at < end) {
        Head child;
        if (!readHead(data, at, end, &child) || !fitsIn(child, end))
            break;
        const qint64 childEnd = child.data + qint64(child.size);
        qint64 blockAt = -1;
        if (child.id == TimestampId) {
            clusterTime = qint64(unsignedValue(bytes, child.data, child.size));
        } else if (child.id == SimpleBlockId) {
            blockAt = child.data;
        } else if (child.id == BlockGroupId) {
            for (qint64 inner = child.data; inner < childEnd;) {
                Head grand;
                if (!readHead(data, inner, childEnd, &grand) || !fitsIn(grand, childEnd))
                    break;
                if (grand.id == BlockId)
                    blockAt = grand.data;
                inner = grand.data + qint64(grand.size);
            }
        }
        quint64 track = 0;
        const int length = blockAt < 0 ? 0 : readNumber(data, blockAt, childEnd, 8, false, &track);
        if (length > 0 && blockAt + length + 2 <= childEnd) {
            const qint16 relative = qint16((data[blockAt + length] << 8) | data[blockAt + length + 1]);
            blocks << Block{base + at, track, clusterTime + relative};
        }
        at = childEnd;
    }
    return blocks;
}

} // namespace

bool MatroskaTake::dropSoundBeforePicture(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    Head header, segment;
    if (!readHeadAt(file, 0, &header) || header.id != EbmlHeaderId || !fitsIn(header, size)
        || !readHeadAt(file, header.data + qint64(header.size), &segment) || segment.id != SegmentId)
        return true;
    const qint64 segmentEnd = fitsIn(segment, size) ? segment.data + qint64(segment.size) : size;
    QList<quint64> videoTracks;
    QList<Block> blocks;
    for (qint64 at = segment.data; at < segmentEnd;) {
        Head element;
        if (!readHeadAt(file, at, &element) || !fitsIn(element, segmentEnd))
            break;
        const qint64 end = element.data + qint64(element.size);
        if ((element.id == TracksId || element.id == ClusterId) && element.size <= quint64(MaxClusterBytes) && file.seek(element.data)) {
            const QByteArray data = file.read(qint64(element.size));
            if (element.id == ClusterId) {
                blocks << blocksOf(data, element.data);
            } else {
                const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
                for (qint64 entry = 0; entry < data.size();) {
                    Head track;
                    if (!readHead(bytes, entry, data.size(), &track) || !fitsIn(track, data.size()))
                        break;
                    const qint64 trackEnd = track.data + qint64(track.size);
                    quint64 number = 0, type = 0;
                    for (qint64 field = track.data; track.id == TrackEntryId && field < trackEnd;) {
                        Head value;
                        if (!readHead(bytes, field, trackEnd, &value) || !fitsIn(value, trackEnd))
                            break;
                        if (value.id == TrackNumberId)
                            number = unsignedValue(data, value.data, value.size);
                        else if (value.id == TrackTypeId)
                            type = unsignedValue(data, value.data, value.size);
                        field = value.data + qint64(value.size);
                    }
                    if (type == VideoTrackType)
                        videoTracks << number;
                    entry = trackEnd;
                }
            }
        }
        at = end;
    }
    qint64 firstPicture = -1;
    for (const Block &block : std::as_const(blocks))
        if (videoTracks.contains(block.track) && (firstPicture < 0 || block.time < firstPicture))
            firstPicture = block.time;
    if (firstPicture < 0)
        return true;
    // A block and a block group have one-byte ids, as filler has: the element keeps its size.
    const char filler = char(VoidId);
    for (const Block &block : std::as_const(blocks)) {
        if (videoTracks.contains(block.track) || block.time >= firstPicture)
            continue;
        if (!file.seek(block.at) || file.write(&filler, 1) != 1) {
            if (error)
                *error = file.errorString();
            return false;
        }
    }
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

MatroskaTake::Whole MatroskaTake::wholePart(const QString &path)
{
    Whole whole;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        whole.reason = QStringLiteral("it cannot be read: %1").arg(file.errorString());
        return whole;
    }
    const qint64 size = file.size();
    Head header, segment;
    if (!readHeadAt(file, 0, &header) || header.id != EbmlHeaderId || !fitsIn(header, size)
        || !readHeadAt(file, header.data + qint64(header.size), &segment) || segment.id != SegmentId) {
        whole.reason = QStringLiteral("its beginning was never written whole");
        return whole;
    }
    const qint64 segmentEnd = fitsIn(segment, size) ? segment.data + qint64(segment.size) : size;
    bool tracks = false;
    qint64 at = segment.data;
    while (at < segmentEnd) {
        Head element;
        if (!readHeadAt(file, at, &element) || !fitsIn(element, segmentEnd))
            break;
        const qint64 end = element.data + qint64(element.size);
        if (element.id == ClusterId) {
            if (!tracks || element.size > quint64(MaxClusterBytes) || !file.seek(element.data))
                break;
            const QByteArray data = file.read(qint64(element.size));
            if (data.size() != qint64(element.size) || !isWholeCluster(data, element.data))
                break;
            whole.clusterEnds << end;
        } else if (!isOneOf(element.id, SegmentChildren)) {
            break;
        }
        tracks = tracks || element.id == TracksId;
        at = end;
    }
    if (whole.clusterEnds.isEmpty()) {
        whole.reason = tracks ? QStringLiteral("none of its picture was written whole") : QStringLiteral("its beginning was never written whole");
        return whole;
    }
    whole.toTheEnd = at == segmentEnd;
    whole.bytes = whole.toTheEnd ? size : whole.clusterEnds.last();
    return whole;
}
