#include "PlayerChoice.h"

#include "CurlSetup.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "Utf8Text.h"
#include "engine/Corvidash.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

using Media = PageSniffer::Media;
using Utf8Text::lower;

// An address as the fetcher reads it, without its fragment: the page's and the text's forms
// of one address compare equal.
std::string comparable(const std::string &url)
{
    const std::string bare = url.substr(0, url.find('#'));
    CURLU *u = curl_url();
    if (!u)
        return bare;
    std::string out = bare;
    if (curl_url_set(u, CURLUPART_URL, bare.c_str(), 0) == CURLUE_OK) {
        char *host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            const std::string lowered = lower(host);
            curl_free(host);
            curl_url_set(u, CURLUPART_HOST, lowered.c_str(), 0);
        }
        char *text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

} // namespace

void PlayerChoice::choose(std::vector<Media> medias, int64_t duration, Reader &reader, PageSniffer::Result &result)
{
    sortByPlayer(medias);
    std::vector<std::vector<Media>> players;
    for (const Media &m : medias) {
        if (players.empty() || players.back().front().rank != m.rank || players.back().front().player != m.player
            || players.back().front().instance != m.instance)
            players.emplace_back();
        players.back().push_back(m);
        if (!players.back().back().duration)
            players.back().back().duration = duration;
    }
    // Sound players (an <audio> element, a stream of sound alone) are kept for saving sound
    // alone but are no video: the video is the first player after them that shows a picture.
    size_t sounds = 0; // medias kept from sound players
    for (size_t index = 0; index < players.size() && result.medias.size() == sounds && !reader.stopped(); ++index) {
        const bool more = index + 1 < players.size();
        const bool soundPlayer = std::all_of(players[index].begin(), players[index].end(), [](const Media &m) { return m.audioElement; });
        int &refusal = reader.refusal();
        const int refusedBefore = refusal;
        const bool protectedBefore = reader.protectionFound();
        refusal = 0;
        std::string why;
        for (const Media &m : players[index]) {
            if (reader.stopped())
                break;
            // A file a player names is taken at its word when nothing else could stand in for it;
            // with another player after it, it must answer first.
            const std::string extension = CurlSetup::pathExtension(m.url);
            const int named = PageSniffer::formatFor(extension);
            if (more && named > 0 && extension != "m3u8" && !reader.answers(m.url, why))
                continue;
            reader.read(m, result);
        }
        if (result.medias.size() > sounds) {
            if (soundPlayer || std::all_of(result.medias.begin() + static_cast<std::ptrdiff_t>(sounds), result.medias.end(), PageSniffer::isSound)) {
                if (more)
                    EngineLog::line(2, "player %zu of the page plays sound alone (%s); the video is looked for after it", index + 1,
                                    players[index].front().url.c_str());
                sounds = result.medias.size();
                refusal = refusedBefore;
                continue;
            }
            if (index > 0)
                EngineLog::line(2, "player %zu of the page plays %s", index + 1, players[index].front().url.c_str());
            // The sound players before it are kept for saving sound alone, never as its sound:
            // a picture without sound of its own is the whole video.
            for (auto m = result.medias.begin() + static_cast<std::ptrdiff_t>(sounds); sounds > 0 && m != result.medias.end(); ++m)
                if (m->format == CORVIDASH_FORMAT_MP4_VIDEO && m->sound.empty())
                    m->format = CORVIDASH_FORMAT_MP4;
            break;
        }
        // A live or protected first player is the video, refused as such; a sound player is
        // not the video and refuses nothing.
        if (!soundPlayer
            && (refusal == CORVIDASH_LIVE_STREAM || refusal == CORVIDASH_SIZE_MISMATCH || (reader.protectionFound() && !protectedBefore)))
            break;
        if (why.empty() && refusal)
            why = EngineError::sentence(refusal, "it holds no media");
        if (!refusal)
            refusal = refusedBefore;
        if (more)
            EngineLog::line(1, "player %zu of the page (%s) gives way to the next: %s", index + 1,
                            players[index].front().url.c_str(), why.empty() ? "it holds no media" : why.c_str());
    }
}

