#include "HlsDownload.h"

#include "Aes128Cbc.h"
#include "ConnectionGovernor.h"
#include "ControlFile.h"
#include "CurlSetup.h"
#include "DashManifest.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "FileTools.h"
#include "HttpFetch.h"
#include "SlowTransfer.h"
#include "engine/Corvidash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kMaxSegmentBytes = 64 << 20;
constexpr int kMaxSegmentFailures = 3;
// The control file follows the written segments about once a second (and at every stop):
// a rewrite is a new file and a rename, too dear to make for every segment. A kill
// costs what was written in that second and the segments in flight.
constexpr auto kControlInterval = std::chrono::seconds(1);
// Each piece costs a round trip, so several are always in flight (over re-used connections);
// turbo lets the governor grow past this when more of them still raise the rate.
constexpr int kPieceTransfers = 8;
// Init sections read for protection before the first piece; later ones are rare (a change at
// a discontinuity) and read when their turn comes.
constexpr size_t kMaxInitChecks = 4;
// A transport stream piece's program map stands in its first packets: this many bytes of them
// are read for it while the piece still comes.
constexpr size_t kProgramMapBytes = 87 * 188;
// How long pieces on their way may take to come whole once the disk stopped taking them: a
// piece still coming after that is asked for again.
constexpr auto kDrainWait = std::chrono::seconds(20);
}

struct HlsDownload::Transfer
{
    HlsDownload *owner = nullptr;
    CURL *easy = nullptr;
    size_t index = 0;
    bool active = false;
    bool tooLarge = false;
    bool judged = false; // what judging needs of the piece (its head, or all of it) was read
    bool spotted = false; // its head was looked at for protection outside that judging
    std::string data;
    SlowTransfer slow;

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }
};

HlsDownload::HlsDownload(const DownloadJob &job, const std::atomic<bool> &stop, ProgressSink &sink)
    : m_job(job), m_stop(stop), m_sink(sink), m_partPath(ControlFile::partPathFor(job.savePath)),
      m_controlPath(ControlFile::pathFor(job.savePath)), m_spare(m_partPath), m_held(m_partPath)
{
}

HlsDownload::~HlsDownload()
{
    for (auto &t : m_transfers) {
        if (t->active && m_multi)
            curl_multi_remove_handle(m_multi, t->easy);
    }
    m_transfers.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_fd >= 0)
        ::close(m_fd);
}

int HlsDownload::loadManifest(const std::string &body, const std::string &url)
{
    std::string manifestUrl, id;
    size_t period = 0;
    if (!DashManifest::readPieceWiseAddress(m_job.url, &manifestUrl, &period, &id)) {
        EngineLog::line(0, "manifest %s names no representation to download", url.c_str());
        return CORVIDASH_INVALID_URL;
    }
    DashManifest manifest;
    std::string why;
    // Pieces resolve against where the manifest came from, redirects included.
    if (!manifest.parse(body, url.substr(0, url.find('#')), &why)) {
        EngineLog::line(0, "manifest %s rejected: %s", url.c_str(), why.c_str());
        return manifest.live ? CORVIDASH_LIVE_STREAM : CORVIDASH_INVALID_URL;
    }
    const DashManifest::Representation *rep = manifest.find(period, id);
    if (!rep || !rep->pieceWise) {
        why = manifest.refusalOf(period, id);
        EngineLog::line(0, "manifest %s: representation %s of period %zu %s", url.c_str(), id.c_str(), period,
                        !why.empty() ? ("refused: " + why).c_str() : rep ? "is one file" : "is gone");
        return CORVIDASH_INVALID_URL;
    }
    if (rep->protection.found)
        return refuseProtected(rep->protection, url);
    DashManifest::Piece init;
    std::vector<DashManifest::Piece> pieces;
    if (!DashManifest::pieces(*rep, init, pieces, &why)) {
        EngineLog::line(0, "manifest %s: representation %s refused: %s", url.c_str(), id.c_str(), why.c_str());
        return CORVIDASH_INVALID_URL;
    }
    if (rep->cutting.indexed) {
        // The head (init section and index) is fetched and judged first; its index names the
        // pieces, and it is kept for the file.
        std::string head;
        if (const int code = bytesOf(init.url, init.length, init.offset, head))
            return code;
        const DrmProtection protection = DrmProtection::ofMediaBytes(head.data(), head.size());
        if (protection.found)
            return refuseProtected(protection, init.url);
        learnFrom(protection, false);
        if (!DashManifest::piecesOfIndex(*rep, head, pieces, &why)) {
            EngineLog::line(0, "manifest %s: representation %s refused: %s", url.c_str(), id.c_str(), why.c_str());
            EngineError::noteReason(CORVIDASH_INVALID_URL, "The stream's index could not be read: " + why, init.url);
            return CORVIDASH_INVALID_URL;
        }
        m_initSections[0] = std::move(head);
    } else if (const int code = addPieceBeyondCount(manifest, period, *rep, pieces)) {
        return code;
    }
    // The representation as the media playlist it amounts to: one init section, then the pieces.
    m_playlist = HlsPlaylist();
    m_playlist.endList = true;
    if (!init.url.empty())
        m_playlist.maps.push_back({init.url, init.length, init.offset});
    m_playlist.segments.reserve(pieces.size());
    for (auto &piece : pieces) {
        HlsPlaylist::Segment seg;
        seg.uri = std::move(piece.url);
        seg.duration = piece.duration;
        seg.length = piece.length;
        seg.offset = piece.offset;
        seg.mapIndex = m_playlist.maps.empty() ? -1 : 0;
        seg.sequence = static_cast<int64_t>(m_playlist.segments.size());
        m_playlist.segments.push_back(std::move(seg));
    }
    EngineLog::line(2, "manifest %s: representation %s has %zu pieces", url.c_str(), id.c_str(), m_playlist.segments.size());
    return CORVIDASH_OK;
}

