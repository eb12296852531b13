#pragma once

#include "DrmProtection.h"
#include "PageSniffer.h"

#include <string>
#include <vector>

class HlsPlaylist;

// What a DASH manifest or an HLS master offers, as the page's medias: picture, sound, and
// which sound each picture without its own plays with; protected tracks left out.
class ManifestMedias
{
public:
    // What a DASH manifest offers: every representation of a one-period manifest (picture-only
    // MP4 or WebM as CORVIDASH_FORMAT_MP4_VIDEO beside its sound tracks, MP4 or WebM as
    // CORVIDASH_FORMAT_MP4_AUDIO), or the tracks that run through every period of a longer
    // one, each period a piece (picture-only ones naming the sound track they play with). A
    // representation cut into pieces is offered under DashManifest::pieceWiseAddress(), which
    // the downloader expands. leftOut: set when a track was left out for a reason the user
    // should read. protectedBy: what protects the representations left out for protection
    // (DRM), merged in.
    static std::vector<PageSniffer::Media> dash(const std::string &manifest, const std::string &url, std::string *leftOut,
                                                DrmProtection *protectedBy);
    // What an HLS master offers: a picture per variant entry (one address may come once per
    // sound group), picture-only beside its group's sound when that sound has an address of
    // its own, and the sound tracks, each address once; sound-only variants are sound tracks, so
    // a master of sound alone offers sound alone.
    static std::vector<PageSniffer::Media> hls(const HlsPlaylist &master);
    // medias without the pictures whose every sound was protected, and without sound alone
    // where pictures were protected; refused noted in protectedBy.
    static std::vector<PageSniffer::Media> withoutProtected(std::vector<PageSniffer::Media> medias, const DrmProtection &refused,
                                                            bool soundRefused, bool pictureRefused, DrmProtection *protectedBy);
};
