// `Reelgrab -u` against servers that misbehave one way each: the file replaced while it comes,
// an error page or nothing sent as the video, the video sent encoded, names as a browser reads
// them, a redirect the engine refuses. Judged by the saved bytes and names, what stays in the
// Downloads folder and the requests the server saw.
#include "LoopbackServer.h"
#include "platform/AppPaths.h"
#include "support/TestEnvironment.h"
#include "SharedMedia.h"
#include "StandaloneRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace StandaloneRun;

namespace {

std::string sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string listed(const QStringList &names)
{
    return names.join(u'|').toStdString();
}

std::string text(const QByteArray &bytes)
{
    return bytes.toStdString();
}

QByteArray gzipped(const QByteArray &body)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(body.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

LoopbackServer::Resource video(const QByteArray &body, const char *etag)
{
    LoopbackServer::Resource r;
    r.body = text(body);
    r.contentType = "video/mp4";
    r.etag = etag;
    // Slow enough that the file is replaced while most of it is still to come.
    r.bytesPerSecond = 4 << 20;
    return r;
}

class ReelgrabWholeFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ffmpeg().isEmpty())
            return;
        const QString d = TestEnvironment::home() + QStringLiteral("/media");
        // Noise, so the film is a few megabytes: the server replaces it while most is to come.
        // Its index first, so a second version that differs past the first megabyte is a film too.
        SharedMedia::copy(QStringLiteral("wholefile"), d, [](const QString &made) {
            return makeMedia({"-f", "lavfi", "-i", "nullsrc=s=320x240:d=3:r=15,geq=lum='random(1)*255':cb=128:cr=128", "-c:v",
                              "mpeg4", "-q:v", "2", "-movflags", "+faststart", made + "/noise.mp4"});
        });
        s_before = readAll(d + QStringLiteral("/noise.mp4"));
        s_after = s_before;
        for (qsizetype i = 1 << 20; i < s_after.size(); i += 4096)
            s_after[i] = char(s_after[i] ^ 0x5A);
    }
    void SetUp() override
    {
        if (s_before.size() < (2 << 20))
            GTEST_SKIP() << "ffmpeg missing";
    }
    static QString downloads() { return AppPaths::downloads(); }
    static inline QByteArray s_before, s_after;
};

} // namespace

// Replaced on the server while it comes, with the same length or another: the saved file is the
// new version whole, never the old one's head spliced to the new one's tail, and the server is
// asked a bounded number of times.
TEST_F(ReelgrabWholeFile, AFileReplacedWhileItComesIsSavedAsOneVersion)
{
    const struct
    {
        const char *name;
        QByteArray after;
        const char *etag1, *etag2;
    } cases[] = {
        {"the same length, a new ETag", s_after, "\"v1\"", "\"v2\""},
        {"another length, no validator", s_after.left(s_after.size() - 300000), "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.add("/files/clip.mp4", video(s_before, c.etag1));
        server.gate("/files/clip.mp4", 3 << 19);
        QProcess p;
        startReelgrab(p, QString::fromStdString(server.url("/files/clip.mp4")), 2);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.bodyBytesSent("/files/clip.mp4") >= (3 << 19); }, 60000));
        server.add("/files/clip.mp4", video(c.after, c.etag2));
        server.release("/files/clip.mp4");
        ASSERT_TRUE(p.waitForFinished(90000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(sha256(readAll(out)), sha256(c.after)) << "not the new version whole";
        EXPECT_LT(server.requests("/files/clip.mp4"), 40);
        QFile::remove(out);
    }
}

