#include "media/QVSubtitleTrackTimes.h"

#include <QFileInfo>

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
    if ((codec->codec_id != AV_CODEC_ID_ASS && codec->codec_id != AV_CODEC_ID_SSA) || !codec->extradata || codec->extradata_size <= 0)
        return;
    ASS_Library *library = ass_library_init();
    if (!library)
        return;
    ass_set_message_cb(
        library, [](int, const char *, va_list, void *) {}, nullptr);
    if (ASS_Track *header = ass_new_track(library)) {
        ass_process_codec_private(header, reinterpret_cast<char *>(codec->extradata), codec->extradata_size);
        for (int i = 0; i < header->n_events; ++i) {
            const ASS_Event &e = header->events[i];
            ++track.total;
            if (track.cues.size() < limit)
                track.cues.append({e.Start, e.Start + qMax<long long>(0, e.Duration), e.Text ? qint64(std::strlen(e.Text)) : 0});
        }
        ass_free_track(header);
    }
    ass_library_done(library);
}

// The packets of stream ffIndex of an open file, read to the end.
void readPackets(AVFormatContext *ctx, int ffIndex, qint64 limit, QVSubtitleTrackTimes::Track &track)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == ffIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodecDescriptor *codec = avcodec_descriptor_get(ctx->streams[ffIndex]->codecpar->codec_id);
    track.text = !codec || !(codec->props & AV_CODEC_PROP_BITMAP_SUB);
    const AVRational tb = ctx->streams[ffIndex]->time_base;
    const AVRational ms{1, 1000};
    // Packets of unknown length end where the next one starts.
    qsizetype open = -1;
    AVPacket *pkt = av_packet_alloc();
    int rc = 0;
    while (pkt && (rc = av_read_frame(ctx, pkt)) >= 0) {
        if (pkt->stream_index == ffIndex) {
            const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (at != AV_NOPTS_VALUE) {
                ++track.total;
                const qint64 from = av_rescale_q(at, tb, ms);
                if (open >= 0 && open < track.cues.size()) {
                    track.cues[open].toMs = qMax(track.cues[open].fromMs, from);
                    open = -1;
                }
                if (track.cues.size() < limit) {
                    QVSubtitleTrackTimes::Cue cue;
                    cue.fromMs = from;
                    cue.bytes = pkt->size;
                    if (pkt->duration > 0) {
                        cue.toMs = from + av_rescale_q(pkt->duration, tb, ms);
                    } else {
                        cue.toMs = std::numeric_limits<qint64>::max() / 4;
                        open = track.cues.size();
                    }
                    track.cues.append(cue);
                }
            }
        }
        av_packet_unref(pkt);
    }
    readHeaderEvents(ctx->streams[ffIndex]->codecpar, limit, track);
    if (!pkt)
        track.error = avError(AVERROR(ENOMEM));
    else if (rc < 0 && rc != AVERROR_EOF)
        track.error = avError(rc);
    av_packet_free(&pkt);
}

// The bytes of a file held in memory, read through libavformat's I/O.
struct Held
{
    const QByteArray *bytes = nullptr;
    int64_t at = 0;
    const std::atomic<bool> *stop = nullptr;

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
    if (const int rc = avformat_open_input(&ctx, url.constData(), nullptr, nullptr); rc < 0) {
        track.error = avError(rc);
        return track;
    }
    if (ffIndex < 0 || unsigned(ffIndex) >= ctx->nb_streams)
        track.error = QStringLiteral("no stream %1").arg(ffIndex);
    else
        readPackets(ctx, ffIndex, limit, track);
    avformat_close_input(&ctx);
    return track;
}

QVSubtitleTrackTimes::Track QVSubtitleTrackTimes::readFile(const QByteArray &bytes, const QString &name, qint64 limit,
                                                           const std::atomic<bool> *stop)
{
    Track track;
    constexpr int BufferBytes = 64 * 1024;
    Held held{&bytes, 0, stop};
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferBytes));
    AVIOContext *io = buffer ? avio_alloc_context(buffer, BufferBytes, 0, &held, &Held::read, nullptr, &Held::seek) : nullptr;
    AVFormatContext *ctx = io ? avformat_alloc_context() : nullptr;
    if (!ctx) {
        if (io)
            av_freep(&io->buffer);
        else
            av_free(buffer);
        avio_context_free(&io);
        track.error = avError(AVERROR(ENOMEM));
        return track;
    }
    ctx->pb = io;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Whatever the bytes name (a playlist's entries, a concatenation's parts) stays unopened:
    // no protocol is allowed. The name is only probed for its extension, as the player's is.
    ctx->protocol_whitelist = av_strdup("none");
    const QByteArray probed = name.toUtf8();
    if (const int rc = avformat_open_input(&ctx, probed.constData(), nullptr, nullptr); rc < 0) {
        // A failed open frees the context but never the I/O it was given.
        av_freep(&io->buffer);
        avio_context_free(&io);
        track.error = avError(rc);
        return track;
    }
    int stream = -1;
    for (unsigned i = 0; i < ctx->nb_streams && stream < 0; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            stream = int(i);
    if (stream < 0)
        track.error = QStringLiteral("it is %1, with no subtitles")
                          .arg(QString::fromUtf8(ctx->iformat->long_name ? ctx->iformat->long_name : ctx->iformat->name));
    else
        readPackets(ctx, stream, limit, track);
    avformat_close_input(&ctx);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return track;
}