int HlsDownload::addPieceBeyondCount(const DashManifest &manifest, size_t period, const DashManifest::Representation &rep,
                                     std::vector<DashManifest::Piece> &pieces)
{
    // The pieces counted from the period's length are what the players (dash.js, Shaka) ask
    // for. FFmpeg asks for one more: numbers up to startNumber + ceil(whole seconds of the
    // presentation / piece length), the last of them taken where the server has it. Sound that
    // runs past the presentation by its encoder's lead-in stands in that piece, so it is asked
    // for where FFmpeg asks for it, and nowhere else: where cutting the presentation to whole
    // seconds costs a piece, FFmpeg's last number is the players' last, and a piece beyond it
    // is none the manifest counts. One period alone: FFmpeg reads no more of a manifest.
    const DashManifest::Cutting &c = rep.cutting;
    if (c.isList || c.indexed || c.timeline || c.duration <= 0 || period != 0 || manifest.periods.size() != 1)
        return CORVIDASH_OK;
    const auto units = static_cast<__int128>(manifest.readerSeconds) * c.timescale;
    const auto readerCount = (units + c.duration - 1) / c.duration;
    if (readerCount != c.count) {
        EngineLog::line(2, "no piece asked after the counted %zu: the presentation's whole seconds count %lld",
                        pieces.size(), static_cast<long long>(readerCount));
        return CORVIDASH_OK;
    }
    DashManifest::Representation further = rep;
    ++further.cutting.count;
    DashManifest::Piece init;
    std::vector<DashManifest::Piece> more;
    if (!DashManifest::pieces(further, init, more) || more.size() != pieces.size() + 1)
        return CORVIDASH_OK;
    std::string body;
    int code = CORVIDASH_OK;
    {
        // Its absence is the usual answer, no reason of the run's.
        EngineError::NoteKeeper keep;
        code = bytesOf(more.back().url, -1, 0, body);
    }
    if (code == RunResult::Stopped)
        return code;
    // Kept only as what it must be: a fragment's boxes or a WebM cluster, not a page a server
    // gives for any name.
    const bool fragment = body.size() >= 8
                          && (body.compare(4, 4, "styp") == 0 || body.compare(4, 4, "moof") == 0 || body.compare(4, 4, "sidx") == 0
                              || body.compare(4, 4, "emsg") == 0 || body.compare(4, 4, "prft") == 0
                              || body.compare(0, 4, "\x1F\x43\xB6\x75") == 0);
    if (code != CORVIDASH_OK || !fragment) {
        EngineLog::line(2, "no piece after the counted %zu (%d)", pieces.size(), code);
        return CORVIDASH_OK;
    }
    EngineLog::line(2, "a piece after the counted %zu: %s", pieces.size(), more.back().url.c_str());
    pieces.push_back(std::move(more.back()));
    m_beyondCount = std::move(body);
    return CORVIDASH_OK;
}

