#pragma once

#include "DashManifest.h"
#include "DiskSpace.h"
#include "DownloadJob.h"
#include "HeldPieces.h"
#include "HlsPlaylist.h"
#include "SpareControl.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Downloads every segment of an HLS media playlist, or every piece of a DASH
// representation taken as one, into one stream file: init
// sections (EXT-X-MAP) before the segments that use them, AES-128 segments
// decrypted, always written in playlist order. Several segments are fetched at
// once; a segment that fails is fetched again alone. In turbo the number of
// connections grows like a ranged download's. Every init section and piece is
// judged for protection before it is kept; without a separate init section the
// first piece, which may carry one, is fetched alone. Where later pieces may still
// show protection (they carry init sections of their own, or the samples are clear
// only by default), no piece is asked for before the head of the one before it is
// judged. Whatever the order pieces arrive in, the first that shows protection ends the download
// at once: the pieces still in flight are dropped and no other is asked for.
// The control file records how many segments are on disk, and the pieces that came but
// were not written when a run stopped are held apart (HeldPieces), so a resumed run asks
// again only for pieces that were still coming. Where the disk stopped taking the stream,
// those still coming are let come first, to be held too.
class HlsDownload
{
public:
    HlsDownload(const DownloadJob &job, const std::atomic<bool> &stop, ProgressSink &sink);
    ~HlsDownload();
    HlsDownload(const HlsDownload &) = delete;
    HlsDownload &operator=(const HlsDownload &) = delete;

    // body: the playlist text when the caller already has it, else it is fetched.
    int run(std::string body, std::string playlistUrl);
    int64_t downloaded() const { return m_bytesWritten + m_readyBytes; }
    int64_t total() const { return m_total; }

private:
    struct Transfer;
    using Clock = std::chrono::steady_clock;

    static size_t onWrite(char *data, size_t size, size_t count, void *user);
    // Refuses to send a transfer's request once a piece has shown encryption.
    static int beforeRequest(void *user, char *primaryIp, char *localIp, int primaryPort, int localPort);
    int loadPlaylist(std::string &body, std::string &url);
    int loadManifest(const std::string &body, const std::string &url);
    // Adds the piece after the counted ones where FFmpeg asks for it too and the server has it
    // as a fragment.
    int addPieceBeyondCount(const DashManifest &manifest, size_t period, const DashManifest::Representation &rep,
                            std::vector<DashManifest::Piece> &pieces);
    // CORVIDASH_PROTECTED, with protection's sentence noted as the reason.
    static int refuseProtected(const DrmProtection &protection, const std::string &url);
    // Refuses a stream whose init sections show protection; keeps the ones read.
    int checkInitSections();
    void startTransfer(Transfer &t, size_t index);
    // Judges a piece in flight by its head (whole: by all of it), noting a refusal.
    void judgeHead(Transfer &t, bool whole);
    // Notes a refusal where a piece in flight (whole: all of it) already shows protection, whether
    // or not pieces are judged one by one: once one does, no other piece is asked for.
    void spotProtection(Transfer &t, bool whole);
    // Whether pieces after the judged init section or piece are judged one by one.
    void learnFrom(const DrmProtection &judged, bool ownInit);
    int finished(Transfer &t, CURLcode result);
    int writeReady();
    // Lets the pieces on their way come whole, asking for no other, so that they are held with
    // the ones received when the disk stopped taking them.
    void drainTransfers();
    int bytesOf(const std::string &uri, int64_t length, int64_t offset, std::string &out);
    int keyFor(int keyIndex, std::string &key);
    void saveControl();
    int64_t estimateTotal() const;

    const DownloadJob &m_job;
    const std::atomic<bool> &m_stop;
    ProgressSink &m_sink;
    HlsPlaylist m_playlist;
    std::string m_partPath;
    std::string m_controlPath;
    // Where the state goes while the disk beside the file takes none, and the bytes the state
    // beside the file last named.
    SpareControl m_spare;
    int64_t m_namedBytes = 0;
    // Pieces received and not written when the disk stopped taking them, and the index past the
    // last one a run took back from there (0: none).
    HeldPieces m_held;
    size_t m_heldUntil = 0;
    int m_fd = -1;
    std::unique_ptr<DiskSpace> m_space;
    CURLM *m_multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::map<size_t, std::string> m_ready;
    // The piece past the counted ones, as it came when it was asked for: not asked again.
    std::string m_beyondCount;
    std::map<int, std::string> m_keys;
    std::map<int, std::string> m_initSections; // by map index, read before the first piece
    std::map<size_t, int> m_failures;
    std::map<size_t, Clock::time_point> m_retryAt;
    size_t m_nextStart = 0;
    size_t m_nextWrite = 0;
    int m_lastMap = -1;
    int64_t m_bytesWritten = 0;
    int64_t m_readyBytes = 0;
    int64_t m_total = -1;
    int64_t m_bytesThisRun = 0;
    bool m_gate = false;
    bool m_clearByDefault = false;
    bool m_judgedNow = false;
    bool m_away = false; // the part file's folder went away under it
    DrmProtection m_refusal;
    std::string m_refusalUrl;
};
