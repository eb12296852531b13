// Protection (DRM) as the engine knows it: declared by a manifest or a playlist, or shown by
// the boxes of ISO media; and what a manifest offers once its protected streams are left out.
#include "engine/Corvidash.h"
#include "engine/DashManifest.h"
#include "engine/DrmProtection.h"
#include "engine/HlsPlaylist.h"
#include "engine/PageSniffer.h"
#include "support/IsoBytes.h"
#include "support/MatroskaBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using IsoBytes::box;
using IsoBytes::fullBox;

std::string bytesOfUuid(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string pssh(const std::string &systemHex)
{
    return fullBox("pssh", bytesOfUuid(systemHex) + std::string(4, '\0'));
}

// A movie box of one track whose sample description holds entry.
std::string movie(const std::string &entry, const std::string &more = {})
{
    const std::string stsd = fullBox("stsd", std::string("\0\0\0\1", 4) + entry);
    return box("moov", box("trak", box("mdia", box("minf", box("stbl", stsd)))) + more);
}

std::string sampleEntry(const char *type, const std::string &children = {})
{
    // A visual sample entry's fixed fields (78 bytes) before its boxes.
    return box(type, std::string(78, '\0') + children);
}

// A track encryption box: reserved and pattern bytes, whether samples are encrypted by
// default, the IV size, the key's identifier.
std::string tenc(bool encrypted)
{
    return fullBox("tenc", std::string(2, '\0') + std::string(1, encrypted ? '\1' : '\0') + "\x08" + std::string(16, '\x11'));
}

std::string protectionInfo(const char *scheme, bool encrypted = true)
{
    return box("sinf", box("frma", "avc1") + fullBox("schm", std::string(scheme, 4) + std::string("\0\1\0\0", 4))
                           + box("schi", tenc(encrypted)));
}

// A sample group description of 'seig' entries (version 1, fixed length 20), each saying
// whether its samples are encrypted.
std::string seigGroups(std::initializer_list<bool> encrypts, int version = 1)
{
    std::string body = "seig";
    if (version == 1)
        body += std::string("\0\0\0\x14", 4);
    body += std::string("\0\0\0", 3) + static_cast<char>(encrypts.size());
    for (const bool e : encrypts)
        body += std::string(2, '\0') + std::string(1, e ? '\1' : '\0') + "\x08" + std::string(16, '\x22');
    return box("sgpd", std::string(1, static_cast<char>(version)) + std::string(3, '\0') + body);
}

// Transport stream packets: a program association naming one program map on PID 0x100, the
// map naming streams (type, PID, descriptors), and a payload packet.
struct TsStream
{
    unsigned type;
    std::string descriptors;
};

std::string tsPacket(unsigned pid, const std::string &section)
{
    std::string p = {'\x47', static_cast<char>(0x40 | (pid >> 8)), static_cast<char>(pid & 0xff), '\x10', '\0'};
    p += section;
    p.resize(188, '\xff');
    return p;
}

std::string transportStream(const std::vector<TsStream> &streams, const std::string &programDescriptors = {})
{
    auto sectionOf = [](char table, const std::string &body) {
        const size_t length = body.size() + 5 + 4; // the header after the length, the CRC
        return std::string(1, table) + static_cast<char>(0xB0 | (length >> 8)) + static_cast<char>(length & 0xff)
               + std::string("\0\1\xC1\0\0", 5) + body + std::string(4, '\0');
    };
    const std::string pat = sectionOf('\0', std::string("\0\1\xE1\0", 4));
    std::string es;
    unsigned pid = 0x101;
    for (const auto &s : streams) {
        es += std::string{static_cast<char>(s.type), static_cast<char>(0xE0 | (pid >> 8)), static_cast<char>(pid & 0xff),
                          static_cast<char>(0xF0 | (s.descriptors.size() >> 8)), static_cast<char>(s.descriptors.size() & 0xff)};
        es += s.descriptors;
        ++pid;
    }
    const std::string pmt = sectionOf('\2', std::string("\xE1\x01", 2) + static_cast<char>(0xF0) + static_cast<char>(programDescriptors.size())
                                                + programDescriptors + es);
    std::string media = {'\x47', '\x01', '\x01', '\x10'};
    media.resize(188, '\x55');
    return tsPacket(0, pat) + tsPacket(0x100, pmt) + media + media;
}

std::string privateData(const char *format)
{
    return std::string("\x0F\x04", 2) + format;
}

std::string manifestOf(const std::string &sets)
{
    return "<?xml version='1.0'?><MPD xmlns='urn:mpeg:dash:schema:mpd:2011' type='static' "
           "mediaPresentationDuration='PT4S'><Period>"
           + sets + "</Period></MPD>";
}

std::string set(const std::string &attributes, const std::string &protection, const std::string &representations)
{
    return "<AdaptationSet " + attributes + ">" + protection
           + "<SegmentTemplate media='$RepresentationID$-$Number$.m4s' initialization='$RepresentationID$-init.mp4' "
             "duration='1' timescale='1'/>"
           + representations + "</AdaptationSet>";
}

const char kVideo[] = "mimeType='video/mp4' codecs='avc1.64001f'";
const char kSound[] = "mimeType='audio/mp4' codecs='mp4a.40.2'";
const char kWidevine[] = "<ContentProtection schemeIdUri='urn:uuid:EDEF8BA9-79D6-4ACE-A3C8-27DCD51D21ED'/>";
const char kPlayReady[] = "<ContentProtection schemeIdUri='urn:uuid:9a04f079-9840-4286-ab92-e65be0885f95' value='MSPR 2.0'/>";
const char kCenc[] = "<ContentProtection schemeIdUri='urn:mpeg:dash:mp4protection:2011' value='cenc'/>";

// The representations offered, by id.
std::vector<std::string> idsOf(const std::vector<PageSniffer::Media> &medias)
{
    std::vector<std::string> out;
    for (const auto &m : medias) {
        std::string id;
        EXPECT_TRUE(DashManifest::readPieceWiseAddress(m.url, nullptr, nullptr, &id)) << m.url;
        out.push_back(id);
    }
    return out;
}

// What read finds in a file that holds bytes; not found where no file could be written.
DrmProtection ofFileHolding(const std::string &bytes, DrmProtection (*read)(int))
{
    DrmProtection out;
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file)
        return out;
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fflush(file);
    out = read(fileno(file));
    fclose(file);
    return out;
}

} // namespace

