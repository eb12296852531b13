// Protected (DRM) streams through the real Reelgrab program, standalone, against loopback
// servers with media that ffmpeg encrypted (cenc): refused at once with the reason, nothing
// fetched past the init sections (or a first piece that carries one), nothing kept; a clear
// stream beside a protected one is saved. Post-processing judges the streams it joins.
// Protection is what the bytes say is encrypted: boxes that only name key systems, or say the
// samples are clear, are no protection; SAMPLE-AES stream types in a transport stream are.
#include "platform/AppPaths.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/EngineProbe.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/QVReelgrabPostProcessor.h"
#include "reelgrab/ReelgrabMain.h"
#include "support/MatroskaBytes.h"
#include "support/TestEnvironment.h"
#include "StandaloneRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace StandaloneRun;

namespace {

const char kKey[] = "76a6c65c5ea762046bd749a2e632ccbb";
const char kKeyId[] = "a7e61c373e219033c21091fa607bf3b8";

// A fragmented MP4 as a DASH or HLS server holds it: its init section (everything before the
// first fragment) and one piece a fragment (moof and mdat, with any styp or sidx before them).
struct Fragments
{
    QByteArray init;
    QList<QByteArray> pieces;
};

Fragments split(const QByteArray &file)
{
    Fragments out;
    QByteArray piece;
    qsizetype at = 0;
    while (file.size() - at >= 8) {
        qint64 size = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (size == 1 && file.size() - at >= 16)
            size = qFromBigEndian<qint64>(file.constData() + at + 8);
        if (size < 8 || size > file.size() - at)
            size = file.size() - at;
        const QByteArray bytes = file.mid(at, size);
        at += size;
        if (type == "mfra")
            continue;
        if (type == "moof" || type == "styp" || type == "sidx" || !piece.isEmpty()) {
            piece += bytes;
            if (type == "mdat") {
                out.pieces << piece;
                piece.clear();
            }
        } else if (out.pieces.isEmpty()) {
            out.init += bytes;
        }
    }
    return out;
}

// ffmpeg's arguments that make one stream (picture or sound) into one-second fragments,
// encrypted with the test's key unless clear.
QStringList fragmentedMp4(const QStringList &input, bool encrypted, const QString &path)
{
    QStringList args = input;
    args << "-movflags"
         << "+empty_moov+default_base_moof"
         << "-frag_duration"
         << "1000000";
    if (encrypted)
        args << "-encryption_scheme"
             << "cenc-aes-ctr"
             << "-encryption_key" << kKey << "-encryption_kid" << kKeyId;
    return args << path;
}

// A SegmentList over pieces named prefix-init.mp4, prefix-1.m4s, ...
QString segmentList(const QString &prefix, qsizetype count)
{
    QString list = QStringLiteral("<SegmentList timescale=\"1\" duration=\"1\"><Initialization sourceURL=\"%1-init.mp4\"/>").arg(prefix);
    for (qsizetype i = 1; i <= count; ++i)
        list += QStringLiteral("<SegmentURL media=\"%1-%2.m4s\"/>").arg(prefix).arg(i);
    return list + QStringLiteral("</SegmentList>");
}

QString mpd(const QString &inside, const QString &base = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                          "mediaPresentationDuration=\"PT3S\" minBufferTime=\"PT1S\" "
                          "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" "
                          "xmlns:cenc=\"urn:mpeg:cenc:2013\">%1<Period>%2</Period></MPD>\n")
        .arg(base, inside);
}

const QString kCenc = QStringLiteral("<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\" "
                                     "cenc:default_KID=\"a7e61c37-3e21-9033-c210-91fa607bf3b8\"/>");
const QString kWidevine = QStringLiteral("<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\">"
                                         "<cenc:pssh>AAAAQXBzc2gAAAAA</cenc:pssh></ContentProtection>");
const QString kPlayReady = QStringLiteral("<ContentProtection schemeIdUri=\"urn:uuid:9a04f079-9840-4286-ab92-e65be0885f95\" "
                                          "value=\"MSPR 2.0\"/>");
const QString kClearKey = QStringLiteral("<ContentProtection schemeIdUri=\"urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e\" "
                                         "value=\"ClearKey1.0\"/>");

QString videoSet(const QString &protection, const QString &id, const QString &prefix, qsizetype count, int height = 120,
                 const QString &base = QString())
{
    return QStringLiteral("<AdaptationSet mimeType=\"video/mp4\" contentType=\"video\">%1%2"
                          "<Representation id=\"%3\" codecs=\"avc1.42c00d\" width=\"%4\" height=\"%5\" bandwidth=\"%6\">%7"
                          "</Representation></AdaptationSet>")
        .arg(base, protection, id)
        .arg(height * 4 / 3)
        .arg(height)
        .arg(height * 1000)
        .arg(segmentList(prefix, count));
}

QString soundSet(const QString &protection, const QString &id, const QString &prefix, qsizetype count,
                 const QString &base = QString())
{
    return QStringLiteral("<AdaptationSet mimeType=\"audio/mp4\" contentType=\"audio\" lang=\"en\">%1%2"
                          "<Representation id=\"%3\" codecs=\"mp4a.40.2\" bandwidth=\"64000\">%4</Representation>"
                          "</AdaptationSet>")
        .arg(base, protection, id, segmentList(prefix, count));
}

QByteArray pageWithVideo(const QString &title, const QString &src)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><video src=\"%2\"></video></body></html>")
        .arg(title, src)
        .toUtf8();
}

QByteArray isoBox(const char *type, const QByteArray &body)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(body.size() + 8), out.data());
    return out + QByteArray(type, 4) + body;
}

// The track encryption box of an encrypted sample entry, saying its samples are clear by
// default: what a packager writes for a clear stream ready to be keyed later.
QByteArray clearByDefault()
{
    const QByteArray tenc = isoBox("tenc", QByteArray(4, '\0') + QByteArray("\0\0\0\x08", 4) + QByteArray::fromHex(kKeyId));
    return isoBox("sinf", isoBox("frma", "avc1") + isoBox("schm", QByteArray(4, '\0') + QByteArray("cenc\0\1\0\0", 8))
                              + isoBox("schi", tenc));
}

// bytes with extra put at the end of the box the path leads to (a sample entry's type last),
// every box on the way grown by it; the box at the end of the path renamed when rename is set.
QByteArray withBoxAppended(QByteArray bytes, const QList<QByteArray> &path, const QByteArray &extra,
                           const QByteArray &rename = {})
{
    qsizetype from = 0, to = bytes.size();
    QList<qsizetype> opened;
    for (const QByteArray &type : path) {
        qsizetype at = from, found = -1;
        while (to - at >= 8) {
            const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at);
            if (size < 8 || size > to - at)
                break;
            if (bytes.mid(at + 4, 4) == type) {
                found = at;
                break;
            }
            at += size;
        }
        if (found < 0)
            return {};
        opened << found;
        from = found + (type == "stsd" ? 16 : 8);
        to = found + qFromBigEndian<quint32>(bytes.constData() + found);
    }
    bytes.insert(to, extra);
    for (const qsizetype at : opened)
        qToBigEndian<quint32>(qFromBigEndian<quint32>(bytes.constData() + at) + quint32(extra.size()), bytes.data() + at);
    if (!rename.isEmpty())
        bytes.replace(opened.last() + 4, 4, rename);
    return bytes;
}

