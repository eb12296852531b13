#include "recording/MatroskaTake.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

constexpr quint32 EbmlHeaderId = 0x1A45DFA3;
constexpr quint32 SegmentId = 0x18538067;
constexpr quint32 ClusterId = 0x1F43B675;
constexpr quint32 TracksId = 0x1654AE6B;
constexpr quint32 TimestampId = 0xE7;
constexpr quint32 SimpleBlockId = 0xA3;
constexpr quint32 BlockGroupId = 0xA0;
constexpr quint32 BlockId = 0xA1;
constexpr quint32 ReferenceBlockId = 0xFB;
constexpr quint32 VoidId = 0xEC;
constexpr quint32 TrackEntryId = 0xAE;
constexpr quint32 TrackNumberId = 0xD7;
constexpr quint32 TrackTypeId = 0x83;
constexpr quint32 InfoId = 0x1549A966;
constexpr quint32 TimestampScaleId = 0x2AD7B1;
constexpr quint32 Crc32Id = 0xBF;
constexpr quint64 VideoTrackType = 1;
// Nanoseconds a tick of the segment's times is when its Info says nothing else.
constexpr quint64 DefaultTimestampScale = 1000000;

// Elements that may stand in a segment beside the clusters.
constexpr quint32 SegmentChildren[] = {0x114D9B74 /* SeekHead */, InfoId, TracksId, 0x1C53BB6B /* Cues */,
                                       0x1254C367 /* Tags */, 0x1043A770 /* Chapters */, 0x1941A469 /* Attachments */,
                                       VoidId, Crc32Id};
// Elements of a cluster beside its blocks.
constexpr quint32 ClusterChildren[] = {TimestampId, 0x5854 /* SilentTracks */, 0xA7 /* Position */, 0xAB /* PrevSize */,
                                       0xAF /* EncryptedBlock */, VoidId, Crc32Id};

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

// The CRC-32 Matroska checks its elements with (that of zlib and PNG).
quint32 crc32Of(const uchar *data, qint64 size)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct ClusterCheck
{
    bool whole = false;
    // Its bytes matched the CRC-32 its writer put first in it.
    bool checked = false;
};

// The cluster's data (from its file offset base) holds a time first, then whole blocks to its
// end; a CRC-32 its writer put first covers the rest, and must match it.
ClusterCheck checkCluster(const QByteArray &bytes, qint64 base)
{
    ClusterCheck check;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 end = bytes.size();
    for (qint64 page = (base + PageBytes - 1) / PageBytes * PageBytes; page + PageBytes <= base + end; page += PageBytes) {
        const uchar *from = data + (page - base);
        if (std::all_of(from, from + PageBytes, [](uchar b) { return b == 0; }))
            return check;
    }
    qint64 at = 0;
    bool timed = false, block = false;
    while (at < end) {
        Head child;
        if (!readHead(data, at, end, &child) || !fitsIn(child, end))
            return check;
        const qint64 childEnd = child.data + qint64(child.size);
        if (child.id == Crc32Id && at == 0 && child.size == 4) {
            const quint32 stored = quint32(data[child.data]) | quint32(data[child.data + 1]) << 8 | quint32(data[child.data + 2]) << 16
                                   | quint32(data[child.data + 3]) << 24;
            if (crc32Of(data + childEnd, end - childEnd) != stored)
                return check;
            check.checked = true;
        } else if (child.id == TimestampId) {
            timed = true;
        } else if (child.id == SimpleBlockId) {
            if (!timed || !isWholeBlock(data, child.data, childEnd))
                return check;
            block = true;
        } else if (child.id == BlockGroupId) {
            if (!timed || !isWholeBlockGroup(data, child.data, childEnd))
                return check;
            block = true;
        } else if (!isOneOf(child.id, ClusterChildren)) {
            return check;
        }
        at = childEnd;
    }
    check.whole = timed && block;
    return check;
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
    bool key = false; // a picture that decodes on its own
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
        // A simple block says so in its flags; a block in a group is one unless it refers to
        // another.
        bool groupKey = true;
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
                else if (grand.id == ReferenceBlockId)
                    groupKey = false;
                inner = grand.data + qint64(grand.size);
            }
        }
        quint64 track = 0;
        const int length = blockAt < 0 ? 0 : readNumber(data, blockAt, childEnd, 8, false, &track);
        if (length > 0 && blockAt + length + 3 <= childEnd) {
            const qint16 relative = qint16((data[blockAt + length] << 8) | data[blockAt + length + 1]);
            const bool key = child.id == SimpleBlockId ? (data[blockAt + length + 2] & 0x80) != 0 : groupKey;
            blocks << Block{base + at, track, clusterTime + relative, key};
        }
        at = childEnd;
    }
    return blocks;
}

// Where the next cluster's id stands in the file from offset from (before end); -1 when none.
qint64 nextClusterFrom(QFile &file, qint64 from, qint64 end)
{
    static const QByteArray id("\x1F\x43\xB6\x75", 4);
    constexpr qint64 Chunk = qint64(1) << 20;
    for (qint64 at = from; at < end; at += Chunk - (id.size() - 1)) {
        if (!file.seek(at))
            return -1;
        const QByteArray bytes = file.read(std::min(Chunk, end - at));
        const qsizetype found = bytes.indexOf(id);
        if (found >= 0)
            return at + found;
        if (bytes.size() < id.size())
            return -1;
    }
    return -1;
}

