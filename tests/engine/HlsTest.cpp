#include "EngineFixture.h"
#include "support/ScopedVariable.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QString>

#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace EngineTestData;
using namespace std::chrono_literals;

namespace {

std::string encrypt(const std::string &plain, const uint8_t key[16], const uint8_t iv[16])
{
    const size_t pad = 16 - plain.size() % 16;
    std::string data = plain + std::string(pad, static_cast<char>(pad));
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, key);
    uint8_t chain[16];
    memcpy(chain, iv, 16);
    auto *bytes = reinterpret_cast<uint8_t *>(data.data());
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(aes128_encrypt), 16, chain, data.size(), bytes, bytes);
    return data;
}

} // namespace

class corvidashHls : public EngineFixture
{
protected:
    // Serves a media playlist of count segments under /hls/<name>/ and returns
    // what the finished file must hold.
    // tweak, when given, changes the resource of each segment (by index) before it is served.
    std::string serve(const std::string &name, int count, const std::string &keyMode, bool withMap, int delayMs = 0,
                      const std::function<void(int, LoopbackServer::Resource &)> &tweak = nullptr)
    {
        const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        std::string playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:5\n";
        std::string expected;
        if (withMap) {
            LoopbackServer::Resource init;
            init.body = "INIT-SECTION" + bytes(1000, 99);
            server.add("/hls/" + name + "/init.mp4", init);
            playlist += "#EXT-X-MAP:URI=\"init.mp4\"\n";
            expected += init.body;
        }
        if (keyMode != "none") {
            LoopbackServer::Resource k;
            k.body.assign(reinterpret_cast<const char *>(key), 16);
            server.add("/keys/" + name + ".key", k);
            playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/" + name + ".key\"";
            if (keyMode == "explicit-iv")
                playlist += ",IV=0x000102030405060708090a0b0c0d0e0f";
            playlist += "\n";
        }
        for (int i = 0; i < count; ++i) {
            const std::string plain = bytes(20000 + 997 * static_cast<size_t>(i), static_cast<unsigned>(100 + i));
            expected += plain;
            LoopbackServer::Resource seg;
            seg.delayMs = delayMs;
            seg.contentType = "video/mp2t";
            if (keyMode == "none") {
                seg.body = plain;
            } else {
                uint8_t iv[16] = {};
                if (keyMode == "explicit-iv") {
                    for (int b = 0; b < 16; ++b)
                        iv[b] = static_cast<uint8_t>(b);
                } else {
                    iv[15] = static_cast<uint8_t>(5 + i); // the media sequence number
                }
                seg.body = encrypt(plain, key, iv);
            }
            if (tweak)
                tweak(i, seg);
            const std::string segName = "seg" + std::to_string(i) + ".ts";
            server.add("/hls/" + name + "/" + segName, seg);
            playlist += "#EXTINF:2.0,\n" + segName + "\n";
        }
        playlist += "#EXT-X-ENDLIST\n";
        LoopbackServer::Resource list;
        list.body = playlist;
        list.contentType = "application/vnd.apple.mpegurl";
        server.add("/hls/" + name + "/index.m3u8", list);
        return expected;
    }
};