int HlsDownload::loadPlaylist(std::string &body, std::string &url)
{
    HttpFetch::Options options;
    options.maxBytes = 4 << 20;
    options.stop = &m_stop;
    // An address naming a DASH representation is its manifest's address plus a fragment.
    const bool dash = DashManifest::readPieceWiseAddress(m_job.url, nullptr, nullptr, nullptr);
    for (int depth = 0; depth < 3; ++depth) {
        if (body.empty()) {
            auto r = HttpFetch::get(url.substr(0, url.find('#')), m_job, options);
            if (m_stop.load())
                return RunResult::Stopped;
            if (r.code)
                return r.code == CORVIDASH_SIZE_MISMATCH ? CORVIDASH_INVALID_URL : r.code;
            body = std::move(r.body);
            url = r.effectiveUrl;
        }
        if (dash || (body.compare(0, 7, "#EXTM3U") != 0 && DashManifest::looksLikeManifest(body)))
            return loadManifest(body, url);
        std::string why;
        if (!m_playlist.parse(body, url, &why)) {
            EngineLog::line(0, "playlist %s rejected: %s", url.c_str(), why.c_str());
            return CORVIDASH_INVALID_URL;
        }
        if (m_playlist.isLive()) {
            EngineLog::line(0, "playlist %s is live: no end to save", url.c_str());
            return CORVIDASH_LIVE_STREAM;
        }
        if (const DrmProtection protection = m_playlist.protection(); protection.found)
            return refuseProtected(protection, url);
        if (!m_playlist.isMaster)
            return CORVIDASH_OK;
        // A master playlist as download address: take its best variant.
        const auto best = std::max_element(m_playlist.variants.begin(), m_playlist.variants.end(),
                                           [](const auto &a, const auto &b) {
                                               return std::tie(a.bandwidth, a.height) < std::tie(b.bandwidth, b.height);
                                           });
        // Its sound as a playlist of its own cannot go into this one file: saying so beats a
        // video that silently lacks it.
        if (const HlsPlaylist::Rendition *sound = m_playlist.audioFor(*best)) {
            EngineLog::line(0, "playlist %s: the chosen variant plays with the sound of %s", url.c_str(), sound->uri.c_str());
            EngineError::noteReason(CORVIDASH_INVALID_URL, "The stream's sound is a playlist of its own, which was not read", url);
            return CORVIDASH_INVALID_URL;
        }
        url = best->uri;
        body.clear();
    }
    return CORVIDASH_INVALID_URL;
}

size_t HlsDownload::onWrite(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t n = size * count;
    if (t.data.size() + n > kMaxSegmentBytes) {
        t.tooLarge = true;
        return 0;
    }
    t.data.append(data, n);
    t.owner->m_bytesThisRun += static_cast<int64_t>(n);
    if (t.owner->m_gate && !t.judged)
        t.owner->judgeHead(t, false);
    else if (!t.judged && !t.spotted)
        t.owner->spotProtection(t, false);
    return n;
}

namespace {

// Where the boxes before a piece's first media data end: what judging a piece needs (its
// movie box, its fragments' sample groups). 0 until those boxes are all there, or where the
// piece does not open as ISO media.
size_t headOf(const std::string &data)
{
    size_t at = 0;
    while (data.size() - at >= 8) {
        const auto *p = reinterpret_cast<const unsigned char *>(data.data() + at);
        uint64_t size = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        if (memcmp(p + 4, "mdat", 4) == 0)
            return at;
        if (size == 1) {
            if (data.size() - at < 16)
                return 0;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | p[i];
        }
        if (size < 8 || size > data.size() - at)
            return 0;
        at += static_cast<size_t>(size);
    }
    return 0;
}

} // namespace

void HlsDownload::judgeHead(Transfer &t, bool whole)
{
    if (m_playlist.segments[t.index].keyIndex >= 0) {
        // AES-128 bytes say nothing before they are decrypted, when the piece is written.
        t.judged = whole;
        m_judgedNow = m_judgedNow || whole;
        return;
    }
    if (!whole && m_playlist.segments[t.index].length >= 0) {
        // A server that ignores the range sends the whole resource, cut only when it is all there.
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 206)
            return;
    }
    const size_t head = whole ? t.data.size() : headOf(t.data);
    if (head == 0 && !whole)
        return;
    t.judged = true;
    m_judgedNow = true;
    const DrmProtection protection = DrmProtection::ofPieceBytes(t.data.data(), head);
    if (protection.found && !m_refusal.found) {
        m_refusal = protection;
        m_refusalUrl = m_playlist.segments[t.index].uri;
    }
    learnFrom(protection, m_playlist.segments[t.index].mapIndex < 0);
}

