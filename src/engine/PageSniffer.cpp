#include "PageSniffer.h"

#include "CurlSetup.h"
#include "DashManifest.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "HlsPlaylist.h"
#include "HttpFetch.h"
#include "ManifestMedias.h"
#include "MediaType.h"
#include "PageHtml.h"
#include "PlayerChoice.h"
#include "Utf8Text.h"
#include "engine/Corvidash.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iconv.h>
#include <unordered_map>

namespace {

constexpr size_t kMaxPageBytes = 6 << 20;
// A playlist, manifest or subtitle a page names.
constexpr size_t kMaxListBytes = 4 << 20;
constexpr long kPageTimeout = 20;
constexpr int kMaxFetches = 12;
// One of the page's own scripts, read for what it sets up.
constexpr size_t kMaxScriptBytes = 2 << 20;
constexpr size_t kMaxCandidates = PageSniffer::MaxCandidates;
// Addresses a page names without a media file's name, read far enough to tell what they hold.
constexpr int kMaxPeeks = 8;
constexpr size_t kPeekBytes = 1024;
// Variant and sound lists of one master read for their keys.
constexpr size_t kMaxListChecks = 16;

using Utf8Text::lower;

std::string charsetOf(const std::string &contentType, const std::string &body)
{
    auto pick = [](const std::string &text) -> std::string {
        const std::string l = lower(text);
        const auto at = l.find("charset=");
        if (at == std::string::npos)
            return {};
        size_t b = at + 8;
        while (b < l.size() && (l[b] == '"' || l[b] == '\''))
            ++b;
        size_t e = b;
        while (e < l.size() && (std::isalnum(static_cast<unsigned char>(l[e])) || l[e] == '-' || l[e] == '_'))
            ++e;
        return l.substr(b, e - b);
    };
    std::string cs = pick(contentType);
    if (cs.empty())
        cs = pick(body.substr(0, 4096));
    return cs;
}

} // namespace

PageSniffer::PageSniffer(const DownloadJob &settings, const std::atomic<bool> &stop) : m_settings(settings), m_stop(stop)
{
}

int PageSniffer::formatFor(const std::string &what)
{
    const std::string s = MediaType::essence(what);
    if (s == "mp4" || s == "m4v" || s == "mov" || s == "video/mp4" || s == "video/quicktime")
        return CORVIDASH_FORMAT_MP4;
    if (s == "webm" || s == "video/webm" || s == "audio/webm")
        return CORVIDASH_FORMAT_WEBM;
    if (s == "flv" || s == "video/x-flv" || s == "video/flv")
        return CORVIDASH_FORMAT_FLV;
    if (s == "3gp" || s == "video/3gpp")
        return CORVIDASH_FORMAT_3GP;
    if (s == "mp3" || s == "audio/mpeg" || s == "audio/mp3")
        return CORVIDASH_FORMAT_MP3;
    if (s == "m4a" || s == "aac" || s == "audio/mp4" || s == "audio/aac")
        return CORVIDASH_FORMAT_MP4_AUDIO;
    if (s == "mpd" || s == "application/dash+xml")
        return ManifestFormat;
    if (s == "ts" || s == "m3u8" || s == "video/mp2t" || s.find("mpegurl") != std::string::npos)
        return CORVIDASH_FORMAT_TS;
    if (s.rfind("video/", 0) == 0)
        return CORVIDASH_FORMAT_MP4;
    if (s.rfind("audio/", 0) == 0)
        return CORVIDASH_FORMAT_MP3;
    return 0;
}

int PageSniffer::qualityCode(int height)
{
    if (height <= 0)
        return 0;
    const int steps[] = {240, 360, 480, 720, 1080, 1440, 2160};
    int best = 1;
    for (int i = 0; i < 7; ++i) {
        if (std::abs(steps[i] - height) < std::abs(steps[best - 1] - height))
            best = i + 1;
    }
    return best;
}

