#include "media/QVSubtitleTrackTimes.h"

#include <QFileInfo>

#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {
QString avError(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromUtf8(text);
}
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
    if (ffIndex < 0 || unsigned(ffIndex) >= ctx->nb_streams) {
        avformat_close_input(&ctx);
        track.error = QStringLiteral("no stream %1").arg(ffIndex);
        return track;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == ffIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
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
                    Cue cue;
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
    if (rc < 0 && rc != AVERROR_EOF)
        track.error = avError(rc);
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return track;
}
