// A finished download is one version of the server's file, whole: a file replaced on the
// server mid-way, a server that lies about ranges or encodes what was asked for plain, and a
// redirect the engine refuses. Judged by the saved bytes and the requests the server saw.
#include "EngineFixture.h"
#include "support/TestEnvironment.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <thread>

using namespace EngineTestData;

namespace {

std::string gzipped(const std::string &body, bool gzipWrapper)
{
    z_stream z{};
    // 15 + 16: a gzip wrapper; 15 alone: the zlib wrapper HTTP's "deflate" means.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzipWrapper ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, body.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string brotli(const std::string &body)
{
    size_t size = BrotliEncoderMaxCompressedSize(body.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                          reinterpret_cast<const uint8_t *>(body.data()), &size, reinterpret_cast<uint8_t *>(out.data()));
    out.resize(size);
    return out;
}

// Two versions of one file: the same length, different bytes from the first one on.
struct Versions
{
    std::string before = bytes(3 << 20, 41);
    std::string after = bytes(3 << 20, 42);
};

LoopbackServer::Resource served(const std::string &body, const std::string &etag, const std::string &modified)
{
    LoopbackServer::Resource r;
    r.body = body;
    r.etag = etag;
    r.lastModified = modified;
    // Slow enough that the file is replaced while most of it is still to come.
    r.bytesPerSecond = 6 << 20;
    return r;
}

int startsFromZero(const std::vector<std::string> &ranges)
{
    int n = 0;
    for (const auto &r : ranges)
        n += r.rfind("bytes=0-", 0) == 0 ? 1 : 0;
    return n;
}

} // namespace

class corvidashWholeFile : public EngineFixture
{
protected:
    // Holds the path's answers once `at` bytes of it went out, puts `next` in its place, and lets
    // them go on: the answers under way keep sending the version they began with, as a file
    // replaced on a real server does.
    void replaceWhenSent(const std::string &where, int64_t at, LoopbackServer::Resource next)
    {
        server.gate(where, at);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.bodyBytesSent(where) >= at; }, 30000)) << "the download never reached the swap";
        server.add(where, std::move(next));
        server.release(where);
    }
};

// The file replaced on the server while it is being fetched (the same length): whatever the
// server's validators, the download starts over once, says so, and keeps the new version whole.
TEST_F(corvidashWholeFile, AFileReplacedMidwayStartsOverAndIsOneVersion)
{
    const Versions v;
    const std::string date1 = "Mon, 01 Jan 2024 10:00:00 GMT", date2 = "Tue, 02 Jan 2024 10:00:00 GMT";
    const struct
    {
        const char *name;
        std::string etag1, etag2, modified1, modified2;
        bool ignoresIfRange;
        bool otherLength;    // the new version is shorter: its total tells, with no validator at all
        std::string ifRange; // what each range asks for after the first answer
        bool turbo = false;  // several connections: answers of the new version come together
    } cases[] = {
        {"strong ETag, If-Range honoured", "\"v1\"", "\"v2\"", "", "", false, false, "\"v1\""},
        {"strong ETag, If-Range ignored", "\"v1\"", "\"v2\"", "", "", true, false, "\"v1\""},
        {"strong ETag, If-Range ignored, in turbo", "\"v1\"", "\"v2\"", "", "", true, false, "\"v1\"", true},
        {"weak ETag and Last-Modified", "W/\"v1\"", "W/\"v2\"", date1, date2, false, false, date1},
        {"weak ETag alone, If-Range never sent", "W/\"v1\"", "W/\"v2\"", "", "", true, false, ""},
        {"Last-Modified alone, If-Range ignored", "", "", date1, date2, true, false, date1},
        {"no validator, another length", "", "", "", "", true, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = "/replaced-" + std::to_string(&c - cases) + ".mp4";
        const std::string target = path("replaced.mp4");
        const std::string after = c.otherLength ? v.after.substr(0, v.after.size() - 300000) : v.after;
        auto first = served(v.before, c.etag1, c.modified1);
        first.ignoreIfRange = c.ignoresIfRange;
        server.add(where, first);
        log.clear();
        int result = -99;
        std::thread run([&] { result = download(server.url(where), target, false, c.turbo); });
        auto second = served(after, c.etag2, c.modified2);
        second.ignoreIfRange = c.ignoresIfRange;
        replaceWhenSent(where, 3 << 19, second);
        run.join();

        EXPECT_EQ(result, 0);
        expectWellFormed(0, false);
        EXPECT_TRUE(readFile(target) == after) << "the saved file is not the new version whole";
        EXPECT_STREQ(VantrelGetNoticeText(handle), "The file changed on the server: downloading it again from the start");
        EXPECT_EQ(startsFromZero(server.rangeHeaders(where)), 2);
        EXPECT_LT(server.requests(where), 40);
        // Every range after the first answer names the version it is of.
        const auto ifRanges = server.ifRangeHeaders(where);
        for (size_t i = 1; i < ifRanges.size(); ++i) {
            if (server.rangeHeaders(where)[i].rfind("bytes=0-", 0) != 0) {
                EXPECT_TRUE(ifRanges[i] == c.ifRange || ifRanges[i] == (c.ifRange == date1 ? date2 : "\"v2\""))
                    << i << ": " << ifRanges[i];
            }
        }
        EXPECT_FALSE(exists(target + ".cvpart"));
        EXPECT_FALSE(exists(target + ".cvctl"));
        ::unlink(target.c_str());
    }
}

// Replaced a second time after the download started over: it fails with its reason and keeps
// nothing, neither a file nor bytes to resume from.
TEST_F(corvidashWholeFile, ASecondReplacementFailsKeepingNothing)
{
    const Versions v;
    const std::string where = "/twice.mp4", target = path("twice.mp4");
    server.add(where, served(v.before, "\"v1\"", ""));
    int result = -99;
    std::thread run([&] { result = download(server.url(where), target); });
    replaceWhenSent(where, 3 << 19, served(v.after, "\"v2\"", ""));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return startsFromZero(server.rangeHeaders(where)) == 2; }, 30000));
    replaceWhenSent(where, server.bodyBytesSent(where) + (1 << 20), served(v.before, "\"v3\"", ""));
    run.join();

    EXPECT_EQ(result, CORVIDASH_FILE_CHANGED);
    expectWellFormed(CORVIDASH_FILE_CHANGED, false);
    EXPECT_STREQ(VantrelGetErrorText(handle), "The file changed on the server while it was being downloaded");
    EXPECT_STREQ(CorvidashErrorString(CORVIDASH_FILE_CHANGED), "The file changed on the server while it was being downloaded");
    for (const char *suffix : {"", ".cvpart", ".cvctl"})
        EXPECT_FALSE(exists(target + suffix)) << suffix;
}