std::string PageSniffer::toUtf8(const std::string &body, const std::string &contentType)
{
    const std::string cs = charsetOf(contentType, body);
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii")
        return body;
    iconv_t conv = iconv_open("UTF-8//IGNORE", cs.c_str());
    if (conv == reinterpret_cast<iconv_t>(-1))
        return body;
    std::string out(body.size() * 3 + 16, '\0');
    char *in = const_cast<char *>(body.data());
    size_t inLeft = body.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(conv, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            // With //IGNORE glibc reports EILSEQ after it consumed everything.
            if ((errno == EILSEQ || errno == EINVAL) && inLeft > 0) {
                ++in;
                --inLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(conv);
    out.resize(out.size() - outLeft);
    return out;
}

std::string PageSniffer::vttToSrt(const std::string &text)
{
    if (text.compare(0, 6, "WEBVTT") != 0 && text.compare(0, 9, "\xEF\xBB\xBFWEBVTT") != 0)
        return text;
    std::string out;
    int cue = 0;
    size_t at = text.find('\n');
    bool inCue = false;
    while (at != std::string::npos && at < text.size()) {
        size_t eol = text.find('\n', at + 1);
        std::string line = text.substr(at + 1, eol == std::string::npos ? std::string::npos : eol - at - 1);
        at = eol;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("-->") != std::string::npos) {
            std::string timing = line.substr(0, line.find("-->") + 3);
            std::string rest = line.substr(line.find("-->") + 3);
            rest.erase(0, rest.find_first_not_of(' '));
            rest = rest.substr(0, rest.find(' '));
            std::string both = timing + " " + rest;
            for (auto &c : both)
                if (c == '.')
                    c = ',';
            // "mm:ss,ttt" cues gain their hours.
            auto fix = [](std::string t) {
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                return std::count(t.begin(), t.end(), ':') == 1 ? "00:" + t : t;
            };
            const auto arrow = both.find("-->");
            out += std::to_string(++cue) + "\n" + fix(both.substr(0, arrow)) + " --> " + fix(both.substr(arrow + 3)) + "\n";
            inCue = true;
        } else if (line.empty()) {
            if (inCue)
                out += "\n";
            inCue = false;
        } else if (inCue) {
            out += line + "\n";
        }
    }
    return out;
}

PageSniffer::Findings PageSniffer::parseHtml(const std::string &html, const std::string &pageUrl)
{
    return PageHtml::read(html, pageUrl);
}

std::vector<PageSniffer::Media> PageSniffer::dashMedias(const std::string &manifest, const std::string &url, std::string *leftOut,
                                                        DrmProtection *protectedBy)
{
    return ManifestMedias::dash(manifest, url, leftOut, protectedBy);
}

std::vector<PageSniffer::Media> PageSniffer::hlsMedias(const HlsPlaylist &master)
{
    return ManifestMedias::hls(master);
}

bool PageSniffer::isPlainFile(const std::string &address)
{
    const int named = formatFor(CurlSetup::pathExtension(address));
    return named > 0 && named != CORVIDASH_FORMAT_TS;
}

void PageSniffer::addManifest(const std::string &url, const std::string &body, Result &result)
{
    std::string why;
    const auto medias = dashMedias(body, url, &why, &m_protection);
    for (const Media &m : medias)
        addMedia(m, result);
    if (medias.empty() && !why.empty() && !m_refusal) {
        m_refusal = CORVIDASH_INVALID_URL;
        m_refusalReason = why;
        EngineLog::line(1, "%s: %s", url.c_str(), why.c_str());
    }
    // Its subtitles, read as a page's track elements are.
    DashManifest dash;
    if (!medias.empty() && dash.parse(body, url))
        for (const DashManifest::TextTrack &text : dash.texts) {
            if (m_stop.load() || m_fetches >= kMaxFetches || result.subtitles.size() >= 32)
                break;
            HttpFetch::Options options;
            options.maxBytes = 2 << 20;
            options.timeoutSeconds = kPageTimeout;
            options.stop = &m_stop;
            ++m_fetches;
            const EngineError::NoteKeeper keep; // a missing caption file is not why the sniff failed
            const auto got = HttpFetch::get(text.url, m_settings, options);
            Subtitle s;
            s.url = text.url;
            s.code = text.language;
            s.language = text.label.empty() ? text.language : text.label;
            if (!got.code)
                s.content = vttToSrt(toUtf8(got.body, got.contentType));
            result.subtitles.push_back(s);
        }
    if (medias.empty()) {
        DashManifest dash;
        if (!dash.parse(body, url) && dash.live)
            m_refusal = CORVIDASH_LIVE_STREAM;
    }
}

PageSniffer::ListKind PageSniffer::listKind(const std::string &body)
{
    size_t at = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = body.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos)
        return ListKind::None;
    if (body.compare(at, 7, "#EXTM3U") == 0)
        return ListKind::Playlist;
    return body[at] == '<' && DashManifest::looksLikeManifest(body) ? ListKind::Manifest : ListKind::None;
}