// MPEG-2's CRC of a section: polynomial 0x04C11DB7, all ones at the start, no reflection.
quint32 sectionCrc(const char *data, qsizetype n)
{
    quint32 crc = 0xFFFFFFFF;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= quint32(quint8(data[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A transport stream piece with its H.264 and AAC streams typed as SAMPLE-AES in every program
// map (CRC made again), as a packager that encrypts samples writes them; nothing else changed.
QByteArray typedSampleAes(QByteArray ts)
{
    int mapPid = -1;
    for (qsizetype at = 0; at + 188 <= ts.size(); at += 188) {
        auto *p = reinterpret_cast<unsigned char *>(ts.data() + at);
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        if (p[0] != 0x47 || !(p[1] & 0x40) || ((p[3] >> 4) & 3) != 1)
            continue;
        unsigned char *section = p + 5 + p[4];
        const int length = ((section[1] & 0x0F) << 8) | section[2];
        if (pid == 0 && section[0] == 0x00) {
            mapPid = ((section[10] & 0x1F) << 8) | section[11];
        } else if (pid == mapPid && section[0] == 0x02) {
            const int programInfo = ((section[10] & 0x0F) << 8) | section[11];
            for (int i = 12 + programInfo; i + 5 <= 3 + length - 4;) {
                if (section[i] == 0x1B)
                    section[i] = 0xDB;
                else if (section[i] == 0x0F)
                    section[i] = 0xCF;
                i += 5 + (((section[i + 3] & 0x0F) << 8) | section[i + 4]);
            }
            qToBigEndian<quint32>(sectionCrc(reinterpret_cast<const char *>(section), 3 + length - 4), section + 3 + length - 4);
        }
    }
    return ts;
}

// The top-level boxes of ISO media: type, offset and size of each.
struct TopBox
{
    QByteArray type;
    qint64 at = 0, size = 0;
};

QList<TopBox> topBoxes(const QByteArray &file)
{
    QList<TopBox> out;
    for (qsizetype at = 0; file.size() - at >= 8;) {
        const qint64 size = qFromBigEndian<quint32>(file.constData() + at);
        if (size < 8 || size > file.size() - at)
            break;
        out << TopBox{file.mid(at + 4, 4), at, size};
        at += size;
    }
    return out;
}

class ReelgrabProtectedStream : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ffmpeg().isEmpty())
            return;
        const QString d = TestEnvironment::home() + QStringLiteral("/protected-media");
        QDir().mkpath(d);
        const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-an", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-g", "10"};
        const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-vn", "-c:a", "aac"};
        s_media = new QMap<QString, Fragments>;
        bool ok = true;
        for (const bool encrypted : {true, false}) {
            const QString kind = encrypted ? QStringLiteral("enc") : QStringLiteral("clear");
            ok = ok && makeMedia(fragmentedMp4(picture, encrypted, d + QStringLiteral("/%1-v.mp4").arg(kind)))
                 && makeMedia(fragmentedMp4(sound, encrypted, d + QStringLiteral("/%1-a.mp4").arg(kind)));
            (*s_media)[kind + QStringLiteral("-v")] = split(readAll(d + QStringLiteral("/%1-v.mp4").arg(kind)));
            (*s_media)[kind + QStringLiteral("-a")] = split(readAll(d + QStringLiteral("/%1-a.mp4").arg(kind)));
        }
        // A whole film in one file, encrypted as a cenc MP4: its movie box at the end (as ffmpeg
        // writes it), and at the front.
        for (const char *name : {"film", "film-fast"}) {
            QStringList film{"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-f", "lavfi", "-i",
                             "sine=frequency=300:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-encryption_scheme",
                             "cenc-aes-ctr", "-encryption_key", kKey, "-encryption_kid", kKeyId};
            if (name == std::string("film-fast"))
                film << "-movflags"
                     << "+faststart";
            ok = ok && makeMedia(film << d + QStringLiteral("/%1.mp4").arg(QLatin1String(name)));
        }
        if (!ok)
            s_media->clear();
    }
    void SetUp() override
    {
        if (!s_media || s_media->isEmpty())
            GTEST_SKIP() << "ffmpeg missing, or it cannot encrypt";
        ASSERT_EQ(media(QStringLiteral("enc-v")).pieces.size(), 3);
        ASSERT_FALSE(media(QStringLiteral("enc-a")).pieces.isEmpty());
    }
    static const Fragments &media(const QString &name) { return (*s_media)[name]; }
    static QString mediaFile(const QString &name) { return TestEnvironment::home() + QStringLiteral("/protected-media/") + name; }
    // Serves one stream's init section and pieces under folder as prefix-init.mp4, prefix-1.m4s ...;
    // the paths of its pieces are added to pieces.
    static void serveStream(TestHttpServer &server, const QString &folder, const QString &prefix, const QString &name,
                            QStringList &pieces)
    {
        const Fragments &f = media(name);
        server.add(folder + prefix + QStringLiteral("-init.mp4"), f.init, "video/mp4");
        for (qsizetype i = 0; i < f.pieces.size(); ++i) {
            const QString path = folder + prefix + QStringLiteral("-%1.m4s").arg(i + 1);
            server.add(path, f.pieces[i], "video/iso.segment");
            pieces << path;
        }
    }
    // The same stream as a representation without a separate init section: its first piece
    // carries the init section before its fragment. The first piece's path goes to first, the
    // others' to rest.
    static void serveSelfInitialising(TestHttpServer &server, const QString &folder, const QString &prefix,
                                      const QString &name, QStringList &first, QStringList &rest)
    {
        const Fragments &f = media(name);
        for (qsizetype i = 0; i < f.pieces.size(); ++i) {
            const QString path = folder + prefix + QStringLiteral("-%1.m4s").arg(i + 1);
            server.add(path, i == 0 ? f.init + f.pieces[i] : f.pieces[i], "video/iso.segment");
            (i == 0 ? first : rest) << path;
        }
    }
    // Runs Reelgrab on address and expects it refused with sentence, none of never fetched and
    // nothing left in the download folder or the work folders.
    static void expectRefused(TestHttpServer &server, const QString &address, const QString &sentence,
                              const QStringList &never)
    {
        const QStringList before = contents(downloads());
        const QStringList workBefore = contents(workRoot());
        const RunResult run = runReelgrab(address, 5);
        EXPECT_EQ(run.code, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(sentence)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        for (const QString &piece : never)
            EXPECT_EQ(server.gets(piece), 0) << piece.toStdString();
        EXPECT_EQ(contents(downloads()), before);
        EXPECT_EQ(contents(workRoot()), workBefore);
    }
    static QString downloads() { return AppPaths::downloads(); }
    static QString workRoot() { return helperWork() + QStringLiteral("/Downloading"); }
    static inline QMap<QString, Fragments> *s_media = nullptr;
};

} // namespace