TEST_F(corvidashHls, MediaPlaylistBecomesOneStreamInOrder)
{
    struct Case
    {
        const char *name;
        const char *key;
        bool map;
        bool turbo;
    };
    for (const Case &c : {Case{"clear", "none", false, false}, Case{"clear-turbo", "none", false, true},
                          Case{"aes-seq", "sequence-iv", false, false}, Case{"aes-iv-turbo", "explicit-iv", true, true},
                          Case{"fmp4", "none", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string expected = serve(c.name, 12, c.key, c.map);
        log.clear();
        const std::string target = path(std::string(c.name) + ".ts");
        ASSERT_EQ(download(server.url("/hls/" + std::string(c.name) + "/index.m3u8"), target, false, c.turbo), 0);
        expectWellFormed(0);
        EXPECT_EQ(readFile(target), expected);
        EXPECT_EQ(log.last().downloaded, static_cast<int64_t>(expected.size()));
        EXPECT_FALSE(exists(target + ".cvctl"));
        if (std::string(c.key) != "none") {
            EXPECT_EQ(server.requests("/keys/" + std::string(c.name) + ".key"), 1);
        }
    }
}

// A playlist is known by its first line, under an address without an ending and whatever type it
// is served as, from a server that takes ranges or not, and when it outgrows the first range a
// download asks for.
TEST_F(corvidashHls, APlaylistIsKnownByItsFirstBytesWhateverItsAddressAndType)
{
    const std::string expected = serve("bytes", 3, "none", false);
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (int i = 0; i < 3; ++i)
        list += "#EXTINF:2.0,\nseg" + std::to_string(i) + ".ts\n";
    list += "#EXT-X-ENDLIST\n";
    std::string padded = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    while (padded.size() < (1200u << 10))
        padded += "#X-PADDING:" + std::string(100, 'p') + "\n";
    padded += list.substr(list.find("#EXTINF"));
    const struct
    {
        const char *name;
        std::string body;
        const char *type;
        bool ranges;
    } cases[] = {
        {"as bytes", list, "application/octet-stream", true},
        {"as text, no ranges", list, "text/plain", false},
        {"after a byte-order mark", "\xEF\xBB\xBF\r\n" + list, "application/octet-stream", true},
        {"larger than the first range", padded, "application/octet-stream", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer::Resource resource;
        resource.body = c.body;
        resource.contentType = c.type;
        resource.ranges = c.ranges;
        const std::string address = "/hls/bytes/stream" + std::to_string(n++);
        server.add(address, resource);
        const std::string target = path(std::string("bytes-") + std::to_string(n) + ".ts");
        ASSERT_EQ(download(server.url(address + "?id=5"), target, false, false), 0);
        EXPECT_EQ(readFile(target), expected);
    }
}

TEST_F(corvidashHls, TurboFetchesSegmentsInParallel)
{
    const std::string expected = serve("slow", 40, "none", false, 60);
    ASSERT_EQ(download(server.url("/hls/slow/index.m3u8"), path("slow.ts"), false, true), 0);
    EXPECT_EQ(readFile(path("slow.ts")), expected);
    EXPECT_GE(server.maxConcurrentOverall(), 4);
    int requests = 0;
    for (int i = 0; i < 40; ++i)
        requests += server.requests("/hls/slow/seg" + std::to_string(i) + ".ts");
    EXPECT_EQ(requests, 40);
}

TEST_F(corvidashHls, MasterPlaylistDownloadsItsBestVariant)
{
    const std::string expected = serve("best", 3, "none", false);
    serve("worst", 2, "none", false);
    LoopbackServer::Resource master;
    master.body = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=320x180\n/hls/worst/index.m3u8\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\n/hls/best/index.m3u8\n";
    master.contentType = "application/x-mpegURL";
    server.add("/master.m3u8", master);
    ASSERT_EQ(download(server.url("/master.m3u8"), path("master.ts")), 0);
    EXPECT_EQ(readFile(path("master.ts")), expected);
}

// What the page's requests carried goes with the stream's requests as the page sent it: its
// Referer to every host (the whole page address to its own origin, the origin alone to another),
// its script's header only to the host it went to; what the engine sets itself is not taken.
TEST_F(corvidashHls, WhatThePagesRequestsCarriedGoesOnlyWhereThePageSentIt)
{
    LoopbackServer pieces("127.0.0.2");
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/carried.key\"\n";
    const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    LoopbackServer::Resource k;
    k.body.assign(reinterpret_cast<const char *>(key), 16);
    server.add("/keys/carried.key", k);
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string plain = bytes(9000 + static_cast<size_t>(i), static_cast<unsigned>(40 + i));
        expected += plain;
        uint8_t iv[16] = {};
        iv[15] = static_cast<uint8_t>(i);
        LoopbackServer::Resource seg;
        seg.body = encrypt(plain, key, iv);
        pieces.add("/p/seg" + std::to_string(i) + ".ts", seg);
        playlist += "#EXTINF:2.0,\n" + pieces.url("/p/seg" + std::to_string(i) + ".ts") + "\n";
    }
    LoopbackServer::Resource list;
    list.body = playlist + "#EXT-X-ENDLIST\n";
    list.contentType = "application/vnd.apple.mpegurl";
    server.add("/show/list.m3u8", list);
    const std::string page = server.url("/show/page.html?id=7");
    const std::string origin = server.url("/");
    struct Case
    {
        const char *name;
        std::string policy;
        std::string ownReferer;   // what the page's own host gets
        std::string otherReferer; // what the pieces' host gets
    };
    for (const Case &c : {Case{"the default policy", "", page, origin}, Case{"no-referrer", "no-referrer", "", ""},
                          Case{"unsafe-url", "unsafe-url", page, page}, Case{"same-origin", "same-origin", page, ""}}) {
        SCOPED_TRACE(c.name);
        requestHeaders = "referrer\t" + page + "#at-1:00\t" + c.policy + "\n" + "header\t127.0.0.1\tX-Token\tt0k3n\n"
                         + "header\t127.0.0.1\tCookie\tstolen=1\n" + "header\t127.0.0.1\tRange\tbytes=5-\n";
        ::unlink(path("carried.ts").c_str());
        ASSERT_EQ(download(server.url("/show/list.m3u8"), path("carried.ts")), 0);
        EXPECT_EQ(readFile(path("carried.ts")), expected);
        for (const std::string &p : {std::string("/show/list.m3u8"), std::string("/keys/carried.key")}) {
            EXPECT_EQ(server.headerValues(p, "x-token").back(), "t0k3n") << p;
            EXPECT_EQ(server.headerValues(p, "referer").back(), c.ownReferer) << p;
            EXPECT_EQ(server.headerValues(p, "cookie").back(), "") << p;
            EXPECT_NE(server.headerValues(p, "range").back(), "bytes=5-") << p;
        }
        for (int i = 0; i < 3; ++i) {
            const std::string p = "/p/seg" + std::to_string(i) + ".ts";
            EXPECT_EQ(pieces.headerValues(p, "x-token").back(), "") << p;
            EXPECT_EQ(pieces.headerValues(p, "referer").back(), c.otherReferer) << p;
        }
    }
    // A file fetched over several connections carries it on each.
    LoopbackServer::Resource file;
    file.body = bytes(3 << 20, 7);
    server.add("/show/film.bin", file);
    requestHeaders = "header\t127.0.0.1\tX-Token\tt0k3n\n";
    ASSERT_EQ(download(server.url("/show/film.bin"), path("film.bin"), false, true), 0);
    EXPECT_EQ(readFile(path("film.bin")), file.body);
    for (const std::string &value : server.headerValues("/show/film.bin", "x-token"))
        EXPECT_EQ(value, "t0k3n");
}

TEST_F(corvidashHls, StopAndResumeContinuesAtTheNextSegment)
{
    const int count = 60;
    const std::string expected = serve("resume", count, "sequence-iv", false, 60);
    const std::string target = path("resume.ts");
    // A segment well past the stop point is held until the stop: a late stop still comes first.
    const std::string held = "/hls/resume/seg20.ts";
    server.gate(held, 0);
    std::thread run([&] { download(server.url("/hls/resume/index.m3u8"), target); });
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (log.lastDownloaded() < 200000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    stopRun(run);
    server.release(held);
    ASSERT_FALSE(exists(target));
    ASSERT_TRUE(exists(target + ".cvctl"));
    log.clear();
    ASSERT_EQ(download(server.url("/hls/resume/index.m3u8"), target, true), 0);
    EXPECT_EQ(readFile(target), expected);
    int refetched = 0;
    for (int i = 0; i < count; ++i)
        refetched += server.requests("/hls/resume/seg" + std::to_string(i) + ".ts") - 1;
    // Only what was in flight, or fetched while an earlier segment still was, comes again:
    // eight transfers and a window of twice that ahead of the writer.
    EXPECT_LE(refetched, 20);
}

TEST_F(corvidashHls, PiecesFetchedTogetherAreWrittenInOrder)
{
    // Answers come back scrambled: a later segment often arrives before an earlier one.
    const int count = 24;
    const std::string expected = serve("scrambled", count, "none", false, 0, [](int i, LoopbackServer::Resource &seg) {
        seg.delayMs = 10 + (i * 5 % 8) * 12;
    });
    // Eight after the first (which is read alone, to know the stream) are held until all eight
    // are asked for: eight at a time is then what the client does, not what a busy machine
    // happened to let overlap.
    const auto segment = [](int i) { return "/hls/scrambled/seg" + std::to_string(i) + ".ts"; };
    for (int i = 1; i <= 8; ++i)
        server.gate(segment(i), 0);
    int status = -1;
    std::thread run([&] { status = download(server.url("/hls/scrambled/index.m3u8"), path("scrambled.ts")); });
    const auto asked = [&] {
        int n = 0;
        for (int i = 1; i <= 8; ++i)
            n += server.concurrent(segment(i));
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (asked() < 8 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(asked(), 8) << "eight segments were not asked for together";
    for (int i = 1; i <= 8; ++i)
        server.release(segment(i));
    run.join();
    ASSERT_EQ(status, 0);
    expectWellFormed(0);
    EXPECT_EQ(readFile(path("scrambled.ts")), expected);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(server.requests("/hls/scrambled/seg" + std::to_string(i) + ".ts"), 1) << i;
    // Several at a time without turbo, but never more than the polite number; and over
    // connections that carry one segment after another.
    EXPECT_EQ(server.maxConcurrentOverall(), 8);
    EXPECT_LE(server.connectionsAccepted(), 8 + 1); // the segments' and the playlist's
}

TEST_F(corvidashHls, AFailingSegmentIsFetchedAgainAlone)
{
    const int count = 16;
    const std::string expected = serve("flaky", count, "sequence-iv", false, 20, [](int i, LoopbackServer::Resource &seg) {
        if (i == 5) {
            seg.dropAfter = 1000; // the first answer breaks off
            seg.drops = 1;
        }
    });
    ASSERT_EQ(download(server.url("/hls/flaky/index.m3u8"), path("flaky.ts")), 0);
    EXPECT_EQ(readFile(path("flaky.ts")), expected);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(server.requests("/hls/flaky/seg" + std::to_string(i) + ".ts"), i == 5 ? 2 : 1) << i;
}

TEST_F(corvidashHls, BrokenPlaylistsAndKeysAreErrors)
{
    struct Case
    {
        const char *name;
        std::string playlist;
        int expected;
    };
    LoopbackServer::Resource shortKey;
    shortKey.body = "0123456789";
    server.add("/short.key", shortKey);
    LoopbackServer::Resource seg;
    seg.body = std::string(32, 'x');
    server.add("/s.ts", seg);
    LoopbackServer::Resource live;
    live.body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/s.ts\n";
    server.add("/live.m3u8", live);
    const Case cases[] = {
        {"no-segments", "#EXTM3U\n#EXT-X-ENDLIST\n", CORVIDASH_INVALID_URL},
        {"garbage-range", "#EXTM3U\n#EXT-X-BYTERANGE:abc\n/s.ts\n#EXT-X-ENDLIST\n", CORVIDASH_INVALID_URL},
        {"short-key", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/short.key\"\n#EXTINF:1,\n/s.ts\n#EXT-X-ENDLIST\n",
         CORVIDASH_INVALID_URL},
        // Keys of a key system: protected, refused before any segment (the key is never asked for).
        {"sample-aes", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"/short.key\"\n#EXTINF:1,\n/s.ts\n#EXT-X-ENDLIST\n",
         CORVIDASH_PROTECTED},
        {"aes-with-key-format",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n#EXTINF:1,\n/s.ts\n"
         "#EXT-X-ENDLIST\n",
         CORVIDASH_PROTECTED},
        {"missing-segment", "#EXTM3U\n#EXTINF:1,\n/nothing.ts\n#EXT-X-ENDLIST\n", CORVIDASH_INVALID_URL},
        // Without an end tag the list may still grow: a live stream, refused rather than cut short.
        {"live", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/s.ts\n", CORVIDASH_LIVE_STREAM},
        {"event-still-open", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:1,\n/s.ts\n", CORVIDASH_LIVE_STREAM},
        {"live-master", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/live.m3u8\n", CORVIDASH_LIVE_STREAM},
        // Its sound is a playlist of its own, which one download cannot join: refused, not saved without it.
        {"master-with-sound-apart",
         "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",DEFAULT=YES,URI=\"/live.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\n/no-segments.m3u8\n",
         CORVIDASH_INVALID_URL},
        {"binary", std::string("#EXTM3U\n\0\0\x01", 11), CORVIDASH_INVALID_URL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer::Resource list;
        list.body = c.playlist;
        list.contentType = "application/vnd.apple.mpegurl";
        server.add(std::string("/") + c.name + ".m3u8", list);
        log.clear();
        const std::string target = path(std::string(c.name) + ".ts");
        EXPECT_EQ(download(server.url(std::string("/") + c.name + ".m3u8"), target), c.expected);
        expectWellFormed(c.expected);
        EXPECT_FALSE(exists(target));
    }
}

// The disk a stream is written to stops taking it while its pieces come: full from elsewhere (a
// small real disk with little room left, the engine told of plenty), or the engine's reserve
// reached. The run fails with the write; what was written stays in the file, and every piece
// received and not written (the one the full disk cut, those waiting their turn, those on their
// way) is held off that disk, in the folder for it or, where that is on the full disk too, in
// the state folder. The run after the wait asks for no piece again: the stream comes whole, each
// piece decrypted and each init section written once.
TEST_F(corvidashHls, NoPieceReceivedBeforeTheDiskStoppedTakingItIsFetchedAgain)
{
    const struct
    {
        const char *name;
        const char *key;
        bool map;
        bool reserve;        // the engine's reserve is reached; else a real disk fills
        bool heldOnFullDisk; // the folder for held pieces is on the disk that filled
    } cases[] = {{"full", "none", false, false, false},
                 {"full-aes-fmp4", "sequence-iv", true, false, false},
                 {"reserve", "none", false, true, false},
                 {"held-on-the-full-disk", "none", false, false, true}};
    const int count = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable variables[] = {ScopedVariable("CORVIDASH_FREE_BYTES"), ScopedVariable("CORVIDASH_DISK_RESERVE"),
                                            ScopedVariable("CORVIDASH_OPEN_RESERVE"), ScopedVariable("CORVIDASH_DISK_SIZE"),
                                            ScopedVariable("CORVIDASH_HELD_DIR"), ScopedVariable("CORVIDASH_SPARE_STATE_DIR")};
        std::unique_ptr<SmallDisk> disk;
        std::string target = path(std::string(c.name) + ".ts");
        if (!c.reserve) {
            disk = std::make_unique<SmallDisk>(QString::fromStdString(path(std::string("disk-") + c.name)));
            if (!disk->mounted()) {
                std::printf("%s: skipped, no small disk can be mounted here\n", c.name);
                continue;
            }
            target = path(std::string("disk-") + c.name + "/" + c.name + ".ts");
            // Told of plenty: the disk itself refuses the write.
            setenv("CORVIDASH_FREE_BYTES", std::to_string(int64_t(8) << 30).c_str(), 1);
        } else {
            // A pretend disk with room for about half the stream.
            setenv("CORVIDASH_FREE_BYTES", "300000", 1);
            setenv("CORVIDASH_DISK_RESERVE", "0", 1);
            setenv("CORVIDASH_OPEN_RESERVE", "0", 1);
            setenv("CORVIDASH_DISK_SIZE", "1000000", 1);
        }
        const std::string held = c.heldOnFullDisk ? path(std::string("disk-") + c.name + "/held") : path(std::string("held-") + c.name);
        const std::string state = path(std::string("state-") + c.name);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(held)) && QDir().mkpath(QString::fromStdString(state)));
        setenv("CORVIDASH_HELD_DIR", held.c_str(), 1);
        setenv("CORVIDASH_SPARE_STATE_DIR", state.c_str(), 1);
        const std::string expected = serve(c.name, count, c.key, c.map);
        if (disk) {
            ASSERT_TRUE(disk->fill(200 * 1024));
        }
        const std::string address = server.url("/hls/" + std::string(c.name) + "/index.m3u8");
        EXPECT_EQ(download(address, target), CORVIDASH_WRITE_FAILED);
        EXPECT_FALSE(exists(target));
        const int64_t kept = fileSize(target + ".cvpart");
        EXPECT_GT(kept, 40000) << "nothing written before the disk stopped taking it";
        EXPECT_LT(kept, static_cast<int64_t>(expected.size()));
        const QString heldIn = QString::fromStdString(c.heldOnFullDisk ? state : held);
        EXPECT_EQ(QDir(heldIn).entryList({QStringLiteral("*.cvheld")}, QDir::Files).size(), 1) << "no piece held";

        if (disk)
            disk->makeRoom();
        else
            setenv("CORVIDASH_FREE_BYTES", std::to_string(int64_t(8) << 30).c_str(), 1);
        log.clear();
        ASSERT_EQ(download(address, target, true), CORVIDASH_OK);
        EXPECT_EQ(readFile(target), expected);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(server.requests("/hls/" + std::string(c.name) + "/seg" + std::to_string(i) + ".ts"), 1) << "piece " << i;
        if (c.map) {
            EXPECT_EQ(server.requests("/hls/" + std::string(c.name) + "/init.mp4"), 1);
        }
        EXPECT_TRUE(QDir(heldIn).entryList({QStringLiteral("*.cvheld*")}, QDir::Files).isEmpty()) << "held pieces left once written";
    }
}