TEST(corvidashDrmProtection, SystemsAreNamedByTheirIdentifiersAndKeyFormats)
{
    const struct
    {
        std::string given;
        std::string name;
    } cases[] = {
        {"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed", "Widevine"},
        {"EDEF8BA979D64ACEA3C827DCD51D21ED", "Widevine"},
        {"urn:uuid:9A04F079-9840-4286-AB92-E65BE0885F95", "PlayReady"},
        {"urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e", "ClearKey"},
        {"org.w3.clearkey", "ClearKey"},
        {"com.apple.streamingkeydelivery", "FairPlay"},
        {"urn:uuid:5e629af5-38da-4063-8977-97ffbd9902d4", "Marlin"},
        {"urn:uuid:f239e769-efa3-4850-9c16-a903c6932efb", "PrimeTime"},
        {"com.microsoft.playready", "PlayReady"},
        {"com.widevine.alpha", "Widevine"},
        // A scheme that names no system, an unknown one, text that only looks like one.
        {"urn:mpeg:dash:mp4protection:2011", ""},
        {"urn:uuid:00000000-0000-0000-0000-000000000000", ""},
        {"com.widevinex", ""},
        {"identity", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(DrmProtection::systemOf(c.given), c.name);
    }
    DrmProtection p;
    EXPECT_FALSE(p.found);
    p.add("urn:mpeg:dash:mp4protection:2011");
    EXPECT_EQ(p.sentence(), "This video is protected (DRM) and cannot be saved");
    p.add("urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed");
    p.add("urn:uuid:9a04f079-9840-4286-ab92-e65be0885f95");
    p.add("EDEF8BA9-79D6-4ACE-A3C8-27DCD51D21ED");
    EXPECT_EQ(p.sentence(), "This video is protected (DRM: Widevine, PlayReady) and cannot be saved");
}

TEST(corvidashDrmProtection, HlsKeysOfAKeySystemAreProtectedAndPlainAes128IsNot)
{
    const struct
    {
        std::string tags;
        bool found;
        std::vector<std::string> systems;
    } cases[] = {
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"", false, {}},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",KEYFORMAT=\"identity\"", false, {}},
        {"#EXT-X-KEY:METHOD=NONE", false, {}},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://a1b2\",KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"",
         true,
         {"FairPlay"}},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.key\"", true, {}},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"data:text/plain;base64,AAAA\","
         "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"",
         true,
         {"Widevine"}},
        {"#EXT-X-KEY:METHOD=ISO-23001-7,URI=\"k.key\"", true, {}},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",KEYFORMAT=\"org.w3.clearkey\"", true, {"ClearKey"}},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",KEYFORMAT=\"com.example.own\"", true, {}},
        // A protected key needs no web address nor an IV that reads: it is never used.
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.microsoft.playready\",IV=0xZZ", true, {"PlayReady"}},
        // A session key in a media list, or one without a method, changes nothing.
        {"#EXT-X-SESSION-KEY:URI=\"k.key\"", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tags);
        HlsPlaylist list;
        std::string why;
        ASSERT_TRUE(list.parse("#EXTM3U\n" + c.tags + "\n#EXTINF:1,\ns0.ts\n#EXT-X-ENDLIST\n", "http://media.test/v/list.m3u8", &why))
            << why;
        const DrmProtection p = list.protection();
        EXPECT_EQ(p.found, c.found);
        EXPECT_EQ(p.systems, c.systems);
    }
    // A master's session key protects every variant it names.
    HlsPlaylist master;
    ASSERT_TRUE(master.parse("#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv.m3u8\n",
                             "http://media.test/master.m3u8"));
    EXPECT_TRUE(master.isMaster);
    EXPECT_EQ(master.protection().systems, std::vector<std::string>{"FairPlay"});
    // A plain or unreadable session key is passed over, as before.
    ASSERT_TRUE(master.parse("#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=AES-128\n#EXT-X-SESSION-KEY:IV=0xZZ\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv.m3u8\n",
                             "http://media.test/master.m3u8"));
    EXPECT_FALSE(master.protection().found);
}

