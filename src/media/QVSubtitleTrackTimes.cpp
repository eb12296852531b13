/*
 * Reads when each cue of one subtitle stream shows, with libavformat, from a media file on disk or
 * from a subtitle file's bytes held in memory, and can rewrite those bytes as SubStation text.
 * Both read and readFile end in readPackets, which walks the chosen stream's packets, keeps cues
 * up to the limit while counting every one, and then adds the events a SubStation header carries.
 * In-memory bytes are opened through OpenedBytes, whose Held callbacks serve libavformat's I/O
 * from the QByteArray and check the stop flag on each read. subStationText opens the bytes the
 * same way, decodes every packet with the stream's decoder and writes one Dialogue line per
 * decoded rectangle after the decoder's header.
 */
#include "media/QVSubtitleTrackTimes.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace {

// Turns a negative libav return code into its text; the zeroed buffer keeps the string terminated
// even if av_strerror writes nothing.
QString avError(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromUtf8(text);
}

// SubStation text keeps what is not an event of its own in the track's header, which the
// player's renderer reads as well, events included (lines the demuxer did not take as events,
// such as ones after blanks): those events are read by that renderer's own library.
void readHeaderEvents(const AVCodecParameters *codec, qint64 limit, QVSubtitleTrackTimes::Track &track)
{
    // Only ASS or SSA streams with extradata can hold such events; any other track is left as its
    // packets made it.
    if ((codec->codec_id != AV_CODEC_ID_ASS && codec->codec_id != AV_CODEC_ID_SSA) || !codec->extradata || codec->extradata_size <= 0)
        return;
    ASS_Library *library = ass_library_init();
    if (!library)
        return;
    // An empty message callback keeps libass from writing anything while it parses the header.
    ass_set_message_cb(
        library, [](int, const char *, va_list, void *) {}, nullptr);
    if (ASS_Track *header = ass_new_track(library)) {
        ass_process_codec_private(header, reinterpret_cast<char *>(codec->extradata), codec->extradata_size);
        for (int i = 0; i < header->n_events; ++i) {
            const ASS_Event &e = header->events[i];
            // Each header event counts in total even past the limit; a negative Duration is taken
            // as zero, so toMs is never below fromMs.
            ++track.total;
            if (track.cues.size() < limit)
                track.cues.append({e.Start, e.Start + qMax<long long>(0, e.Duration), e.Text ? qint64(std::strlen(e.Text)) : 0});
        }
        // The track is freed before the library that made it.
        ass_free_track(header);
    }
    ass_library_done(library);
}