void HlsDownload::spotProtection(Transfer &t, bool whole)
{
    const auto &seg = m_playlist.segments[t.index];
    if (seg.keyIndex >= 0 || m_refusal.found)
        return; // AES-128 bytes say nothing before they are decrypted
    size_t head = t.data.size();
    if (!whole) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        const auto *p = reinterpret_cast<const unsigned char *>(t.data.data());
        if (seg.length >= 0 && status != 206)
            return; // the whole resource, cut only once it is all there
        if (p[0] == 0x47) {
            // A transport stream's program map stands in its first packets: it is read as soon
            // as it is in, so no piece is asked for after one whose head shows encryption.
            int maps = 0;
            head = std::min(t.data.size() - t.data.size() % 188, kProgramMapBytes);
            const DrmProtection protection = DrmProtection::ofTransportStreamBytes(t.data.data(), head, &maps);
            if (!protection.found && maps == 0 && head < kProgramMapBytes)
                return;
            t.spotted = true;
            if (protection.found) {
                m_refusal = protection;
                m_refusalUrl = seg.uri;
                m_judgedNow = true;
            }
            return;
        }
        if ((head = headOf(t.data)) == 0)
            return; // a WebM cluster, or boxes not all there yet: judged whole
        t.spotted = true;
    }
    // What the pieces' turn would show, only sooner: the same judgement writing makes.
    const DrmProtection protection = DrmProtection::ofPieceBytes(t.data.data(), head);
    if (protection.found) {
        m_refusal = protection;
        m_refusalUrl = seg.uri;
        m_judgedNow = true;
    }
}

int HlsDownload::beforeRequest(void *user, char *, char *, int, int)
{
    return static_cast<HlsDownload *>(user)->m_refusal.found ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

void HlsDownload::learnFrom(const DrmProtection &judged, bool ownInit)
{
    // Samples clear only by default may be encrypted by any later fragment's sample groups,
    // and pieces that carry init sections of their own may each bring another: while either
    // holds, each piece is judged before the next is asked for. A stream whose first piece
    // alone carries its init section is fetched in parallel again from its second piece on.
    m_clearByDefault = m_clearByDefault || judged.mayTurnOn;
    if (ownInit)
        m_gate = m_clearByDefault || judged.movieRead;
    else
        m_gate = m_gate || m_clearByDefault;
}

void HlsDownload::startTransfer(Transfer &t, size_t index)
{
    if (!t.easy)
        t.easy = curl_easy_init();
    else
        curl_easy_reset(t.easy);
    const auto &seg = m_playlist.segments[index];
    DownloadJob job = m_job;
    job.url = seg.uri;
    CurlSetup::common(t.easy, job);
    t.slow.install(t.easy);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &HlsDownload::onWrite);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    // A transfer added before a piece showed encryption may still be waiting to send its
    // request when that piece's bytes are read in the same turn: it is never sent.
    curl_easy_setopt(t.easy, CURLOPT_PREREQFUNCTION, &HlsDownload::beforeRequest);
    curl_easy_setopt(t.easy, CURLOPT_PREREQDATA, this);
    if (seg.length >= 0) {
        const std::string range = std::to_string(seg.offset) + "-" + std::to_string(seg.offset + seg.length - 1);
        curl_easy_setopt(t.easy, CURLOPT_RANGE, range.c_str());
    }
    t.index = index;
    t.data.clear();
    t.tooLarge = false;
    t.judged = false;
    t.spotted = false;
    t.active = true;
    curl_multi_add_handle(m_multi, t.easy);
}

int HlsDownload::bytesOf(const std::string &uri, int64_t length, int64_t offset, std::string &out)
{
    HttpFetch::Options options;
    options.maxBytes = kMaxSegmentBytes;
    options.stop = &m_stop;
    if (length == 0) {
        out.clear();
        return CORVIDASH_OK;
    }
    if (length > 0)
        options.range = std::to_string(offset) + "-" + std::to_string(offset + length - 1);
    auto r = HttpFetch::get(uri, m_job, options);
    if (m_stop.load())
        return RunResult::Stopped;
    if (r.code)
        return r.code;
    if (length > 0) {
        // The part asked for, or the whole resource when the server ignores ranges.
        if (r.status == 206) {
            if (static_cast<int64_t>(r.body.size()) != length)
                return CORVIDASH_SIZE_MISMATCH;
        } else {
            if (offset + length > static_cast<int64_t>(r.body.size()))
                return CORVIDASH_SIZE_MISMATCH;
            r.body = r.body.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        }
    }
    out = std::move(r.body);
    return CORVIDASH_OK;
}

int HlsDownload::keyFor(int keyIndex, std::string &key)
{
    auto found = m_keys.find(keyIndex);
    if (found != m_keys.end()) {
        key = found->second;
        return CORVIDASH_OK;
    }
    const auto &k = m_playlist.keys[static_cast<size_t>(keyIndex)];
    if (k.method != "AES-128")
        return CORVIDASH_UNSUPPORTED_PROTOCOL;
    // Keys shared by many segments are fetched once per address.
    for (const auto &[index, bytes] : m_keys) {
        if (m_playlist.keys[static_cast<size_t>(index)].uri == k.uri) {
            m_keys[keyIndex] = bytes;
            key = bytes;
            return CORVIDASH_OK;
        }
    }
    std::string bytes;
    const int code = bytesOf(k.uri, -1, 0, bytes);
    if (code)
        return code;
    if (bytes.size() != 16)
        return CORVIDASH_INVALID_URL;
    m_keys[keyIndex] = bytes;
    key = bytes;
    return CORVIDASH_OK;
}

