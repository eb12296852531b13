#include "RangeDownload.h"

#include "ConnectionGovernor.h"
#include "CurlSetup.h"
#include "DashManifest.h"
#include "DiskSpace.h"
#include "DrmProtection.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "FileTools.h"
#include "MediaType.h"
#include "SlowTransfer.h"
#include "engine/Corvidash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxFailures = 4;
constexpr size_t kMaxPlaylistBytes = 4 << 20;
// While bytes flow the control file is rewritten about once a second, and at once when a
// connection fails or ends with no piece to follow, at a stop and at a full disk. Every
// rewrite is a new file and a rename, which a journalling file system turns into metadata
// work and a flush of the new file: done on every bit of progress, that cost more than
// the data itself. A kill re-fetches what came in the last second.
constexpr auto kControlInterval = std::chrono::seconds(1);
// Received bytes are gathered per connection and written in pieces of this size: a
// socket read is often a few kilobytes, and a write call per read is mostly overhead.
// Only written bytes count as on disk.
constexpr size_t kWriteBuffer = 256 << 10;
// Turbo starts with this many connections; the governor doubles from there.
constexpr int kTurboInitialConnections = 2;
// Without turbo a download still takes more connections when one is clearly slower than the
// server allows, but never more than this.
constexpr int kPoliteConnections = 8;
// Every request asks for a bounded piece, so sharing work never means cutting a connection off
// (which wastes what is already on its way) and a connection carries one piece after another.
// The first is small, to learn the size quickly and let more connections in early; later ones
// are a share of what is left, so they shrink towards the end and the connections finish together.
constexpr int64_t kFirstPiece = 1 << 20;
constexpr int64_t kMinPiece = 256 << 10;
constexpr int64_t kMaxPiece = 64 << 20;
constexpr int64_t kPieceAlign = 64 << 10;
constexpr int kAbortRestart = -1;
constexpr int kAbortChanged = -3;
constexpr int kAbortMisfit = -4;
constexpr int kAbortEncoded = -5;
// The second change of the file on the server fails the download: a file replaced again and
// again (a live recording under a fixed name) would otherwise be fetched for ever.
constexpr int kMaxChanges = 2;
// Answers in a row that do not fit what was asked (another range, a whole body, another length
// under the same validators) before ranges are given up: each is asked again only after a pause
// that doubles from kMisfitPause (0.25, 0.5, 1 and 2 s), so a server that lies about ranges sees
// at most five requests in about four seconds, then one for the whole file. Nothing else asks
// the same range again without bound: a failed connection is retried kMaxFailures times.
constexpr int kMaxMisfits = 4;
constexpr auto kMisfitPause = std::chrono::milliseconds(250);
constexpr const char *kChangedNotice = "The file changed on the server: downloading it again from the start";

bool startsWithNoCase(const std::string &s, const char *prefix)
{
    const size_t n = strlen(prefix);
    return s.size() >= n && strncasecmp(s.data(), prefix, n) == 0;
}

std::string trimmed(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
}

// An ETag without its weakness mark: W/"x" and "x" name the same version (the weak comparison).
std::string opaqueTag(const std::string &etag)
{
    return etag.rfind("W/", 0) == 0 ? etag.substr(2) : etag;
}

bool isStrongTag(const std::string &etag)
{
    return !etag.empty() && etag.rfind("W/", 0) != 0;
}

// Content-Encoding values that change the bytes ("identity" does not).
bool encodes(const std::string &encoding)
{
    return !encoding.empty() && encoding != "identity";
}

bool retryable(int code)
{
    return code == CORVIDASH_SIZE_MISMATCH || code == CORVIDASH_NO_DATA || code == CORVIDASH_CONNECT_FAILED;
}

// "#EXTM3U" after a byte-order mark and blank space.
bool opensPlaylist(const char *data, size_t n)
{
    size_t at = n >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < n && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    return n - at >= 7 && memcmp(data + at, "#EXTM3U", 7) == 0;
}

} // namespace

struct RangeDownload::Connection
{
    RangeDownload *owner = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    int64_t first = 0;
    int64_t pos = 0;     // received up to here
    int64_t written = 0; // on disk up to here; pos - written bytes wait in `pending`
    std::string pending;
    int64_t end = -1; // exclusive; -1 until the end of the body
    bool active = false;
    bool capped = false;
    bool decided = false;
    bool decoding = false; // asked without a range: an encoded body is decoded as it comes
    bool playlist = false;
    int abortCode = 0;
    long status = 0;
    int64_t contentLength = -1;
    int64_t rangeFirst = -1;
    int64_t rangeTotal = -2; // -2 no Content-Range, -1 "*"
    std::string contentType;
    std::string etag;
    std::string lastModified;
    std::string contentEncoding; // lower-case
    std::string location;        // of the last redirect, followed or refused
    Clock::time_point retryAt{};
    // When data last came on this connection (its pieces follow one another closely, so a
    // short piece does not hide the pacing), and the longest wait for more since the
    // governor's window opened: a connection the server paces waits long in mid-body.
    Clock::time_point lastData{};
    Clock::duration longestPause{};
    SlowTransfer slow;

    ~Connection()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

RangeDownload::RangeDownload(const DownloadJob &job, const std::atomic<bool> &stop, ProgressSink &sink)
    : m_job(job), m_stop(stop), m_sink(sink), m_partPath(ControlFile::partPathFor(job.savePath)),
      m_controlPath(ControlFile::pathFor(job.savePath)), m_spare(m_partPath)
{
}

RangeDownload::~RangeDownload()
{
    for (auto &c : m_connections) {
        if (c->active && m_multi)
            curl_multi_remove_handle(m_multi, c->easy);
    }
    m_connections.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_fd >= 0)
        ::close(m_fd);
}

int64_t RangeDownload::downloaded() const
{
    int64_t n = m_doneBytes;
    for (const auto &c : m_connections) {
        if (c->active && !c->playlist)
            n += c->pos - c->first;
    }
    return n;
}