// The packets of stream ffIndex of an open file, read to the end.
void readPackets(AVFormatContext *ctx, int ffIndex, qint64 limit, QVSubtitleTrackTimes::Track &track)
{
    // Discarding every other stream lets the demuxer skip their packets, so only ffIndex's come
    // out of av_read_frame.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == ffIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodecDescriptor *codec = avcodec_descriptor_get(ctx->streams[ffIndex]->codecpar->codec_id);
    // A codec without a descriptor counts as text; only a codec flagged as bitmap subtitles gives
    // false.
    track.text = !codec || !(codec->props & AV_CODEC_PROP_BITMAP_SUB);
    const AVRational tb = ctx->streams[ffIndex]->time_base;
    const AVRational ms{1, 1000};
    // Packets of unknown length end where the next one starts.
    qsizetype open = -1;
    QSet<int64_t> places;
    AVPacket *pkt = av_packet_alloc();
    int rc = 0;
    while (pkt && (rc = av_read_frame(ctx, pkt)) >= 0) {
        if (pkt->stream_index == ffIndex) {
            // pts is preferred and dts taken when it is missing; a packet with neither is skipped
            // and not even counted.
            const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (at != AV_NOPTS_VALUE) {
                ++track.total;
                // A packet with an unknown position (-1) is never checked for repeats.
                if (pkt->pos >= 0) {
                    if (places.contains(pkt->pos))
                        ++track.repeatedPlaces;
                    else
                        places.insert(pkt->pos);
                }
                // For example, a pts of 90000 in a 1/90000 time base gives 1000 ms.
                const qint64 from = av_rescale_q(at, tb, ms);
                if (open >= 0 && open < track.cues.size()) {
                    // The open cue ends where this packet starts, but never before its own start,
                    // so out-of-order times give a zero-length cue rather than a negative one.
                    track.cues[open].toMs = qMax(track.cues[open].fromMs, from);
                    open = -1;
                }
                // Past the limit a packet is still counted and still closes the open cue, but
                // keeps no cue of its own.
                if (track.cues.size() < limit) {
                    QVSubtitleTrackTimes::Cue cue;
                    cue.fromMs = from;
                    cue.bytes = pkt->size;
                    if (pkt->duration > 0) {
                        cue.toMs = from + av_rescale_q(pkt->duration, tb, ms);
                    } else {
                        // A quarter of the maximum leaves room to add to the time without
                        // overflow; the last cue without a length keeps this end.
                        cue.toMs = std::numeric_limits<qint64>::max() / 4;
                        open = track.cues.size();
                    }
                    track.cues.append(cue);
                }
            }
        }
        // Each packet is unreferenced so the same AVPacket can take the next read.
        av_packet_unref(pkt);
    }
    // Header events follow the packet cues and share the same limit, so the list is not in time
    // order when both kinds are present.
    readHeaderEvents(ctx->streams[ffIndex]->codecpar, limit, track);
    // A failed allocation is reported first; AVERROR_EOF is the normal end and sets no error.
    if (!pkt)
        track.error = avError(AVERROR(ENOMEM));
    else if (rc < 0 && rc != AVERROR_EOF)
        track.error = avError(rc);
    av_packet_free(&pkt);
}

// The bytes of a file held in memory, read through libavformat's I/O.
struct Held
{
    // Not owned: the array must outlive every read through the I/O context.
    const QByteArray *bytes = nullptr;
    int64_t at = 0;
    const std::atomic<bool> *stop = nullptr;

    // Copies up to size bytes from the position; for example, with 100 bytes and at = 64, a
    // request for 65536 gives 36, and the next read gives AVERROR_EOF.
    static int read(void *opaque, uint8_t *buf, int size)
    {
        auto *h = static_cast<Held *>(opaque);
        // The reader takes the whole file before its first packet: given up between pieces.
        if (h->stop && h->stop->load())
            return AVERROR_EXIT;
        const int64_t left = h->bytes->size() - h->at;
        if (left <= 0)
            return AVERROR_EOF;
        const int n = int(std::min<int64_t>(size, left));
        std::memcpy(buf, h->bytes->constData() + h->at, size_t(n));
        h->at += n;
        return n;
    }
    // AVSEEK_SIZE reports the length without moving; the AVSEEK_FORCE bit is masked off and
    // ignored.
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *h = static_cast<Held *>(opaque);
        const int64_t size = h->bytes->size();
        if (whence == AVSEEK_SIZE)
            return size;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = h->at;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // The target must lie within 0 to size; for example, SEEK_END with offset -10 on 100 bytes
        // moves to 90, while offset 1 is refused.
        if (offset > size - base || offset < -base)
            return AVERROR(EINVAL);
        h->at = base + offset;
        return h->at;
    }
};

} // namespace

QVSubtitleTrackTimes::Track QVSubtitleTrackTimes::read(const QString &path, int ffIndex, qint64 limit)
{
    Track track;
    AVFormatContext *ctx = nullptr;
    // "file:" keeps names such as "concat:x" from choosing another protocol.
    const QByteArray url = "file:" + QFileInfo(path).absoluteFilePath().toUtf8();
    // On failure libavformat leaves ctx null, so nothing is closed here.
    if (const int rc = avformat_open_input(&ctx, url.constData(), nullptr, nullptr); rc < 0) {
        track.error = avError(rc);
        return track;
    }
    // The index is checked against the opened file's streams before any stream is touched.
    if (ffIndex < 0 || unsigned(ffIndex) >= ctx->nb_streams)
        track.error = QStringLiteral("no stream %1").arg(ffIndex);
    else
        readPackets(ctx, ffIndex, limit, track);
    avformat_close_input(&ctx);
    return track;
}