// Samples are protected where the boxes say a player must decrypt them: an encrypted sample
// entry whose track encryption box encrypts by default, or a sample group that encrypts. A
// pssh box only names who holds keys; an entry that says its samples are clear plays as any.
TEST(corvidashDrmProtection, IsoBoxesAreProtectedWhereTheySayTheSamplesAreEncrypted)
{
    const std::string widevine = "edef8ba979d64acea3c827dcd51d21ed";
    const std::string playready = "9a04f07998404286ab92e65be0885f95";
    const std::string ftyp = box("ftyp", "isom\0\0\2\0isomiso2");
    const std::string piffTrack = bytesOfUuid("8974dbce7be74c5184f97148f9882554") + std::string(4, '\0');
    const auto piffEntry = [&](bool encrypted) {
        return sampleEntry("encv", box("sinf", box("frma", "avc1") + fullBox("schm", std::string("piff\0\1\0\0", 8))
                                                   + box("schi", box("uuid", piffTrack + std::string(encrypted ? "\0\0\1" : "\0\0\0", 3) + "\x08" + std::string(16, '\x11')))));
    };
    // The movie box's own sample groups sit in the sample table beside the description.
    const auto movieWithGroups = [&](const std::string &entry, const std::string &groups) {
        const std::string stsd = fullBox("stsd", std::string("\0\0\0\1", 4) + entry);
        return box("moov", box("trak", box("mdia", box("minf", box("stbl", stsd + groups)))));
    };
    const struct
    {
        const char *name;
        std::string bytes;
        bool found;
        std::vector<std::string> systems;
    } cases[] = {
        {"clear", ftyp + movie(sampleEntry("avc1", box("avcC", "x"))), false, {}},
        {"encv with cenc", ftyp + movie(sampleEntry("encv", protectionInfo("cenc"))), true, {}},
        {"enca", ftyp + movie(box("enca", std::string(28, '\0') + protectionInfo("cbcs"))), true, {}},
        {"pssh boxes name the systems", ftyp + movie(sampleEntry("encv", protectionInfo("cenc")), pssh(widevine) + pssh(playready)), true, {"Widevine", "PlayReady"}},
        // A pssh box beside plain sample entries is no protection, nor does it name anything.
        {"pssh alone", ftyp + movie(sampleEntry("avc1", box("avcC", "x")), pssh(widevine) + pssh(playready)), false, {}},
        {"fragment pssh", box("moof", pssh(playready) + box("traf", box("tfhd", ""))), false, {}},
        // An encrypted entry whose track encryption box says its samples are clear.
        {"tenc says clear", ftyp + movie(sampleEntry("encv", protectionInfo("cenc", false)), pssh(widevine)), false, {}},
        {"enca, tenc says clear", ftyp + movie(box("enca", std::string(28, '\0') + protectionInfo("cbcs", false))), false, {}},
        // A sample group switches encryption on where the track encryption box says clear,
        // and a clear lead's groups do not make an encrypting track clear.
        {"clear by default, a group encrypts", ftyp + movieWithGroups(sampleEntry("encv", protectionInfo("cenc", false)), seigGroups({false, true})) + pssh(widevine), true, {"Widevine"}},
        {"clear by default, version 0 groups", ftyp + movieWithGroups(sampleEntry("encv", protectionInfo("cenc", false)), seigGroups({true}, 0)), true, {}},
        {"clear by default, clear groups", ftyp + movieWithGroups(sampleEntry("encv", protectionInfo("cenc", false)), seigGroups({false, false})), false, {}},
        {"encrypting, clear lead", ftyp + movieWithGroups(sampleEntry("encv", protectionInfo("cenc")), seigGroups({false})), true, {}},
        {"fragment group encrypts", box("moof", box("traf", box("tfhd", "") + seigGroups({true}))), true, {}},
        {"fragment groups of another kind", box("moof", box("traf", box("tfhd", "") + box("sgpd", std::string(4, '\0') + "roll" + std::string("\0\0\0\1\0\1", 6)))), false, {}},
        {"fragment group cut short", box("moof", box("traf", box("tfhd", "") + seigGroups({true}).substr(0, 30))), false, {}},
        // A sample encryption box beside samples nothing says are encrypted.
        {"fragment senc", box("moof", box("traf", box("tfhd", "") + fullBox("senc", std::string(4, '\0')))), false, {}},
        // PIFF's own boxes, known by their user types: its track encryption box by its
        // algorithm (0: not encrypted); its pssh names a system only beside protection.
        {"PIFF track encryption", ftyp + movie(piffEntry(true)), true, {}},
        {"PIFF track encryption, algorithm 0", ftyp + movie(piffEntry(false)), false, {}},
        {"PIFF pssh beside PIFF encryption", ftyp + movie(piffEntry(true), box("uuid", bytesOfUuid("d08a4f1810f34a82b6c832d8aba183d3") + std::string(4, '\0') + bytesOfUuid(playready) + std::string(4, '\0'))), true, {"PlayReady"}},
        {"PIFF pssh alone", ftyp + movie(sampleEntry("avc1"), box("uuid", bytesOfUuid("d08a4f1810f34a82b6c832d8aba183d3") + std::string(4, '\0') + bytesOfUuid(playready) + std::string(4, '\0'))), false, {}},
        {"PIFF sample encryption", box("moof", box("traf", box("tfhd", "") + box("uuid", bytesOfUuid("a2394f525a9b4f14a2446c427c648df4") + std::string(8, '\0')))), false, {}},
        {"another uuid box", ftyp + movie(sampleEntry("avc1"), box("uuid", bytesOfUuid("be7acfcb97a942e89c71999491e3afac") + std::string(8, '\0'))), false, {}},
        {"uuid box cut short", ftyp + movie(sampleEntry("avc1"), box("uuid", bytesOfUuid("d08a4f1810f34a82b6c832d8aba183d3").substr(0, 10))), false, {}},
        // Text that only holds the names, outside any box, is not protection.
        {"names as text", std::string("encv pssh tenc sinf schm cenc seig sgpd") + std::string(64, ' '), false, {}},
        // An encrypted entry that says nothing of its samples (cut off, or without a track
        // encryption box) plays as nothing but encrypted.
        {"cut off", (ftyp + movie(sampleEntry("encv", protectionInfo("cenc", false)))).substr(0, 150), true, {}},
        {"no track encryption box", ftyp + movie(sampleEntry("encv", box("sinf", box("frma", "avc1")))), true, {}},
        {"size zero", ftyp + std::string("\0\0\0\0moov", 8) + box("trak", box("mdia", box("minf", box("stbl", fullBox("stsd", std::string("\0\0\0\1", 4) + sampleEntry("encv")))))), true, {}},
        // Hostile sizes: a 64-bit size past the end, a size below the header.
        {"huge 64-bit size", std::string("\0\0\0\1moov\xff\xff\xff\xff\xff\xff\xff\xff", 16), false, {}},
        {"size below header", std::string("\0\0\0\4moov\0\0\0\0", 12), false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DrmProtection p = DrmProtection::ofIsoBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(p.found, c.found);
        EXPECT_EQ(p.systems, c.systems);
    }
    // What later pieces may still show: an entry clear only by default, a movie box read.
    const std::string clearByDefault = ftyp + movie(sampleEntry("encv", protectionInfo("cenc", false)));
    EXPECT_TRUE(DrmProtection::ofIsoBytes(clearByDefault.data(), clearByDefault.size()).mayTurnOn);
    EXPECT_TRUE(DrmProtection::ofIsoBytes(clearByDefault.data(), clearByDefault.size()).movieRead);
    const std::string plain = ftyp + movie(sampleEntry("avc1"));
    EXPECT_FALSE(DrmProtection::ofIsoBytes(plain.data(), plain.size()).mayTurnOn);
    const std::string fragment = box("moof", box("traf", box("tfhd", "")));
    EXPECT_FALSE(DrmProtection::ofIsoBytes(fragment.data(), fragment.size()).movieRead);
    // Nesting far deeper than any file's is read no further, not down the stack.
    std::string deep = sampleEntry("encv");
    for (int i = 0; i < 5000; ++i)
        deep = box("trak", deep);
    EXPECT_FALSE(DrmProtection::ofIsoBytes(deep.data(), deep.size()).found);
}

// A transport stream is protected where its program map names SAMPLE-AES streams, by stream
// type or by a private data indicator, whatever a playlist says; a clear one is clear.
TEST(corvidashDrmProtection, TransportStreamsShowSampleAesInTheirProgramMap)
{
    const struct
    {
        const char *name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"clear H.264 and AAC", transportStream({{0x1B, {}}, {0x0F, {}}}), false},
        {"SAMPLE-AES H.264", transportStream({{0xDB, privateData("zavc")}, {0x0F, {}}}), true},
        {"SAMPLE-AES AAC", transportStream({{0x1B, {}}, {0xCF, privateData("aacd")}}), true},
        {"SAMPLE-AES AC-3", transportStream({{0x1B, {}}, {0xC1, {}}}), true},
        {"SAMPLE-AES E-AC-3", transportStream({{0xC2, {}}}), true},
        // The indicator alone, on a stream or the program, names it too.
        {"indicator on a plain stream type", transportStream({{0x1B, std::string("\x05\x04HDMV", 6) + privateData("zavc")}}), true},
        {"indicator on the program", transportStream({{0x1B, {}}}, privateData("ec3d")), true},
        {"another indicator", transportStream({{0x1B, privateData("abcd")}}), false},
        // A map past the packet's end is read as far as it goes; a descriptor longer than
        // its loop is not read.
        {"descriptor past its loop", transportStream({{0x1B, std::string("\x0F\x40zavc", 6)}}), false},
        // Stream types of a map no program names are not read.
        {"map of no program", [] {
             std::string bytes = transportStream({{0xDB, {}}});
             bytes[188 + 2] = 0x02; // the map's packet moves to PID 0x102
             return bytes;
         }(),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrmProtection::ofTransportStreamBytes(c.bytes.data(), c.bytes.size()).found, c.found);
        EXPECT_EQ(DrmProtection::ofPieceBytes(c.bytes.data(), c.bytes.size()).found, c.found);
        EXPECT_EQ(DrmProtection::ofMediaBytes(c.bytes.data(), c.bytes.size()).found, c.found);
        EXPECT_EQ(ofFileHolding(c.bytes, DrmProtection::ofMediaFile).found, c.found);
    }
    // Cut anywhere, a map is read only as far as it goes.
    const std::string protectedStream = transportStream({{0xDB, {}}});
    for (size_t n = 0; n < protectedStream.size(); n += 7)
        DrmProtection::ofTransportStreamBytes(protectedStream.data(), n);
}

