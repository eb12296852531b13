#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whether a stream is protected (DRM) and by which systems: known where a manifest or playlist
// declares it, or where the bytes say the samples are encrypted: the boxes of an ISO media file
// or init section, the tracks of a Matroska/WebM one, the program map of a transport stream. Such a stream cannot be saved as a video anybody can play, so it
// is never downloaded.
class DrmProtection
{
public:
    // Most bytes of a file's movie box that are read for its sample entries.
    static constexpr int64_t kMaxMovieBytes = 32 << 20;

    bool found = false;
    // The systems named, each once, in the order they were first named; empty: none named.
    std::vector<std::string> systems;
    // ISO media only: a movie box was read (the bytes carry an init section), and an encrypted
    // sample entry says its samples are clear by default, which a later fragment's sample
    // groups may change.
    bool movieRead = false;
    bool mayTurnOn = false;

    // Notes protection by a scheme, a system identifier ("urn:uuid:edef8ba9-…", the bare
    // UUID, its 32 hex digits) or an HLS KEYFORMAT; an unknown one adds no name.
    void add(const std::string &schemeOrFormat);
    void merge(const DrmProtection &other);
    // "This video is protected (DRM: Widevine, PlayReady) and cannot be saved".
    std::string sentence() const;

    // The name of the system a scheme or key format stands for; "" when it names none known.
    static std::string systemOf(const std::string &schemeOrFormat);
    // An HLS key (EXT-X-KEY, EXT-X-SESSION-KEY) that the engine cannot undo: any method but
    // AES-128 and NONE, or a key format other than "identity".
    static bool isProtectedKey(const std::string &method, const std::string &keyFormat);
    // What the boxes of ISO media bytes (an init section, a movie box, a fragment) show: an
    // encrypted sample entry whose track encryption box encrypts by default, or a sample group
    // ('seig') that encrypts its samples. A pssh box only names systems: alone it is no
    // protection, nor a sample encryption box beside samples nothing says are encrypted.
    static DrmProtection ofIsoBytes(const char *data, size_t size);
    // The same for a file: its top-level boxes are walked, its movie box and first fragment
    // read. Not found for anything that is not ISO media, or cannot be read.
    static DrmProtection ofIsoFile(int fd);
    // What the tracks of Matroska/WebM bytes (a file's head, an init section) show: a track
    // whose content is encrypted. Not found for anything that does not open with an EBML header.
    static DrmProtection ofMatroskaBytes(const char *data, size_t size);
    // The same for a file: its segment's elements are walked up to the first cluster and its
    // tracks read.
    static DrmProtection ofMatroskaFile(int fd);
    // A transport stream whose program map names SAMPLE-AES streams, by their stream types
    // or a private data indicator ('zavc', 'aacd', 'ac3d', 'ec3d'), whatever a playlist says.
    // mapsRead, when given, counts the program maps read: none means the bytes do not tell yet.
    static DrmProtection ofTransportStreamBytes(const char *data, size_t size, int *mapsRead = nullptr);
    // Any of these kinds, known by its first bytes.
    static DrmProtection ofMediaBytes(const char *data, size_t size);
    // The same for one piece of a stream, which may carry its own init section (a DASH
    // representation without a separate one) or fragments with encrypted samples: read only
    // when it opens with a box of ISO media or an EBML header, never as boxes otherwise; a
    // transport stream's packets are read for their program map.
    static DrmProtection ofPieceBytes(const char *data, size_t size);
    static DrmProtection ofMediaFile(int fd);

    // What a file's head says while the file is still being fetched: the movie box of ISO media
    // (at the front, or behind the media box at the end), the tracks of Matroska/WebM, the
    // program map of a transport stream.
    struct HeadVerdict
    {
        enum class State {
            NeedBytes, // the bytes [first, end) decide, or lead to what does
            Protected,
            Clear,
            Unknown // the head cannot tell: only the whole file can
        };
        State state = State::Unknown;
        int64_t first = 0;
        int64_t end = 0;
        std::vector<std::string> systems; // Protected: the systems named, as in DrmProtection
        // Clear: an encrypted sample entry says clear by default, so each later fragment's sample
        // groups may still encrypt; a FragmentWalk decides.
        bool fragmentsDecide = false;
    };
    // Fills out with the file's bytes [first, end) and answers true when all of them are at hand.
    using ByteSource = std::function<bool(int64_t first, int64_t end, std::string &out)>;
    // Most bytes of a file's head read before a reading gives up and leaves the judgement to
    // the whole file; the tail behind a media box may be as long as a movie box.
    static constexpr int64_t kMaxHeadBytes = kMaxMovieBytes;
    // total: the file's length, -1 where it is not known (then no tail is asked for).
    static HeadVerdict ofFileHead(int64_t total, const ByteSource &bytes);

    // Reads ISO media's top-level boxes in order as their bytes come in: each movie box for its
    // tracks (which carry encrypted sample entries, clear by default or not, and the sample groups
    // that fragments may point at), each fragment for whether any of its samples are encrypted.
    // Every box is read once and a media box only by its header, so a walk that is advanced again
    // and again as bytes arrive costs the fragments' boxes, never the media.
    class FragmentWalk
    {
    public:
        struct Step
        {
            HeadVerdict::State state = HeadVerdict::State::NeedBytes; // Clear: every box read
            int64_t first = 0;                                        // NeedBytes: the bytes
            int64_t end = 0;                                          // that lead on
            int fragment = 0;                                         // Protected: the fragment that encrypts, counted from 1
            std::vector<std::string> systems;
        };
        // total: the file's length, -1 while it is not known (then the walk ends only once it is).
        Step advance(int64_t total, const ByteSource &bytes);
        int fragmentsRead() const { return m_fragments; }

        struct Track
        {
            uint32_t id = 0;
            bool encryptedEntry = false; // without one, nothing in the track can be encrypted
            bool byDefault = false;      // its samples outside any group are encrypted
            std::vector<bool> groups;    // the movie box's 'seig' entries: whether each encrypts
            uint32_t defaultGroup = 0;   // the entry samples that no fragment maps belong to
        };

    private:
        bool fragmentEncrypts(const unsigned char *p, size_t n) const;

        int64_t m_at = 0;
        int m_fragments = 0;
        bool m_movieRead = false;
        std::vector<Track> m_tracks;
        std::vector<std::string> m_systems; // pssh identifiers, as found
    };
};
