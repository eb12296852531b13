#pragma once

#include "DownloadJob.h"
#include "DrmProtection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class HlsPlaylist;

// Finds the media behind a page address: the address itself when it is media,
// HLS variants, and what the page's HTML points at (media elements, players' own
// elements by their src, og/twitter meta tags, JSON-LD VideoObject, links, script
// texts and the players they set up (PageScripts), embeds, attribute values that are a
// media's whole address, same-site iframes one level deep).
class PageSniffer
{
public:
    // One consecutive piece of a media that comes in several files.
    struct Piece
    {
        std::string url;
        int64_t duration = 0;
    };
    struct Media
    {
        std::string url;  // the first piece's address when there are pieces
        int format = 0;   // engine format number
        int height = 0;   // picture lines, 0 unknown
        int64_t bitrate = 0;
        int64_t size = 0;
        int64_t duration = 0;
        std::vector<Piece> pieces; // empty: the media is the one file at url
        std::string sound;         // a picture-only media: the address of the sound it plays with
        // A stream (or a file a script's player plays) an <audio> is kept in step with: that
        // element's address, whose sound its pictures without sound of their own take.
        std::string stepSound;
        // A stream's picture its own list says has no sound (an HLS variant whose codecs are all
        // picture), though it is not offered as picture-only.
        bool noSound = false;
        // How the page names it (Rank); a page's media are read rank by rank, the first that
        // gives any is what it plays.
        int rank = 0;
        // Which of the page's players (or script, or other naming element) names it, numbered in
        // document order: the first player that answers is the page's video, and only its own
        // variants are weighed against each other.
        int player = 0;
        // Players a script sets up in that same place, in the order it sets them up (0 the
        // element's own sources).
        int instance = 0;
        // An <audio> element's (or a script's player in one): no video player, though what it
        // plays is kept for saving sound alone.
        bool audioElement = false;
        // A script's player whose element the page's text does not tell: it stands where its
        // script stands, which may not be where it plays.
        bool placeUnknown = false;
    };
    // What the page plays comes before what it only mentions.
    enum Rank { OnPlayer = 0,  // media elements, their sources, players' own elements and set-ups
                InText = 1,    // script texts, structured data, meta tags, links
                AsValue = 2 }; // any other attribute whose whole value is a media's address
    struct Subtitle
    {
        std::string url;
        std::string language;
        std::string code;
        bool isDefault = false;
        int type = 0;
        std::string content;
    };
    struct Result
    {
        int code = 0;
        std::string title;
        std::string thumbnail;
        int64_t duration = 0;
        std::vector<Media> medias;
        std::vector<Subtitle> subtitles;
        // The sentence the user reads when code alone would mislead (a list too large to read).
        std::string reason;
        // The page's players are not all where its text puts them (a script's player in an
        // element the text does not tell, media elements a script makes): only the page run
        // shows which plays first.
        bool placeUnknown = false;
    };
    // What the HTML of one page names, before anything is fetched.
    struct Findings
    {
        std::string title;
        std::string ogTitle;
        std::string ogImage;
        std::string poster;
        int64_t duration = 0;
        std::vector<Media> medias;
        std::vector<Subtitle> subtitles;
        std::vector<std::string> iframes;
        bool placeUnknown = false; // as Result's
    };

    PageSniffer(const DownloadJob &settings, const std::atomic<bool> &stop);
    Result sniff(const std::string &pageUrl);
    // What the page was seen to play first when it ran: that player is the page's first,
    // whatever its text says; an address no player of the text names is a player of its own.
    void setPlayedAddress(const std::string &url) { m_played = url; }
    // medias with the player that names played (an address of any form the fetcher reads)
    // moved before every other but the sound players (kept for saving sound alone); where none
    // names it (false), played becomes a player of its own there.
    static bool putPlayedFirst(std::vector<Media> &medias, const std::string &played);