// Every choice protected: refused before any piece, with the systems the stream names, in the
// row's sentence on the terminal and in the log; nothing in the download folder or the work
// folders.
TEST_F(ReelgrabProtectedStream, AStreamWithNothingClearIsRefusedBeforeAnyPiece)
{
    struct Case
    {
        QString name;
        QString address;    // what Reelgrab is given, on the server below
        QString sentence;   // the reason it must give
        QStringList pieces; // none of these may be fetched
    };
    TestHttpServer server;
    QList<Case> cases;
    const qsizetype v = media(QStringLiteral("enc-v")).pieces.size();
    const qsizetype a = media(QStringLiteral("enc-a")).pieces.size();
    {
        // The only video of a manifest, protected by the common scheme beside Widevine.
        Case c{QStringLiteral("DASH Widevine"), server.url(QStringLiteral("/d1/show.mpd")), QStringLiteral("This video is protected (DRM: Widevine) and cannot be saved"), {}};
        serveStream(server, QStringLiteral("/d1/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        server.add(QStringLiteral("/d1/show.mpd"), mpd(videoSet(kCenc + kWidevine, QStringLiteral("v"), QStringLiteral("v"), v)).toUtf8(),
                   "application/dash+xml");
        cases << c;
    }
    {
        // BaseURLs on three levels, PlayReady and Widevine on the picture and the sound, behind a page.
        Case c{QStringLiteral("DASH PlayReady and Widevine"), server.url(QStringLiteral("/d2/watch.html")), QStringLiteral("This video is protected (DRM: PlayReady, Widevine) and cannot be saved"), {}};
        serveStream(server, QStringLiteral("/d2/cdn/media/video/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        serveStream(server, QStringLiteral("/d2/cdn/media/audio/"), QStringLiteral("a"), QStringLiteral("enc-a"), c.pieces);
        const QString sets = videoSet(kCenc + kPlayReady + kWidevine, QStringLiteral("v"), QStringLiteral("v"), v, 120,
                                      QStringLiteral("<BaseURL>video/</BaseURL>"))
                             + soundSet(kCenc + kPlayReady + kWidevine, QStringLiteral("a"), QStringLiteral("a"), a, QStringLiteral("<BaseURL>audio/</BaseURL>"));
        QString manifest = mpd(QStringLiteral("<BaseURL>media/</BaseURL>") + sets, QStringLiteral("<BaseURL>") + server.url(QStringLiteral("/d2/cdn/")) + QStringLiteral("</BaseURL>"));
        server.add(QStringLiteral("/d2/manifest/show.mpd"), manifest.toUtf8(), "application/dash+xml");
        server.add(QStringLiteral("/d2/watch.html"), pageWithVideo(QStringLiteral("Protected both"), QStringLiteral("manifest/show.mpd")),
                   "text/html");
        cases << c;
    }
    {
        // Clear sound beside the protected picture: the video is still protected.
        Case c{QStringLiteral("DASH picture protected, sound clear"), server.url(QStringLiteral("/d5/show.mpd")), QStringLiteral("This video is protected (DRM: Widevine) and cannot be saved"), {}};
        serveStream(server, QStringLiteral("/d5/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        serveStream(server, QStringLiteral("/d5/"), QStringLiteral("a"), QStringLiteral("clear-a"), c.pieces);
        server.add(QStringLiteral("/d5/show.mpd"),
                   mpd(videoSet(kCenc + kWidevine, QStringLiteral("v"), QStringLiteral("v"), v)
                       + soundSet(QString(), QStringLiteral("a"), QStringLiteral("a"), media(QStringLiteral("clear-a")).pieces.size()))
                       .toUtf8(),
                   "application/dash+xml");
        cases << c;
    }
    {
        // The manifest says nothing; the init section shows the encrypted sample entries.
        Case c{QStringLiteral("DASH undeclared"), server.url(QStringLiteral("/d3/show.mpd")), QStringLiteral("This video is protected (DRM) and cannot be saved"), {}};
        serveStream(server, QStringLiteral("/d3/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        server.add(QStringLiteral("/d3/show.mpd"), mpd(videoSet(QString(), QStringLiteral("v"), QStringLiteral("v"), v)).toUtf8(),
                   "application/dash+xml");
        cases << c;
    }
    {
        // ClearKey is a key system too: what it plays is no file anybody can open.
        Case c{QStringLiteral("DASH ClearKey"), server.url(QStringLiteral("/d4/show.mpd")), QStringLiteral("This video is protected (DRM: ClearKey) and cannot be saved"), {}};
        serveStream(server, QStringLiteral("/d4/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        server.add(QStringLiteral("/d4/show.mpd"), mpd(videoSet(kCenc + kClearKey, QStringLiteral("v"), QStringLiteral("v"), v)).toUtf8(),
                   "application/dash+xml");
        cases << c;
    }
    // HLS: FairPlay's SAMPLE-AES behind a master; key formats other than identity on AES-128
    // keys (the key is served, and never asked for).
    const struct
    {
        QString name, folder, key, sentence;
        bool master;
        int keyedFrom = 1; // the piece the key tag stands before: later ones leave clear pieces first
    } lists[] = {
        {QStringLiteral("HLS FairPlay"), QStringLiteral("/h1/"),
         QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key42\",KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\""),
         QStringLiteral("This video is protected (DRM: FairPlay) and cannot be saved"), true},
        {QStringLiteral("HLS ClearKey format"), QStringLiteral("/h2/"),
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",KEYFORMAT=\"org.w3.clearkey\""),
         QStringLiteral("This video is protected (DRM: ClearKey) and cannot be saved"), false},
        {QStringLiteral("HLS own key format"), QStringLiteral("/h3/"),
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",KEYFORMAT=\"com.example.keyserver\",KEYFORMATVERSIONS=\"1\""),
         QStringLiteral("This video is protected (DRM) and cannot be saved"), false},
        {QStringLiteral("HLS Widevine CENC"), QStringLiteral("/h4/"),
         QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"data:text/plain;base64,AAAAW3Bzc2g=\","
                        "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\",KEYFORMATVERSIONS=\"1\""),
         QStringLiteral("This video is protected (DRM: Widevine) and cannot be saved"), true},
        {QStringLiteral("HLS Widevine CENC from the third piece"), QStringLiteral("/h5/"),
         QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"data:text/plain;base64,AAAAW3Bzc2g=\","
                        "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\",KEYFORMATVERSIONS=\"1\""),
         QStringLiteral("This video is protected (DRM: Widevine) and cannot be saved"), false, 3},
        {QStringLiteral("HLS identity SAMPLE-AES-CTR from the third piece"), QStringLiteral("/h6/"),
         QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k.key\""),
         QStringLiteral("This video is protected (DRM) and cannot be saved"), false, 3},
    };
    for (const auto &l : lists) {
        Case c{l.name, server.url(l.folder + (l.master ? QStringLiteral("master.m3u8") : QStringLiteral("index.m3u8"))), l.sentence, {}};
        serveStream(server, l.folder, QStringLiteral("v"), QStringLiteral("enc-v"), c.pieces);
        QString list = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n")
                       + (l.keyedFrom == 1 ? l.key + u'\n' : QString()) + QStringLiteral("#EXT-X-MAP:URI=\"v-init.mp4\"\n");
        for (qsizetype i = 1; i <= v; ++i)
            list += (i > 1 && i == l.keyedFrom ? l.key + u'\n' : QString()) + QStringLiteral("#EXTINF:1.0,\nv-%1.m4s\n").arg(i);
        server.add(l.folder + QStringLiteral("index.m3u8"), (list + QStringLiteral("#EXT-X-ENDLIST\n")).toUtf8(),
                   "application/vnd.apple.mpegurl");
        server.add(l.folder + QStringLiteral("k.key"), QByteArray::fromHex(kKey), "application/octet-stream");
        c.pieces << l.folder + QStringLiteral("k.key");
        server.add(l.folder + QStringLiteral("master.m3u8"),
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=160x120,CODECS=\"avc1.42c00d\"\nindex.m3u8\n",
                   "application/vnd.apple.mpegurl");
        cases << c;
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        expectRefused(server, c.address, c.sentence, c.pieces);
    }
    // The helper's log says it too.
    const QByteArray log = readAll(QDir(AppPaths::reelgrabKitLogs()).filePath(QStringLiteral("standalone-core.log")));
    EXPECT_TRUE(log.contains("This video is protected (DRM: PlayReady, Widevine) and cannot be saved"));
}

// An encrypted MP4 file (cenc), named as an address or behind <video src>, wherever its movie
// box is: refused before it is said to be saved, and nothing of it kept.
TEST_F(ReelgrabProtectedStream, AnEncryptedFileIsRefusedAndNothingIsKept)
{
    TestHttpServer server;
    server.add(QStringLiteral("/m/film.mp4"), readAll(mediaFile(QStringLiteral("film.mp4"))), "video/mp4");
    server.add(QStringLiteral("/m/film-fast.mp4"), readAll(mediaFile(QStringLiteral("film-fast.mp4"))), "video/mp4");
    server.add(QStringLiteral("/store/blob"), readAll(mediaFile(QStringLiteral("film.mp4"))), "application/octet-stream");
    server.add(QStringLiteral("/film.html"), pageWithVideo(QStringLiteral("Encrypted film"), QStringLiteral("/m/film.mp4")), "text/html");
    const QString addresses[] = {server.url(QStringLiteral("/film.html")), server.url(QStringLiteral("/m/film-fast.mp4")),
                                 server.url(QStringLiteral("/store/blob"))};
    const QStringList before = contents(downloads());
    const QStringList workBefore = contents(workRoot());
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const RunResult run = runReelgrab(address, 5);
        EXPECT_EQ(run.code, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("This video is protected (DRM) and cannot be saved"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(contents(downloads()), before);
        EXPECT_EQ(contents(workRoot()), workBefore);
    }
}

// A WebM whose picture track is encrypted, behind <video src>: refused, nothing kept. A clear
// WebM that ffmpeg wrote, on the same road, is saved as it is.
TEST_F(ReelgrabProtectedStream, AWebMWithAnEncryptedTrackIsRefusedAndAClearOneSaved)
{
    using namespace MatroskaBytes;
    const QString clear = mediaFile(QStringLiteral("clear.webm"));
    if (!makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-c:v", "libvpx", "-b:v", "200k", clear}))
        GTEST_SKIP() << "ffmpeg cannot write WebM";
    const std::string encrypted = header() + segment(element(0x1549A966, number(0x2AD7B1, 0x0F)) + tracks(track(1, "V_VP9", encryptedContent())) + cluster(300000));
    TestHttpServer server;
    server.add(QStringLiteral("/m/locked.webm"), QByteArray::fromStdString(encrypted), "video/webm");
    server.add(QStringLiteral("/m/clear.webm"), readAll(clear), "video/webm");
    server.add(QStringLiteral("/locked.html"), pageWithVideo(QStringLiteral("Locked WebM"), QStringLiteral("/m/locked.webm")), "text/html");
    server.add(QStringLiteral("/clear.html"), pageWithVideo(QStringLiteral("Clear WebM"), QStringLiteral("/m/clear.webm")), "text/html");
    const QStringList before = contents(downloads());
    const QStringList workBefore = contents(workRoot());

    const RunResult locked = runReelgrab(server.url(QStringLiteral("/locked.html")), 5);
    EXPECT_EQ(locked.code, 1) << locked.out.toStdString();
    EXPECT_TRUE(locked.err.contains(QStringLiteral("This video is protected (DRM) and cannot be saved"))) << locked.err.toStdString();
    EXPECT_EQ(contents(downloads()), before);
    EXPECT_EQ(contents(workRoot()), workBefore);

    const RunResult saved = runReelgrab(server.url(QStringLiteral("/clear.html")), 5);
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QString file = saved.out.trimmed();
    EXPECT_TRUE(file.endsWith(QLatin1String(".webm"))) << file.toStdString();
    EXPECT_EQ(readAll(file), readAll(clear));
}

// The same video offered clear and protected: the clear one is saved, whichever the page would
// rank first, and nothing of the protected one is fetched.
TEST_F(ReelgrabProtectedStream, TheClearChoiceBesideAProtectedOneIsSaved)
{
    TestHttpServer server;
    QStringList protectedPieces, clearPieces;
    const qsizetype v = media(QStringLiteral("enc-v")).pieces.size();
    const qsizetype a = media(QStringLiteral("clear-a")).pieces.size();
    // DASH: a protected set of a larger picture first, a clear set of the same video after it.
    serveStream(server, QStringLiteral("/d/"), QStringLiteral("hd"), QStringLiteral("enc-v"), protectedPieces);
    serveStream(server, QStringLiteral("/d/"), QStringLiteral("sd"), QStringLiteral("clear-v"), clearPieces);
    serveStream(server, QStringLiteral("/d/"), QStringLiteral("a"), QStringLiteral("clear-a"), clearPieces);
    server.add(QStringLiteral("/d/show.mpd"),
               mpd(videoSet(kCenc + kWidevine, QStringLiteral("hd"), QStringLiteral("hd"), v, 720)
                   + videoSet(QString(), QStringLiteral("sd"), QStringLiteral("sd"), v, 120)
                   + soundSet(QString(), QStringLiteral("a"), QStringLiteral("a"), a))
                   .toUtf8(),
               "application/dash+xml");
    server.add(QStringLiteral("/dash.html"), pageWithVideo(QStringLiteral("Clear DASH"), QStringLiteral("/d/show.mpd")), "text/html");
    // HLS: a master whose richest variant is protected.
    serveStream(server, QStringLiteral("/h/"), QStringLiteral("hd"), QStringLiteral("enc-v"), protectedPieces);
    serveStream(server, QStringLiteral("/h/"), QStringLiteral("sd"), QStringLiteral("clear-v"), clearPieces);
    for (const QString &name : {QStringLiteral("hd"), QStringLiteral("sd")}) {
        QString list = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n");
        if (name == QLatin1String("hd"))
            list += QStringLiteral("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://hd\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n");
        list += QStringLiteral("#EXT-X-MAP:URI=\"%1-init.mp4\"\n").arg(name);
        for (qsizetype i = 1; i <= v; ++i)
            list += QStringLiteral("#EXTINF:1.0,\n%1-%2.m4s\n").arg(name).arg(i);
        server.add(QStringLiteral("/h/%1.m3u8").arg(name), (list + QStringLiteral("#EXT-X-ENDLIST\n")).toUtf8(),
                   "application/vnd.apple.mpegurl");
    }
    server.add(QStringLiteral("/h/master.m3u8"),
               "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=4000000,RESOLUTION=1280x720,CODECS=\"avc1.42c00d\"\nhd.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.42c00d\"\nsd.m3u8\n",
               "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/hls.html"), pageWithVideo(QStringLiteral("Clear HLS"), QStringLiteral("/h/master.m3u8")), "text/html");

    const QString clearPicture = mediaFile(QStringLiteral("clear-v.mp4"));
    const QStringList expected = packets({clearPicture}, QStringLiteral("v"));
    ASSERT_FALSE(expected.isEmpty());
    const QStringList sound = packets({mediaFile(QStringLiteral("clear-a.mp4"))}, QStringLiteral("a"));
    for (const QString &page : {QStringLiteral("/dash.html"), QStringLiteral("/hls.html")}) {
        SCOPED_TRACE(page.toStdString());
        const RunResult run = runReelgrab(server.url(page), 5);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(packets({run.out}, QStringLiteral("v")), expected);
        // The DASH video's sound is the clear set's; the HLS variants carry none.
        EXPECT_EQ(packets({run.out}, QStringLiteral("a")), page == QLatin1String("/dash.html") ? sound : QStringList());
        for (const QString &piece : protectedPieces)
            EXPECT_EQ(server.gets(piece), 0) << piece.toStdString();
    }
}

// A page whose player asks the browser for a key system and finds nothing clear: the page
// loader hears the request, and the reason says the video is protected, not that there is none.
// So does a player that fetches a protected manifest by script, found only by loading the page.
TEST_F(ReelgrabProtectedStream, APlayerAskingForAKeySystemMakesTheReasonProtection)
{
    TestHttpServer server;
    QStringList pieces;
    serveStream(server, QStringLiteral("/s/"), QStringLiteral("v"), QStringLiteral("enc-v"), pieces);
    server.add(QStringLiteral("/s/show.mpd"),
               mpd(videoSet(kCenc + kPlayReady, QStringLiteral("v"), QStringLiteral("v"), media(QStringLiteral("enc-v")).pieces.size())).toUtf8(),
               "application/dash+xml");
    // No part of the page's text is the manifest's address.
    server.add(QStringLiteral("/scripted.html"),
               "<html><head><title>Scripted</title></head><body><script>"
               "setTimeout(async()=>{await (await fetch('/s/sh'+'ow.m'+'pd')).text();},200);</script></body></html>",
               "text/html");
    const auto page = [](const QString &title, const QString &systems) {
        return QStringLiteral("<html><head><title>%1</title></head><body><video id=\"v\"></video><script>"
                              "const config=[{initDataTypes:['cenc'],videoCapabilities:[{contentType:'video/mp4; codecs=\"avc1.42c00d\"'}]}];"
                              "setTimeout(async()=>{for(const s of [%2]){"
                              "try{await navigator.requestMediaKeySystemAccess(s,config);}catch(e){}}},200);"
                              "</script></body></html>")
            .arg(title, systems)
            .toUtf8();
    };
    server.add(QStringLiteral("/widevine.html"), page(QStringLiteral("Keyed"), QStringLiteral("'com.widevine.alpha','com.microsoft.playready.recommendation'")),
               "text/html");
    server.add(QStringLiteral("/unknown.html"), page(QStringLiteral("Keyed elsewhere"), QStringLiteral("'com.example.drm'")), "text/html");
    server.add(QStringLiteral("/plain.html"), "<html><head><title>Nothing</title></head><body>text</body></html>", "text/html");
    const struct
    {
        QString path, sentence;
    } cases[] = {
        {QStringLiteral("/widevine.html"), QStringLiteral("This video is protected (DRM: Widevine, PlayReady) and cannot be saved")},
        {QStringLiteral("/unknown.html"), QStringLiteral("This video is protected (DRM) and cannot be saved")},
        {QStringLiteral("/scripted.html"), QStringLiteral("This video is protected (DRM: PlayReady) and cannot be saved")},
        // Without a key system the reason stays what it was.
        {QStringLiteral("/plain.html"), QStringLiteral("No video found on this page")},
    };
    const QStringList before = contents(downloads());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const RunResult run = runReelgrab(server.url(c.path), 20, 110000);
        EXPECT_EQ(run.code, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.sentence)) << run.err.toStdString();
        EXPECT_EQ(contents(downloads()), before);
    }
    for (const QString &piece : pieces)
        EXPECT_EQ(server.gets(piece), 0) << piece.toStdString();
}

