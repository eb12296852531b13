#include "ManifestMedias.h"

#include "DashManifest.h"
#include "EngineLog.h"
#include "HlsPlaylist.h"
#include "Utf8Text.h"
#include "engine/Corvidash.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace {

using Media = PageSniffer::Media;
using Utf8Text::lower;

} // namespace

std::vector<PageSniffer::Media> ManifestMedias::dash(const std::string &manifest, const std::string &url, std::string *leftOut,
                                                     DrmProtection *protectedBy)
{
    DashManifest dash;
    std::string why;
    if (!dash.parse(manifest, url, &why)) {
        EngineLog::line(1, "manifest %s not used: %s", url.c_str(), why.c_str());
        return {};
    }
    auto kindOf = [](const DashManifest::Representation &r) {
        const std::string mime = lower(r.mimeType);
        // A picture without sound is joined with the sound track, whichever of the two containers
        // each comes in (the joined file is MP4, which holds VP9 and Opus too).
        if (r.hasVideo && !r.hasAudio)
            return mime == "video/mp4" || mime == "video/webm" ? CORVIDASH_FORMAT_MP4_VIDEO : 0;
        if (r.hasVideo) {
            const int f = PageSniffer::formatFor(mime);
            return f > 0 ? f : 0;
        }
        if (mime == "audio/mp4" || mime == "audio/webm")
            return CORVIDASH_FORMAT_MP4_AUDIO;
        return mime == "audio/mpeg" ? CORVIDASH_FORMAT_MP3 : 0;
    };
    // A protected representation is never offered; a clear one of the same kind still is.
    DrmProtection refused;
    bool soundRefused = false, pictureRefused = false;
    auto formatOf = [&kindOf, &refused, &soundRefused, &pictureRefused](const DashManifest::Representation &r) {
        const int kind = kindOf(r);
        if (!kind || !r.protection.found)
            return kind;
        refused.merge(r.protection);
        (kind == CORVIDASH_FORMAT_MP4_AUDIO || kind == CORVIDASH_FORMAT_MP3 ? soundRefused : pictureRefused) = true;
        return 0;
    };
    auto seconds = [](double s) { return static_cast<int64_t>(s + 0.5); };
    std::vector<Media> out;
    if (dash.periods.size() == 1) {
        const auto &period = dash.periods.front();
        for (const auto &r : period.representations) {
            Media m;
            m.format = formatOf(r);
            if (!m.format)
                continue;
            m.url = r.url;
            m.height = r.height;
            m.bitrate = r.bandwidth;
            m.duration = seconds(period.duration > 0 ? period.duration : dash.duration);
            out.push_back(m);
        }
        // A picture plays with this manifest's own sound, never with another stream's.
        const Media *richest = nullptr;
        for (const Media &m : out)
            if (PageSniffer::isSound(m) && (!richest || m.bitrate > richest->bitrate))
                richest = &m;
        if (richest) {
            const std::string sound = richest->url;
            for (Media &m : out)
                if (m.format == CORVIDASH_FORMAT_MP4_VIDEO)
                    m.sound = sound;
        }
        return withoutProtected(out, refused, soundRefused, pictureRefused, protectedBy);
    }
    // Several periods: a track is a representation of the first period followed, in every
    // later one, by the representation of its kind that the choice within one period would
    // take for it: the nearest picture size, then the richest. A picture-only track plays with
    // the richest sound track, period by period.
    auto matchIn = [&formatOf](const DashManifest::Period &period, int format, int height) {
        const DashManifest::Representation *match = nullptr;
        for (const auto &r : period.representations) {
            if (formatOf(r) != format)
                continue;
            if (!match || std::abs(r.height - height) < std::abs(match->height - height) || (std::abs(r.height - height) == std::abs(match->height - height) && r.bandwidth > match->bandwidth))
                match = &r;
        }
        return match;
    };
    for (const auto &first : dash.periods.front().representations) {
        const int format = formatOf(first);
        if (!format)
            continue;
        Media m;
        m.format = format;
        m.height = first.height;
        m.bitrate = first.bandwidth;
        for (size_t index = 0; index < dash.periods.size(); ++index) {
            const auto &period = dash.periods[index];
            const DashManifest::Representation *match = index == 0 ? &first : matchIn(period, format, first.height);
            if (!match) {
                m.pieces.clear();
                break;
            }
            m.pieces.push_back({match->url, seconds(period.duration)});
            m.duration += seconds(period.duration);
        }
        if (m.pieces.empty())
            continue;
        m.url = m.pieces.front().url;
        if (!m.duration)
            m.duration = seconds(dash.duration);
        out.push_back(m);
    }
    const Media *richest = nullptr;
    for (const Media &m : out)
        if (PageSniffer::isSound(m) && (!richest || m.bitrate > richest->bitrate))
            richest = &m;
    const std::string sound = richest ? richest->url : std::string();
    for (Media &m : out)
        if (m.format == CORVIDASH_FORMAT_MP4_VIDEO)
            m.sound = sound;
    // Sound in some periods but no track through all of them: a picture alone would pass
    // for the whole video.
    const bool someSound = std::any_of(dash.periods.begin(), dash.periods.end(), [&formatOf](const DashManifest::Period &p) {
        return std::any_of(p.representations.begin(), p.representations.end(), [&formatOf](const DashManifest::Representation &r) {
            const int f = formatOf(r);
            return f == CORVIDASH_FORMAT_MP4_AUDIO || f == CORVIDASH_FORMAT_MP3;
        });
    });
    if (someSound && !richest) {
        const auto pictureOnly = [](const Media &m) { return m.format == CORVIDASH_FORMAT_MP4_VIDEO; };
        if (leftOut && std::any_of(out.begin(), out.end(), pictureOnly))
            *leftOut = "The manifest's sound does not run through every period";
        out.erase(std::remove_if(out.begin(), out.end(), pictureOnly), out.end());
    }
    return withoutProtected(out, refused, soundRefused, pictureRefused, protectedBy);
}

