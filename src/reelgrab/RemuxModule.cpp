// The stream module that MediaRemuxer opens: the only place the helper touches the media
// libraries. Copies every stream of its inputs into one file without decoding anything.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where a stream of an input stands, in AV_TIME_BASE units after the input's offset.
struct Clock
{
    bool seen = false;
    int64_t last = 0; // the last decoding time written
    int64_t next = 0; // where the next packet is due
};

// A packet whose duration its container did not tell (ffmpeg's reading of fragmented MP4
// often leaves it out) waits for the next packet of its stream to learn it. Written without
// one, the output's track would end where its last packet starts: the edit list written from
// that length hides the last packet from every player, and the last frame with it.
struct Held
{
    AVPacket *packet = nullptr;
    int64_t lastDuration = 0; // of the stream's last packet written, in the output's time base
};

struct Input
{
    AVFormatContext *format = nullptr;
    std::vector<int> outputIndex; // per input stream; -1 left out
    std::vector<Clock> clocks;    // per input stream
    std::vector<Held> held;       // per input stream
    int64_t lastDts = INT64_MIN;  // in AV_TIME_BASE units, to interleave the inputs
    int64_t offset = 0;           // added to every time of the input, in AV_TIME_BASE units
    bool done = false;
};

// A jump forward this large is a new clock, not a gap.
constexpr int64_t kLargestGap = 10 * int64_t(AV_TIME_BASE);

// Streams joined at a discontinuity start their clocks again: every stream of the input then
// moves on by the same amount, so the times keep rising and picture and sound stay together.
void keepRising(Input &input, AVPacket *packet, AVRational from)
{
    Clock &clock = input.clocks[static_cast<size_t>(packet->stream_index)];
    if (packet->dts != AV_NOPTS_VALUE) {
        int64_t dts = av_rescale_q(packet->dts, from, AV_TIME_BASE_Q) + input.offset;
        if (clock.seen && (dts <= clock.last || dts > clock.next + kLargestGap)) {
            input.offset += clock.next - dts;
            dts = clock.next;
        }
        const int64_t duration = packet->duration > 0 ? av_rescale_q(packet->duration, from, AV_TIME_BASE_Q) : 0;
        clock.seen = true;
        clock.last = dts;
        clock.next = std::max(dts + duration, dts + 1);
        input.lastDts = dts;
    }
    if (input.offset == 0)
        return;
    const int64_t shift = av_rescale_q(input.offset, AV_TIME_BASE_Q, from);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += shift;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += shift;
}

// Writes the packet held for a stream, giving it a duration from the packet that follows it
// (next, in the output's time base) or, at the end, from the packet before it.
int writeHeld(AVFormatContext *out, Held &held, const AVPacket *next)
{
    AVPacket *packet = held.packet;
    if (!packet)
        return 0;
    held.packet = nullptr;
    if (packet->duration <= 0) {
        const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const int64_t nextAt = !next ? AV_NOPTS_VALUE : next->dts != AV_NOPTS_VALUE ? next->dts
                                                                                    : next->pts;
        if (at != AV_NOPTS_VALUE && nextAt != AV_NOPTS_VALUE && nextAt > at)
            packet->duration = nextAt - at;
        else
            packet->duration = held.lastDuration;
    }
    if (packet->duration > 0)
        held.lastDuration = packet->duration;
    const int result = av_interleaved_write_frame(out, packet);
    av_packet_free(&packet);
    return result;
}

void say(char *message, size_t size, const std::string &text)
{
    if (message && size)
        std::snprintf(message, size, "%s", text.c_str());
}

// A write refused for want of room is told apart (7): what was downloaded is whole, and the
// same work succeeds once the disk has room again.
int writeFailure(int error, int otherwise)
{
    return error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT) ? 7 : otherwise;
}

std::string describe(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

bool holds(const AVOutputFormat *format, const AVCodecParameters *par)
{
    return avformat_query_codec(format, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

const char *kindOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO: return "picture";
    case AVMEDIA_TYPE_AUDIO: return "sound";
    case AVMEDIA_TYPE_SUBTITLE: return "subtitles";
    default: return "data";
    }
}

} // namespace