TEST(corvidashDrmProtection, AFileIsReadByItsTopLevelBoxesWhereverItsMovieBoxIs)
{
    const std::string ftyp = box("ftyp", "isom\0\0\2\0isomiso2");
    const std::string mdat = box("mdat", std::string(200000, '\x55'));
    const std::string encrypted = movie(sampleEntry("encv", protectionInfo("cenc")), pssh("edef8ba979d64acea3c827dcd51d21ed"));
    const struct
    {
        const char *name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"movie first", ftyp + encrypted + mdat, true},
        {"movie last", ftyp + mdat + encrypted, true},
        {"clear", ftyp + mdat + movie(sampleEntry("avc1")), false},
        // Not ISO media at all, though its bytes hold a movie box further on.
        {"webm", std::string("\x1a\x45\xdf\xa3", 4) + std::string(60, '\0') + encrypted, false},
        {"empty", std::string(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DrmProtection p = ofFileHolding(c.bytes, DrmProtection::ofIsoFile);
        EXPECT_EQ(p.found, c.found);
        EXPECT_EQ(p.systems, c.found ? std::vector<std::string>{"Widevine"} : std::vector<std::string>{});
    }
}

// A file still being fetched is judged by its head as soon as the bytes that say it are in: each
// reading names the bytes it needs next (a movie box behind the media box: the tail), and says
// "unknown" where only the whole file can tell.
TEST(corvidashDrmProtection, AFilesHeadIsJudgedByTheBytesAtHand)
{
    using State = DrmProtection::HeadVerdict::State;
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    const std::string ftyp = box("ftyp", std::string("isom\0\0\2\0isomiso2", 16));
    const std::string mdat = box("mdat", std::string(200000, '\x55'));
    const std::string locked = movie(sampleEntry("encv", protectionInfo("cenc")), pssh("edef8ba979d64acea3c827dcd51d21ed"));
    const std::string open = movie(sampleEntry("avc1"));
    const std::string psshOnly = movie(sampleEntry("avc1"), pssh("edef8ba979d64acea3c827dcd51d21ed"));
    const std::string clearByDefault = movie(sampleEntry("encv", protectionInfo("cenc", false)));
    const auto fragment = [](bool encrypts) { return box("moof", box("traf", seigGroups({encrypts}))) + box("mdat", std::string(5000, '\x66')); };
    const int64_t head = static_cast<int64_t>(ftyp.size());
    const int64_t tail = head + static_cast<int64_t>(mdat.size());
    const std::string lockedWebm = MatroskaBytes::header()
                                   + MatroskaBytes::segment(MatroskaBytes::tracks(MatroskaBytes::track(1, "V_VP9", MatroskaBytes::encryptedContent()))
                                                            + MatroskaBytes::cluster(300000));
    const std::string openWebm = MatroskaBytes::header()
                                 + MatroskaBytes::segment(MatroskaBytes::tracks(MatroskaBytes::track(1, "V_VP9")) + MatroskaBytes::cluster(300000));
    const struct
    {
        const char *name;
        std::string file;
        Spans atHand; // empty: every byte
        State state;
        int64_t first = 0, end = 0; // NeedBytes: what it asks for
        bool total = true;          // whether the file's length is known
    } cases[] = {
        {"fast start, cenc", ftyp + locked + mdat, {{0, head + int64_t(locked.size())}}, State::Protected},
        {"fast start, clear", ftyp + open + mdat, {{0, head + int64_t(open.size())}}, State::Clear},
        {"fast start, pssh alone", ftyp + psshOnly + mdat, {{0, head + int64_t(psshOnly.size())}}, State::Clear},
        {"fast start, movie box not in yet", ftyp + locked + mdat, {{0, head + 16}}, State::NeedBytes, head, head + int64_t(locked.size())},
        {"movie box at the end: the tail first", ftyp + mdat + locked, {{0, 4096}}, State::NeedBytes, tail, tail + int64_t(locked.size())},
        {"movie box at the end, cenc", ftyp + mdat + locked, {{0, 4096}, {tail, tail + int64_t(locked.size())}}, State::Protected},
        {"movie box at the end, clear", ftyp + mdat + open, {{0, 4096}, {tail, tail + int64_t(open.size())}}, State::Clear},
        {"movie box at the end of a stream of no length", ftyp + mdat + locked, {}, State::Unknown, 0, 0, false},
        // Clear by default: the first fragment's sample groups decide.
        {"fragment encrypts", ftyp + clearByDefault + fragment(true), {}, State::Protected},
        {"fragment clear", ftyp + clearByDefault + fragment(false), {}, State::Clear},
        {"fragment not in yet", ftyp + clearByDefault + fragment(true), {{0, head + int64_t(clearByDefault.size())}}, State::NeedBytes, head + int64_t(clearByDefault.size()), head + int64_t(clearByDefault.size()) + 16},
        // Cut short: a movie box that runs past the file's end, a file of a few bytes.
        {"movie box past the end", ftyp + locked.substr(0, locked.size() - 10), {}, State::Unknown},
        {"a few bytes", ftyp.substr(0, 6), {}, State::Unknown},
        {"nothing at hand", ftyp + locked + mdat, {{0, 0}}, State::NeedBytes, 0, 16},
        {"webm, encrypted track", lockedWebm, {{0, int64_t(lockedWebm.size()) - 290000}}, State::Protected},
        {"webm, clear", openWebm, {{0, int64_t(openWebm.size()) - 290000}}, State::Clear},
        {"webm, tracks cut short", lockedWebm, {{0, 60}}, State::NeedBytes},
        {"transport stream, SAMPLE-AES", transportStream({{0xDB, {}}}), {}, State::Protected},
        {"transport stream, clear", transportStream({{0x1B, {}}}), {}, State::Clear},
        {"mp3", "ID3\3\0\0\0\0\0\0" + std::string(5000, '\x77'), {}, State::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Spans asked;
        const auto source = [&](int64_t first, int64_t end, std::string &out) {
            asked.emplace_back(first, end);
            const bool inHand = c.atHand.empty() || std::any_of(c.atHand.begin(), c.atHand.end(), [&](const auto &s) {
                                    return s.first <= first && end <= s.second;
                                });
            if (!inHand)
                return false;
            out = c.file.substr(static_cast<size_t>(first), static_cast<size_t>(end - first));
            return true;
        };
        const auto v = DrmProtection::ofFileHead(c.total ? static_cast<int64_t>(c.file.size()) : -1, source);
        EXPECT_EQ(v.state, c.state);
        if (c.state == State::NeedBytes && c.end > 0) {
            EXPECT_EQ(v.first, c.first);
            EXPECT_EQ(v.end, c.end);
        }
        // Never a byte past the file, nor more than a movie box's worth at once.
        for (const auto &[first, end] : asked) {
            EXPECT_LE(end, static_cast<int64_t>(c.file.size()));
            EXPECT_LE(end - first, DrmProtection::kMaxMovieBytes);
        }
        if (c.state == State::Protected && c.file.find("pssh") != std::string::npos) {
            EXPECT_EQ(v.systems, std::vector<std::string>{"Widevine"});
        }
    }
}

// A piece of a stream is read as boxes only when it opens as ISO media or Matroska: a first
// piece carrying its own init section, a fragment whose samples are encrypted. A transport
// stream's packets are read for their program map and never taken for boxes, nor is a later
// cluster, whatever bytes they carry.
TEST(corvidashDrmProtection, APieceShowsEncryptionOnlyWhereItOpensAsMedia)
{
    using namespace MatroskaBytes;
    const std::string ftyp = box("ftyp", "isom\0\0\2\0isomiso2");
    const std::string encrypted = movie(sampleEntry("encv", protectionInfo("cenc")));
    const std::string fragment = box("moof", box("traf", box("tfhd", ""))) + box("mdat", std::string(512, '\x33'));
    const std::string groupFragment = box("moof", box("traf", box("tfhd", "") + seigGroups({true}))) + box("mdat", std::string(512, '\x33'));
    const std::string sencFragment = box("moof", box("traf", box("tfhd", "") + fullBox("senc", std::string(4, '\0'))))
                                     + box("mdat", std::string(512, '\x33'));
    // A transport stream packet whose payload happens to spell an encrypted movie.
    std::string ts = std::string("\x47\x40\x00\x10", 4) + encrypted;
    ts.resize(188 * 4, '\xff');
    const struct
    {
        const char *name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"init section and fragment in one", ftyp + encrypted + fragment, true},
        {"clear init section and fragment", ftyp + movie(sampleEntry("avc1")) + fragment, false},
        {"styp before a fragment whose group encrypts", box("styp", "msdhmsdh") + groupFragment, true},
        {"styp before a fragment with sample encryption only", box("styp", "msdhmsdh") + sencFragment, false},
        {"clear fragment", box("styp", "msdhmsdh") + fragment, false},
        {"transport stream", ts, false},
        {"SAMPLE-AES transport stream", transportStream({{0xDB, privateData("zavc")}}), true},
        {"encrypted WebM head", header() + segment(tracks(track(1, "V_VP9", encryptedContent())) + cluster(512)), true},
        {"a later cluster", cluster(512) + tracks(track(1, "V_VP9", encryptedContent())), false},
        {"too short", std::string("\0\0\0", 3), false},
        {"empty", std::string(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrmProtection::ofPieceBytes(c.bytes.data(), c.bytes.size()).found, c.found);
    }
    EXPECT_FALSE(DrmProtection::ofPieceBytes(nullptr, 0).found);
    // A file's first fragment tells what its movie box may not: the movie box says its samples
    // are clear by default and the fragment's group encrypts them, with the systems the movie
    // box names. Later fragments are read too: a clear lead does not make the file clear.
    const std::string clearByDefault = ftyp + movie(sampleEntry("encv", protectionInfo("cenc", false)), pssh("9a04f07998404286ab92e65be0885f95"));
    const DrmProtection first = ofFileHolding(clearByDefault + groupFragment, DrmProtection::ofIsoFile);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.systems, std::vector<std::string>{"PlayReady"});
    EXPECT_TRUE(ofFileHolding(clearByDefault + fragment + groupFragment, DrmProtection::ofIsoFile).found);
    EXPECT_FALSE(ofFileHolding(ftyp + movie(sampleEntry("avc1")) + sencFragment, DrmProtection::ofIsoFile).found);
}

// Matroska/WebM: a track whose content is encrypted, as bytes (an init section) and as a file,
// wherever the tracks stand before the media; a track only compressed, or one whose encryption
// says "not encrypted", is clear.
TEST(corvidashDrmProtection, MatroskaTracksShowEncryption)
{
    using namespace MatroskaBytes;
    const std::string info = element(0x1549A966, number(0x2AD7B1, 0x0F));
    const std::string video = track(1, "V_VP9");
    const std::string sound = track(2, "A_OPUS");
    const std::string media = cluster(4096);
    const struct
    {
        const char *name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"clear", header() + segment(info + tracks(video + sound) + media), false},
        {"encrypted picture", header() + segment(info + tracks(track(1, "V_VP9", encryptedContent()) + sound) + media), true},
        {"encrypted sound", header() + segment(info + tracks(video + track(2, "A_OPUS", encryptedContent())) + media), true},
        {"a key without an algorithm", header() + segment(tracks(track(1, "V_VP8", encryptedContent(0, true)))), true},
        {"not encrypted, as it says", header() + segment(tracks(track(1, "V_VP8", encryptedContent(0, false))) + media), false},
        {"only compressed", header() + segment(tracks(track(1, "S_TEXT/UTF8", compressedContent())) + media), false},
        // A live stream's segment has no size; a large attachment may stand before the tracks.
        {"live", header() + segment(info + tracks(track(1, "V_VP9", encryptedContent())) + media, true), true},
        {"behind an attachment", header() + segment(element(0x1941A469, std::string(300000, '\x11')) + tracks(track(1, "V_VP9", encryptedContent())) + media), true},
        // What stands after the first cluster is not read.
        {"after the media", header() + segment(media + tracks(track(1, "V_VP9", encryptedContent()))), false},
        // Hostile: a zero byte where an identifier begins, sizes past the end, ISO boxes after an EBML header.
        {"zero byte", header() + std::string(1, '\0') + segment(tracks(track(1, "V_VP9", encryptedContent()))), false},
        {"size past the end", header() + segment(tracks(track(1, "V_VP9", encryptedContent()))).substr(0, 40) + std::string("\x18\x53\x80\x67\x01\x7f\xff\xff\xff\xff\xff\xff", 12), false},
        {"not EBML", std::string("\x1a\x45\xdf") + segment(tracks(track(1, "V_VP9", encryptedContent()))), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrmProtection::ofMatroskaBytes(c.bytes.data(), c.bytes.size()).found, c.found);
        EXPECT_EQ(DrmProtection::ofMediaBytes(c.bytes.data(), c.bytes.size()).found, c.found);
        const DrmProtection p = ofFileHolding(c.bytes, DrmProtection::ofMediaFile);
        EXPECT_EQ(p.found, c.found);
        EXPECT_TRUE(p.systems.empty()) << "WebM names no system";
    }
    // A track cut off inside its key identifier is read as far as it goes.
    const std::string cut = (header() + segment(tracks(track(1, "V_VP9", encryptedContent())) + media)).substr(0, 180);
    EXPECT_TRUE(DrmProtection::ofMatroskaBytes(cut.data(), cut.size()).found);
    // Segments nested far deeper than any file's are read no further, not down the stack.
    std::string deep = tracks(track(1, "V_VP9", encryptedContent()));
    for (int i = 0; i < 5000; ++i)
        deep = segment(deep);
    deep = header() + deep;
    EXPECT_FALSE(DrmProtection::ofMatroskaBytes(deep.data(), deep.size()).found);
}