bool PageSniffer::flvTellsNoDuration(const std::string &head)
{
    const auto byte = [&head](size_t at) { return static_cast<uint8_t>(head[at]); };
    const auto be = [&byte](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | byte(at + static_cast<size_t>(i));
        return v;
    };
    if (head.size() < 9 || head.compare(0, 3, "FLV") != 0)
        return false;
    const size_t tag = be(5, 4) + 4; // past the header and the first previous-tag size
    if (tag > (64u << 10) || tag + 11 > head.size())
        return false;
    constexpr uint8_t ScriptTag = 18;
    if (byte(tag) != ScriptTag)
        return true; // media before any metadata: nothing tells an end
    const size_t size = be(tag + 1, 3), data = tag + 11;
    static const std::string key = std::string("\0\x08", 2) + "duration";
    const size_t found = head.find(key, data);
    if (found == std::string::npos || found >= data + size)
        return data + size <= head.size(); // the whole metadata read, and no duration in it
    // AMF0: a number (type 0) of 8 bytes, big-endian IEEE 754.
    if (found + 19 > head.size() || byte(found + 10) != 0)
        return false;
    const uint64_t bits = be(found + 11, 8);
    double duration = 0;
    static_assert(sizeof duration == sizeof bits);
    std::memcpy(&duration, &bits, sizeof duration);
    return !(duration > 0);
}

HttpFetch::Options PageSniffer::firstBytes() const
{
    HttpFetch::Options peek;
    peek.maxBytes = kPeekBytes;
    peek.cutOff = true;
    peek.range = "0-" + std::to_string(kPeekBytes - 1);
    peek.timeoutSeconds = kPageTimeout;
    peek.stop = &m_stop;
    return peek;
}

bool PageSniffer::isLiveFlv(const std::string &url)
{
    const HttpFetch::Options peek = firstBytes();
    const EngineError::NoteKeeper keep; // what the peek meets is told by the download, if any
    const HttpFetch::Result got = HttpFetch::get(url, m_settings, peek);
    // A server that knows the length, or answers the part asked for, sends a file.
    return !got.code && got.status == 200 && got.contentLength < 0 && flvTellsNoDuration(got.body);
}

bool PageSniffer::isSound(const Media &m)
{
    return m.format == CORVIDASH_FORMAT_MP4_AUDIO || m.format == CORVIDASH_FORMAT_MP3;
}

void PageSniffer::addMedia(const Media &m, Result &result)
{
    for (const auto &existing : result.medias) {
        if (existing.url == m.url && isSound(existing) == isSound(m) && existing.sound == m.sound)
            return;
    }
    if (result.medias.size() < kMaxCandidates)
        result.medias.push_back(m);
}