bool RangeDownload::openPart()
{
    if (!FileTools::makeParentFolder(m_job.savePath))
        return false;
    m_fd = ::open(m_partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

void RangeDownload::resetToEmpty()
{
    m_done.clear();
    m_doneBytes = 0;
    m_allocated = false;
    m_preallocated = false;
    m_counted = false;
    m_judged = false;
    m_needFirst = m_needEnd = 0;
    m_judgedBytes = -1;
    m_walk.reset();
    m_walkedToEnd = false;
    m_walkNeedFirst = m_walkNeedEnd = 0;
    m_walkedBytes = -1;
    m_noRoom = false;
    if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0)
        EngineLog::line(1, "cannot truncate %s: %s", m_partPath.c_str(), strerror(errno));
    ::unlink(m_controlPath.c_str());
    m_spare.remove();
    m_named.clear();
}

void RangeDownload::addDone(int64_t first, int64_t end)
{
    if (end <= first)
        return;
    // Merge with neighbours so the map stays a set of disjoint intervals.
    auto it = m_done.upper_bound(first);
    if (it != m_done.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= first) {
            first = prev->first;
            end = std::max(end, prev->second);
            m_doneBytes -= prev->second - prev->first;
            it = m_done.erase(prev);
        }
    }
    while (it != m_done.end() && it->first <= end) {
        end = std::max(end, it->second);
        m_doneBytes -= it->second - it->first;
        it = m_done.erase(it);
    }
    m_done.emplace(first, end);
    m_doneBytes += end - first;
}

bool RangeDownload::paced(Clock::time_point now) const
{
    int busy = 0;
    for (const auto &c : m_connections) {
        if (!c->active)
            continue;
        if (c->lastData == Clock::time_point{} ||
            std::max(c->longestPause, now - c->lastData) < ConnectionGovernor::pauseWorthGrowing)
            return false;
        ++busy;
    }
    return busy > 0;
}

// A connection still waiting for its first bytes says nothing of the server yet: a window that
// holds one is no fair measurement (on a busy machine it may open before they come).
int RangeDownload::receivingCount() const
{
    int n = 0;
    for (const auto &c : m_connections)
        n += c->active && c->lastData != Clock::time_point{} ? 1 : 0;
    return n;
}

int RangeDownload::activeCount() const
{
    int n = 0;
    for (const auto &c : m_connections)
        n += c->active ? 1 : 0;
    return n;
}