// Stopped (a pause, a quit, a wait for room), the file replaced, resumed: the change counts
// across the stops, in the resume state; the second change fails the download.
TEST_F(corvidashWholeFile, AReplacementAcrossAStopCountsInTheResumeState)
{
    const Versions v;
    const std::string third = bytes(3 << 20, 43);
    for (bool ignoresIfRange : {false, true}) {
        SCOPED_TRACE(ignoresIfRange ? "If-Range ignored" : "If-Range honoured");
        const std::string where = ignoresIfRange ? "/paused-lying.mp4" : "/paused.mp4";
        const std::string target = path("paused.mp4");
        const auto version = [&](const std::string &body, const char *etag) {
            auto r = served(body, etag, "");
            r.ignoreIfRange = ignoresIfRange;
            return r;
        };
        const auto stopAtGate = [&](int64_t at) {
            server.gate(where, at);
            log.clear();
            std::thread run([&] { download(server.url(where), target, true); });
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return server.bodyBytesSent(where) >= at; }, 30000));
            stopRun(run);
        };
        server.add(where, version(v.before, "\"v1\""));
        stopAtGate(1 << 20);
        server.add(where, version(v.after, "\"v2\""));
        // Resumed: it starts over from the new version, and is stopped again part-way.
        stopAtGate(server.bodyBytesSent(where) + (3 << 19));
        EXPECT_NE(readFile(target + ".cvctl").find("\nchanges 1\n"), std::string::npos) << readFile(target + ".cvctl");
        EXPECT_EQ(startsFromZero(server.rangeHeaders(where)), 2);
        server.release(where);

        // The same version again: it completes from where it stood, whole.
        log.clear();
        EXPECT_EQ(download(server.url(where), target, true), 0);
        EXPECT_TRUE(readFile(target) == v.after);
        ::unlink(target.c_str());

        // Once more from the start, replaced across a stop twice: the second one fails it.
        server.add(where, version(v.before, "\"v1\""));
        stopAtGate(server.bodyBytesSent(where) + (1 << 20));
        server.add(where, version(v.after, "\"v2\""));
        stopAtGate(server.bodyBytesSent(where) + (3 << 19));
        server.release(where);
        server.add(where, version(third, "\"v3\""));
        log.clear();
        EXPECT_EQ(download(server.url(where), target, true), CORVIDASH_FILE_CHANGED);
        for (const char *suffix : {"", ".cvpart", ".cvctl"})
            EXPECT_FALSE(exists(target + suffix)) << suffix;
    }
}

