// The stream a fetched piece belongs to, by the playlists and manifests the page fetched.
#include "reelgrab/ListedStreams.h"

#include <gtest/gtest.h>

namespace {

// One resolution to check: name labels a failure, piece is the fetched address, and stream is what
// streamOf must return for it.
struct Case
{
    const char *name;
    QString piece;
    QString stream; // what it resolves to
};

// Every test of this fixture resolves against the same set of fetched bodies, noted into one
// ListedStreams before the test runs.
class ListedStreamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lists.note(QStringLiteral("https://cdn.test/v/master.m3u8"),
                     "\xEF\xBB\xBF\n#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow/list.m3u8\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"sound/list.m3u8\"\n");
        // The variant has CRLF line ends, a key, an init map and a piece on another host with a
        // fragment; the cases expect the key to count as no piece and the fragment to be dropped.
        m_lists.note(QStringLiteral("https://cdn.test/v/low/list.m3u8"),
                     "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"/key\"\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n#EXTINF:1,\r\n0.m4s\r\n"
                     "#EXTINF:1,\r\nhttps://other.test/1.m4s#frag\r\n");
        // With RepresentationID 1 and number 7, the template gives chunk-1-00007.m4s; the case
        // asks for it without the template's query and still expects this manifest.
        m_lists.note(QStringLiteral("https://cdn.test/d/show.mpd"),
                     "<?xml version=\"1.0\"?><MPD><Period><AdaptationSet><Representation id=\"1\">"
                     "<SegmentTemplate initialization=\"init-$RepresentationID$.m4s\" media=\"chunk-$RepresentationID$-$Number%05d$.m4s?t=1&amp;x=2\"/>"
                     "</Representation></AdaptationSet></Period></MPD>");
        // Lists that name each other, and a piece named by a second list after a first.
        m_lists.note(QStringLiteral("https://loop.test/a.m3u8"), "#EXTM3U\nb.m3u8\n");
        // a and b name each other, and b names shared.ts; c names it too but is noted later, so
        // the case expects a.m3u8.
        m_lists.note(QStringLiteral("https://loop.test/b.m3u8"), "#EXTM3U\na.m3u8\nshared.ts\n");
        m_lists.note(QStringLiteral("https://loop.test/c.m3u8"), "#EXTM3U\nshared.ts\n");
        // Neither a list nor a manifest.
        m_lists.note(QStringLiteral("https://cdn.test/page.html"), "<html><body>x.m4s</body></html>");
    }
    ListedStreams m_lists;
};

TEST_F(ListedStreamsTest, APieceLeadsToTheListAtTheTopOfThoseNamingIt)
{
    // The expected stream is the topmost list reached upward from the piece; a piece that nothing
    // names, or that only a body which is no list holds, resolves to itself.
    const Case cases[] = {
        {"a piece of a variant", "https://cdn.test/v/low/0.m4s", "https://cdn.test/v/master.m3u8"},
        {"its initialization", "https://cdn.test/v/low/init.mp4", "https://cdn.test/v/master.m3u8"},
        {"a piece elsewhere, its fragment dropped", "https://other.test/1.m4s", "https://cdn.test/v/master.m3u8"},
        {"a sound rendition's list", "https://cdn.test/v/sound/list.m3u8", "https://cdn.test/v/master.m3u8"},
        {"a key is no piece", "https://cdn.test/key", "https://cdn.test/key"},
        {"a manifest's piece by its template", "https://cdn.test/d/chunk-1-00007.m4s", "https://cdn.test/d/show.mpd"},
        {"its initialization by its template", "https://cdn.test/d/init-1.m4s", "https://cdn.test/d/show.mpd"},
        {"what nothing names", "https://cdn.test/d/other.mp4", "https://cdn.test/d/other.mp4"},
        {"what a page that is no list holds", "https://cdn.test/x.m4s", "https://cdn.test/x.m4s"},
        {"the first list to name it", "https://loop.test/shared.ts", "https://loop.test/a.m3u8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m_lists.streamOf(c.piece), c.stream) << c.name;
    // Lists naming each other end within a few steps, at one of them.
    const QString loop = m_lists.streamOf(QStringLiteral("https://loop.test/a.m3u8"));
    // The walk through a and b must stop; any loop.test list is accepted as its end.
    EXPECT_TRUE(loop.startsWith(QLatin1String("https://loop.test/"))) << loop.toStdString();
    EXPECT_TRUE(m_lists.isListed(QStringLiteral("https://cdn.test/v/low/0.m4s")));
    // The key is named only in a tag, not as a piece, so it is not listed.
    EXPECT_FALSE(m_lists.isListed(QStringLiteral("https://cdn.test/key")));
}

TEST(ListedStreams, KnowsAListByItsFirstBytes)
{
    EXPECT_TRUE(ListedStreams::looksLikeList("\xEF\xBB\xBF  #EXTM3U\n"));
    EXPECT_TRUE(ListedStreams::looksLikeList("<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\">"));
    EXPECT_FALSE(ListedStreams::looksLikeList("<html><MPD>"));
    // The explicit size of 12 keeps the leading zero bytes, which would otherwise end the string.
    EXPECT_FALSE(ListedStreams::looksLikeList(QByteArray("\x00\x00\x00\x1c"
                                                         "ftypiso5",
                                                         12)));
    // Empty input is no list.
    EXPECT_FALSE(ListedStreams::looksLikeList(""));
}

} // namespace