// A representation without a separate init section carries it in its first piece (no
// Initialization in its SegmentList or SegmentTemplate). That piece is fetched alone and judged:
// an encrypted one is refused with the protection reason before any other piece is asked for,
// whether the manifest declares protection or not and whichever of picture and sound it is, and
// nothing is kept. The same forms, clear, are saved whole.
TEST_F(ReelgrabProtectedStream, ASelfInitialisingRepresentationIsJudgedByItsFirstPiece)
{
    struct Case
    {
        QString name;
        QString address;
        QString sentence;   // the reason it must give
        QStringList firsts; // first pieces of the streams: one of them fetched, once (the stream judged first)
        QStringList never;  // never fetched
    };
    TestHttpServer server;
    const qsizetype v = media(QStringLiteral("enc-v")).pieces.size();
    const auto listed = [](const QString &prefix, qsizetype count) {
        QString list = QStringLiteral("<SegmentList timescale=\"1\" duration=\"1\">");
        for (qsizetype i = 1; i <= count; ++i)
            list += QStringLiteral("<SegmentURL media=\"%1-%2.m4s\"/>").arg(prefix).arg(i);
        return list + QStringLiteral("</SegmentList>");
    };
    const QString numbered = QStringLiteral("<SegmentTemplate media=\"$RepresentationID$-$Number$.m4s\" startNumber=\"1\" "
                                            "duration=\"1000\" timescale=\"1000\"/>");
    const auto picture = [](const QString &protection, const QString &id, const QString &cutting, int height = 120) {
        return QStringLiteral("<AdaptationSet mimeType=\"video/mp4\" contentType=\"video\">%1"
                              "<Representation id=\"%2\" codecs=\"avc1.42c00d\" width=\"%3\" height=\"%4\" bandwidth=\"%5\">%6"
                              "</Representation></AdaptationSet>")
            .arg(protection, id)
            .arg(height * 4 / 3)
            .arg(height)
            .arg(height * 1000)
            .arg(cutting);
    };
    const auto sound = [](const QString &protection, const QString &id, const QString &cutting) {
        return QStringLiteral("<AdaptationSet mimeType=\"audio/mp4\" contentType=\"audio\" lang=\"en\">%1"
                              "<Representation id=\"%2\" codecs=\"mp4a.40.2\" bandwidth=\"64000\">%3</Representation>"
                              "</AdaptationSet>")
            .arg(protection, id, cutting);
    };
    const QString undeclared = QStringLiteral("This video is protected (DRM) and cannot be saved");
    const struct
    {
        const char *name;
        QString protection;     // declared on both sets
        QString picture, sound; // the media each set serves; no sound set when empty
        bool numbered;          // a SegmentTemplate by number, else a SegmentList
        bool page;              // behind a page's <video src>
        QString sentence;
    } forms[] = {
        // The manifest says nothing; the picture's first piece holds encrypted sample entries.
        {"undeclared picture, listed", QString(), QStringLiteral("enc-v"), QString(), false, false, undeclared},
        {"undeclared picture and sound, numbered, behind a page", QString(), QStringLiteral("enc-v"), QStringLiteral("enc-a"), true, true, undeclared},
        // Declared: refused from the manifest, before any piece.
        {"declared", kCenc + kWidevine, QStringLiteral("enc-v"), QStringLiteral("enc-a"), false, false,
         QStringLiteral("This video is protected (DRM: Widevine) and cannot be saved")},
        // The picture is clear, the sound alone encrypted and undeclared: the video is protected.
        {"sound alone encrypted", QString(), QStringLiteral("clear-v"), QStringLiteral("enc-a"), false, false, undeclared},
    };
    QList<Case> cases;
    for (const auto &f : forms) {
        const QString folder = QStringLiteral("/s%1/").arg(cases.size() + 1);
        Case c{QString::fromLatin1(f.name), server.url(folder + (f.page ? QStringLiteral("watch.html") : QStringLiteral("show.mpd"))), f.sentence, {}, {}};
        QStringList clearPieces;
        QString sets;
        for (const QString &name : {f.picture, f.sound}) {
            if (name.isEmpty())
                continue;
            const QString id = name.right(1);
            // Only an encrypted stream's pieces are counted; a declared one's are never fetched.
            const bool counted = name.startsWith(QLatin1String("enc"));
            QStringList &first = !counted ? clearPieces : f.protection.isEmpty() ? c.firsts
                                                                                 : c.never;
            serveSelfInitialising(server, folder, id, name, first, counted ? c.never : clearPieces);
            const QString cutting = f.numbered ? numbered : listed(id, media(name).pieces.size());
            sets += id == QLatin1String("v") ? picture(f.protection, id, cutting) : sound(f.protection, id, cutting);
        }
        server.add(folder + QStringLiteral("show.mpd"), mpd(sets).toUtf8(), "application/dash+xml");
        server.add(folder + QStringLiteral("watch.html"), pageWithVideo(QStringLiteral("Self-initialising"), QStringLiteral("show.mpd")),
                   "text/html");
        cases << c;
    }
    {
        // An HLS list of fragmented pieces without EXT-X-MAP: the first piece is its init section too.
        Case c{QStringLiteral("HLS pieces without a map"), server.url(QStringLiteral("/s5/index.m3u8")), QStringLiteral("This video is protected (DRM) and cannot be saved"), {}, {}};
        serveSelfInitialising(server, QStringLiteral("/s5/"), QStringLiteral("v"), QStringLiteral("enc-v"), c.firsts, c.never);
        QString list = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n");
        for (qsizetype i = 1; i <= v; ++i)
            list += QStringLiteral("#EXTINF:1.0,\nv-%1.m4s\n").arg(i);
        server.add(QStringLiteral("/s5/index.m3u8"), (list + QStringLiteral("#EXT-X-ENDLIST\n")).toUtf8(),
                   "application/vnd.apple.mpegurl");
        cases << c;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        expectRefused(server, c.address, c.sentence, c.never);
        int firsts = 0;
        for (const QString &piece : c.firsts)
            firsts += server.gets(piece);
        EXPECT_EQ(firsts, c.firsts.isEmpty() ? 0 : 1);
    }

    // The same forms, clear: picture and sound saved whole, each piece fetched once.
    QStringList pieces;
    serveSelfInitialising(server, QStringLiteral("/c/"), QStringLiteral("v"), QStringLiteral("clear-v"), pieces, pieces);
    serveSelfInitialising(server, QStringLiteral("/c/"), QStringLiteral("a"), QStringLiteral("clear-a"), pieces, pieces);
    server.add(QStringLiteral("/c/show.mpd"),
               mpd(picture(QString(), QStringLiteral("v"), numbered)
                   + sound(QString(), QStringLiteral("a"), listed(QStringLiteral("a"), media(QStringLiteral("clear-a")).pieces.size())))
                   .toUtf8(),
               "application/dash+xml");
    const RunResult saved = runReelgrab(server.url(QStringLiteral("/c/show.mpd")), 5);
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QStringList expectedPicture = packets({mediaFile(QStringLiteral("clear-v.mp4"))}, QStringLiteral("v"));
    ASSERT_FALSE(expectedPicture.isEmpty());
    EXPECT_EQ(packets({saved.out.trimmed()}, QStringLiteral("v")), expectedPicture);
    EXPECT_EQ(packets({saved.out.trimmed()}, QStringLiteral("a")), packets({mediaFile(QStringLiteral("clear-a.mp4"))}, QStringLiteral("a")));
    for (const QString &piece : pieces)
        EXPECT_EQ(server.gets(piece), 1) << piece.toStdString();
}