// inputs: count paths. Writes output as MP4, or as Matroska when a stream of picture, sound or
// subtitles cannot go into MP4; container receives "mp4" or "mkv". A data stream neither can
// hold (timed metadata) is left out; a stream of picture, sound or subtitles neither can hold
// fails with 6, and a write the disk has no room for with 7. message (may be null) tells what was chosen or what failed. Returns 0 on success.
extern "C" __attribute__((visibility("default"))) int fennix_reelgrab_remux(const char *const *inputs, int count,
                                                                          const char *output, char *container,
                                                                          size_t containerSize, char *message,
                                                                          size_t messageSize)
{
    if (!inputs || count <= 0 || count > 16 || !output || !container || containerSize < 4)
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    std::vector<Input> in(static_cast<size_t>(count));
    AVFormatContext *out = nullptr;
    int result = 0;
    std::string note;
    auto finish = [&](int code, const std::string &text) {
        std::string told = text;
        for (auto &i : in) {
            for (Held &h : i.held)
                av_packet_free(&h.packet);
            avformat_close_input(&i.format);
        }
        if (out) {
            if (out->pb) {
                // A write that failed inside avio's buffer (a full disk) is only kept in its
                // error until the file is closed: a cut file is no result.
                int written = out->pb->error;
                const int closed = avio_closep(&out->pb);
                if (written >= 0)
                    written = closed;
                if (code == 0 && written < 0) {
                    code = writeFailure(written, 4);
                    told = "writing stopped: " + describe(written);
                }
            }
            avformat_free_context(out);
        }
        if (code != 0)
            std::remove(output);
        say(message, messageSize, told);
        return code;
    };

    for (int k = 0; k < count; ++k) {
        if ((result = avformat_open_input(&in[k].format, inputs[k], nullptr, nullptr)) < 0)
            return finish(2, std::string("cannot read ") + inputs[k] + ": " + describe(result));
        if ((result = avformat_find_stream_info(in[k].format, nullptr)) < 0)
            return finish(2, std::string("no streams in ") + inputs[k] + ": " + describe(result));
    }

    const AVOutputFormat *mp4 = av_guess_format("mp4", nullptr, nullptr);
    const AVOutputFormat *mkv = av_guess_format("matroska", nullptr, nullptr);
    if (!mp4 || !mkv)
        return finish(3, "the media libraries lack the MP4 or Matroska writer");
    const AVOutputFormat *chosen = mp4;
    std::string refused;
    for (auto &i : in)
        for (unsigned s = 0; s < i.format->nb_streams; ++s) {
            const AVCodecParameters *par = i.format->streams[s]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_DATA || par->codec_type == AVMEDIA_TYPE_ATTACHMENT)
                continue;
            const std::string what = std::string(kindOf(par->codec_type)) + " in " + avcodec_get_name(par->codec_id);
            // Picture, sound and subtitles are never dropped: without a container here that
            // holds them the caller keeps the stream as it came.
            if (!holds(mp4, par) && !holds(mkv, par))
                return finish(6, "neither MP4 nor Matroska can hold the " + what + " stream");
            if (!holds(mp4, par)) {
                chosen = mkv;
                refused = what;
            }
        }
    std::snprintf(container, containerSize, "%s", chosen == mp4 ? "mp4" : "mkv");
    if (chosen == mkv)
        note = "kept as Matroska: MP4 cannot hold the " + refused + " stream";

    if ((result = avformat_alloc_output_context2(&out, chosen, nullptr, output)) < 0 || !out)
        return finish(3, "cannot make the output: " + describe(result));
    int streams = 0;
    std::string dropped;
    for (auto &i : in) {
        i.outputIndex.assign(i.format->nb_streams, -1);
        i.clocks.assign(i.format->nb_streams, Clock{});
        i.held.assign(i.format->nb_streams, Held{});
        for (unsigned s = 0; s < i.format->nb_streams; ++s) {
            const AVStream *source = i.format->streams[s];
            const AVCodecParameters *par = source->codecpar;
            if (par->codec_id == AV_CODEC_ID_NONE || !holds(chosen, par)) {
                dropped += std::string(dropped.empty() ? "" : ", ") + kindOf(par->codec_type) + " in " +
                           avcodec_get_name(par->codec_id);
                continue;
            }
            AVStream *target = avformat_new_stream(out, nullptr);
            if (!target || avcodec_parameters_copy(target->codecpar, par) < 0)
                return finish(3, "cannot copy a stream");
            target->codecpar->codec_tag = 0; // the new container picks its own tag
            target->time_base = source->time_base;
            av_dict_copy(&target->metadata, source->metadata, 0);
            i.outputIndex[s] = streams++;
        }
    }
    if (!dropped.empty())
        note += std::string(note.empty() ? "" : "; ") + "left out " + dropped;
    if (streams == 0)
        return finish(2, "no picture or sound to keep");
    // Streams cut from a broadcast start late; the file starts at zero.
    out->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_ZERO;
    if ((result = avio_open(&out->pb, output, AVIO_FLAG_WRITE)) < 0)
        return finish(writeFailure(result, 4), std::string("cannot write ") + output + ": " + describe(result));
    if ((result = avformat_write_header(out, nullptr)) < 0)
        return finish(writeFailure(result, 3), "cannot start the output: " + describe(result));

    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return finish(5, "out of memory");
    int64_t written = 0;
    for (;;) {
        // The input that lags furthest behind goes next, so picture and sound interleave.
        Input *next = nullptr;
        for (auto &i : in)
            if (!i.done && (!next || i.lastDts < next->lastDts))
                next = &i;
        if (!next)
            break;
        result = av_read_frame(next->format, packet);
        if (result < 0) {
            next->done = true;
            if (result != AVERROR_EOF) {
                av_packet_free(&packet);
                return finish(2, "reading stopped: " + describe(result));
            }
            continue;
        }
        const int target = static_cast<unsigned>(packet->stream_index) < next->outputIndex.size()
                               ? next->outputIndex[static_cast<size_t>(packet->stream_index)]
                               : -1;
        if (target < 0) {
            av_packet_unref(packet);
            continue;
        }
        const AVRational from = next->format->streams[packet->stream_index]->time_base;
        keepRising(*next, packet, from);
        av_packet_rescale_ts(packet, from, out->streams[target]->time_base);
        Held &held = next->held[static_cast<size_t>(packet->stream_index)];
        packet->stream_index = target;
        packet->pos = -1;
        if ((result = writeHeld(out, held, packet)) < 0) {
            av_packet_free(&packet);
            return finish(writeFailure(result, 4), "writing stopped: " + describe(result));
        }
        if (!(held.packet = av_packet_alloc())) {
            av_packet_free(&packet);
            return finish(5, "out of memory");
        }
        av_packet_move_ref(held.packet, packet);
        ++written;
    }
    av_packet_free(&packet);
    for (auto &i : in)
        for (Held &held : i.held)
            if ((result = writeHeld(out, held, nullptr)) < 0)
                return finish(writeFailure(result, 4), "writing stopped: " + describe(result));
    if (written == 0)
        return finish(2, "the inputs hold no packets");
    if ((result = av_write_trailer(out)) < 0)
        return finish(writeFailure(result, 4), "cannot end the output: " + describe(result));
    return finish(0, note);
}