// A server whose answers do not fit the ranges asked for is asked again only after a growing
// pause, a few times, then for the whole file: never a flood, and the file is whole.
TEST_F(corvidashWholeFile, AnswersThatDoNotFitTheRangeAreAskedForAFewTimesThenWhole)
{
    using Lie = LoopbackServer::Resource::LaterRanges;
    const struct
    {
        const char *name;
        Lie lie;
    } cases[] = {
        {"a whole body to a range", Lie::WholeBody},
        {"another range than the one asked for", Lie::ShiftedRange},
        {"a range of an unknown total", Lie::UnknownTotal},
    };
    const std::string body = bytes(3 << 20, 44);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = "/lying-" + std::to_string(&c - cases) + ".mp4";
        LoopbackServer::Resource r;
        r.body = body;
        r.laterRanges = c.lie;
        server.add(where, r);
        log.clear();
        const std::string target = path("lying.mp4");
        EXPECT_EQ(download(server.url(where), target), 0);
        expectWellFormed(0, false);
        EXPECT_TRUE(readFile(target) == body);
        // The first piece, five that do not fit, the whole file (and a few under way at once).
        EXPECT_LE(server.requests(where), 12);
        EXPECT_LE(server.mostRequestsInASecond(where), 5);
        EXPECT_EQ(server.rangeHeaders(where).back(), "") << "the last request asks for the whole file";
        ::unlink(target.c_str());
    }
}

// The file replaced by one of another length: its total tells the change, the download starts
// over once and ends; a server that keeps replacing it fails it with its reason. Never the
// same range asked for without end.
TEST_F(corvidashWholeFile, AnotherLengthMidwayIsAChangeNotAFlood)
{
    const std::string before = bytes(5 << 20, 45), after = bytes(4 << 20, 46);
    const std::string where = "/resized.mp4", target = path("resized.mp4");
    server.add(where, served(before, "", ""));
    int result = -99;
    std::thread run([&] { result = download(server.url(where), target); });
    replaceWhenSent(where, 1 << 20, served(after, "", ""));
    run.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(readFile(target) == after);
    EXPECT_LT(server.requests(where), 40);
}

// Media is asked for plain ("Accept-Encoding: identity"); a server that encodes it all the same
// is asked for the whole file, which is decoded: the file is the media, never its encoded stream.
TEST_F(corvidashWholeFile, AnEncodedAnswerIsFetchedWholeAndDecoded)
{
    const std::string body = bytes(2 << 20, 47);
    const struct
    {
        const char *encoding;
        std::string encoded;
    } cases[] = {
        {"gzip", gzipped(body, true)},
        {"deflate", gzipped(body, false)},
        {"br", brotli(body)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string where = std::string("/encoded-") + c.encoding + ".mp4";
        LoopbackServer::Resource r;
        r.body = c.encoded;
        r.contentEncoding = c.encoding;
        server.add(where, r);
        log.clear();
        const std::string target = path("encoded.mp4");
        EXPECT_EQ(download(server.url(where), target), 0);
        expectWellFormed(0, false);
        EXPECT_TRUE(readFile(target) == body) << "saved " << fileSize(target) << " bytes";
        const auto ranges = server.rangeHeaders(where);
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges.back(), "");
        for (const auto &accepted : server.acceptEncodingHeaders(where))
            EXPECT_EQ(accepted, "identity");
        ::unlink(target.c_str());
    }

    // An encoding nothing here reads fails, saying which.
    LoopbackServer::Resource odd;
    odd.body = body;
    odd.contentEncoding = "x-squeeze";
    server.add("/odd.mp4", odd);
    log.clear();
    EXPECT_EQ(download(server.url("/odd.mp4"), path("odd.mp4")), CORVIDASH_INVALID_URL);
    EXPECT_STREQ(VantrelGetErrorText(handle), "The server sent the file in an encoding that cannot be read (x-squeeze)");
    EXPECT_FALSE(exists(path("odd.mp4")));
}

// A redirect the engine does not follow is named for what it is: the user's address was a web
// address, the server's redirect was not.
TEST_F(corvidashWholeFile, ARefusedRedirectNamesWhereItWent)
{
    const struct
    {
        std::string location;
        std::string shown;
    } cases[] = {
        {"ftp://user:secret@example.invalid/pub/clip.mp4", "ftp://example.invalid/pub/clip.mp4"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        LoopbackServer::Resource r;
        r.status = 302;
        r.location = c.location;
        server.add("/moved.mp4", r);
        log.clear();
        EXPECT_EQ(download(server.url("/moved.mp4"), path("moved.mp4")), CORVIDASH_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(std::string(VantrelGetErrorText(handle)),
                  "The server redirected to an address that is not a web page (" + c.shown + ")");
        EXPECT_FALSE(exists(path("moved.mp4")));
    }
}