int HlsDownload::writeReady()
{
    auto writeAll = [this](const std::string &data) {
        if (m_space && !m_space->take(static_cast<int64_t>(data.size()))) {
            EngineLog::line(0, "stopped at %lld bytes: the disk's reserve of %lld bytes is reached",
                            static_cast<long long>(m_bytesWritten), static_cast<long long>(m_space->reserve()));
            EngineError::noteReason(CORVIDASH_WRITE_FAILED,
                                    m_space->refusal(m_bytesWritten + static_cast<int64_t>(data.size()), true), m_job.url);
            return false;
        }
        size_t off = 0;
        while (off < data.size()) {
            const ssize_t w = ::pwrite(m_fd, data.data() + off, data.size() - off, m_bytesWritten + static_cast<int64_t>(off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            off += static_cast<size_t>(w);
        }
        m_bytesWritten += static_cast<int64_t>(data.size());
        return true;
    };
    // A piece leaves the received ones only once it is written, with its init section: what the
    // disk refused stays, as it came, to be held.
    while (!m_ready.empty() && m_ready.begin()->first == m_nextWrite) {
        const std::string &received = m_ready.begin()->second;
        const auto &seg = m_playlist.segments[m_nextWrite];
        std::string decrypted;
        if (seg.keyIndex >= 0) {
            std::string key;
            const int code = keyFor(seg.keyIndex, key);
            if (code)
                return code;
            const auto &k = m_playlist.keys[static_cast<size_t>(seg.keyIndex)];
            uint8_t iv[16] = {};
            if (k.hasIv) {
                memcpy(iv, k.iv, 16);
            } else {
                for (int i = 0; i < 8; ++i)
                    iv[15 - i] = static_cast<uint8_t>(static_cast<uint64_t>(seg.sequence) >> (8 * i));
            }
            decrypted = received;
            if (!Aes128Cbc::decrypt(reinterpret_cast<const uint8_t *>(key.data()), iv, decrypted, true)) {
                EngineLog::line(0, "segment %zu does not decrypt", m_nextWrite);
                return CORVIDASH_INVALID_URL;
            }
        }
        const std::string &data = seg.keyIndex >= 0 ? decrypted : received;
        const int64_t bytesBefore = m_bytesWritten;
        const int mapBefore = m_lastMap;
        if (seg.mapIndex >= 0 && seg.mapIndex != m_lastMap) {
            const auto &map = m_playlist.maps[static_cast<size_t>(seg.mapIndex)];
            auto read = m_initSections.find(seg.mapIndex);
            if (read == m_initSections.end()) {
                std::string init;
                if (const int code = bytesOf(map.uri, map.length, map.offset, init))
                    return code;
                if (const DrmProtection protection = DrmProtection::ofMediaBytes(init.data(), init.size()); protection.found)
                    return refuseProtected(protection, map.uri);
                else
                    learnFrom(protection, false);
                read = m_initSections.emplace(seg.mapIndex, std::move(init)).first;
            }
            if (!writeAll(read->second))
                return CORVIDASH_WRITE_FAILED;
            m_lastMap = seg.mapIndex;
        }
        // A piece may carry an init section of its own (a representation without a separate
        // one) or fragments whose samples are encrypted: judged before a byte of it is kept.
        const DrmProtection protection = DrmProtection::ofPieceBytes(data.data(), data.size());
        if (protection.found)
            return refuseProtected(protection, seg.uri);
        learnFrom(protection, seg.mapIndex < 0);
        if (!writeAll(data)) {
            // Its init section goes again before it.
            m_bytesWritten = bytesBefore;
            m_lastMap = mapBefore;
            return CORVIDASH_WRITE_FAILED;
        }
        if (seg.mapIndex >= 0 && mapBefore != seg.mapIndex)
            m_initSections.erase(seg.mapIndex);
        m_readyBytes -= static_cast<int64_t>(received.size());
        m_ready.erase(m_ready.begin());
        ++m_nextWrite;
    }
    return CORVIDASH_OK;
}

void HlsDownload::drainTransfers()
{
    const auto deadline = Clock::now() + kDrainWait;
    const auto coming = [this] { return std::any_of(m_transfers.begin(), m_transfers.end(), [](auto &t) { return t->active; }); };
    while (m_multi && coming() && !m_stop.load() && !m_refusal.found && Clock::now() < deadline
           && m_readyBytes < HeldPieces::kMaxBytes) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            for (auto &t : m_transfers) {
                if (t->active && t->easy == msg->easy_handle) {
                    // One that fails now is asked for again by the next run.
                    finished(*t, msg->data.result);
                    break;
                }
            }
        }
        curl_multi_poll(m_multi, nullptr, 0, 50, nullptr);
    }
}