// An error page, data, text or nothing at all sent as the video is refused with the reason, and
// nothing of it stays in the Downloads folder, visible or hidden.
TEST_F(ReelgrabWholeFile, WhatIsNoVideoIsRefusedAndLeavesNothing)
{
    const QByteArray page = "<!DOCTYPE html><html><head><title>Error</title></head><body><h1>403 Forbidden</h1>"
                            "<p>This link has expired. Reload the page and try again.</p></body></html>\n";
    const struct
    {
        const char *name;
        QByteArray body;
        const char *type;
        QString reason;
    } cases[] = {
        {"an error page as video/mp4", page, "video/mp4", QStringLiteral("The server sent a web page instead of the video")},
        {"JSON as video/mp4", "{\"error\":\"expired\",\"code\":403}", "video/mp4",
         QStringLiteral("The server sent text instead of the video")},
        {"text with no type", "Access denied.\r\nYour session has ended.\r\n", "application/octet-stream",
         QStringLiteral("The server sent text instead of the video")},
        {"nothing as video/mp4", QByteArray(), "video/mp4", QStringLiteral("The server sent an empty file instead of the video")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        LoopbackServer::Resource r;
        r.body = text(c.body);
        r.contentType = c.type;
        r.ranges = false;
        server.add("/files/clip.mp4", r);
        const QStringList before = contents(downloads());
        const RunResult run = runReelgrab(QString::fromStdString(server.url("/files/clip.mp4")), 2);
        EXPECT_EQ(run.code, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        EXPECT_EQ(listed(contents(downloads())), listed(before));
    }
}

// A video sent with a Content-Encoding though asked for plain is saved decoded: the film, under
// the extension its first bytes show.
TEST_F(ReelgrabWholeFile, AVideoSentEncodedIsSavedDecoded)
{
    LoopbackServer server;
    LoopbackServer::Resource r = video(gzipped(s_before), "\"gz\"");
    r.contentEncoding = "gzip";
    server.add("/files/packed.mp4", r);
    const RunResult run = runReelgrab(QString::fromStdString(server.url("/files/packed.mp4")), 2);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(run.out).suffix(), QStringLiteral("mp4"));
    EXPECT_EQ(sha256(readAll(run.out)), sha256(s_before));
    QFile::remove(run.out);
}

// The server's name is read as browsers read it and kept as it is wherever a Linux file name can
// hold it; what must not be (a folder, a hidden file) still is not.
TEST_F(ReelgrabWholeFile, NamesAreTheServersAsBrowsersReadThem)
{
    const struct
    {
        QByteArray disposition;
        QString name;
    } cases[] = {
        {"attachment; filename=\"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\xA6 n\xC3\xAF"
         "c\xC3\xB8"
         "d\xC3\xA9.mp4\"",
         QString::fromUtf8("Grüße … nïcødé.mp4")},
        {"attachment; filename=\"Don't Stop? (Live) *HD*.mp4\"", QStringLiteral("Don't Stop? (Live) *HD*.mp4")},
        {"attachment; filename=\"plain.mp4\"; filename*=UTF-8''%E6%97%A5%E6%9C%AC%E8%AA%9E.mp4", QString::fromUtf8("日本語.mp4")},
        {"attachment; filename=\"caf\xE9.mp4\"", QString::fromUtf8("café.mp4")},
        {"attachment; filename=\"../../up/.bashrc.mp4\"", QStringLiteral("bashrc.mp4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LoopbackServer server;
        LoopbackServer::Resource r = video(s_before, "\"n\"");
        r.bytesPerSecond = 0;
        r.headers = {{"Content-Disposition", text(c.disposition)}};
        server.add("/get", r);
        const RunResult run = runReelgrab(QString::fromStdString(server.url("/get")), 2);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(run.out).fileName().toStdString(), c.name.toStdString());
        EXPECT_EQ(QFileInfo(run.out).absolutePath().toStdString(), QDir(downloads()).absolutePath().toStdString());
        QFile::remove(run.out);
    }
}

// A redirect to an address that is no web page is refused saying so, and where it went.
TEST_F(ReelgrabWholeFile, ARedirectToFtpIsRefusedSayingWhere)
{
    LoopbackServer server;
    LoopbackServer::Resource r;
    r.status = 302;
    r.location = "ftp://example.invalid/pub/clip.mp4";
    server.add("/files/clip.mp4", r);
    const QStringList before = contents(downloads());
    const RunResult run = runReelgrab(QString::fromStdString(server.url("/files/clip.mp4")), 2);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("The server redirected to an address that is not a web page (ftp://example.invalid/pub/clip.mp4)")))
        << run.err.toStdString();
    EXPECT_EQ(listed(contents(downloads())), listed(before));
}