void PlayerChoice::sortByPlayer(std::vector<Media> &medias)
{
    std::stable_sort(medias.begin(), medias.end(), [](const Media &a, const Media &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.player != b.player)
            return a.player < b.player;
        if (a.instance != b.instance)
            return a.instance < b.instance;
        return a.height > b.height;
    });
}

void PlayerChoice::lendPlayedSound(std::vector<Media> &medias, const std::string &played, const std::string &sound)
{
    const std::string wanted = comparable(played);
    const std::string address = CurlSetup::resolveUrl("", sound);
    if (wanted.empty() || address.empty() || !CurlSetup::hasSupportedScheme(address))
        return;
    // As one script's picture and sound are: two plain files are one pair (the <audio>'s file
    // is the picture's sound, no player of its own); else the sound is read as an <audio>'s
    // kept in step is, and a picture with sound of its own keeps it.
    const auto picture = std::find_if(medias.begin(), medias.end(), [&](const Media &m) {
        return comparable(m.url) == wanted && m.stepSound.empty() && m.sound.empty() && !m.audioElement
               && m.format != CORVIDASH_FORMAT_MP4_AUDIO;
    });
    if (picture == medias.end())
        return;
    const bool plain = PageSniffer::isPlainFile(picture->url) && PageSniffer::isPlainFile(address);
    const int player = picture->player;
    // A sound of no element the text names (new Audio() in a script) is that picture's too.
    if (plain && std::none_of(medias.begin(), medias.end(), [&](const Media &m) { return comparable(m.url) == comparable(address); })) {
        Media sound;
        sound.url = address;
        sound.format = CORVIDASH_FORMAT_MP4_AUDIO;
        sound.rank = picture->rank;
        sound.player = player;
        sound.instance = picture->instance;
        medias.push_back(sound);
    }
    for (Media &m : medias) {
        if (comparable(m.url) == wanted && m.stepSound.empty() && m.sound.empty() && !m.audioElement
            && m.format != CORVIDASH_FORMAT_MP4_AUDIO) {
            if (PageSniffer::isPlainFile(m.url))
                m.format = CORVIDASH_FORMAT_MP4_VIDEO;
            (plain ? m.sound : m.stepSound) = address;
        } else if (plain && m.audioElement && comparable(m.url) == comparable(address)) {
            m.format = CORVIDASH_FORMAT_MP4_AUDIO;
            m.player = player;
            m.audioElement = false;
        }
    }
    EngineLog::line(2, "the page starts %s with %s", address.c_str(), wanted.c_str());
}

bool PlayerChoice::putPlayedFirst(std::vector<Media> &medias, const std::string &played)
{
    const std::string wanted = comparable(played);
    if (wanted.empty())
        return false;
    // Sound players keep their places before it: no video, but what sound alone is saved from.
    for (Media &m : medias)
        if (m.audioElement && m.rank == PageSniffer::OnPlayer && m.player >= 0)
            m.player -= 1 << 30;
    const auto named = std::find_if(medias.begin(), medias.end(), [&](const Media &m) { return comparable(m.url) == wanted; });
    if (named == medias.end()) {
        Media own;
        // A WebSocket's feed is kept to be refused as live, not passed over for a later player.
        const bool socket = CurlSetup::isSocketAddress(played);
        own.url = socket ? played : CurlSetup::resolveUrl("", played);
        own.format = PageSniffer::formatFor(CurlSetup::pathExtension(own.url));
        own.rank = PageSniffer::OnPlayer;
        own.player = -1;
        if (own.url.empty() || (!socket && !CurlSetup::hasSupportedScheme(own.url)))
            return false;
        EngineLog::line(2, "the page plays %s, which its text does not name", own.url.c_str());
        medias.push_back(own);
        return false;
    }
    const int rank = named->rank, player = named->player, instance = named->instance;
    // A player's variants go first together; addresses a script's text only mentions are no
    // one player's, and the one the page played goes alone.
    const Media *alone = rank == PageSniffer::OnPlayer ? nullptr : &*named;
    for (Media &m : medias) {
        if (m.rank != rank || m.player != player || m.instance != instance || (alone && &m != alone))
            continue;
        m.rank = PageSniffer::OnPlayer;
        m.player = -1;
        m.instance = 0;
        m.placeUnknown = false;
    }
    EngineLog::line(2, "the page plays %s first", wanted.c_str());
    return true;
}