size_t RangeDownload::onHeader(char *data, size_t size, size_t count, void *user)
{
    auto &c = *static_cast<Connection *>(user);
    const size_t n = size * count;
    const std::string line(data, n);
    if (startsWithNoCase(line, "HTTP/")) {
        // A new response (after a redirect or 100-continue): forget the previous one's fields.
        c.status = 0;
        c.contentLength = -1;
        c.rangeFirst = -1;
        c.rangeTotal = -2;
        c.contentType.clear();
        c.etag.clear();
        c.lastModified.clear();
        c.contentEncoding.clear();
        c.location.clear();
        const auto sp = line.find(' ');
        if (sp != std::string::npos)
            c.status = strtol(line.c_str() + sp + 1, nullptr, 10);
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return n;
    const std::string name = line.substr(0, colon);
    const std::string value = trimmed(line.substr(colon + 1));
    if (strcasecmp(name.c_str(), "content-length") == 0) {
        c.contentLength = strtoll(value.c_str(), nullptr, 10);
    } else if (strcasecmp(name.c_str(), "content-type") == 0) {
        c.contentType = lowered(value);
    } else if (strcasecmp(name.c_str(), "etag") == 0) {
        c.etag = value;
    } else if (strcasecmp(name.c_str(), "last-modified") == 0) {
        c.lastModified = value;
    } else if (strcasecmp(name.c_str(), "content-encoding") == 0) {
        c.contentEncoding = lowered(value);
    } else if (strcasecmp(name.c_str(), "location") == 0) {
        c.location = value;
    } else if (strcasecmp(name.c_str(), "content-range") == 0) {
        long long a = -1, b = -1, t = -1;
        if (sscanf(value.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3) {
            c.rangeFirst = a;
            c.rangeTotal = t;
        } else if (sscanf(value.c_str(), "bytes %lld-%lld/*", &a, &b) == 2) {
            c.rangeFirst = a;
            c.rangeTotal = -1;
        } else if (sscanf(value.c_str(), "bytes */%lld", &t) == 1) {
            c.rangeTotal = t; // of a 416: the whole length, no part
        }
    }
    return n;
}

bool RangeDownload::changedSince(const Connection &c) const
{
    const bool partial = c.status == 206 && c.rangeFirst >= 0;
    if (m_total >= 0 && partial && c.rangeTotal >= 0 && c.rangeTotal != m_total)
        return true;
    if (m_total >= 0 && c.status == 200 && !encodes(c.contentEncoding) && c.contentLength >= 0 && c.contentLength != m_total)
        return true;
    // The ETag decides where both sides have one; else Last-Modified, where both have that.
    if (!m_etag.empty() && !c.etag.empty())
        return opaqueTag(m_etag) != opaqueTag(c.etag);
    return !m_lastModified.empty() && !c.lastModified.empty() && m_lastModified != c.lastModified;
}

bool RangeDownload::decide(Connection &c)
{
    c.decided = true;
    const bool partial = c.status == 206 && c.rangeFirst >= 0;
    // A range of an encoded body cannot be decoded on its own: the file is fetched whole.
    if (encodes(c.contentEncoding) && !c.decoding) {
        EngineLog::line(1, "%s answers encoded (%s) though asked for it plain: fetched whole and decoded",
                        m_job.url.c_str(), c.contentEncoding.c_str());
        c.abortCode = kAbortEncoded;
        return false;
    }
    if (m_decided) {
        // A further connection must answer the same version of the file, and exactly the range
        // it asked for.
        if (changedSince(c)) {
            c.abortCode = kAbortChanged;
            return false;
        }
        if (!partial || c.rangeFirst != c.pos || c.rangeTotal != m_total) {
            c.abortCode = kAbortMisfit;
            return false;
        }
        m_misfits = 0;
        return true;
    }
    m_decided = true;
    // Playlists, and DASH manifests, whose representations are downloaded like playlists.
    const std::string type = MediaType::essence(c.contentType);
    if (type.find("mpegurl") != std::string::npos || type == "application/dash+xml" || DashManifest::readPieceWiseAddress(m_job.url, nullptr, nullptr, nullptr) || (CurlSetup::pathExtension(m_job.url) == "m3u8" && !MediaType::isVideo(type))) {
        c.playlist = true;
        return true;
    }
    if (partial && c.rangeTotal >= 0) {
        // The resource changed since the partial data was written (across a stop, a kill or a
        // wait for room): the server did not honour If-Range, or had no validator to honour.
        if (m_total >= 0 && changedSince(c)) {
            c.abortCode = kAbortChanged;
            return false;
        }
        if (c.rangeFirst != c.pos) {
            c.abortCode = CORVIDASH_SIZE_MISMATCH;
            return false;
        }
        m_total = c.rangeTotal;
        m_ranges = true;
        c.end = c.end < 0 ? m_total : std::min(c.end, m_total);
        if (!c.etag.empty())
            m_etag = c.etag;
        if (!c.lastModified.empty())
            m_lastModified = c.lastModified;
        // If-Range takes a strong ETag or a date; a weak ETag never matches there.
        m_validator = isStrongTag(m_etag) ? m_etag : m_lastModified;
    } else {
        // Whole body: ranges refused, or the validator no longer matched (If-Range).
        if ((c.pos != 0 || !m_done.empty()) && changedSince(c)) {
            c.abortCode = kAbortChanged;
            return false;
        }
        if (c.pos != 0 || !m_done.empty()) {
            resetToEmpty();
            c.first = c.pos = c.written = 0;
            c.pending.clear();
        }
        m_ranges = false;
        // A decoded body is longer than the length announced for its encoded bytes.
        m_total = c.contentLength >= 0 && c.status != 0 && !encodes(c.contentEncoding) ? c.contentLength : -1;
        c.end = -1;
    }
    if (m_total > 0)
        m_space->lengthKnown();
    if (m_total > 0 && !m_counted) {
        // Only blocks the file does not hold yet take room: a resumed file keeps what an earlier
        // run reserved, and the ranges a failed run gave back are holes again.
        const int64_t need = m_allocated ? unallocatedBytes() : m_total - m_doneBytes;
        // A body that cannot fit above the reserve fails now, not when the disk is nearly full.
        if (need > m_space->room()) {
            EngineLog::line(0, "%lld bytes announced, %lld of them not on the disk yet, room for %lld",
                            static_cast<long long>(m_total), static_cast<long long>(need),
                            static_cast<long long>(m_space->room()));
            EngineError::noteReason(CORVIDASH_WRITE_FAILED, m_space->refusal(need, false), m_job.url);
            // The piece on its way is kept where it fits: after the wait for room it is not
            // asked for again.
            if (!m_ranges || c.end - c.pos > m_space->room()) {
                c.abortCode = CORVIDASH_WRITE_FAILED;
                return false;
            }
            m_noRoom = true;
            m_controlDue = true;
            return true;
        }
        // Ranged files are reserved up front: no fragmentation. A stream is not: its length is
        // only the server's word, and a server that announces gigabytes and sends kilobytes
        // must not hold the gigabytes.
        if (m_ranges) {
            if (fallocate(m_fd, 0, 0, m_total) == 0) {
                m_preallocated = true;
                m_space->used(need);
            } else if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
                c.abortCode = CORVIDASH_WRITE_FAILED;
                return false;
            } else if (!m_allocated && ::ftruncate(m_fd, m_total) != 0) {
                c.abortCode = CORVIDASH_WRITE_FAILED;
                return false;
            } else {
                // Counted write by write: what lands on blocks the file holds takes no room.
                m_space->held(m_total - m_doneBytes - need);
            }
        }
        m_counted = true;
        m_allocated = true;
    }
    // The reserved file is named at once, so a kill before the first interval leaves it
    // recognised, not a full-size file no state owns.
    m_controlDue = m_ranges;
    return true;
}

size_t RangeDownload::onWrite(char *data, size_t size, size_t count, void *user)
{
    auto &c = *static_cast<Connection *>(user);
    RangeDownload &self = *c.owner;
    const size_t n = size * count;
    if (!c.decided && !self.decide(c))
        return 0;
    // A playlist is known by its first line, whatever address or type it came under. A range
    // that holds only its start is asked for again whole.
    if (!c.playlist && c.first == 0 && c.pos == 0 && opensPlaylist(data, n) && (self.m_total < 0 || self.m_total <= static_cast<int64_t>(kMaxPlaylistBytes))) {
        if (self.m_ranges && self.m_total >= 0 && c.end >= 0 && c.end < self.m_total) {
            self.m_noRangeHeader = true;
            c.abortCode = kAbortRestart;
            return 0;
        }
        c.playlist = true;
    }
    if (c.playlist) {
        if (self.m_playlistBody.size() + n > kMaxPlaylistBytes) {
            c.abortCode = CORVIDASH_INVALID_URL;
            return 0;
        }
        self.m_playlistBody.append(data, n);
        return n;
    }
    int64_t take = static_cast<int64_t>(n);
    if (c.end >= 0)
        take = std::max<int64_t>(0, std::min(take, c.end - c.pos));
    if (!self.m_ranges && self.m_total >= 0 && c.pos + take > self.m_total) {
        EngineLog::line(0, "%s sends more than the %lld bytes it announced", self.m_job.url.c_str(),
                        static_cast<long long>(self.m_total));
        c.abortCode = CORVIDASH_SIZE_MISMATCH;
        return 0;
    }
    if (!self.m_preallocated && !self.m_space->take(take)) {
        EngineLog::line(0, "stopped at %lld bytes: the disk's reserve of %lld bytes is reached",
                        static_cast<long long>(c.pos), static_cast<long long>(self.m_space->reserve()));
        const bool known = self.m_total > 0;
        EngineError::noteReason(CORVIDASH_WRITE_FAILED,
                                self.m_space->refusal(known ? self.m_total - self.m_doneBytes : c.pos + take, !known),
                                self.m_job.url);
        c.abortCode = CORVIDASH_WRITE_FAILED;
        return 0;
    }
    c.pending.append(data, static_cast<size_t>(take));
    c.pos += take;
    if (c.pending.size() >= kWriteBuffer && !self.flush(c))
        return 0;
    self.m_bytesThisRun += take;
    const auto now = Clock::now();
    if (c.lastData != Clock::time_point{})
        c.longestPause = std::max(c.longestPause, now - c.lastData);
    c.lastData = now;
    // Also from here: one transfer step can take in many megabytes when every connection's
    // socket is full, and a kill in it must not lose them all.
    self.saveControlIfDue(now);
    if (c.abortCode)
        return 0;
    if (!self.m_firstBytesReported && take > 0 && self.m_total >= 0) {
        // Reported from here: one transfer step can take in megabytes before the loop reports.
        self.m_firstBytesReported = true;
        self.m_sink.progress(self.downloaded(), self.m_total);
    }
    if (take < static_cast<int64_t>(n)) {
        // The rest of this range was handed to another connection.
        c.capped = true;
        return static_cast<size_t>(take);
    }
    return n;
}

void RangeDownload::start(Connection &c, int64_t first, int64_t end)
{
    if (!c.easy) {
        c.easy = curl_easy_init();
        if (!c.easy) {
            m_error = CORVIDASH_INIT_FAILED;
            return;
        }
    } else {
        curl_easy_reset(c.easy);
    }
    curl_slist_free_all(c.headers);
    c.headers = nullptr;
    CurlSetup::common(c.easy, m_job);
    c.slow.install(c.easy);
    curl_easy_setopt(c.easy, CURLOPT_HEADERFUNCTION, &RangeDownload::onHeader);
    curl_easy_setopt(c.easy, CURLOPT_HEADERDATA, &c);
    curl_easy_setopt(c.easy, CURLOPT_WRITEFUNCTION, &RangeDownload::onWrite);
    curl_easy_setopt(c.easy, CURLOPT_WRITEDATA, &c);
    curl_easy_setopt(c.easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    if (!m_noRangeHeader) {
        const std::string range = end > 0 ? std::to_string(first) + "-" + std::to_string(end - 1)
                                          : std::to_string(first) + "-";
        curl_easy_setopt(c.easy, CURLOPT_RANGE, range.c_str());
        // Every range names the version its bytes must come from: a server that has another
        // sends the whole new file instead, which the answer's validators then show.
        if (!m_validator.empty())
            c.headers = curl_slist_append(c.headers, ("If-Range: " + m_validator).c_str());
        // Ranges count the bytes as sent: an encoded body's ranges cannot be decoded apart.
        c.headers = curl_slist_append(c.headers, "Accept-Encoding: identity");
    } else {
        // The whole file: asked for plain, and decoded where a server encodes it all the same.
        curl_easy_setopt(c.easy, CURLOPT_ACCEPT_ENCODING, "identity");
    }
    c.decoding = m_noRangeHeader;
    if (c.headers)
        curl_easy_setopt(c.easy, CURLOPT_HTTPHEADER, c.headers);
    c.first = c.pos = c.written = first;
    c.pending.clear();
    c.end = end;
    c.active = true;
    c.capped = false;
    c.decided = false;
    c.playlist = false;
    c.abortCode = 0;
    c.status = 0;
    if (curl_multi_add_handle(m_multi, c.easy) != CURLM_OK) {
        c.active = false;
        m_error = CORVIDASH_INIT_FAILED;
        return;
    }
    m_connectionsUsed = std::max(m_connectionsUsed, activeCount());
}

std::vector<std::pair<int64_t, int64_t>> RangeDownload::gaps(int64_t from, int64_t to) const
{
    // Covered = on disk or promised to a running connection.
    std::vector<std::pair<int64_t, int64_t>> covered(m_done.begin(), m_done.end());
    for (const auto &c : m_connections) {
        if (c->active)
            covered.emplace_back(c->first, c->end < 0 ? m_total : c->end);
    }
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<int64_t, int64_t>> out;
    int64_t at = from;
    for (auto [a, b] : covered) {
        if (a > at && at < to)
            out.emplace_back(at, std::min(a, to));
        at = std::max(at, b);
    }
    if (at < to)
        out.emplace_back(at, to);
    return out;
}

bool RangeDownload::nextRange(int64_t &first, int64_t &end)
{
    if (m_total <= 0)
        return false;
    const auto gaps = this->gaps(0, m_total);
    int64_t open = 0;
    for (auto [a, b] : gaps)
        open += b - a;
    if (gaps.empty())
        return false;
    // No range is ever taken from a running connection: the server would already be sending
    // its tail, which would come twice. Pieces shrink with what is open instead, so at the end
    // every connection holds a small one and they finish together.
    int64_t piece = std::clamp<int64_t>(open / (2 * m_connectionCap), kMinPiece, kMaxPiece);
    piece -= piece % kPieceAlign;
    first = gaps.front().first;
    end = std::min(gaps.front().second, first + piece);
    // A remainder too small to be a piece of its own goes with this one.
    if (gaps.front().second - end < kMinPiece)
        end = gaps.front().second;
    return true;
}

int64_t RangeDownload::fittingEnd(int64_t first, int64_t end)
{
    // Whole steps of 16 KiB; below one step a single byte, which still tells the length and
    // with it why the run stops.
    constexpr int64_t kStep = 16 << 10;
    const int64_t room = m_space->roomForKnownLength();
    return end - first <= room ? end : first + std::max<int64_t>(1, room - room % kStep);
}

void RangeDownload::schedule(Clock::time_point now)
{
    if (m_error || m_restart)
        return;
    if (m_noRoom) {
        // What came of the pieces under way is kept for the resume; the rest waits for room.
        if (activeCount() == 0)
            m_error = CORVIDASH_WRITE_FAILED;
        return;
    }
    Connection *idle = nullptr;
    auto findIdle = [&]() -> Connection * {
        for (auto &c : m_connections) {
            if (!c->active && c->retryAt <= now)
                return c.get();
        }
        if (static_cast<int>(m_connections.size()) < m_connectionCap) {
            auto c = std::make_unique<Connection>();
            c->owner = this;
            m_connections.push_back(std::move(c));
            return m_connections.back().get();
        }
        return nullptr;
    };
    if (!m_decided || !m_ranges) {
        // One connection until the first answer says ranges work; a stream that broke
        // off starts again from the top.
        if (activeCount() == 0 && !m_streamComplete && !m_playlistReady) {
            bool waiting = false;
            for (auto &c : m_connections)
                waiting = waiting || c->retryAt > now;
            if (waiting)
                return;
            if ((idle = findIdle())) {
                if (!m_decided && !m_done.empty()) {
                    // A resumed file whose head still waits for its judgement asks for what it needs.
                    int64_t first = 0, end = 0;
                    const auto needed = m_judged ? decltype(gaps(0, 0)){} : gaps(m_needFirst, std::min(m_needEnd, m_total));
                    if (!needed.empty())
                        start(*idle, needed.front().first,
                              fittingEnd(needed.front().first, std::min(needed.front().second, needed.front().first + kMaxPiece)));
                    else if (nextRange(first, end))
                        start(*idle, first, fittingEnd(first, end));
                } else {
                    if (m_decided && !m_ranges) {
                        resetToEmpty();
                        m_decided = false;
                        m_total = -1;
                    }
                    start(*idle, 0, m_noRangeHeader ? -1 : fittingEnd(0, kFirstPiece));
                }
            }
        }
        return;
    }
    // After an answer that did not fit, nothing is asked for until its pause is over.
    if (now < m_holdUntil)
        return;
    // A server that takes one range at a time brings the bytes in order: the end judges.
    if (!m_judged && m_rangeRefused)
        m_judged = true;
    if (!m_judged) {
        // Only what the judgement reads next: a protected file costs its head, not its body.
        const auto needed = gaps(m_needFirst, std::min(m_needEnd, m_total));
        if (!needed.empty() || activeCount() > 0) {
            if (!needed.empty() && (idle = findIdle()))
                start(*idle, needed.front().first, std::min(needed.front().second, needed.front().first + kMaxPiece));
            return;
        }
        // Its bytes are all here and it still could not read them: never wait on it, the end judges.
        EngineLog::line(1, "head of %s could not be read: judged by the whole file", m_job.url.c_str());
        m_judged = true;
    }
    const int target = m_rangeRefused ? 1 : std::min(m_governor->target(), m_connectionCap);
    while (activeCount() < target) {
        idle = findIdle();
        if (!idle)
            return;
        int64_t first = 0, end = 0;
        if (!nextRange(first, end)) {
            m_governor->freeze();
            return;
        }
        start(*idle, first, end);
        if (m_error)
            return;
    }
}

void RangeDownload::finished(Connection &c, CURLcode result)
{
    curl_multi_remove_handle(m_multi, c.easy);
    // Another connection's answer of this step starts the run over: nothing this one brought or
    // saw counts (a second answer of the new version is not a second change).
    if (m_restart) {
        c.active = false;
        c.pending.clear();
        return;
    }
    // What came is written before the range counts as done; a write that fails ends the run
    // with the bytes before it kept.
    const bool flushed = c.playlist || flush(c);
    c.active = false;
    if (!c.playlist && c.written > c.first)
        addDone(c.first, c.written);
    if (!flushed || c.abortCode == CORVIDASH_WRITE_FAILED) {
        m_error = CORVIDASH_WRITE_FAILED;
        return;
    }
    long status = 0;
    curl_easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &status);
    if (c.abortCode == kAbortRestart) {
        m_restart = true;
        return;
    }
    if (c.abortCode == kAbortChanged) {
        fileChanged();
        return;
    }
    if (c.abortCode == kAbortMisfit) {
        misfit(c, Clock::now());
        return;
    }
    if (c.abortCode == kAbortEncoded) {
        m_noRangeHeader = true;
        m_restart = true;
        return;
    }
    const bool ok = (result == CURLE_OK || (result == CURLE_WRITE_ERROR && c.capped && !c.abortCode));
    if (ok) {
        if (c.playlist) {
            char *effective = nullptr;
            curl_easy_getinfo(c.easy, CURLINFO_EFFECTIVE_URL, &effective);
            m_playlistUrl = effective ? effective : m_job.url;
            m_playlistReady = true;
            return;
        }
        if (!m_ranges) {
            if (m_total >= 0 && c.pos != m_total) {
                m_error = CORVIDASH_SIZE_MISMATCH;
                return;
            }
            m_total = c.pos;
            m_streamComplete = true;
            return;
        }
        if (c.end >= 0 && c.pos < c.end) {
            // The body ended before the range did (a server that shortens its answers).
            m_controlDue = true;
            if (++m_failures > kMaxFailures)
                m_error = CORVIDASH_SIZE_MISMATCH;
            c.retryAt = Clock::now() + std::chrono::milliseconds(100 * m_failures);
        }
        return;
    }
    // A range past the end of a file that has become shorter (in this run, or since the bytes
    // at hand were written).
    if (m_total >= 0 && status == 416 && c.rangeTotal >= 0 && c.rangeTotal != m_total) {
        fileChanged();
        return;
    }
    if (!m_decided && status == 416 && c.first == 0 && m_done.empty() && !m_noRangeHeader) {
        // "bytes=0-" of an empty resource: ask again without a range.
        m_noRangeHeader = true;
        return;
    }
    int code = c.abortCode;
    if (c.slow.tripped()) {
        code = CORVIDASH_TIMED_OUT;
        EngineError::noteReason(code, SlowTransfer::kReason, m_job.url);
    } else if (!code) {
        code = EngineError::failed(result, status, m_job.url);
        if (result == CURLE_UNSUPPORTED_PROTOCOL && !c.location.empty()) {
            char *effective = nullptr;
            curl_easy_getinfo(c.easy, CURLINFO_EFFECTIVE_URL, &effective);
            EngineError::noteRefusedRedirect(effective ? effective : m_job.url, c.location, m_job.url);
        } else if (result == CURLE_BAD_CONTENT_ENCODING) {
            code = CORVIDASH_INVALID_URL;
            EngineError::noteReason(code, "The server sent the file in an encoding that cannot be read (" + c.contentEncoding + ")", m_job.url);
        }
    }
    // Nothing answered at all: retrying a refused connection only delays the error. A trickle
    // has already cost a whole window: the helper asks again, with its back-off, and counts it.
    const bool canRetry = retryable(code) && !c.slow.tripped() && !(code == CORVIDASH_CONNECT_FAILED && !m_decided);
    m_controlDue = true;
    if (canRetry && ++m_failures <= kMaxFailures) {
        EngineLog::line(1, "connection failed (%d, %s), retry %d", code, EngineError::text(code), m_failures);
        c.retryAt = Clock::now() + std::chrono::milliseconds(150 * m_failures);
        return;
    }
    m_error = code;
}

void RangeDownload::fileChanged()
{
    ++m_changes;
    if (m_changes >= kMaxChanges) {
        EngineLog::line(0, "%s changed on the server again: nothing of it is kept", m_job.url.c_str());
        EngineError::noteReason(CORVIDASH_FILE_CHANGED, EngineError::text(CORVIDASH_FILE_CHANGED), m_job.url);
        m_error = CORVIDASH_FILE_CHANGED;
        return;
    }
    EngineLog::line(1, "%s changed on the server: the %lld bytes at hand are dropped, the download starts over",
                    m_job.url.c_str(), static_cast<long long>(m_doneBytes));
    m_sink.notice(kChangedNotice);
    m_restart = true;
}

void RangeDownload::misfit(Connection &c, Clock::time_point now)
{
    ++m_misfits;
    m_controlDue = true;
    EngineLog::line(1, "%s answered %ld (%lld of %lld) to the range from %lld: not what was asked (%d in a row)",
                    m_job.url.c_str(), c.status, static_cast<long long>(c.rangeFirst), static_cast<long long>(c.rangeTotal),
                    static_cast<long long>(c.pos), m_misfits);
    if (m_misfits > kMaxMisfits) {
        // Its ranges cannot be trusted: the whole file in one answer, from the start.
        EngineLog::line(1, "ranges of %s given up: fetched whole", m_job.url.c_str());
        m_noRangeHeader = true;
        m_restart = true;
        return;
    }
    // A whole body where a part was asked for: the server takes one range at a time at most.
    if (c.status == 200)
        m_rangeRefused = true;
    m_holdUntil = now + kMisfitPause * (1 << (m_misfits - 1));
}

int RangeDownload::discard(int code)
{
    for (auto &c : m_connections) {
        if (c->active && m_multi)
            curl_multi_remove_handle(m_multi, c->easy);
        c->active = false;
        c->pending.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    ::unlink(m_partPath.c_str());
    ::unlink(m_controlPath.c_str());
    m_spare.remove();
    return code;
}

std::vector<std::pair<int64_t, int64_t>> RangeDownload::written() const
{
    std::vector<std::pair<int64_t, int64_t>> out(m_done.begin(), m_done.end());
    for (const auto &c : m_connections) {
        if (c->active && !c->playlist && c->written > c->first)
            out.emplace_back(c->first, c->written);
    }
    return out;
}

bool RangeDownload::flush(Connection &c)
{
    size_t off = 0;
    while (off < c.pending.size()) {
        const ssize_t w = ::pwrite(m_fd, c.pending.data() + off, c.pending.size() - off, c.written + static_cast<int64_t>(off));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            EngineLog::line(0, "write to %s failed: %s", m_partPath.c_str(), w < 0 ? strerror(errno) : "nothing written");
            // Only what was written counts; the rest of this range is fetched again.
            c.written += static_cast<int64_t>(off);
            c.pending.clear();
            c.abortCode = CORVIDASH_WRITE_FAILED;
            return false;
        }
        off += static_cast<size_t>(w);
    }
    c.written += static_cast<int64_t>(off);
    c.pending.clear();
    return true;
}

bool RangeDownload::flushAll()
{
    bool ok = true;
    for (auto &c : m_connections) {
        if (c->active && !c->playlist && !c->pending.empty() && !flush(*c))
            ok = false;
    }
    return ok;
}

void RangeDownload::saveControl()
{
    // A connection's bytes are named only once they are written.
    flushAll();
    m_lastControl = Clock::now();
    m_controlDue = false;
    // A folder gone under the file (removed; its disk unmounted, an empty folder in its place)
    // takes nothing in the file's name: the state goes to the spare folder, and the run ends.
    const bool here = FileTools::isStillAt(m_fd, m_partPath);
    if (!here && m_fd >= 0 && !m_error) {
        EngineLog::line(0, "%s is no longer at its name: its folder went away", m_partPath.c_str());
        EngineError::noteReason(CORVIDASH_FILE_ERROR, "The folder of the download went away under it", m_job.url);
        m_error = CORVIDASH_FILE_ERROR;
    }
    if (!m_ranges || m_total <= 0)
        return;
    ControlFile ctl;
    ctl.kind = ControlFile::Kind::Ranges;
    ctl.url = m_job.url;
    ctl.total = m_total;
    ctl.validator = m_validator;
    ctl.etag = m_etag;
    ctl.lastModified = m_lastModified;
    ctl.changes = m_changes;
    ctl.done = written();
    if (here && ctl.save(m_controlPath)) {
        m_named = ctl.done;
        m_spare.remove();
    } else if (m_spare.save(ctl, m_named, m_fd)) {
        EngineLog::line(1, "the state of %s is kept in the spare folder: its disk takes no writes", m_partPath.c_str());
    }
}

void RangeDownload::saveControlIfDue(Clock::time_point now)
{
    if (m_controlDue || (now - m_lastControl >= kControlInterval && m_bytesThisRun != m_controlBytes)) {
        m_controlBytes = m_bytesThisRun;
        saveControl();
    }
}

void RangeDownload::releaseUnusable()
{
    if (m_fd < 0)
        return;
    if (m_decided && !m_ranges) {
        // A stream cannot be resumed: none of it is worth its space.
        if (::ftruncate(m_fd, 0) != 0)
            EngineLog::line(1, "cannot empty %s: %s", m_partPath.c_str(), strerror(errno));
        return;
    }
    if (!m_ranges || m_total <= 0)
        return; // undecided: an earlier run's data and control file stay as they were
    // Blocks reserved for ranges that never came go back to the disk; the size stays, which
    // is how a resume recognises the file.
    auto kept = written();
    std::sort(kept.begin(), kept.end());
    int64_t at = 0;
    auto punch = [this](int64_t first, int64_t end) {
        if (end > first && fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, first, end - first) != 0)
            EngineLog::line(2, "cannot free %lld bytes of %s: %s", static_cast<long long>(end - first),
                            m_partPath.c_str(), strerror(errno));
    };
    for (auto [a, b] : kept) {
        punch(at, std::min(a, m_total));
        at = std::max(at, b);
    }
    punch(at, m_total);
}

