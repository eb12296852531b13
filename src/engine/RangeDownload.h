#pragma once

#include "ControlFile.h"
#include "DownloadJob.h"
#include "DrmProtection.h"
#include "SpareControl.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ConnectionGovernor;
class DiskSpace;

// Downloads one address into "<target>.cvpart" and renames it into place when
// every byte is there. When the server takes ranges the file is preallocated
// and written in place (pwrite) in bounded pieces by one or more ranged
// connections: more when they still raise the rate, up to a polite few, or
// more in turbo. An idle connection takes the next piece of a gap; a range
// once asked for stays its connection's, so no byte comes twice unless a
// connection failed. Without ranges one connection streams it.
// Nothing outgrows the announced length or the free space above the disk's
// reserve; a failed run keeps only the bytes a resume can use.
// Protection is judged by the head as soon as its bytes are in (for a movie box
// at the end, the tail is fetched first): until then no other range is asked
// for, and a protected file is dropped at once. Where the head leaves it to the
// fragments (clear by default), each fragment is judged as its bytes join those
// before it, and the first that encrypts drops the file.
// A body the disk has no room for keeps the piece already asked for where that
// fits, so the resume after the wait asks only for the rest; the first piece of
// a run asks no more than fits.
// Every byte comes from one version of the file. The first answer's validators
// (its ETag, its Last-Modified) and total are kept with the resume state; every
// range asks If-Range, and every answer is compared with them. A file that
// changed starts over once from zero, kept in the state across stops and
// resumes; a second change fails the download and keeps nothing. An answer that
// does not fit what was asked (another range, a whole body) is asked again only
// after a growing pause, a few times, then the file is fetched whole without
// ranges. Media is asked for unencoded; an answer encoded all the same is
// fetched whole and decoded.
class RangeDownload
{
public:
    RangeDownload(const DownloadJob &job, const std::atomic<bool> &stop, ProgressSink &sink);
    ~RangeDownload();
    RangeDownload(const RangeDownload &) = delete;
    RangeDownload &operator=(const RangeDownload &) = delete;

    // An engine code, RunResult::Stopped, or RunResult::IsPlaylist when the
    // address answered with an HLS playlist or a DASH manifest (see playlistBody()).
    int run();

    const std::string &playlistBody() const { return m_playlistBody; }
    const std::string &playlistUrl() const { return m_playlistUrl; }
    int64_t downloaded() const;
    int64_t total() const { return m_total; }
    int connectionsUsed() const { return m_connectionsUsed; }

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    static size_t onHeader(char *data, size_t size, size_t count, void *user);
    static size_t onWrite(char *data, size_t size, size_t count, void *user);

    bool openPart();
    void resetToEmpty();
    bool decide(Connection &c);
    // Whether an answer shows another version of the file than the one the bytes at hand are of.
    bool changedSince(const Connection &c) const;
    // The file changed on the server: started over from zero, or given up the second time.
    void fileChanged();
    // An answer that does not fit what was asked: asked again after a pause, a bounded number of
    // times, then the file is fetched whole without ranges, or the run fails.
    void misfit(Connection &c, Clock::time_point now);
    // Ends the run keeping nothing of the file: neither its bytes nor its state.
    int discard(int code);
    void start(Connection &c, int64_t first, int64_t end);
    void finished(Connection &c, CURLcode result);
    void schedule(Clock::time_point now);
    bool nextRange(int64_t &first, int64_t &end);
    // The bytes of [from, to) neither on disk nor asked of a running connection.
    std::vector<std::pair<int64_t, int64_t>> gaps(int64_t from, int64_t to) const;
    // Judges the file's protection by the bytes at hand; CORVIDASH_PROTECTED when it refused the
    // file, else 0 (judged, or waiting for the bytes it named).
    int judgeHead();
    // Reads the fragments the head left undecided as far as their bytes are at hand;
    // CORVIDASH_PROTECTED when one encrypts (the file is refused), else 0. final: every byte is in.
    int judgeFragments(bool final);
    // The end of a piece from first that asks no more than the disk keeps room for.
    int64_t fittingEnd(int64_t first, int64_t end);
    // Whether the bytes [first, end) were received; with read, they are read into out.
    bool bytesAtHand(int64_t first, int64_t end, std::string &out, bool read = true);
    // Whether bytes came since the last reading (at lastBytes, which it moves) and those it named
    // last, [needFirst, needEnd), are at hand.
    bool worthReading(int64_t &lastBytes, int64_t needFirst, int64_t needEnd);
    // Stops every transfer and keeps nothing of the file.
    int refuse(const DrmProtection &protection);
    int refuse(const std::vector<std::string> &systems);
    void addDone(int64_t first, int64_t end);
    int activeCount() const;
    int receivingCount() const;
    std::vector<std::pair<int64_t, int64_t>> written() const;
    // Every busy connection has waited on the server in the governor's current window.
    bool paced(Clock::time_point now) const;
    // Writes what a connection received and has not written yet; false when the disk refused.
    bool flush(Connection &c);
    bool flushAll();
    // Writes every connection's received bytes, then names them in the control file.
    void saveControl();
    // Saves when a save was asked for, or about a second after the last one while bytes came.
    void saveControlIfDue(Clock::time_point now);
    void releaseUnusable();
    int finalize();
    // Bytes of the file's length it holds no blocks for yet.
    int64_t unallocatedBytes() const;
    int close(int code);