    static Findings parseHtml(const std::string &html, const std::string &baseUrl);
    // formatFor's answer for a DASH manifest, which is expanded before anything is reported.
    static constexpr int ManifestFormat = -1;
    // Media format number for an extension or MIME type; 0 when not media.
    static int formatFor(const std::string &extensionOrType);
    // What a DASH manifest offers: every representation of a one-period manifest (picture-only
    // MP4 or WebM as CORVIDASH_FORMAT_MP4_VIDEO beside its sound tracks, MP4 or WebM as
    // CORVIDASH_FORMAT_MP4_AUDIO), or the tracks that run through
    // every period of a longer one, each period a piece (picture-only ones naming the sound
    // track they play with). A representation cut into pieces
    // is offered under DashManifest::pieceWiseAddress(), which the downloader expands.
    // leftOut: set when a track was left out for a reason the user should read. protectedBy:
    // what protects the representations left out for protection (DRM), merged in.
    static std::vector<Media> dashMedias(const std::string &manifest, const std::string &url, std::string *leftOut = nullptr,
                                         DrmProtection *protectedBy = nullptr);
    // What an HLS master offers: a picture per variant entry (one address may come once per
    // sound group), picture-only beside its group's sound when that sound has an address of
    // its own, and the sound tracks, each address once; sound-only variants are sound tracks, so
    // a master of sound alone offers sound alone.
    static std::vector<Media> hlsMedias(const HlsPlaylist &master);
    // What a text holds by its first line or root element, whatever address or type it came with.
    enum class ListKind { None,
                          Playlist,
                          Manifest };
    static ListKind listKind(const std::string &body);
    // Sound, not picture: what goes beside a picture-only media.
    static bool isSound(const Media &m);
    static int qualityCode(int height);
    static std::string toUtf8(const std::string &body, const std::string &contentType);
    static std::string vttToSrt(const std::string &text);

private:
    void addPlaylist(const std::string &url, const std::string &body, Result &result);
    void addManifest(const std::string &url, const std::string &body, Result &result);
    void addMedia(const Media &m, Result &result);
    // An HLS master's medias without those whose variant or sound list is protected.
    std::vector<Media> withoutProtectedLists(std::vector<Media> medias);
    // medias without the pictures whose every sound was protected, and without sound alone
    // where pictures were protected; refused noted in protectedBy.
    static std::vector<Media> withoutProtected(std::vector<Media> medias, const DrmProtection &refused, bool soundRefused,
                                               bool pictureRefused, DrmProtection *protectedBy);
    // A media a page names, read by what it holds: a playlist or manifest is expanded, anything
    // else kept as the media it was named as (dropped when nothing said it is one).
    void addCandidate(const Media &m, Result &result);
    // Gives the pictures without sound that result holds from index from on the sound of the
    // address an <audio> kept in step with them plays (a file, or a sound-only manifest or
    // playlist, read); where it gives none, those pictures are left out: alone they would pass
    // for the whole video.
    void joinStepSound(const std::string &address, size_t from, Result &result);
    // Whether a media file a player names answers at all, read as far as its first bytes; why
    // not, in reason.
    bool answers(const std::string &url, std::string &reason);
    // A playlist or manifest cut at its size bound is not read: its end would be missing.
    void refuseTooLarge(const std::string &url, bool manifest, size_t limit);
    // result, with the protection reason when it holds no media because all was protected.
    Result &refuseProtected(Result &result) const;

    DownloadJob m_settings;
    const std::atomic<bool> &m_stop;
    std::string m_played;
    int m_fetches = 0;
    int m_peeks = 0;
    int m_refusal = 0; // why a playlist or manifest the page names was left out (a live one)
    std::string m_refusalReason;
    DrmProtection m_protection;                                      // what protects the streams left out, over the whole sniff
    std::unordered_map<std::string, DrmProtection> m_listProtection; // variant lists already read
    std::unordered_map<std::string, Media> m_stepSounds;             // what each <audio> address kept in step gave
};