// A manifest offers only its clear streams; where every stream is protected it offers none and
// says by which systems.
TEST(corvidashDrmProtection, AManifestOffersOnlyItsClearStreams)
{
    const struct
    {
        const char *name;
        std::string manifest;
        std::vector<std::string> offered;
        std::vector<std::string> systems;
        bool found;
    } cases[] = {
        {"picture protected by scheme and system", manifestOf(set(kVideo, std::string(kCenc) + kWidevine, "<Representation id='v' bandwidth='1'/>")), {}, {"Widevine"}, true},
        {"protection on the representation",
         manifestOf(set(kVideo, "", "<Representation id='v1' bandwidth='1'/><Representation id='v2' bandwidth='2'>" + std::string(kPlayReady) + "</Representation>")),
         {"v1"},
         {"PlayReady"},
         true},
        {"a clear set beside a protected one",
         manifestOf(set(kVideo, std::string(kCenc) + kPlayReady + kWidevine, "<Representation id='drm' bandwidth='9'/>")
                    + set(kVideo, "", "<Representation id='clear' bandwidth='1'/>")),
         {"clear"},
         {"PlayReady", "Widevine"},
         true},
        {"picture and sound protected",
         manifestOf(set(kVideo, kPlayReady, "<Representation id='v' bandwidth='1'/>") + set(kSound, kWidevine, "<Representation id='a' bandwidth='1'/>")),
         {},
         {"PlayReady", "Widevine"},
         true},
        // A clear picture whose only sound is protected would pass for the whole video.
        {"only the sound protected",
         manifestOf(set("mimeType='video/mp4' codecs='avc1.64001f'", "", "<Representation id='v' bandwidth='1'/>")
                    + set(kSound, kCenc, "<Representation id='a' bandwidth='1'/>")),
         {},
         {},
         true},
        // Clear sound beside a protected picture is not the video.
        {"only the picture protected",
         manifestOf(set(kVideo, kWidevine, "<Representation id='v' bandwidth='1'/>") + set(kSound, "", "<Representation id='a' bandwidth='1'/>")),
         {},
         {"Widevine"},
         true},
        // A manifest of sound alone keeps its clear tracks.
        {"sound only, one track protected",
         manifestOf(set(kSound, "", "<Representation id='a1' bandwidth='1'/>") + set(kSound, kPlayReady, "<Representation id='a2' bandwidth='2'/>")),
         {"a1"},
         {"PlayReady"},
         true},
        {"clear", manifestOf(set(kVideo, "", "<Representation id='v' bandwidth='1'/>") + set(kSound, "", "<Representation id='a' bandwidth='1'/>")), {"v", "a"}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DrmProtection protection;
        const auto medias = PageSniffer::dashMedias(c.manifest, "http://media.test/show.mpd", nullptr, &protection);
        EXPECT_EQ(idsOf(medias), c.offered);
        EXPECT_EQ(protection.found, c.found);
        EXPECT_EQ(protection.systems, c.systems);
    }
}

namespace {

std::string u32(uint32_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
    return out;
}

// A track of the movie box: its header (version 0) names it, its sample table holds entry and
// any sample groups.
std::string trackBox(uint32_t id, const std::string &entry, const std::string &groups = {})
{
    const std::string tkhd = fullBox("tkhd", std::string(8, '\0') + u32(id) + std::string(68, '\0'));
    const std::string stsd = fullBox("stsd", std::string("\0\0\0\1", 4) + entry);
    return box("trak", tkhd + box("mdia", box("minf", box("stbl", stsd + groups))));
}

// A sample-to-group box of 'seig' (version 0): runs of samples, each to a group description
// index (0: none, up to 0x10000: the movie box's, above: the fragment's own).
std::string seigMap(std::initializer_list<std::pair<uint32_t, uint32_t>> runs)
{
    std::string body = "seig" + u32(static_cast<uint32_t>(runs.size()));
    for (const auto &[count, index] : runs)
        body += u32(count) + u32(index);
    return fullBox("sbgp", body);
}

// A fragment of samples of track id, with its own boxes (sample groups, a sample encryption
// box), and its media.
std::string fragmentOf(uint32_t id, uint32_t samples, const std::string &boxes = {})
{
    return box("moof", fullBox("mfhd", u32(1)) + box("traf", fullBox("tfhd", u32(id)) + fullBox("trun", u32(samples)) + boxes))
           + box("mdat", std::string(3000, '\x5a'));
}

} // namespace

// A file whose encrypted sample entries say clear by default is judged fragment by fragment, as
// a player decides sample by sample: a fragment encrypts where a sample group its samples are
// mapped to encrypts (the fragment's own, or the movie box's), or where its unmapped samples
// fall to a default that does. The walk reads each box once, the media only by its header, and
// says which fragment encrypts as soon as that fragment's bytes join those before it.
TEST(corvidashDrmProtection, AFragmentedFileIsJudgedFragmentByFragment)
{
    using State = DrmProtection::HeadVerdict::State;
    const std::string ftyp = box("ftyp", std::string("isom\0\0\2\0isomiso2", 16));
    const std::string keyedLater = sampleEntry("encv", protectionInfo("cenc", false));
    const std::string mvex = box("mvex", fullBox("trex", u32(1) + std::string(16, '\0')));
    const auto clearMovie = [&](const std::string &groups = {}) { return box("moov", trackBox(1, keyedLater, groups) + mvex); };
    const std::string own = seigGroups({true}) + seigMap({{10, 0x10001}});
    const std::string ownClear = seigGroups({false}) + seigMap({{10, 0x10001}});
    const auto lead = [&](int clear, const std::string &later, int laterCount = 3) {
        std::string out;
        for (int i = 0; i < clear; ++i)
            out += fragmentOf(1, 10, ownClear);
        for (int i = 0; i < laterCount; ++i)
            out += fragmentOf(1, 10, later);
        return out;
    };
    const struct
    {
        const char *name;
        std::string file;
        State state;
        int fragment; // Protected: which one
    } cases[] = {
        {"clear lead of five, then a group that encrypts", ftyp + clearMovie() + lead(5, own), State::Protected, 6},
        {"only the last fragment encrypts", ftyp + clearMovie() + lead(7, ownClear) + fragmentOf(1, 10, own), State::Protected, 11},
        {"every fragment clear", ftyp + clearMovie() + lead(8, ownClear), State::Clear, 0},
        // The movie box describes a clear and an encrypting group; the fragments switch the
        // index they map their samples to.
        {"movie groups, the map switches to the encrypting one", ftyp + clearMovie(seigGroups({false, true})) + lead(2, seigMap({{10, 2}})), State::Protected, 3},
        {"movie groups, always the clear one", ftyp + clearMovie(seigGroups({false, true})) + lead(0, seigMap({{10, 1}}), 4), State::Clear, 0},
        // The fragment's own description with two entries: the map decides which applies.
        {"own groups, the map picks the clear entry", ftyp + clearMovie() + lead(3, seigGroups({false, true}) + seigMap({{10, 0x10001}})), State::Clear, 0},
        {"own groups, some samples to the encrypting entry", ftyp + clearMovie() + lead(1, seigGroups({false, true}) + seigMap({{6, 0x10001}, {4, 0x10002}})), State::Protected, 2},
        {"a run of no samples maps nothing", ftyp + clearMovie() + lead(2, seigGroups({true}) + seigMap({{0, 0x10001}, {10, 0}})), State::Clear, 0},
        // Samples beyond the map fall to the track's default, clear here.
        {"samples beyond the map", ftyp + clearMovie() + lead(2, seigGroups({false, true}) + seigMap({{4, 0x10001}})), State::Clear, 0},
        // An encrypting group that nothing maps: taken as encrypted, as a stream's piece is.
        {"encrypting group, no map", ftyp + clearMovie() + lead(4, seigGroups({true})), State::Protected, 5},
        // A sample encryption box, or a group of the fragment's track that has no encrypted
        // entry, is no protection.
        {"sample encryption box alone", ftyp + clearMovie() + lead(3, fullBox("senc", std::string(4, '\0'))), State::Clear, 0},
        {"groups of a track without encrypted entries", ftyp + box("moov", trackBox(1, keyedLater) + trackBox(2, sampleEntry("avc1")) + mvex) + fragmentOf(2, 10, own), State::Clear, 0},
        {"a track the movie box does not name", ftyp + clearMovie() + fragmentOf(1, 10, ownClear) + fragmentOf(9, 10, own), State::Protected, 2},
        // Unreadable: the walk stops and says so, the whole file judges.
        {"a box past the end", ftyp + clearMovie() + fragmentOf(1, 10, own).substr(0, 40), State::Unknown, 0},
        {"not ISO media", std::string("ID3\3\0\0\0\0\0\0") + std::string(500, '\x77'), State::Unknown, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t total = static_cast<int64_t>(c.file.size());
        // Every byte at hand: the verdict, and what was read for it.
        int64_t read = 0;
        DrmProtection::FragmentWalk whole;
        const auto all = [&](int64_t first, int64_t end, std::string &out) {
            EXPECT_GE(first, 0);
            EXPECT_LE(end, total);
            read += end - first;
            out = c.file.substr(static_cast<size_t>(first), static_cast<size_t>(end - first));
            return true;
        };
        const auto step = whole.advance(total, all);
        EXPECT_EQ(step.state, c.state);
        EXPECT_EQ(step.fragment, c.fragment);
        if (c.state != State::Unknown) {
            EXPECT_LT(read, total / 2) << "the media is read by its headers only";
        }

        // The same bytes arriving a few kilobytes at a time: the verdict comes with the bytes of
        // the fragment that gives it, and no byte is read twice but the headers it waited at.
        DrmProtection::FragmentWalk arriving;
        int64_t have = 0, readArriving = 0, waits = 0;
        const auto some = [&](int64_t first, int64_t end, std::string &out) {
            if (end > have)
                return false;
            readArriving += end - first;
            out = c.file.substr(static_cast<size_t>(first), static_cast<size_t>(end - first));
            return true;
        };
        DrmProtection::FragmentWalk::Step last;
        for (have = 0;; have = std::min(total, have + 1500)) {
            last = arriving.advance(have == total ? total : -1, some);
            if (last.state != State::NeedBytes || have == total)
                break;
            EXPECT_GT(last.end, have) << "it waits only for bytes not at hand";
            ++waits;
        }
        EXPECT_EQ(last.state, c.state);
        EXPECT_EQ(last.fragment, c.fragment);
        if (c.state == State::Protected) {
            // The end of the fragment that encrypts: the verdict came with the step that brought it.
            int64_t at = 0, moofEnd = 0;
            for (int moofs = 0; moofs < c.fragment && at + 8 <= total;) {
                const auto *p = reinterpret_cast<const unsigned char *>(c.file.data() + at);
                const int64_t size = (int64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
                if (c.file.compare(static_cast<size_t>(at) + 4, 4, "moof") == 0 && ++moofs == c.fragment)
                    moofEnd = at + size;
                at += size;
            }
            EXPECT_GE(have, moofEnd);
            EXPECT_LT(have, moofEnd + 1500);
        }
        EXPECT_LE(readArriving, read + waits * 16);
        EXPECT_EQ(arriving.fragmentsRead(), whole.fragmentsRead());
    }
    // A resumed walk on bytes that name the encrypting fragment before any arrives; the
    // systems its pssh boxes name come with the verdict.
    const std::string named = ftyp + box("moov", trackBox(1, keyedLater) + mvex + pssh("edef8ba979d64acea3c827dcd51d21ed")) + lead(2, own);
    DrmProtection::FragmentWalk walk;
    const auto step = walk.advance(static_cast<int64_t>(named.size()), [&](int64_t first, int64_t end, std::string &out) {
        out = named.substr(static_cast<size_t>(first), static_cast<size_t>(end - first));
        return true;
    });
    EXPECT_EQ(step.state, State::Protected);
    EXPECT_EQ(step.fragment, 3);
    EXPECT_EQ(step.systems, std::vector<std::string>{"Widevine"});
    // A whole file: read to its last fragment, where its head and first fragment are clear.
    EXPECT_TRUE(ofFileHolding(ftyp + clearMovie() + lead(5, own), DrmProtection::ofMediaFile).found);
    EXPECT_FALSE(ofFileHolding(ftyp + clearMovie() + lead(8, ownClear), DrmProtection::ofMediaFile).found);
    // The head says so: clear, with the fragments left to decide.
    const std::string file = ftyp + clearMovie() + lead(5, own);
    const auto head = DrmProtection::ofFileHead(static_cast<int64_t>(file.size()), [&](int64_t first, int64_t end, std::string &out) {
        out = file.substr(static_cast<size_t>(first), static_cast<size_t>(end - first));
        return true;
    });
    EXPECT_EQ(head.state, State::Clear);
    EXPECT_TRUE(head.fragmentsDecide);
}