// Streams are judged by their own boxes before they are joined, and the file made after: a
// join that drops the boxes saying a stream is encrypted cannot pass its samples off as clear.
// Nothing of a protected join is kept and no tool runs; clear streams are joined as before.
TEST_F(ReelgrabProtectedStream, AJoinIsJudgedByTheStreamsItJoins)
{
    void *engine = EngineLibrary::open(QStringLiteral(CORVIDASH_LIBRARY));
    ASSERT_NE(engine, nullptr);
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/judged-XXXXXX"));
    const QString d = dir.path();
    // The engine judges only a plain file's own bytes: no link is followed, no pipe waited on.
    const QString film = mediaFile(QStringLiteral("film.mp4"));
    ASSERT_TRUE(QFile::link(film, d + QStringLiteral("/link.mp4")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);
    const struct
    {
        QString path;
        QString sentence;
    } files[] = {
        {film, QStringLiteral("This video is protected (DRM) and cannot be saved")},
        {mediaFile(QStringLiteral("film-fast.mp4")), QStringLiteral("This video is protected (DRM) and cannot be saved")},
        {mediaFile(QStringLiteral("clear-v.mp4")), QString()},
        {d + QStringLiteral("/link.mp4"), QString()},
        {d + QStringLiteral("/pipe.mp4"), QString()},
        {d, QString()},
        {d + QStringLiteral("/missing.mp4"), QString()},
        {QString(), QString()},
    };
    for (const auto &f : files)
        EXPECT_EQ(EngineProbe::protectionOf(engine, f.path), f.sentence) << f.path.toStdString();
    // Each stream as the engine leaves it: its init section followed by its pieces.
    const auto stream = [&](const QString &name) {
        const Fragments &f = media(name);
        QByteArray bytes = f.init;
        for (const QByteArray &piece : f.pieces)
            bytes += piece;
        const QString path = d + QStringLiteral("/%1.mp4").arg(name);
        writeFile(path, bytes);
        return path;
    };
    const auto segment = [](const QString &path, const char *format) {
        QVSniffingMediaSegment s;
        s.setSavePath(path);
        s.setMediaFormat(MediaFormatCode::fromString(QString::fromLatin1(format)));
        return s;
    };
    const struct
    {
        const char *name;
        QStringList streams; // "name:format"
        bool isProtected;
    } cases[] = {
        {"encrypted picture, clear sound", {"enc-v:mp4 ", "clear-a:mp4a"}, true},
        {"clear picture, encrypted sound", {"clear-v:mp4 ", "enc-a:mp4a"}, true},
        {"pieces of two periods, one encrypted", {"clear-v:mp4 ", "clear-a:mp4a", "enc-v:mp4 ", "clear-a:mp4a"}, true},
        {"one stream copied", {"enc-v:mp4 "}, true},
        {"clear", {"clear-v:mp4 ", "clear-a:mp4a"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVReelgrabPostProcessor::Job job;
        for (const QString &entry : c.streams) {
            const QString name = entry.section(u':', 0, 0);
            job.segments << segment(stream(name), entry.section(u':', 1).toLatin1().constData());
        }
        job.target = d + QStringLiteral("/%1.mp4").arg(QString::fromLatin1(c.name));
        job.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000068");
        job.ffmpegPath = ffmpeg();
        job.protectionOf = [engine](const QString &path) { return EngineProbe::protectionOf(engine, path); };
        writeFile(job.target, {}); // the reserved placeholder
        const QVReelgrabPostProcessor::Result r = QVReelgrabPostProcessor::run(job);
        EXPECT_EQ(r.isProtected, c.isProtected);
        EXPECT_EQ(r.ok, !c.isProtected);
        if (c.isProtected) {
            EXPECT_EQ(r.reason, QStringLiteral("This video is protected (DRM) and cannot be saved"));
            EXPECT_TRUE(r.runs.isEmpty()); // judged before any tool ran
            EXPECT_EQ(QFileInfo(job.target).size(), 0);
        } else {
            EXPECT_EQ(packets({r.path}, QStringLiteral("v")), packets({mediaFile(QStringLiteral("clear-v.mp4"))}, QStringLiteral("v")));
        }
    }
    // A file a tool made is judged too: an encrypted file at the target is not passed off as done.
    QVReelgrabPostProcessor::Job made;
    made.segments = {segment(stream(QStringLiteral("clear-v")), "mp4 "), segment(stream(QStringLiteral("clear-a")), "mp4a")};
    made.target = d + QStringLiteral("/made.mp4");
    made.guid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000069");
    made.ffmpegPath = d + QStringLiteral("/tool");
    writeFile(made.ffmpegPath, "#!/bin/sh\nfor last; do :; done\ncp '" + mediaFile(QStringLiteral("film.mp4")).toUtf8() + "' \"$last\"\n");
    QFile(made.ffmpegPath).setPermissions(QFile(made.ffmpegPath).permissions() | QFileDevice::ExeOwner);
    made.protectionOf = [engine](const QString &path) { return EngineProbe::protectionOf(engine, path); };
    writeFile(made.target, {});
    const QVReelgrabPostProcessor::Result r = QVReelgrabPostProcessor::run(made);
    EXPECT_TRUE(r.isProtected);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.runs.size(), 1);
    EXPECT_EQ(QFileInfo(made.target).size(), 0);
    EngineLibrary::close(engine);
}

// Boxes that do not make samples encrypted make no protection: a pssh box beside plain sample
// entries, or an encrypted entry whose track encryption box says its samples are clear. Such a
// stream plays in any player, and is saved whole with the same pictures, by DASH and by HLS.
TEST_F(ReelgrabProtectedStream, AStreamWhoseBytesAreClearIsSavedWhateverItsBoxesName)
{
    const Fragments &clear = media(QStringLiteral("clear-v"));
    const QByteArray pssh = isoBox("pssh", QByteArray(4, '\0') + QByteArray::fromHex("edef8ba979d64acea3c827dcd51d21ed")
                                               + QByteArray(4, '\0'));
    const struct
    {
        const char *name;
        QByteArray init;
    } forms[] = {
        {"pssh beside plain entries", withBoxAppended(clear.init, {"moov"}, pssh)},
        {"entry clear by default",
         withBoxAppended(clear.init, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "avc1"}, clearByDefault(), "encv")},
    };
    const QStringList expected = packets({mediaFile(QStringLiteral("clear-v.mp4"))}, QStringLiteral("v"));
    ASSERT_FALSE(expected.isEmpty());
    TestHttpServer server;
    int n = 0;
    for (const auto &f : forms) {
        ASSERT_FALSE(f.init.isEmpty()) << f.name;
        const QString folder = QStringLiteral("/k%1/").arg(++n);
        QStringList pieces;
        server.add(folder + QStringLiteral("v-init.mp4"), f.init, "video/mp4");
        for (qsizetype i = 0; i < clear.pieces.size(); ++i) {
            pieces << folder + QStringLiteral("v-%1.m4s").arg(i + 1);
            server.add(pieces.last(), clear.pieces[i], "video/iso.segment");
        }
        server.add(folder + QStringLiteral("show.mpd"), mpd(videoSet(QString(), QStringLiteral("v"), QStringLiteral("v"), clear.pieces.size())).toUtf8(),
                   "application/dash+xml");
        QString list = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MAP:URI=\"v-init.mp4\"\n");
        for (qsizetype i = 1; i <= clear.pieces.size(); ++i)
            list += QStringLiteral("#EXTINF:1.0,\nv-%1.m4s\n").arg(i);
        server.add(folder + QStringLiteral("index.m3u8"), (list + QStringLiteral("#EXT-X-ENDLIST\n")).toUtf8(),
                   "application/vnd.apple.mpegurl");
        for (const QString &address : {QStringLiteral("show.mpd"), QStringLiteral("index.m3u8")}) {
            SCOPED_TRACE(std::string(f.name) + " by " + address.toStdString());
            const RunResult run = runReelgrab(server.url(folder + address), 5);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_EQ(packets({run.out.trimmed()}, QStringLiteral("v")), expected);
        }
        for (const QString &piece : pieces)
            EXPECT_EQ(server.gets(piece), 2) << piece.toStdString(); // once by each road
    }
}

