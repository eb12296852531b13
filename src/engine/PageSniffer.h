#pragma once

#include "DownloadJob.h"
#include "DrmProtection.h"
#include "HttpFetch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class HlsPlaylist;

// Finds the media behind a page address: the address itself when it is media,
// HLS variants and DASH tracks (ManifestMedias), and what the page's HTML points at (PageHtml)
// and its same-site iframes one level deep, of which one player is the video (PlayerChoice).
class PageSniffer
{
public:
    // Medias one page may name, at most.
    static constexpr size_t MaxCandidates = 64;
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
        // The document that names it (the page, or one of its frames) and that document's
        // referrer policy: the Referer its requests carry follows them.
        std::string document;
        std::string referrerPolicy;
        // The running page played it: its own request was answered, so a refusal of ours is the
        // server's word on the video, never a sign that the next player is the one.
        bool played = false;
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
        // The page's players are not all where its text puts them, or not all it names (a
        // script's player in an element the text does not tell or with a source it computes,
        // media elements a script makes, feeds or gives an address of its own): only the page
        // run shows which plays first.
        bool placeUnknown = false;
        // What the requests of the medias found carry beyond the engine's own: the Referer of
        // the document whose player gave them, and the headers the page's requests carried.
        RequestHeaders headers;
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
        std::string referrerPolicy; // what its <meta name="referrer"> says; "" none
    };

    // A page's text as read, where it left open which player plays first: the read with what
    // the running page played takes it rather than fetching the page and its scripts again.
    struct Reading
    {
        std::string pageUrl;
        Findings findings;
    };

    PageSniffer(const DownloadJob &settings, const std::atomic<bool> &stop);
    Result sniff(const std::string &pageUrl);
    // Taken by a sniff of the same page with a played address.
    void setEarlierReading(std::shared_ptr<const Reading> reading) { m_earlier = std::move(reading); }
    // This sniff's reading, where it left the choice open; null otherwise.
    std::shared_ptr<const Reading> reading() const { return m_reading; }
    // What the page was seen to play first when it ran: that player is the page's first,
    // whatever its text says; an address no player of the text names is a player of its own.
    void setPlayedAddress(const std::string &url) { m_played = url; }
    // The sound the running page started together with what it played first: that player's
    // sound, as the sound one handler starts with a picture is.
    void setPlayedSound(const std::string &url) { m_playedSound = url; }
    // What the address sniffed answers, read in place of fetching it: a playlist or manifest
    // the page made itself, which the server does not have. Empty: the address is fetched.
    void setAnswer(std::string body) { m_answer = std::move(body); }
    // What the running page's requests carried: its referrer over the one the text gives, its
    // headers for the hosts it sent them to.
    void setPageHeaders(RequestHeaders headers)
    {
        m_pageHeaders = headers;
        m_settings.headers = std::move(headers);
    }
    // Told once the page's answer shows markup, while its text is still coming.
    void setOnMarkup(std::function<void()> told) { m_onMarkup = std::move(told); }
    // medias with the player that names played (an address of any form the fetcher reads)
    // moved before every other but the sound players (kept for saving sound alone); where none
    // names it (false), played becomes a player of its own there.
    static bool putPlayedFirst(std::vector<Media> &medias, const std::string &played);

    // PageHtml's reading.
    static Findings parseHtml(const std::string &html, const std::string &baseUrl);
    // formatFor's answer for a DASH manifest, which is expanded before anything is reported.
    static constexpr int ManifestFormat = -1;
    // Media format number for an extension or MIME type; 0 when not media.
    static int formatFor(const std::string &extensionOrType);
    // ManifestMedias' reading of a DASH manifest and of an HLS master.
    static std::vector<Media> dashMedias(const std::string &manifest, const std::string &url, std::string *leftOut = nullptr,
                                         DrmProtection *protectedBy = nullptr);
    static std::vector<Media> hlsMedias(const HlsPlaylist &master);
    // What a text holds by its first line or root element, whatever address or type it came with.
    enum class ListKind { None,
                          Playlist,
                          Manifest };
    static ListKind listKind(const std::string &body);
    // Sound, not picture: what goes beside a picture-only media.
    static bool isSound(const Media &m);
    // Whether an FLV's first bytes tell no duration (no metadata, or a duration of 0), as a live
    // source writes them not knowing where it ends; false where they are too few to tell.
    static bool flvTellsNoDuration(const std::string &head);
    // A plain file, by its name: what can be joined as picture or sound.
    static bool isPlainFile(const std::string &address);
    static int qualityCode(int height);
    static std::string toUtf8(const std::string &body, const std::string &contentType);
    static std::string vttToSrt(const std::string &text);

private:
    class Choosing;

    // Fetches and reads the page (its frames too) into f; false when result is already the
    // answer (the address is media, a playlist or a manifest, or could not be read).
    bool readPage(const std::string &pageUrl, Result &result, Findings &f);
    // The players of the page's same-site frames, after its own.
    void readFrames(const std::string &url, const HttpFetch::Options &options, Findings &f);
    void readSubtitles(const std::vector<Subtitle> &subtitles, Result &result);
    // The text of a script the page loads from its own host; "" for any other, or unread.
    std::string ownScript(const std::string &url, const std::string &host);
    void addPlaylist(const std::string &url, const std::string &body, Result &result);
    void addManifest(const std::string &url, const std::string &body, Result &result);
    void addMedia(const Media &m, Result &result);
    // An HLS master's medias without those whose variant or sound list is protected.
    std::vector<Media> withoutProtectedLists(std::vector<Media> medias);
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
    // What follows is asked for as the document naming m asks: with its Referer, and what the
    // running page's requests carried.
    void askAs(const Media &m);
    // Whether an FLV a player plays is a live feed: sent with no length and telling no duration.
    bool isLiveFlv(const std::string &url);
    // A request for a file's first bytes, as far as they tell what it holds.
    HttpFetch::Options firstBytes() const;
    // A playlist or manifest cut at its size bound is not read: its end would be missing.
    void refuseTooLarge(const std::string &url, bool manifest, size_t limit);
    // result, with the protection reason when it holds no media because all was protected.
    Result &refuseProtected(Result &result) const;

    DownloadJob m_settings;
    const std::atomic<bool> &m_stop;
    std::string m_played;
    std::function<void()> m_onMarkup;
    std::string m_playedSound;
    std::string m_answer;
    RequestHeaders m_pageHeaders;
    std::shared_ptr<const Reading> m_earlier;
    std::shared_ptr<const Reading> m_reading;
    int m_fetches = 0;
    int m_peeks = 0;
    int m_refusal = 0; // why a playlist or manifest the page names was left out (a live one)
    long m_refusedStatus = 0; // the HTTP status of the first refusal while a player is read
    std::string m_refusalReason;
    DrmProtection m_protection;                                      // what protects the streams left out, over the whole sniff
    std::unordered_map<std::string, DrmProtection> m_listProtection; // variant lists already read
    std::unordered_map<std::string, Media> m_stepSounds;             // what each <audio> address kept in step gave
};