void PageSniffer::addPlaylist(const std::string &url, const std::string &body, Result &result)
{
    HlsPlaylist list;
    if (!list.parse(body, url))
        return;
    // Keys of a key system (or session keys naming one) protect everything the list names.
    if (const DrmProtection protection = list.protection(); protection.found) {
        EngineLog::line(1, "playlist %s is protected: %s", url.c_str(), protection.sentence().c_str());
        m_protection.merge(protection);
        return;
    }
    if (!list.isMaster) {
        // A playlist that still grows has no end to save; saving what it lists so far would
        // pass a fragment off as the video.
        if (list.isLive()) {
            m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        Media m;
        m.url = url;
        m.format = CORVIDASH_FORMAT_TS;
        m.duration = static_cast<int64_t>(list.totalDuration());
        addMedia(m, result);
        return;
    }
    // Whether the variants are live shows only in their own playlists: one of them tells.
    if (m_fetches < kMaxFetches && !m_stop.load()) {
        HttpFetch::Options options;
        options.maxBytes = 4 << 20;
        options.timeoutSeconds = kPageTimeout;
        options.stop = &m_stop;
        ++m_fetches;
        const auto variant = HttpFetch::get(list.variants.front().uri, m_settings, options);
        HlsPlaylist media;
        const bool read = !variant.code && media.parse(variant.body, variant.effectiveUrl);
        if (read && media.isLive()) {
            m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        if (read)
            m_listProtection[list.variants.front().uri] = media.protection(); // not read again for its keys
    }
    // Past the bound on candidates the sounds stay: a picture-only media cannot be saved
    // without its sound.
    const std::vector<Media> medias = withoutProtectedLists(hlsMedias(list));
    const size_t room = kMaxCandidates - std::min(kMaxCandidates, result.medias.size());
    const size_t soundCount = static_cast<size_t>(std::count_if(medias.begin(), medias.end(), isSound));
    size_t pictures = room > soundCount ? room - soundCount : 0;
    for (const Media &m : medias) {
        if (!isSound(m)) {
            if (pictures == 0)
                continue;
            --pictures;
        }
        addMedia(m, result);
    }
}

std::vector<PageSniffer::Media> PageSniffer::withoutProtectedLists(std::vector<Media> medias)
{
    // Which variants are protected shows only in their own lists: each is read (a master
    // rarely names more than a dozen), and a protected one is never a candidate.
    HttpFetch::Options options;
    options.maxBytes = 4 << 20;
    options.timeoutSeconds = kPageTimeout;
    options.stop = &m_stop;
    std::unordered_map<std::string, bool> isProtected;
    DrmProtection refused;
    auto check = [&](const std::string &url) {
        if (url.empty() || isProtected.count(url) || isProtected.size() >= kMaxListChecks || m_stop.load())
            return;
        DrmProtection protection;
        if (const auto known = m_listProtection.find(url); known != m_listProtection.end()) {
            protection = known->second;
        } else {
            const EngineError::NoteKeeper keep; // the download says what an unreadable list answers
            const auto got = HttpFetch::get(url, m_settings, options);
            HlsPlaylist media;
            if (!got.code && media.parse(got.body, got.effectiveUrl))
                protection = media.protection();
        }
        isProtected[url] = protection.found;
        refused.merge(protection);
    };
    for (const Media &m : medias) {
        check(m.url);
        check(m.sound);
    }
    if (!refused.found)
        return medias;
    const auto drm = [&isProtected](const std::string &url) {
        const auto it = isProtected.find(url);
        return it != isProtected.end() && it->second;
    };
    const bool anyPicture = std::any_of(medias.begin(), medias.end(), [](const Media &m) { return !isSound(m); });
    medias.erase(std::remove_if(medias.begin(), medias.end(), [&drm](const Media &m) { return drm(m.url) || drm(m.sound); }),
                 medias.end());
    return ManifestMedias::withoutProtected(std::move(medias), refused, false, anyPicture, &m_protection);
}

void PageSniffer::addCandidate(const Media &m, Result &result)
{
    HttpFetch::Options options;
    options.maxBytes = kMaxListBytes;
    options.timeoutSeconds = kPageTimeout;
    options.stop = &m_stop;
    const std::string extension = CurlSetup::pathExtension(m.url);
    const int named = formatFor(extension);
    const bool namedList = extension == "m3u8" || named == ManifestFormat || m.format == ManifestFormat;
    // A media file's name is taken at its word; any other address is read before it counts.
    if (!namedList && named > 0) {
        addMedia(m, result);
        return;
    }
    HttpFetch::Result got;
    bool whole = namedList;
    if (namedList) {
        if (m_fetches >= kMaxFetches)
            return;
        ++m_fetches;
        got = HttpFetch::get(m.url, m_settings, options);
    } else if (m_peeks < kMaxPeeks) {
        ++m_peeks;
        HttpFetch::Options peek = options;
        peek.maxBytes = kPeekBytes;
        peek.cutOff = true;
        peek.range = "0-" + std::to_string(kPeekBytes - 1);
        got = HttpFetch::get(m.url, m_settings, peek);
        whole = !got.code && !got.cut && got.status == 200;
    } else {
        if (m.format > 0)
            addMedia(m, result);
        return;
    }
    if (got.code) {
        if (!m_refusedStatus && got.status >= 400)
            m_refusedStatus = got.status;
        if (got.code == CORVIDASH_SIZE_MISMATCH && namedList)
            refuseTooLarge(got.effectiveUrl.empty() ? m.url : got.effectiveUrl, extension != "m3u8", kMaxListBytes);
        else if (!namedList && m.format > 0 && !(m.played && got.status >= 400))
            addMedia(m, result); // the download says what the server answers
        else if (!m_refusal)
            m_refusal = got.code;
        return;
    }
    ListKind kind = listKind(got.body);
    if (kind != ListKind::None && !whole) {
        if (m_fetches >= kMaxFetches || m_stop.load())
            return;
        ++m_fetches;
        got = HttpFetch::get(m.url, m_settings, options);
        if (got.code) {
            if (!m_refusedStatus && got.status >= 400)
                m_refusedStatus = got.status;
            if (got.code == CORVIDASH_SIZE_MISMATCH)
                refuseTooLarge(m.url, kind == ListKind::Manifest, kMaxListBytes);
            else if (!m_refusal)
                m_refusal = got.code;
            return;
        }
        kind = listKind(got.body);
    }
    if (kind == ListKind::Playlist) {
        addPlaylist(got.effectiveUrl, got.body, result);
    } else if (kind == ListKind::Manifest) {
        addManifest(got.effectiveUrl, got.body, result);
    } else if (!namedList) {
        Media media = m;
        if (MediaType::isVideo(got.contentType) || MediaType::isAudio(got.contentType))
            media.format = formatFor(got.contentType);
        if (media.format > 0)
            addMedia(media, result);
    }
}

void PageSniffer::joinStepSound(const std::string &address, size_t from, Result &result)
{
    const auto needsSound = [](const Media &m) {
        return (m.format == CORVIDASH_FORMAT_MP4_VIDEO || (m.format == CORVIDASH_FORMAT_TS && m.noSound)) && m.sound.empty();
    };
    if (std::none_of(result.medias.begin() + static_cast<std::ptrdiff_t>(from), result.medias.end(), needsSound))
        return; // its own sound stays its sound; the <audio> is not read
    const auto known = m_stepSounds.find(address);
    Media sound;
    sound.url = address;
    sound.format = formatFor(CurlSetup::pathExtension(address));
    if (known != m_stepSounds.end()) {
        sound = known->second;
    } else if (!isPlainFile(sound.url) && !m_stop.load()) {
        // A manifest or playlist (or an address that names neither) is read as a player's is;
        // of what it offers, its richest sound track.
        Result read;
        Media named = sound;
        named.format = sound.format == ManifestFormat ? ManifestFormat : 0;
        addCandidate(named, read);
        const Media *richest = nullptr;
        for (const Media &m : read.medias)
            if (isSound(m) && (!richest || m.bitrate > richest->bitrate))
                richest = &m;
        // A playlist of pieces an <audio> plays is sound, whatever its pieces are called.
        if (!richest && read.medias.size() == 1 && read.medias.front().format == CORVIDASH_FORMAT_TS)
            richest = &read.medias.front();
        sound = richest ? *richest : Media{};
        m_stepSounds.emplace(address, sound);
    }
    if (sound.url.empty()) {
        EngineLog::line(1, "the sound played in step with %s gives no sound track; its pictures are left out",
                        result.medias[from].url.c_str());
        result.medias.erase(std::remove_if(result.medias.begin() + static_cast<std::ptrdiff_t>(from), result.medias.end(), needsSound),
                            result.medias.end());
        return;
    }
    sound.format = CORVIDASH_FORMAT_MP4_AUDIO;
    sound.sound.clear();
    sound.stepSound.clear();
    for (auto m = result.medias.begin() + static_cast<std::ptrdiff_t>(from); m != result.medias.end(); ++m)
        if (needsSound(*m)) {
            m->format = CORVIDASH_FORMAT_MP4_VIDEO;
            m->sound = sound.url;
        }
    addMedia(sound, result);
}

void PageSniffer::askAs(const Media &m)
{
    // The running page's word on its referrer stands over the text's.
    RequestHeaders headers;
    headers.setReferrer(m.document, m.referrerPolicy);
    headers.merge(m_pageHeaders);
    m_settings.headers = headers;
}

bool PageSniffer::answers(const std::string &url, std::string &reason)
{
    const HttpFetch::Options peek = firstBytes();
    const EngineError::NoteKeeper keep; // a player that gives way is not why the sniff failed
    // Its headers tell, and cost the file nothing; a server that takes no HEAD is asked for the
    // first bytes instead.
    HttpFetch::Options head = peek;
    head.headOnly = true;
    head.range.clear();
    HttpFetch::Result got = HttpFetch::get(url, m_settings, head);
    if (got.code && got.status >= 400 && got.status != 404 && got.status != 410)
        got = HttpFetch::get(url, m_settings, peek);
    if (!got.code)
        return true;
    if (!m_refusedStatus && got.status >= 400)
        m_refusedStatus = got.status;
    reason = EngineError::sentence(got.code, "it holds no media");
    if (!m_refusal)
        m_refusal = got.code;
    return false;
}

void PageSniffer::refuseTooLarge(const std::string &url, bool manifest, size_t limit)
{
    m_refusal = CORVIDASH_SIZE_MISMATCH;
    m_refusalReason = std::string(manifest ? "The manifest" : "The playlist") + " is too large to read (more than "
                      + std::to_string(limit >> 20) + " MB)";
    EngineLog::line(1, "%s: %s", url.c_str(), m_refusalReason.c_str());
}

void PageSniffer::readFrames(const std::string &url, const HttpFetch::Options &options, Findings &f)
{
    // Same-site frames often hold the player.
    // Same-site frames often hold the player.
    const std::string host = CurlSetup::host(url);
    int frameCount = 0;
    for (const auto &frame : f.iframes) {
        if (m_stop.load() || m_fetches >= kMaxFetches || CurlSetup::host(frame) != host)
            continue;
        auto inner = HttpFetch::get(frame, m_settings, options);
        ++m_fetches;
        if (inner.code || MediaType::essence(inner.contentType).find("html") == std::string::npos)
            continue;
        Findings g = PageHtml::read(toUtf8(inner.body, inner.contentType), inner.effectiveUrl,
                                    [this, &host](const std::string &script) { return ownScript(script, host); });
        // A frame's players come after the page's own, in the frames' order; what they ask for
        // carries the frame's Referer.
        ++frameCount;
        const std::string policy = !g.referrerPolicy.empty() ? g.referrerPolicy : RequestHeaders::policyToken(inner.referrerPolicy);
        for (Media &m : g.medias) {
            m.player += frameCount * (1 << 24);
            m.document = inner.effectiveUrl;
            m.referrerPolicy = policy;
        }
        f.placeUnknown = f.placeUnknown || g.placeUnknown;
        f.medias.insert(f.medias.end(), g.medias.begin(), g.medias.end());
        f.subtitles.insert(f.subtitles.end(), g.subtitles.begin(), g.subtitles.end());
        if (f.poster.empty())
            f.poster = g.poster;
        if (f.ogImage.empty())
            f.ogImage = g.ogImage;
    }
}

std::string PageSniffer::ownScript(const std::string &url, const std::string &host)
{
    // Another site's scripts (analytics, fonts, a library's CDN) are left unread: they cost
    // the common page its speed, and a player a page sets up is its own script's.
    if (m_stop.load() || CurlSetup::host(url) != host)
        return {};
    HttpFetch::Options options;
    options.maxBytes = kMaxScriptBytes;
    options.timeoutSeconds = kPageTimeout;
    options.decodeContent = true;
    options.stop = &m_stop;
    const EngineError::NoteKeeper keep; // a script that does not load is not why the sniff failed
    const auto got = HttpFetch::get(url, m_settings, options);
    return got.code ? std::string() : got.body;
}

void PageSniffer::readSubtitles(const std::vector<Subtitle> &subtitles, Result &result)
{
    for (Subtitle s : subtitles) {
        if (m_stop.load() || m_fetches >= kMaxFetches)
            break;
        HttpFetch::Options subOptions;
        subOptions.maxBytes = 2 << 20;
        subOptions.timeoutSeconds = kPageTimeout;
        subOptions.stop = &m_stop;
        const EngineError::NoteKeeper keep; // a missing caption file is not why the sniff failed
        auto text = HttpFetch::get(s.url, m_settings, subOptions);
        ++m_fetches;
        if (!text.code)
            s.content = vttToSrt(toUtf8(text.body, text.contentType));
        result.subtitles.push_back(s);
    }
}

// What choosing asks of this sniff.
class PageSniffer::Choosing final : public PlayerChoice::Reader
{
public:
    explicit Choosing(PageSniffer &sniffer) : m_sniffer(sniffer) {}
    bool stopped() const override { return m_sniffer.m_stop.load(); }
    bool answers(const Media &m, std::string &why) override
    {
        m_sniffer.askAs(m);
        return m_sniffer.answers(m.url, why);
    }
    void read(const Media &m, Result &result) override
    {
        m_sniffer.askAs(m);
        // What a WebSocket brings has no address to ask for again and no end: a live feed.
        if (CurlSetup::isSocketAddress(m.url)) {
            EngineLog::line(1, "the player is fed through the WebSocket %s: a live feed", m.url.c_str());
            m_sniffer.m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        // An FLV that comes with no length and tells no duration has no end to save: saving
        // what came by some moment would pass a part off as the video.
        if ((m.format == CORVIDASH_FORMAT_FLV || CurlSetup::pathExtension(m.url) == "flv") && m_sniffer.isLiveFlv(m.url)) {
            EngineLog::line(1, "the player plays %s, an FLV with no length or duration: a live feed", m.url.c_str());
            m_sniffer.m_refusal = CORVIDASH_LIVE_STREAM;
            return;
        }
        const size_t before = result.medias.size();
        m_sniffer.addCandidate(m, result);
        if (!m.stepSound.empty())
            m_sniffer.joinStepSound(m.stepSound, before, result);
    }
    int &refusal() override { return m_sniffer.m_refusal; }
    long &refusedStatus() override { return m_sniffer.m_refusedStatus; }
    bool protectionFound() const override { return m_sniffer.m_protection.found; }

private:
    PageSniffer &m_sniffer;
};

PageSniffer::Result PageSniffer::sniff(const std::string &pageUrl)
{
    Result result;
    if (pageUrl.empty()) {
        result.code = CORVIDASH_INVALID_URL;
        return result;
    }
    Findings f;
    if (!m_played.empty() && m_earlier && m_earlier->pageUrl == pageUrl) {
        f = m_earlier->findings;
    } else {
        if (!readPage(pageUrl, result, f)) {
            // The address is the media, or a list of it: asked for as the page run asked, if any.
            result.headers = m_pageHeaders;
            return result;
        }
        if (f.placeUnknown)
            m_reading = std::make_shared<const Reading>(Reading{pageUrl, f});
    }
    // What the page plays is read first; what it only mentions counts only when that gives
    // nothing (a button's handler naming another stream, a form field's address). Of several
    // players the first that answers is the video: its own variants are the choice, never
    // mixed with another player's. What the page was seen to play goes first.
    result.placeUnknown = f.placeUnknown;
    if (!m_played.empty()) {
        putPlayedFirst(f.medias, m_played);
        if (!m_playedSound.empty())
            PlayerChoice::lendPlayedSound(f.medias, m_played, m_playedSound);
    }
    Choosing choosing(*this);
    PlayerChoice::choose(std::move(f.medias), f.duration, choosing, result);
    result.headers.merge(m_pageHeaders);
    readSubtitles(f.subtitles, result);
    result.title = !f.ogTitle.empty() ? f.ogTitle : f.title;
    result.thumbnail = !f.ogImage.empty() ? f.ogImage : f.poster;
    result.duration = f.duration;
    if (result.medias.empty()) {
        result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
        if (result.reason.empty() && (m_refusal == CORVIDASH_SIZE_MISMATCH || m_refusal == CORVIDASH_INVALID_URL))
            result.reason = m_refusalReason;
    }
    EngineLog::line(2, "sniffed %s: %zu medias, %zu subtitles", pageUrl.c_str(), result.medias.size(),
                    result.subtitles.size());
    return refuseProtected(result);
}

bool PageSniffer::readPage(const std::string &pageUrl, Result &result, Findings &f)
{
    HttpFetch::Options options;
    options.maxBytes = kMaxPageBytes;
    options.timeoutSeconds = kPageTimeout;
    options.decodeContent = true;
    options.headersOnlyForMedia = true;
    options.stop = &m_stop;
    options.onMarkup = m_onMarkup;
    HttpFetch::Result page;
    if (m_answer.empty()) {
        page = HttpFetch::get(pageUrl, m_settings, options);
        ++m_fetches;
    } else {
        page.body = m_answer;
        page.effectiveUrl = pageUrl;
    }
    options.onMarkup = nullptr; // the page's frames are no news
    // A page past the size bound is still read as far as it came.
    if (page.code && !(page.code == CORVIDASH_SIZE_MISMATCH && !page.body.empty())) {
        result.code = page.code;
        return false;
    }
    const std::string &type = page.contentType;
    const std::string url = page.effectiveUrl;
    const ListKind holds = listKind(page.body);
    if (page.truncatedForMedia || (holds == ListKind::None && (MediaType::isVideo(type) || MediaType::isAudio(type)))) {
        Media m;
        m.url = url;
        m.format = formatFor(type);
        if (!m.format)
            m.format = CORVIDASH_FORMAT_MP4;
        m.size = std::max<int64_t>(0, page.contentLength);
        result.medias.push_back(m);
        std::string name = url.substr(0, url.find('?'));
        name = name.substr(name.rfind('/') + 1);
        result.title = name.substr(0, name.rfind('.'));
        return false;
    }
    const bool cut = page.code == CORVIDASH_SIZE_MISMATCH;
    // What the body holds decides; the type only where the body says nothing.
    const bool playlist = holds == ListKind::Playlist || (holds == ListKind::None && MediaType::essence(type).find("mpegurl") != std::string::npos);
    const bool manifest = holds == ListKind::Manifest || (holds == ListKind::None && MediaType::essence(type) == "application/dash+xml");
    if (cut && (playlist || manifest)) {
        refuseTooLarge(url, manifest, kMaxPageBytes);
        result.code = m_refusal;
        result.reason = m_refusalReason;
        return false;
    }
    if (playlist) {
        addPlaylist(url, page.body, result);
        if (result.medias.empty())
            result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
        refuseProtected(result);
        return false;
    }
    if (manifest) {
        addManifest(url, page.body, result);
        if (result.medias.empty()) {
            result.code = m_refusal ? m_refusal : CORVIDASH_INVALID_URL;
            result.reason = m_refusalReason;
        }
        refuseProtected(result);
        return false;
    }
    if (memchr(page.body.data(), 0, std::min<size_t>(page.body.size(), 8192))) {
        result.code = CORVIDASH_INVALID_URL; // binary, not a page
        return false;
    }
    const std::string host = CurlSetup::host(url);
    f = PageHtml::read(toUtf8(page.body, type), url, [this, &host](const std::string &script) { return ownScript(script, host); });
    // What its players ask for carries the Referer this page gives: its <meta> policy over the
    // one its answer set.
    f.referrerPolicy = !f.referrerPolicy.empty() ? f.referrerPolicy : RequestHeaders::policyToken(page.referrerPolicy);
    for (Media &m : f.medias) {
        m.document = url;
        m.referrerPolicy = f.referrerPolicy;
    }
    readFrames(url, options, f);
    return true;
}

bool PageSniffer::putPlayedFirst(std::vector<Media> &medias, const std::string &played)
{
    return PlayerChoice::putPlayedFirst(medias, played);
}

PageSniffer::Result &PageSniffer::refuseProtected(Result &result) const
{
    // Nothing clear, and protection is why: that is what the user must read, not that the
    // page held no video.
    if (result.medias.empty() && m_protection.found) {
        result.code = CORVIDASH_PROTECTED;
        result.reason = m_protection.sentence();
        EngineLog::line(0, "%s", result.reason.c_str());
    }
    return result;
}