namespace {

// A subtitle file's bytes opened with libavformat, its kind probed from them and its name; the
// first subtitle stream. Nothing else is opened: no protocol is allowed.
class OpenedBytes
{
public:
    OpenedBytes(const QByteArray &bytes, const QString &name, const std::atomic<bool> *stop) : m_held{&bytes, 0, stop}
    {
        constexpr int BufferBytes = 64 * 1024;
        auto *buffer = static_cast<unsigned char *>(av_malloc(BufferBytes));
        // The context is read-only (write flag 0) and has no write callback.
        m_io = buffer ? avio_alloc_context(buffer, BufferBytes, 0, &m_held, &Held::read, nullptr, &Held::seek) : nullptr;
        ctx = m_io ? avformat_alloc_context() : nullptr;
        if (!ctx) {
            // Once avio_alloc_context has succeeded, the buffer belongs to m_io and the destructor
            // frees it; only a buffer never handed over is freed here.
            if (!m_io)
                av_free(buffer);
            error = avError(AVERROR(ENOMEM));
            return;
        }
        ctx->pb = m_io;
        // With custom I/O set, closing the input leaves m_io alone, which is why the destructor
        // frees it itself.
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Whatever the bytes name (a playlist's entries, a concatenation's parts) stays
        // unopened. The name is only probed for its extension, as the player's is.
        ctx->protocol_whitelist = av_strdup("none");
        const QByteArray probed = name.toUtf8();
        if (const int rc = avformat_open_input(&ctx, probed.constData(), nullptr, nullptr); rc < 0) {
            // A failed open frees the context but never the I/O it was given.
            error = avError(rc);
            return;
        }
        // Only the first subtitle stream is taken; the loop stops as soon as stream is set.
        for (unsigned i = 0; i < ctx->nb_streams && stream < 0; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                stream = int(i);
        if (stream < 0)
            error = QStringLiteral("it is %1, with no subtitles")
                        .arg(QString::fromUtf8(ctx->iformat->long_name ? ctx->iformat->long_name : ctx->iformat->name));
    }
    ~OpenedBytes()
    {
        // The input is closed before the buffer and the I/O context it reads through are freed;
        // the buffer is taken from m_io because libavio may have replaced it.
        avformat_close_input(&ctx);
        if (m_io)
            av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    // m_io holds m_held's address, so a copy would leave it pointing at the original.
    OpenedBytes(const OpenedBytes &) = delete;
    OpenedBytes &operator=(const OpenedBytes &) = delete;

    AVFormatContext *ctx = nullptr; // null when it could not be opened
    int stream = -1;                // the first subtitle stream; -1 with error set when none
    QString error;

private:
    Held m_held;
    AVIOContext *m_io = nullptr;
};

// A time as SubStation writes it: H:MM:SS.cc.
QByteArray subStationTime(qint64 ms)
{
    // Negative times become 0; for example, 3723456 ms gives 372345 cs, written as 1:02:03.45.
    const qint64 cs = std::max<qint64>(0, ms) / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs % 100, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

QVSubtitleTrackTimes::Track QVSubtitleTrackTimes::readFile(const QByteArray &bytes, const QString &name, qint64 limit,
                                                           const std::atomic<bool> *stop)
{
    Track track;
    OpenedBytes file(bytes, name, stop);
    // stream is negative both when the bytes could not be opened and when they hold no subtitle
    // stream; error is set in either case.
    if (file.stream < 0)
        track.error = file.error;
    else
        readPackets(file.ctx, file.stream, limit, track);
    return track;
}

QByteArray QVSubtitleTrackTimes::subStationText(const QByteArray &bytes, const QString &name, QString *error,
                                                const std::atomic<bool> *stop)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // The decoders take UTF-8 alone.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    // decoded only serves to test the bytes; invalid UTF-8 makes the whole file Latin-1 converted
    // to UTF-8.
    const QByteArray text = utf8.hasError() ? QString::fromLatin1(bytes).toUtf8() : bytes;
    OpenedBytes file(text, name, stop);
    if (file.stream < 0)
        return fail(file.error);
    const AVStream *st = file.ctx->streams[file.stream];
    const AVCodec *decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder)
        return fail(QStringLiteral("no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id))));
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    // Frees the codec context on every return below, including the early failures.
    const auto freeCodec = qScopeGuard([&] { avcodec_free_context(&codec); });
    if (!codec)
        return fail(avError(AVERROR(ENOMEM)));
    avcodec_parameters_to_context(codec, st->codecpar);
    codec->pkt_timebase = st->time_base;
    if (const int rc = avcodec_open2(codec, decoder, nullptr); rc < 0)
        return fail(avError(rc));
    // The output starts with this header, so a decoder without one cannot give SubStation text.
    if (!codec->subtitle_header || codec->subtitle_header_size <= 0)
        return fail(QStringLiteral("%1 gives no SubStation header").arg(QString::fromUtf8(decoder->name)));
    for (unsigned i = 0; i < file.ctx->nb_streams; ++i)
        file.ctx->streams[i]->discard = int(i) == file.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // The header ends with a line break so the first Dialogue line starts on a line of its own.
    QByteArray out(reinterpret_cast<const char *>(codec->subtitle_header), codec->subtitle_header_size);
    if (!out.endsWith('\n'))
        out += '\n';
    const AVRational ms{1, 1000};
    struct Event
    {
        qint64 fromMs, toMs; // toMs < 0: until the next event starts
        QByteArray layer, rest;
    };
    QList<Event> events;
    AVPacket *pkt = av_packet_alloc();
    const auto freePacket = qScopeGuard([&] { av_packet_free(&pkt); });
    int rc = 0;
    while (pkt && (rc = av_read_frame(file.ctx, pkt)) >= 0) {
        const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (pkt->stream_index == file.stream && at != AV_NOPTS_VALUE) {
            AVSubtitle sub{};
            int got = 0;
            // The subtitle is freed only when one was produced, after its rectangles have been
            // copied.
            if (avcodec_decode_subtitle2(codec, &sub, &got, pkt) >= 0 && got) {
                const qint64 from = av_rescale_q(at, st->time_base, ms);
                for (unsigned r = 0; r < sub.num_rects; ++r) {
                    // "ReadOrder,Layer,Style,…,Text": the file's own order goes, the times come in.
                    const QByteArray event = sub.rects[r]->ass ? QByteArray(sub.rects[r]->ass) : QByteArray();
                    // For example, "0,0,Default,,0,0,0,,Hi" gives order 1 and layer 3, so the
                    // layer is "0" and the rest is "Default,,0,0,0,,Hi"; a rectangle with fewer
                    // than two commas is skipped.
                    const qsizetype order = event.indexOf(',');
                    const qsizetype layer = order < 0 ? -1 : event.indexOf(',', order + 1);
                    if (layer < 0)
                        continue;
                    events.append({from, pkt->duration > 0 ? from + av_rescale_q(pkt->duration, st->time_base, ms) : -1,
                                   event.mid(order + 1, layer - order - 1), event.mid(layer + 1)});
                }
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(pkt);
    }
    if (!pkt)
        return fail(avError(AVERROR(ENOMEM)));
    if (rc < 0 && rc != AVERROR_EOF)
        return fail(avError(rc));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const Event &e = events.at(i);
        // Without a length: until the next cue starts, the last for a day.
        const qint64 to = e.toMs >= 0 ? e.toMs : i + 1 < events.size() ? events.at(i + 1).fromMs
                                                                       : e.fromMs + 24 * 3600 * 1000;
        // Written as "Dialogue: Layer,Start,End,rest", the order field dropped and the file's own
        // times replaced.
        out += "Dialogue: " + e.layer + ',' + subStationTime(e.fromMs) + ',' + subStationTime(to) + ',' + e.rest + '\n';
    }
    return out;
}