// A transport stream whose program maps type its streams SAMPLE-AES is protected though its
// playlist has no key line: refused after its first piece, nothing kept. The same pieces as
// they were typed are saved.
TEST_F(ReelgrabProtectedStream, ASampleAesTransportStreamIsRefusedAfterItsFirstPiece)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/sample-aes");
    QDir().mkpath(d);
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=10", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac",
                           "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
                           d + QStringLiteral("/p%d.ts"), d + QStringLiteral("/index.m3u8")}));
    const QByteArray list = readAll(d + QStringLiteral("/index.m3u8"));
    ASSERT_FALSE(list.contains("EXT-X-KEY"));
    TestHttpServer server;
    QStringList locked;
    for (int i = 0; QFileInfo::exists(d + QStringLiteral("/p%1.ts").arg(i)); ++i) {
        const QByteArray piece = readAll(d + QStringLiteral("/p%1.ts").arg(i));
        const QByteArray typed = typedSampleAes(piece);
        ASSERT_NE(typed, piece);
        server.add(QStringLiteral("/locked/p%1.ts").arg(i), typed, "video/mp2t");
        server.add(QStringLiteral("/clear/p%1.ts").arg(i), piece, "video/mp2t");
        locked << QStringLiteral("/locked/p%1.ts").arg(i);
    }
    ASSERT_GE(locked.size(), 3);
    server.add(QStringLiteral("/locked/index.m3u8"), list, "application/vnd.apple.mpegurl");
    server.add(QStringLiteral("/clear/index.m3u8"), list, "application/vnd.apple.mpegurl");

    expectRefused(server, server.url(QStringLiteral("/locked/index.m3u8")), QStringLiteral("This video is protected (DRM) and cannot be saved"),
                  locked.mid(1));
    EXPECT_EQ(server.gets(locked.first()), 1);

    const RunResult saved = runReelgrab(server.url(QStringLiteral("/clear/index.m3u8")), 5);
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_EQ(packets({saved.out.trimmed()}, QStringLiteral("v"), true).size(), 40);
}

// A stream whose program map turns to SAMPLE-AES from its third piece, its pieces arriving out
// of order. The first piece is fetched alone, then one batch on the eight connections a download
// starts with. The encrypted pieces come whole, or no further than their first packets (the
// program map among them, far short of the piece). The second, clear piece never ends, or ends
// only once the first encrypted piece's head has been sent: a piece ending then frees a
// connection, but no piece may be asked for once one has shown encryption. The first encrypted
// piece to show it ends the download: the pieces in flight are dropped, and nothing past the
// batch is asked for.
TEST_F(ReelgrabProtectedStream, NoPieceIsAskedForOnceOneShowsEncryption)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/turns-locked");
    QDir().mkpath(d);
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=30:size=640x360:rate=10", "-c:v", "libx264", "-preset", "ultrafast",
                           "-g", "10", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
                           d + QStringLiteral("/p%d.ts"), d + QStringLiteral("/index.m3u8")}));
    const struct
    {
        const char *name;
        int encryptedHeldAfter; // bytes; -1: whole
        bool clearEndsAfter;    // the second piece ends once the first encrypted one's head was sent
    } forms[] = {
        {"the encrypted pieces come whole", -1, false},
        {"the encrypted pieces never end", 100 * 188, false},
        {"the encrypted pieces send their heads, then a clear piece ends", 4 * 188, true},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        TestHttpServer server;
        QStringList pieces;
        for (int i = 0; QFileInfo::exists(d + QStringLiteral("/p%1.ts").arg(i)); ++i) {
            const QByteArray piece = readAll(d + QStringLiteral("/p%1.ts").arg(i));
            pieces << QStringLiteral("/s/p%1.ts").arg(i);
            TestHttpServer::Resource r;
            r.body = i < 2 ? piece : typedSampleAes(piece);
            r.contentType = "video/mp2t";
            if (i == 1) {
                r.holdAfter = 4 * 188;
                if (f.clearEndsAfter)
                    r.sendRestOnceBegun = QStringLiteral("/s/p2.ts");
            } else if (i > 1) {
                r.holdAfter = f.encryptedHeldAfter;
            }
            ASSERT_TRUE(i < 2 || r.body != piece);
            ASSERT_GT(piece.size(), 100 * 188);
            server.add(pieces.last(), r);
        }
        ASSERT_GE(pieces.size(), 20);
        server.add(QStringLiteral("/s/index.m3u8"), readAll(d + QStringLiteral("/index.m3u8")), "application/vnd.apple.mpegurl");

        expectRefused(server, server.url(QStringLiteral("/s/index.m3u8")), QStringLiteral("This video is protected (DRM) and cannot be saved"),
                      pieces.mid(9));
        for (const QString &piece : pieces.mid(0, 9))
            EXPECT_LE(server.gets(piece), 1) << piece.toStdString();
        EXPECT_EQ(server.gets(pieces[1]), 1);
        // Never whole: the helper left it (its end closes what it did not).
        if (!f.clearEndsAfter) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return server.hangUps(pieces[1]) == 1; }, 30000));
        }
    }
}