std::vector<PageSniffer::Media> ManifestMedias::withoutProtected(std::vector<Media> medias, const DrmProtection &refused,
                                                                 bool soundRefused, bool pictureRefused, DrmProtection *protectedBy)
{
    // A picture whose every sound is protected would pass for the whole video without it.
    if (soundRefused && std::none_of(medias.begin(), medias.end(), PageSniffer::isSound))
        medias.erase(std::remove_if(medias.begin(), medias.end(), [](const Media &m) { return m.format == CORVIDASH_FORMAT_MP4_VIDEO; }),
                     medias.end());
    // Clear sound beside a picture that is protected everywhere is not the video: the video is
    // protected, and saying so beats saying there is none.
    if (pictureRefused && std::all_of(medias.begin(), medias.end(), PageSniffer::isSound))
        medias.clear();
    if (refused.found) {
        EngineLog::line(1, "protected streams left out (%s); %zu clear ones kept", refused.sentence().c_str(), medias.size());
        if (protectedBy)
            protectedBy->merge(refused);
    }
    return medias;
}

std::vector<PageSniffer::Media> ManifestMedias::hls(const HlsPlaylist &list)
{
    // Keyed by address and kind, a picture also by the sound it plays with: one address is
    // a sound track once, however many groups or variants name it. The keys are looked up, not
    // compared one by one: a hostile page's master may list a hundred thousand variants.
    std::vector<Media> pictures, sounds;
    std::unordered_map<std::string, size_t> soundAt;
    std::unordered_set<std::string> pictureKeys;
    auto addSound = [&sounds, &soundAt](const std::string &url, int64_t bitrate) {
        if (const auto known = soundAt.find(url); known != soundAt.end()) {
            Media &s = sounds[known->second];
            s.bitrate = std::max(s.bitrate, bitrate);
            return;
        }
        soundAt.emplace(url, sounds.size());
        Media sound;
        sound.url = url;
        sound.format = CORVIDASH_FORMAT_MP4_AUDIO;
        sound.bitrate = bitrate;
        sounds.push_back(sound);
    };
    // A variant is sound by its codecs, or where it is itself its group's sound rendition and
    // says nothing of a picture. A master of sound alone is a sound player, never the video.
    const auto soundOnly = [&list](const HlsPlaylist::Variant &v) {
        if (HlsPlaylist::isSoundOnly(v))
            return true;
        const HlsPlaylist::Rendition *audio = list.audioFor(v);
        return audio && v.codecs.empty() && !v.height && !v.width && audio->uri == v.uri;
    };
    for (const auto &v : list.variants) {
        if (soundOnly(v)) {
            addSound(v.uri, v.bandwidth);
            continue;
        }
        Media m;
        m.url = v.uri;
        m.format = CORVIDASH_FORMAT_TS;
        m.height = v.height;
        m.bitrate = v.bandwidth;
        // A variant whose sound comes as a rendition of its own is picture only, fetched and
        // joined with that rendition.
        if (const HlsPlaylist::Rendition *audio = list.audioFor(v)) {
            m.format = CORVIDASH_FORMAT_MP4_VIDEO;
            m.sound = audio->uri;
            addSound(audio->uri, 0);
        } else {
            m.noSound = HlsPlaylist::isPictureOnly(v);
        }
        // Addresses are lines of the playlist: a line feed parts the two without doubt.
        if (pictureKeys.insert(m.url + '\n' + m.sound).second)
            pictures.push_back(m);
    }
    pictures.insert(pictures.end(), sounds.begin(), sounds.end());
    return pictures;
}