int64_t RangeDownload::unallocatedBytes() const
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        return m_total - m_doneBytes;
    // st_blocks counts 512-byte units whatever the file system's block size.
    return std::max<int64_t>(0, m_total - static_cast<int64_t>(st.st_blocks) * 512);
}

bool RangeDownload::bytesAtHand(int64_t first, int64_t end, std::string &out, bool read)
{
    // Received is enough: what a connection still holds is written before it is read.
    std::vector<std::pair<int64_t, int64_t>> received(m_done.begin(), m_done.end());
    for (const auto &c : m_connections) {
        if (c->active && !c->playlist && c->pos > c->first)
            received.emplace_back(c->first, c->pos);
    }
    std::sort(received.begin(), received.end());
    int64_t at = first;
    for (auto [a, b] : received) {
        if (a > at)
            break;
        at = std::max(at, b);
    }
    if (at < end)
        return false;
    if (!read)
        return true;
    if (!flushAll())
        return false;
    out.resize(static_cast<size_t>(end - first));
    for (size_t got = 0; got < out.size();) {
        const ssize_t r = ::pread(m_fd, out.data() + got, out.size() - got, static_cast<off_t>(first + static_cast<int64_t>(got)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

int RangeDownload::judgeHead()
{
    if (m_judged || !worthReading(m_judgedBytes, m_needFirst, m_needEnd))
        return 0;
    const auto verdict = DrmProtection::ofFileHead(
        m_total, [this](int64_t first, int64_t end, std::string &out) { return bytesAtHand(first, end, out); });
    switch (verdict.state) {
    case DrmProtection::HeadVerdict::State::NeedBytes:
        m_needFirst = verdict.first;
        m_needEnd = verdict.end;
        return 0;
    case DrmProtection::HeadVerdict::State::Protected:
        return refuse(verdict.systems);
    case DrmProtection::HeadVerdict::State::Clear:
    case DrmProtection::HeadVerdict::State::Unknown:
        EngineLog::line(2, "head of %s judged %s at %lld bytes", m_job.url.c_str(),
                        verdict.state == DrmProtection::HeadVerdict::State::Unknown ? "by the whole file only"
                        : verdict.fragmentsDecide                                   ? "clear by default: each fragment decides"
                                                                                    : "clear",
                        static_cast<long long>(m_judgedBytes));
        m_judged = true;
        if (verdict.fragmentsDecide)
            m_walk = std::make_unique<DrmProtection::FragmentWalk>();
        return 0;
    }
    return 0;
}

int RangeDownload::judgeFragments(bool final)
{
    if (!m_walk || (!final && !worthReading(m_walkedBytes, m_walkNeedFirst, m_walkNeedEnd)))
        return 0;
    const auto step = m_walk->advance(
        m_total, [this](int64_t first, int64_t end, std::string &out) { return bytesAtHand(first, end, out); });
    switch (step.state) {
    case DrmProtection::HeadVerdict::State::NeedBytes:
        m_walkNeedFirst = step.first;
        m_walkNeedEnd = step.end;
        return 0;
    case DrmProtection::HeadVerdict::State::Protected:
        EngineLog::line(0, "fragment %d of %s encrypts its samples", step.fragment, m_job.url.c_str());
        return refuse(step.systems);
    case DrmProtection::HeadVerdict::State::Clear:
    case DrmProtection::HeadVerdict::State::Unknown:
        m_walkedToEnd = step.state == DrmProtection::HeadVerdict::State::Clear;
        EngineLog::line(2, "fragments of %s: %d read, %s", m_job.url.c_str(), m_walk->fragmentsRead(),
                        m_walkedToEnd ? "none encrypts" : "the rest judged with the whole file");
        m_walk.reset();
        return 0;
    }
    return 0;
}

bool RangeDownload::worthReading(int64_t &lastBytes, int64_t needFirst, int64_t needEnd)
{
    const int64_t have = downloaded();
    if (m_fd < 0 || have == lastBytes)
        return false;
    // Until the bytes named last are in, reading again would only flush the connections early.
    std::string none;
    if (needEnd > needFirst && !bytesAtHand(needFirst, needEnd, none, false))
        return false;
    lastBytes = have;
    return true;
}

int RangeDownload::refuse(const std::vector<std::string> &systems)
{
    DrmProtection protection;
    protection.found = true;
    protection.systems = systems;
    return refuse(protection);
}

int RangeDownload::refuse(const DrmProtection &protection)
{
    discard(CORVIDASH_PROTECTED);
    const std::string reason = protection.sentence();
    EngineLog::line(0, "%s is protected: %s", m_job.url.c_str(), reason.c_str());
    EngineError::noteReason(CORVIDASH_PROTECTED, reason, m_job.url);
    return CORVIDASH_PROTECTED;
}

int RangeDownload::finalize()
{
    if (m_fd >= 0) {
        if (m_total >= 0 && ::ftruncate(m_fd, m_total) != 0)
            return close(CORVIDASH_WRITE_FAILED);
        // An encrypted file (cenc, or a WebM with an encrypted track) would pass for the video
        // while nothing can play it: it never takes the name, and nothing of it is kept to resume.
        // The head was judged already where it could tell, and the fragments it left open as
        // they came; the whole file is judged where they could not be.
        if (judgeFragments(true) == CORVIDASH_PROTECTED)
            return CORVIDASH_PROTECTED;
        const DrmProtection protection = m_walkedToEnd ? DrmProtection() : DrmProtection::ofMediaFile(m_fd);
        if (protection.found)
            return refuse(protection);
        ::close(m_fd);
        m_fd = -1;
    }
    if (::rename(m_partPath.c_str(), m_job.savePath.c_str()) != 0) {
        EngineLog::line(0, "cannot move %s into place: %s", m_partPath.c_str(), strerror(errno));
        return CORVIDASH_FILE_ERROR;
    }
    ::unlink(m_controlPath.c_str());
    m_spare.remove();
    return CORVIDASH_OK;
}

int RangeDownload::close(int code)
{
    // Bytes of a version that is gone are worth nothing, and so is their state.
    if (code == CORVIDASH_FILE_CHANGED)
        return discard(code);
    if (code != CORVIDASH_OK)
        saveControl();
    if (code != CORVIDASH_OK && code != RunResult::Stopped && code != RunResult::IsPlaylist)
        releaseUnusable();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return code;
}

int RangeDownload::run()
{
    if (!openPart())
        return CORVIDASH_FILE_ERROR;
    m_space = std::make_unique<DiskSpace>(m_fd);
    if (m_job.resume) {
        ControlFile ctl;
        struct stat st{};
        bool loaded = ctl.load(m_controlPath) && ctl.kind == ControlFile::Kind::Ranges && ::fstat(m_fd, &st) == 0;
        if (loaded)
            m_named = ctl.done;
        // What was written while the disk beside the file took no state, where the file holds it.
        ControlFile spare;
        if (m_spare.kept() && m_spare.load(spare, m_fd) && spare.kind == ControlFile::Kind::Ranges && ::fstat(m_fd, &st) == 0
            && (!loaded || (spare.url == ctl.url && spare.total == ctl.total && spare.validator == ctl.validator))) {
            if (loaded)
                ctl.done.insert(ctl.done.end(), spare.done.begin(), spare.done.end());
            else
                ctl = spare;
            loaded = true;
        }
        int64_t doneEnd = 0;
        for (auto [a, b] : ctl.done)
            doneEnd = std::max(doneEnd, b);
        // A file that ran short of room holds only what came, up to its last piece.
        if (loaded && st.st_size <= ctl.total && st.st_size >= doneEnd && (st.st_size == ctl.total || doneEnd > 0)) {
            m_total = ctl.total;
            m_validator = ctl.validator;
            m_etag = ctl.etag;
            m_lastModified = ctl.lastModified;
            // A state an older version wrote names one validator: an ETag is quoted, a date not.
            if (m_etag.empty() && m_lastModified.empty())
                (m_validator.rfind('"', 0) == 0 || m_validator.rfind("W/", 0) == 0 ? m_etag : m_lastModified) = m_validator;
            m_changes = ctl.changes;
            m_allocated = true;
            for (auto [a, b] : ctl.done)
                addDone(a, b);
            EngineLog::line(2, "resume %s at %lld of %lld bytes", m_job.savePath.c_str(),
                            static_cast<long long>(m_doneBytes), static_cast<long long>(m_total));
            if (m_doneBytes == m_total) {
                m_sink.progress(m_total, m_total);
                return finalize();
            }
        } else {
            resetToEmpty();
        }
    } else {
        resetToEmpty();
    }
    m_multi = curl_multi_init();
    if (!m_multi)
        return close(CORVIDASH_INIT_FAILED);
    m_connectionCap = m_job.turbo ? std::max(m_job.maxConnections, kPoliteConnections) : kPoliteConnections;
    m_governor = std::make_unique<ConnectionGovernor>(m_connectionCap, m_job.turbo ? kTurboInitialConnections : 1);
    m_lastControl = Clock::now();
    m_controlBytes = m_bytesThisRun;
    // A resumed file whose head is on disk is judged from the disk, before any request, and so
    // are the fragments there.
    if (m_total > 0 && (judgeHead() == CORVIDASH_PROTECTED || judgeFragments(false) == CORVIDASH_PROTECTED))
        return CORVIDASH_PROTECTED;
    for (int restarts = 0;;) {
        if (m_stop.load())
            return close(RunResult::Stopped);
        const auto now = Clock::now();
        schedule(now);
        if (m_error)
            return close(m_error);
        const int activeBefore = activeCount();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        bool freed = false;
        while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            for (auto &c : m_connections) {
                if (c->active && c->easy == msg->easy_handle) {
                    freed = true;
                    finished(*c, msg->data.result);
                    break;
                }
            }
        }
        if (m_restart) {
            // Each cause restarts a bounded number of times (a change once, ranges given up
            // once, an encoded or a playlist answer once); this bounds them together.
            if (++restarts > 4)
                return close(CORVIDASH_SIZE_MISMATCH);
            for (auto &c : m_connections) {
                if (c->active) {
                    curl_multi_remove_handle(m_multi, c->easy);
                    c->active = false;
                }
            }
            m_restart = false;
            m_decided = false;
            m_ranges = false;
            m_rangeRefused = false;
            m_total = -1;
            m_validator.clear();
            m_etag.clear();
            m_lastModified.clear();
            m_misfits = 0;
            m_holdUntil = {};
            resetToEmpty();
            continue;
        }
        if (m_error)
            return close(m_error);
        if (m_playlistReady) {
            close(RunResult::IsPlaylist);
            ::unlink(m_partPath.c_str());
            return RunResult::IsPlaylist;
        }
        if ((m_decided || m_total > 0) && (judgeHead() == CORVIDASH_PROTECTED || judgeFragments(false) == CORVIDASH_PROTECTED))
            return CORVIDASH_PROTECTED;
        // A freed connection takes its next piece before the rate is sampled: a piece boundary
        // is not an idle connection.
        if (freed) {
            schedule(now);
            if (m_error)
                return close(m_error);
        }
        const int active = activeCount();
        // A connection that ended with no piece to follow: what it wrote is named now.
        if (freed && active < activeBefore)
            m_controlDue = true;
        // While the head is judged the connections are held back, which says nothing of the server.
        if (m_ranges && m_judged) {
            const bool wasOpen = m_governor->windowOpen();
            m_governor->sample(now, m_bytesThisRun, receivingCount(), paced(now));
            if (!wasOpen && m_governor->windowOpen()) {
                for (auto &c : m_connections)
                    c->longestPause = {};
            }
        }
        const bool complete = m_streamComplete || (m_ranges && active == 0 && m_doneBytes >= m_total);
        m_sink.progress(downloaded(), m_decided && !m_playlistReady ? m_total : -1);
        if (complete)
            return finalize();
        saveControlIfDue(now);
        // A finished connection takes its next range at once instead of after the wait.
        if (!freed)
            curl_multi_poll(m_multi, nullptr, 0, 50, nullptr);
    }
}