// Where later pieces may still show protection the first did not (each piece carries its own
// init section, or the samples are clear only by default and a fragment's sample group may
// encrypt them), no piece is asked for before the one before it is judged: clear, clear, then
// an encrypted third, and the fourth is never requested. Clear pieces of the same kind are
// saved whole, each fetched once.
TEST_F(ReelgrabProtectedStream, PiecesThatMayChangeTheJudgementAreJudgedOneByOne)
{
    const Fragments &clear = media(QStringLiteral("clear-v"));
    const Fragments &locked = media(QStringLiteral("enc-v"));
    const QByteArray keyedLater = withBoxAppended(clear.init, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "avc1"},
                                                  clearByDefault(), "encv");
    ASSERT_FALSE(keyedLater.isEmpty());
    // A sample group whose one entry encrypts, and the samples of the fragment mapped to it.
    const QByteArray groups = isoBox("sgpd", QByteArray("\1\0\0\0seig\0\0\0\x14\0\0\0\1", 16) + QByteArray("\0\0\1\x08", 4)
                                                 + QByteArray::fromHex(kKeyId))
                              + isoBox("sbgp", QByteArray("\0\0\0\0seig\0\0\0\1\0\0\0\x0a\0\1\0\1", 20));
    const QByteArray groupEncrypted = withBoxAppended(clear.pieces[2], {"moof", "traf"}, groups);
    ASSERT_FALSE(groupEncrypted.isEmpty());
    // The same encrypted stream under the pattern scheme its init section names.
    Fragments patternLocked = locked;
    const qsizetype scheme = patternLocked.init.indexOf(QByteArray("schm\0\0\0\0cenc", 12));
    ASSERT_GE(scheme, 0);
    patternLocked.init.replace(scheme + 8, 4, "cbcs");
    const struct
    {
        const char *name;
        QByteArray init; // none: each piece carries its own
        QList<QByteArray> pieces;
        bool refused;
    } forms[] = {
        {"each piece its own init section", {}, {clear.init + clear.pieces[0], clear.init + clear.pieces[1], locked.init + locked.pieces[2], clear.init + clear.pieces[0], clear.init + clear.pieces[1], clear.init + clear.pieces[2]}, true},
        {"clear by default, the third piece's group encrypts", keyedLater, {clear.pieces[0], clear.pieces[1], groupEncrypted, clear.pieces[0], clear.pieces[1], clear.pieces[2]}, true},
        {"each piece its own init section, all clear", {}, {clear.init + clear.pieces[0], clear.init + clear.pieces[1], clear.init + clear.pieces[2]}, false},
        {"clear by default, no group encrypts", keyedLater, {clear.pieces[0], clear.pieces[1], clear.pieces[2]}, false},
        {"each piece its own init section, the third's scheme cbcs", {}, {clear.init + clear.pieces[0], clear.init + clear.pieces[1], patternLocked.init + patternLocked.pieces[2], clear.init + clear.pieces[0], clear.init + clear.pieces[1], clear.init + clear.pieces[2]}, true},
    };
    TestHttpServer server;
    const QStringList expected = packets({mediaFile(QStringLiteral("clear-v.mp4"))}, QStringLiteral("v"));
    int n = 0;
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        const QString folder = QStringLiteral("/g%1/").arg(++n);
        QString cutting = QStringLiteral("<SegmentList timescale=\"1\" duration=\"1\">");
        if (!f.init.isEmpty()) {
            server.add(folder + QStringLiteral("v-init.mp4"), f.init, "video/mp4");
            cutting += QStringLiteral("<Initialization sourceURL=\"v-init.mp4\"/>");
        }
        QStringList pieces;
        for (qsizetype i = 0; i < f.pieces.size(); ++i) {
            pieces << folder + QStringLiteral("v-%1.m4s").arg(i + 1);
            server.add(pieces.last(), f.pieces[i], "video/iso.segment");
            cutting += QStringLiteral("<SegmentURL media=\"v-%1.m4s\"/>").arg(i + 1);
        }
        cutting += QStringLiteral("</SegmentList>");
        server.add(folder + QStringLiteral("show.mpd"),
                   mpd(QStringLiteral("<AdaptationSet mimeType=\"video/mp4\" contentType=\"video\"><Representation id=\"v\" "
                                      "codecs=\"avc1.42c00d\" width=\"160\" height=\"120\" bandwidth=\"120000\">%1</Representation>"
                                      "</AdaptationSet>")
                           .arg(cutting))
                       .toUtf8(),
                   "application/dash+xml");
        if (f.refused) {
            expectRefused(server, server.url(folder + QStringLiteral("show.mpd")), QStringLiteral("This video is protected (DRM) and cannot be saved"),
                          pieces.mid(3));
            for (const QString &piece : pieces.mid(0, 3))
                EXPECT_EQ(server.gets(piece), 1) << piece.toStdString();
            continue;
        }
        const RunResult run = runReelgrab(server.url(folder + QStringLiteral("show.mpd")), 5);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(packets({run.out.trimmed()}, QStringLiteral("v")), expected);
        for (const QString &piece : pieces)
            EXPECT_EQ(server.gets(piece), 1) << piece.toStdString();
    }
}

// A file whose SegmentBase names its init section and index is read as a player reads it:
// the first request ends where the index ends, the pieces the index names follow. An
// encrypted one is refused after that first request, nothing kept; a clear one is saved whole.
TEST_F(ReelgrabProtectedStream, ASegmentBaseFileIsJudgedByItsHeadFirst)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/segment-base");
    QDir().mkpath(d);
    TestHttpServer server;
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "clear");
        const QString name = encrypted ? QStringLiteral("locked") : QStringLiteral("open");
        const QString file = d + QStringLiteral("/%1.mp4").arg(name);
        QStringList args{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-c:v", "libx264", "-preset", "ultrafast",
                         "-g", "10", "-movflags", "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-frag_duration", "1000000"};
        if (encrypted)
            args << "-encryption_scheme"
                 << "cenc-aes-ctr"
                 << "-encryption_key" << kKey << "-encryption_kid" << kKeyId;
        ASSERT_TRUE(makeMedia(args << file));
        const QByteArray bytes = readAll(file);
        const QList<TopBox> boxes = topBoxes(bytes);
        ASSERT_GE(boxes.size(), 4);
        ASSERT_EQ(boxes[1].type, "moov");
        ASSERT_EQ(boxes[2].type, "sidx");
        const qint64 initEnd = boxes[1].at + boxes[1].size - 1;
        const qint64 indexEnd = boxes[2].at + boxes[2].size - 1;
        const QString path = QStringLiteral("/b/%1.mp4").arg(name);
        server.add(path, bytes, "video/mp4");
        server.add(QStringLiteral("/b/%1.mpd").arg(name),
                   mpd(QStringLiteral("<AdaptationSet mimeType=\"video/mp4\" contentType=\"video\"><Representation id=\"v\" "
                                      "codecs=\"avc1.42c00d\" width=\"160\" height=\"120\" bandwidth=\"120000\">"
                                      "<BaseURL>%1.mp4</BaseURL><SegmentBase indexRange=\"%2-%3\"><Initialization range=\"0-%4\"/>"
                                      "</SegmentBase></Representation></AdaptationSet>")
                           .arg(name)
                           .arg(boxes[2].at)
                           .arg(indexEnd)
                           .arg(initEnd))
                       .toUtf8(),
                   "application/dash+xml");
        const QString address = server.url(QStringLiteral("/b/%1.mpd").arg(name));
        if (encrypted) {
            expectRefused(server, address, QStringLiteral("This video is protected (DRM) and cannot be saved"), {});
            EXPECT_EQ(server.ranges(path), QList<QByteArray>{"bytes=0-" + QByteArray::number(indexEnd)});
            continue;
        }
        const RunResult run = runReelgrab(address, 5);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(packets({run.out.trimmed()}, QStringLiteral("v")), packets({file}, QStringLiteral("v")));
        const QList<QByteArray> ranges = server.ranges(path);
        ASSERT_FALSE(ranges.isEmpty());
        EXPECT_EQ(ranges.first(), "bytes=0-" + QByteArray::number(indexEnd));
        // Every later request is one piece the index names, none reaching past the last one.
        const qint64 lastEnd = boxes.last().type == "mfra" ? boxes.last().at - 1 : bytes.size() - 1;
        for (const QByteArray &range : ranges.mid(1))
            EXPECT_TRUE(range.startsWith("bytes=") && range.mid(range.indexOf('-') + 1).toLongLong() <= lastEnd) << range.toStdString();
        EXPECT_EQ(ranges.size(), 1 + 3);
    }
}