int HlsDownload::refuseProtected(const DrmProtection &protection, const std::string &url)
{
    const std::string reason = protection.sentence();
    EngineLog::line(0, "%s is protected: %s", url.c_str(), reason.c_str());
    EngineError::noteReason(CORVIDASH_PROTECTED, reason, url);
    return CORVIDASH_PROTECTED;
}

int HlsDownload::checkInitSections()
{
    // The init sections say what no manifest or playlist may have said: encrypted sample entries,
    // a pssh box. They are read before any piece, and kept for the file.
    for (size_t index = 0; index < m_playlist.maps.size() && index < kMaxInitChecks; ++index) {
        if (m_initSections.count(static_cast<int>(index)))
            continue; // read and judged with the manifest
        const auto &map = m_playlist.maps[index];
        std::string init;
        if (const int code = bytesOf(map.uri, map.length, map.offset, init))
            return code == RunResult::Stopped ? code : CORVIDASH_OK; // the download says why it cannot read it
        const DrmProtection protection = DrmProtection::ofMediaBytes(init.data(), init.size());
        if (protection.found)
            return refuseProtected(protection, map.uri);
        learnFrom(protection, false);
        m_initSections[static_cast<int>(index)] = std::move(init);
    }
    return CORVIDASH_OK;
}

void HlsDownload::saveControl()
{
    ControlFile ctl;
    ctl.kind = ControlFile::Kind::Hls;
    ctl.url = m_job.url;
    ctl.segmentCount = static_cast<int64_t>(m_playlist.segments.size());
    ctl.segmentsDone = static_cast<int64_t>(m_nextWrite);
    ctl.bytesWritten = m_bytesWritten;
    // A folder gone under the file (removed; its disk unmounted, an empty folder in its place)
    // takes nothing in the file's name: the state goes to the spare folder, and the run ends.
    const bool here = FileTools::isStillAt(m_fd, m_partPath);
    if (!here && m_fd >= 0 && !m_away) {
        EngineLog::line(0, "%s is no longer at its name: its folder went away", m_partPath.c_str());
        EngineError::noteReason(CORVIDASH_FILE_ERROR, "The folder of the download went away under it", m_job.url);
        m_away = true;
    }
    if (here && ctl.save(m_controlPath)) {
        m_namedBytes = m_bytesWritten;
        m_spare.remove();
        if (m_heldUntil > 0 && m_nextWrite >= m_heldUntil) {
            m_held.remove();
            m_heldUntil = 0;
        }
    } else if (m_fd >= 0 && m_spare.save(ctl, {{0, m_namedBytes}}, m_fd)) {
        EngineLog::line(1, "the state of %s is kept in the spare folder: its disk takes no writes", m_partPath.c_str());
    }
}

int64_t HlsDownload::estimateTotal() const
{
    if (m_nextWrite == 0)
        return -1;
    const double perSegment = static_cast<double>(m_bytesWritten) / static_cast<double>(m_nextWrite);
    return std::max<int64_t>(downloaded(), static_cast<int64_t>(perSegment * static_cast<double>(m_playlist.segments.size())));
}

int HlsDownload::finished(Transfer &t, CURLcode result)
{
    curl_multi_remove_handle(m_multi, t.easy);
    t.active = false;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK) {
        const auto &seg = m_playlist.segments[t.index];
        if (seg.length >= 0 && status == 200) {
            // Ranges refused: the whole resource came, cut the segment out of it.
            if (seg.offset + seg.length > static_cast<int64_t>(t.data.size()))
                return CORVIDASH_SIZE_MISMATCH;
            t.data = t.data.substr(static_cast<size_t>(seg.offset), static_cast<size_t>(seg.length));
            t.judged = false;
        }
        if (m_gate && !t.judged)
            judgeHead(t, true);
        else if (!t.judged)
            spotProtection(t, true);
        m_readyBytes += static_cast<int64_t>(t.data.size());
        m_ready.emplace(t.index, std::move(t.data));
        t.data = std::string();
        return CORVIDASH_OK;
    }
    const std::string &uri = m_playlist.segments[t.index].uri;
    int code = CORVIDASH_MEMORY_ERROR;
    if (t.tooLarge) {
        EngineError::noteReason(code, "A piece of the stream never ended", uri);
    } else if (t.slow.tripped()) {
        code = CORVIDASH_TIMED_OUT;
        EngineError::noteReason(code, SlowTransfer::kReason, uri);
    } else {
        code = EngineError::failed(result, status, uri);
    }
    const bool retry = code == CORVIDASH_SIZE_MISMATCH || code == CORVIDASH_NO_DATA || code == CORVIDASH_CONNECT_FAILED;
    if (retry && ++m_failures[t.index] <= kMaxSegmentFailures) {
        EngineLog::line(1, "segment %zu failed (%d), retry", t.index, code);
        m_retryAt[t.index] = Clock::now() + std::chrono::milliseconds(150 * m_failures[t.index]);
        return CORVIDASH_OK;
    }
    return code;
}