    const DownloadJob &m_job;
    const std::atomic<bool> &m_stop;
    ProgressSink &m_sink;
    std::string m_partPath;
    std::string m_controlPath;
    // Where the state goes while the disk beside the file takes none, and what the state beside
    // the file last named.
    SpareControl m_spare;
    std::vector<std::pair<int64_t, int64_t>> m_named;
    int m_fd = -1;
    CURLM *m_multi = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<ConnectionGovernor> m_governor;
    std::unique_ptr<DiskSpace> m_space;

    std::map<int64_t, int64_t> m_done; // first -> end, merged
    int64_t m_doneBytes = 0;
    int64_t m_total = -1;
    std::string m_validator;         // what If-Range sends: a strong ETag, else Last-Modified
    std::string m_etag;              // of the answer the bytes at hand come from
    std::string m_lastModified;      // of the same answer
    int m_changes = 0;               // times the file changed and the download started over
    int m_misfits = 0;               // answers in a row that did not fit what was asked
    Clock::time_point m_holdUntil{}; // no range is asked for before then
    bool m_decided = false;
    bool m_ranges = false;
    bool m_rangeRefused = false;
    bool m_noRangeHeader = false;
    bool m_allocated = false;
    bool m_preallocated = false; // this run reserved every block of the file
    bool m_counted = false;      // this run counted the room the file still needs
    bool m_streamComplete = false;
    bool m_restart = false;
    bool m_firstBytesReported = false;
    int m_failures = 0;
    int m_error = 0;
    int m_connectionsUsed = 0;
    int m_connectionCap = 1;
    int64_t m_bytesThisRun = 0;
    Clock::time_point m_lastControl{};
    int64_t m_controlBytes = 0; // m_bytesThisRun at the last save
    bool m_controlDue = false;  // a save is due now, whatever the time
    std::string m_playlistBody;
    std::string m_playlistUrl;
    bool m_playlistReady = false;
    // Until the head is judged only the bytes the judgement needs are asked for.
    bool m_judged = false;
    int64_t m_needFirst = 0;
    int64_t m_needEnd = 0;
    int64_t m_judgedBytes = -1; // downloaded() at the last try, which found too little
    // Set by a head that is clear by default; gone once every fragment was read or the walk
    // could not read on (then the whole file is judged at the end).
    std::unique_ptr<DrmProtection::FragmentWalk> m_walk;
    bool m_walkedToEnd = false;
    int64_t m_walkNeedFirst = 0;
    int64_t m_walkNeedEnd = 0;
    int64_t m_walkedBytes = -1;
    // The body does not fit: the pieces under way finish, no other is asked for, and the run
    // ends for want of room.
    bool m_noRoom = false;
};