// A plain file is judged by its head as it arrives, not once it is all fetched: an encrypted
// film of several megabytes is refused once its movie box is in (at the front: within the first
// range; behind the media, as ffmpeg writes it: the tail, asked for as soon as the media box's
// header says where it ends), and nothing more is asked for or kept. The clear film of each
// shape is saved whole, with the packets of its source.
TEST_F(ReelgrabProtectedStream, APlainFileIsJudgedByItsHeadAsItArrives)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/head-judged");
    QDir().mkpath(d);
    constexpr qint64 firstRange = 1 << 20; // what the engine asks of a server first
    TestHttpServer server;
    for (const bool fastStart : {true, false}) {
        for (const bool encrypted : {true, false}) {
            const QString name = QStringLiteral("%1-%2").arg(fastStart ? QStringLiteral("front") : QStringLiteral("end"),
                                                             encrypted ? QStringLiteral("locked") : QStringLiteral("open"));
            SCOPED_TRACE(name.toStdString());
            const QString file = d + QStringLiteral("/%1.mp4").arg(name);
            // Noise, so the picture takes megabytes.
            QStringList args{"-f", "lavfi", "-i", "testsrc=duration=2:size=640x360:rate=25", "-f", "lavfi", "-i",
                             "sine=frequency=300:duration=2", "-vf", "noise=alls=60:allf=t+u", "-c:v", "mpeg4", "-q:v", "4",
                             "-c:a", "aac"};
            if (encrypted)
                args << "-encryption_scheme"
                     << "cenc-aes-ctr"
                     << "-encryption_key" << kKey << "-encryption_kid" << kKeyId;
            if (fastStart)
                args << "-movflags"
                     << "+faststart";
            ASSERT_TRUE(makeMedia(args << file));
            const QByteArray bytes = readAll(file);
            ASSERT_GT(bytes.size(), 4 * firstRange);
            const QList<TopBox> boxes = topBoxes(bytes);
            qsizetype movie = -1;
            for (qsizetype i = 0; i < boxes.size(); ++i)
                if (boxes[i].type == "moov")
                    movie = i;
            ASSERT_GE(movie, 0);
            ASSERT_EQ(boxes[movie].at < firstRange, fastStart);
            const QByteArray tail = "bytes=" + QByteArray::number(boxes[movie].at) + '-' + QByteArray::number(bytes.size() - 1);
            const QString path = QStringLiteral("/p/%1.mp4").arg(name);
            server.add(path, bytes, "video/mp4");
            const QString address = server.url(path);
            if (encrypted) {
                expectRefused(server, address, QStringLiteral("This video is protected (DRM) and cannot be saved"), {});
                // The head, and for a movie box at the end the tail: no byte of the media besides.
                const QList<QByteArray> ranges = server.ranges(path);
                ASSERT_FALSE(ranges.isEmpty());
                for (const QByteArray &range : ranges) {
                    const bool head = range.startsWith("bytes=0-") && range.mid(8).toLongLong() < firstRange;
                    EXPECT_TRUE(head || (!fastStart && range == tail)) << range.toStdString();
                }
                EXPECT_EQ(ranges.contains(tail), !fastStart);
                EXPECT_LE(server.served(path), firstRange + (fastStart ? 0 : bytes.size() - boxes[movie].at));
                continue;
            }
            const RunResult run = runReelgrab(address, 5);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            const QString saved = run.out.trimmed();
            EXPECT_EQ(QFileInfo(saved).size(), bytes.size());
            EXPECT_EQ(packets({saved}, QStringLiteral("v")), packets({file}, QStringLiteral("v")));
            EXPECT_EQ(packets({saved}, QStringLiteral("a")), packets({file}, QStringLiteral("a")));
            // A movie box at the end costs one ranged request of it, before the media; at the
            // front, nothing is asked for that a download would not ask for anyway.
            const QList<QByteArray> ranges = server.ranges(path);
            ASSERT_GE(ranges.size(), 2);
            EXPECT_EQ(ranges.first(), "bytes=0-" + QByteArray::number(firstRange - 1));
            EXPECT_EQ(ranges.contains(tail), !fastStart);
            if (!fastStart) {
                EXPECT_EQ(ranges[1], tail);
            }
            // Nothing twice; the count of a step may trail the client that already read it.
            EXPECT_LE(server.served(path), bytes.size());
            EXPECT_GT(server.served(path), bytes.size() - ranges.size() * (64 << 10));
            QFile::remove(saved);
        }
    }
    // A WebM whose tracks say encrypted, a transport stream whose program map names SAMPLE-AES
    // streams: refused within the first range too.
    using namespace MatroskaBytes;
    std::string clusters;
    for (int i = 0; i < 6; ++i)
        clusters += cluster(1 << 20);
    const QByteArray webm = QByteArray::fromStdString(header() + segment(tracks(track(1, "V_VP9", encryptedContent())) + clusters));
    const QString tsFile = d + QStringLiteral("/typed.ts");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=640x360:rate=25", "-vf", "noise=alls=60:allf=t+u", "-c:v",
                           "libx264", "-preset", "ultrafast", "-f", "mpegts", tsFile}));
    const QByteArray ts = readAll(tsFile);
    const QByteArray typed = typedSampleAes(ts);
    ASSERT_NE(typed, ts);
    for (const auto &[path, bytes] : {std::pair{QStringLiteral("/p/locked.webm"), webm}, std::pair{QStringLiteral("/p/typed.ts"), typed}}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_GT(bytes.size(), 4 * firstRange);
        server.add(path, bytes, path.endsWith(QLatin1String(".ts")) ? "video/mp2t" : "video/webm");
        expectRefused(server, server.url(path), QStringLiteral("This video is protected (DRM) and cannot be saved"), {});
        EXPECT_EQ(server.ranges(path), QList<QByteArray>{"bytes=0-" + QByteArray::number(firstRange - 1)});
        EXPECT_LE(server.served(path), firstRange);
    }
}

namespace {

// piece with groups put at the end of its track fragment: the sample data offset of its run,
// counted from the fragment's start, moves on by their size.
QByteArray withGroups(const QByteArray &piece, const QByteArray &groups)
{
    QByteArray out = withBoxAppended(piece, {"moof", "traf"}, groups);
    const qsizetype run = out.indexOf("trun") - 4;
    if (out.isEmpty() || run < 0 || out.at(run + 11) % 2 == 0)
        return {};
    qToBigEndian<quint32>(qFromBigEndian<quint32>(out.constData() + run + 16) + quint32(groups.size()), out.data() + run + 16);
    return out;
}

// A sample group of the fragment's own ('seig', encrypting or not) and every sample of the
// fragment mapped to it, as a packager writes them.
QByteArray seigGroupOf(const QByteArray &piece, bool encrypts)
{
    const qsizetype run = piece.indexOf("trun") - 4;
    QByteArray count(4, '\0');
    qToBigEndian<quint32>(run >= 0 ? qFromBigEndian<quint32>(piece.constData() + run + 12) : 0, count.data());
    return isoBox("sgpd", QByteArray("\1\0\0\0seig\0\0\0\x14\0\0\0\1", 16) + QByteArray("\0\0", 2) + QByteArray(1, encrypts ? '\1' : '\0')
                              + QByteArray("\x08", 1) + QByteArray::fromHex(kKeyId))
           + isoBox("sbgp", QByteArray("\0\0\0\0seig\0\0\0\1", 12) + count + QByteArray("\0\1\0\1", 4));
}

} // namespace

// A direct fragmented MP4 as a packager's clear lead writes it: ffmpeg's cenc movie box with its
// track encryption box saying clear by default, ffmpeg's clear fragments first, then ffmpeg's
// encrypted ones with a sample group that encrypts their samples. It is judged fragment by
// fragment as it arrives: refused with the reason once the first encrypted fragment is in,
// nothing kept, the rest of the file not fetched; encryption in the last fragment alone is found
// too. With no group that encrypts, the same file is saved as it is, every byte fetched once.
TEST_F(ReelgrabProtectedStream, AClearLeadFileIsRefusedAtItsFirstEncryptedFragment)
{
    const QString d = TestEnvironment::home() + QStringLiteral("/clear-lead");
    QDir().mkpath(d);
    Fragments made[2];
    for (const bool encrypted : {false, true}) {
        const QString file = d + (encrypted ? QStringLiteral("/enc.mp4") : QStringLiteral("/clear.mp4"));
        // One encoder thread: both runs write the same samples, only the encryption differs.
        QStringList args{"-f", "lavfi", "-i", "testsrc=duration=20:size=320x240:rate=25", "-vf", "noise=alls=30:allf=t+u", "-an",
                         "-c:v", "libx264", "-preset", "ultrafast", "-threads", "1", "-g", "25"};
        ASSERT_TRUE(makeMedia(fragmentedMp4(args, encrypted, file)));
        made[encrypted] = split(readAll(file));
    }
    const Fragments &clear = made[0], &locked = made[1];
    ASSERT_GE(clear.pieces.size(), 16);
    ASSERT_EQ(clear.pieces.size(), locked.pieces.size());
    QByteArray leadInit = locked.init;
    const qsizetype tenc = leadInit.indexOf("tenc");
    ASSERT_GT(tenc, 0);
    ASSERT_EQ(leadInit.at(tenc + 10), '\1');
    leadInit[tenc + 10] = '\0'; // clear by default
    const qsizetype count = clear.pieces.size();
    const struct
    {
        const char *name;
        qsizetype firstEncrypted; // counted from 1; 0: none
    } forms[] = {
        {"five clear fragments, then encrypted ones", 6},
        {"only the last fragment encrypted", count},
        {"every fragment clear", 0},
    };
    TestHttpServer server;
    int n = 0;
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        QByteArray bytes = leadInit;
        for (qsizetype i = 0; i < count; ++i) {
            const bool encrypts = f.firstEncrypted > 0 && i + 1 >= f.firstEncrypted;
            const QByteArray &piece = (encrypts ? locked : clear).pieces[i];
            const QByteArray marked = withGroups(piece, seigGroupOf(piece, encrypts));
            ASSERT_FALSE(marked.isEmpty());
            bytes += marked;
        }
        const QString path = QStringLiteral("/lead/%1.mp4").arg(++n);
        TestHttpServer::Resource res;
        res.body = bytes;
        res.contentType = "video/mp4";
        // Slow enough that a download not stopped by the fragment would run on for seconds, even
        // with every connection the engine may open.
        if (f.firstEncrypted == 6)
            res.bytesPerSecond = 512 << 10;
        server.add(path, res);
        if (f.firstEncrypted > 0) {
            expectRefused(server, server.url(path), QStringLiteral("This video is protected (DRM) and cannot be saved"), {});
            if (f.firstEncrypted == 6) {
                EXPECT_LT(server.served(path), bytes.size() * 3 / 4) << "the rest of the file is not fetched";
            }
            continue;
        }
        const RunResult run = runReelgrab(server.url(path), 5);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        const QString saved = run.out.trimmed();
        EXPECT_EQ(readAll(saved), bytes);
        EXPECT_LE(server.served(path), bytes.size());
        QFile::remove(saved);
    }
}