int HlsDownload::run(std::string body, std::string playlistUrl)
{
    int code = loadPlaylist(body, playlistUrl);
    if (code)
        return code;
    // A run that already wrote segments checked the init sections before its first one.
    ControlFile earlier;
    const bool continuing = m_job.resume && earlier.load(m_controlPath) && earlier.kind == ControlFile::Kind::Hls
                            && earlier.segmentsDone > 0;
    if (!continuing && (code = checkInitSections()))
        return code;
    if (!FileTools::makeParentFolder(m_job.savePath))
        return CORVIDASH_FILE_ERROR;
    m_fd = ::open(m_partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return CORVIDASH_FILE_ERROR;
    m_space = std::make_unique<DiskSpace>(m_fd);
    const size_t count = m_playlist.segments.size();
    ControlFile ctl;
    struct stat st{};
    bool loaded = m_job.resume && ctl.load(m_controlPath) && ctl.kind == ControlFile::Kind::Hls;
    m_namedBytes = loaded ? ctl.bytesWritten : 0;
    // Pieces written while the disk beside the file took no state, where the file holds them all.
    ControlFile spare;
    if (m_job.resume && m_spare.kept() && m_spare.load(spare, m_fd) && spare.kind == ControlFile::Kind::Hls
        && spare.segmentCount == static_cast<int64_t>(count) && (!loaded || spare.segmentsDone >= ctl.segmentsDone)) {
        ctl = spare;
        loaded = true;
    }
    if (loaded && ctl.segmentCount == static_cast<int64_t>(count) && ::fstat(m_fd, &st) == 0 && st.st_size >= ctl.bytesWritten) {
        m_nextWrite = m_nextStart = static_cast<size_t>(ctl.segmentsDone);
        m_bytesWritten = ctl.bytesWritten;
        if (m_nextWrite > 0)
            m_lastMap = m_playlist.segments[m_nextWrite - 1].mapIndex;
        EngineLog::line(2, "resume %s at segment %zu of %zu", m_job.savePath.c_str(), m_nextWrite, count);
    }
    if (::ftruncate(m_fd, m_bytesWritten) != 0)
        return CORVIDASH_WRITE_FAILED;
    // Pieces a run received when its disk stopped taking them are written now, not asked for
    // again.
    if (m_job.resume) {
        std::map<size_t, std::string> held;
        if (m_held.load(m_job.url, count, m_nextWrite, held) > 0) {
            for (auto &[index, bytes] : held) {
                m_heldUntil = std::max(m_heldUntil, index + 1);
                m_readyBytes += static_cast<int64_t>(bytes.size());
                m_ready.emplace(index, std::move(bytes));
            }
            EngineLog::line(2, "%zu pieces of %s held since its disk stopped taking them: not asked for again", held.size(),
                            m_job.savePath.c_str());
        }
    } else {
        m_held.remove();
    }
    // From the start, so a disk that fills before the first timed save still has the state
    // written over its blocks: the pieces written are kept, not fetched again.
    saveControl();
    m_multi = curl_multi_init();
    if (!m_multi)
        return CORVIDASH_INIT_FAILED;
    ConnectionGovernor governor(m_job.turbo ? std::max(m_job.maxConnections, kPieceTransfers) : kPieceTransfers,
                                kPieceTransfers);
    auto lastControl = Clock::now();
    size_t controlSegments = m_nextWrite;
    auto stopWith = [this, count](int result) {
        // Pieces on their way when the disk stopped taking them come whole, to wait with the rest.
        if (result == CORVIDASH_WRITE_FAILED) {
            drainTransfers();
            if (m_refusal.found)
                result = refuseProtected(m_refusal, m_refusalUrl);
        }
        if (result != CORVIDASH_PROTECTED) {
            saveControl();
            // What came and is not written (waiting for the disk, or for a piece before it) is
            // held for the next run, whatever stopped this one.
            if (!m_ready.empty())
                m_held.save(m_job.url, count, m_ready);
            return result;
        }
        // Nothing of a protected stream is kept, nor any state to resume it from.
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_partPath.c_str());
        ::unlink(m_controlPath.c_str());
        m_spare.remove();
        m_held.remove();
        return result;
    };
    if (!m_beyondCount.empty() && count > m_nextWrite) {
        m_readyBytes += static_cast<int64_t>(m_beyondCount.size());
        m_ready.emplace(count - 1, std::move(m_beyondCount));
        m_beyondCount.clear();
    }
    // Without a separate init section the first piece may hold one: it is fetched alone and
    // judged before any other piece is asked for.
    const bool firstPieceAlone = m_nextWrite == 0 && count > 0 && m_playlist.segments.front().mapIndex < 0;
    while (m_nextWrite < count) {
        if (m_stop.load())
            return stopWith(RunResult::Stopped);
        const auto now = Clock::now();
        const bool judging = firstPieceAlone && m_nextWrite == 0;
        const size_t target = judging ? 1 : static_cast<size_t>(governor.target());
        // Keep the window of fetched-but-unwritten segments bounded.
        const size_t window = judging ? 1 : 2 * target + 4;
        auto activeCount = [this] {
            return static_cast<size_t>(std::count_if(m_transfers.begin(), m_transfers.end(), [](auto &t) { return t->active; }));
        };
        // While pieces are judged one by one, no piece is asked for before the last one asked
        // for is judged; a clear stream's pieces still overlap, each started once the one
        // before it showed its head.
        auto gateOpen = [this] {
            return !m_gate || std::none_of(m_transfers.begin(), m_transfers.end(), [](auto &t) { return t->active && !t->judged; });
        };
        // Retries first, so the segment that blocks writing is not starved.
        for (auto it = m_retryAt.begin(); it != m_retryAt.end() && activeCount() < target && gateOpen();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            Transfer *idle = nullptr;
            for (auto &t : m_transfers)
                if (!t->active)
                    idle = t.get();
            if (!idle) {
                m_transfers.push_back(std::make_unique<Transfer>());
                idle = m_transfers.back().get();
                idle->owner = this;
            }
            startTransfer(*idle, it->first);
            it = m_retryAt.erase(it);
        }
        while (activeCount() < target && m_nextStart < count && m_nextStart < m_nextWrite + window && gateOpen()) {
            if (m_ready.count(m_nextStart)) {
                ++m_nextStart; // already here
                continue;
            }
            Transfer *idle = nullptr;
            for (auto &t : m_transfers)
                if (!t->active)
                    idle = t.get();
            if (!idle) {
                m_transfers.push_back(std::make_unique<Transfer>());
                idle = m_transfers.back().get();
                idle->owner = this;
            }
            startTransfer(*idle, m_nextStart++);
        }
        int running = 0;
        m_judgedNow = false;
        curl_multi_perform(m_multi, &running);
        if (m_refusal.found)
            return stopWith(refuseProtected(m_refusal, m_refusalUrl));
        int left = 0;
        bool freed = false;
        while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            for (auto &t : m_transfers) {
                if (t->active && t->easy == msg->easy_handle) {
                    freed = true;
                    if ((code = finished(*t, msg->data.result)))
                        return stopWith(code);
                    if (m_refusal.found)
                        return stopWith(refuseProtected(m_refusal, m_refusalUrl));
                    break;
                }
            }
        }
        if ((code = writeReady())) {
            if (m_stop.load())
                return stopWith(RunResult::Stopped);
            return stopWith(code);
        }
        // Finished segments are replaced at once while work is left, so a gap between
        // two transfers does not count as an idle connection.
        const bool workLeft = m_nextStart < count && m_nextStart < m_nextWrite + window;
        // One piece alone says nothing of what more connections would give.
        if (!judging)
            governor.sample(now, m_bytesThisRun, workLeft ? static_cast<int>(target) : static_cast<int>(activeCount()));
        if (m_nextStart >= count)
            governor.freeze();
        m_total = estimateTotal();
        m_sink.progress(downloaded(), m_total);
        if (m_nextWrite != controlSegments && now - lastControl >= kControlInterval) {
            saveControl();
            lastControl = now;
            controlSegments = m_nextWrite;
            if (m_away)
                return stopWith(CORVIDASH_FILE_ERROR);
        }
        // A finished transfer is replaced at once: waiting here would idle its slot.
        if (m_nextWrite < count && !freed && !m_judgedNow)
            curl_multi_poll(m_multi, nullptr, 0, 50, nullptr);
    }
    m_total = m_bytesWritten;
    ::close(m_fd);
    m_fd = -1;
    if (::rename(m_partPath.c_str(), m_job.savePath.c_str()) != 0)
        return CORVIDASH_FILE_ERROR;
    ::unlink(m_controlPath.c_str());
    m_spare.remove();
    m_held.remove();
    m_sink.progress(m_total, m_total);
    return CORVIDASH_OK;
}