// The segment's tick (ns) from its Info element's data.
quint64 timestampScale(const QByteArray &info)
{
    const auto *data = reinterpret_cast<const uchar *>(info.constData());
    for (qint64 at = 0; at < info.size();) {
        Head child;
        if (!readHead(data, at, info.size(), &child) || !fitsIn(child, info.size()))
            break;
        if (child.id == TimestampScaleId && child.size > 0 && child.size <= 8) {
            const quint64 scale = unsignedValue(info, child.data, child.size);
            return scale > 0 ? scale : DefaultTimestampScale;
        }
        at = child.data + qint64(child.size);
    }
    return DefaultTimestampScale;
}

// A cluster as read from the file: whether it is whole (and checked), its time and its last
// frame's (in the segment's ticks).
struct Cluster
{
    bool whole = false;
    bool checked = false;
    qint64 time = 0;
    qint64 lastFrame = 0;
};

Cluster clusterAt(QFile &file, const Head &element)
{
    Cluster cluster;
    if (element.size > quint64(MaxClusterBytes) || !file.seek(element.data))
        return cluster;
    const QByteArray data = file.read(qint64(element.size));
    if (data.size() != qint64(element.size))
        return cluster;
    const ClusterCheck check = checkCluster(data, element.data);
    cluster.whole = check.whole;
    cluster.checked = check.checked;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (qint64 at = 0; at < data.size();) {
        Head child;
        if (!readHead(bytes, at, data.size(), &child) || !fitsIn(child, data.size()))
            break;
        if (child.id == TimestampId) {
            cluster.time = qint64(unsignedValue(data, child.data, child.size));
            break;
        }
        at = child.data + qint64(child.size);
    }
    cluster.lastFrame = cluster.time;
    for (const Block &block : blocksOf(data, element.data))
        cluster.lastFrame = std::max(cluster.lastFrame, block.time);
    return cluster;
}

} // namespace

bool MatroskaTake::dropBeforePicture(const QString &path, qint64 pictureAfterMs, QString *error)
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
    quint64 scale = DefaultTimestampScale;
    for (qint64 at = segment.data; at < segmentEnd;) {
        Head element;
        if (!readHeadAt(file, at, &element) || !fitsIn(element, segmentEnd))
            break;
        const qint64 end = element.data + qint64(element.size);
        if (element.id == InfoId && element.size <= 4096 && file.seek(element.data))
            scale = timestampScale(file.read(qint64(element.size)));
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
    // The picture the take starts with: the first that decodes on its own from then on (the
    // first picture always does).
    qint64 start = firstPicture;
    if (pictureAfterMs > 0) {
        const qint64 from = firstPicture + qint64(double(pictureAfterMs) * 1e6 / double(scale));
        start = -1;
        for (const Block &block : std::as_const(blocks))
            if (videoTracks.contains(block.track) && block.key && block.time >= from && (start < 0 || block.time < start))
                start = block.time;
        if (start < 0)
            start = from;
    }
    // A block and a block group have one-byte ids, as filler has: the element keeps its size.
    const char filler = char(VoidId);
    for (const Block &block : std::as_const(blocks)) {
        if (block.time >= start)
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
        whole.nothingRecorded = nextClusterFrom(file, 0, size) < 0;
        return whole;
    }
    const qint64 segmentEnd = fitsIn(segment, size) ? segment.data + qint64(segment.size) : size;
    quint64 scale = DefaultTimestampScale;
    bool tracks = false, checked = true;
    qint64 clusterTime = 0, lastTime = 0;
    qint64 at = segment.data;
    while (at < segmentEnd) {
        Head element;
        if (!readHeadAt(file, at, &element) || !fitsIn(element, segmentEnd))
            break;
        const qint64 end = element.data + qint64(element.size);
        if (element.id == ClusterId) {
            const Cluster cluster = clusterAt(file, element);
            // A time that runs back is another take's page the disk left there.
            if (!tracks || !cluster.whole || cluster.time < clusterTime)
                break;
            checked = checked && cluster.checked;
            clusterTime = cluster.time;
            lastTime = std::max(lastTime, cluster.lastFrame);
            whole.clusterEnds << end;
        } else if (!isOneOf(element.id, SegmentChildren)) {
            break;
        } else if (element.id == InfoId && element.size <= 4096 && file.seek(element.data)) {
            scale = timestampScale(file.read(qint64(element.size)));
        }
        tracks = tracks || element.id == TracksId;
        at = end;
    }
    const auto ms = [scale](qint64 ticks) { return qint64(double(ticks) * double(scale) / 1e6); };
    // Whatever whole follows the first fault was recorded and is lost with it.
    if (at < segmentEnd && tracks) {
        for (qint64 next = nextClusterFrom(file, at + 1, segmentEnd); next >= 0;) {
            Head element;
            Cluster cluster;
            if (readHeadAt(file, next, &element) && fitsIn(element, segmentEnd) && (cluster = clusterAt(file, element)).whole && cluster.checked) {
                whole.lostToMs = std::max(whole.lostToMs, ms(cluster.lastFrame));
                next = nextClusterFrom(file, element.data + qint64(element.size), segmentEnd);
            } else {
                next = nextClusterFrom(file, next + 1, segmentEnd);
            }
        }
    }
    if (whole.clusterEnds.isEmpty()) {
        whole.reason = tracks ? QStringLiteral("none of its picture was written whole") : QStringLiteral("its beginning was never written whole");
        whole.nothingRecorded = nextClusterFrom(file, 0, size) < 0;
        return whole;
    }
    whole.toTheEnd = at == segmentEnd;
    whole.bytes = whole.toTheEnd ? size : whole.clusterEnds.last();
    whole.checked = checked;
    whole.keptMs = ms(lastTime);
    return whole;
}
