/*
 * Exercises DashManifest from manifest text to downloadable pieces. Each test builds MPD XML and
 * calls parse with a fixed manifest address. It then either inspects the parsed periods and
 * representations, or looks one up and spells out its pieces. The expand helper keeps the call
 * order the class needs: parse, then find by period index and id, then the static pieces on the
 * found representation. Refusals are checked by searching the returned error, and for single
 * representations also refusalOf, for a reason word. Indexed single files take another path, where
 * piecesOfIndex reads pieces from the bytes at the head of the file.
 */
#include "engine/DashManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every parse is given this address, so relative BaseURL and template addresses resolve against
// its directory, which is what the at helper spells out.
const std::string kManifestUrl = "http://media.test/show/manifest.mpd";

// A one-period static manifest around the given AdaptationSet contents.
std::string manifest(const std::string &set, const std::string &periodAttributes = "duration='PT10S'",
                     const std::string &setAttributes = "mimeType='video/mp4' codecs='avc1.64001f'")
{
    // Wraps the given XML in one static period and one adaptation set. Callers override the period
    // attributes to change the time that numbered templates count pieces over; the default PT10S
    // gives ten seconds.
    return "<?xml version='1.0'?><MPD xmlns='urn:mpeg:dash:schema:mpd:2011' type='static'><Period " + periodAttributes +
           "><AdaptationSet " + setAttributes + ">" + set + "</AdaptationSet></Period></MPD>";
}

// Outcome of expand: ok is true only when pieces succeeded, and error holds the reason from
// whichever step stopped first.
struct Expanded
{
    bool ok = false;
    std::string error;
    // The initialization piece; where a representation has none, the cases expect an empty url and
    // length -1.
    DashManifest::Piece init;
    std::vector<DashManifest::Piece> pieces;
};

// Parses the manifest and spells out the representation of that id in the first period.
Expanded expand(const std::string &text, const std::string &id)
{
    // Each call parses afresh into its own DashManifest, so no test shares parsed state with
    // another.
    Expanded out;
    DashManifest m;
    // A parse failure returns with ok still false and the parser's reason already written into
    // error.
    if (!m.parse(text, kManifestUrl, &out.error))
        return out;
    // Period index 0 is the only period in the manifests these tests build.
    const DashManifest::Representation *r = m.find(0, id);
    if (!r) {
        out.error = "no representation " + id;
        return out;
    }
    // A representation cut into pieces must be flagged piece-wise and carry the address built from
    // the manifest address, period and id, not a media address.
    EXPECT_TRUE(r->pieceWise);
    EXPECT_EQ(r->url, DashManifest::pieceWiseAddress(kManifestUrl, 0, id));
    out.ok = DashManifest::pieces(*r, out.init, out.pieces, &out.error);
    // The count recorded while parsing must equal what pieces produces, so parse-time counting and
    // later expansion cannot drift apart.
    EXPECT_EQ(static_cast<int64_t>(out.pieces.size()), r->cutting.count);
    return out;
}

// Projects the piece list onto its addresses so a whole sequence compares in one assertion with
// readable failure output.
std::vector<std::string> urls(const std::vector<DashManifest::Piece> &pieces)
{
    std::vector<std::string> out;
    for (const auto &p : pieces)
        out.push_back(p.url);
    return out;
}

std::vector<double> durations(const std::vector<DashManifest::Piece> &pieces)
{
    std::vector<double> out;
    for (const auto &p : pieces)
        out.push_back(p.duration);
    return out;
}

// Resolves a name against the directory of kManifestUrl, the way relative piece addresses are
// expected to come out.
std::string at(const std::string &name)
{
    return "http://media.test/show/" + name;
}

} // namespace

TEST(corvidashDashManifest, NumberedTemplates)
{
    struct Case
    {
        const char *name;
        std::string manifest;
        std::string init;
        std::vector<std::string> pieces;
        std::vector<double> durations;
    };
    // Worked counts: 9 s over 2000/1000 = 2 s pieces needs 5 pieces, numbered 7 to 11 and
    // zero-padded to five digits. Duration 5 with no timescale means 5 s, so 10 s gives 2 pieces
    // from number 0, and $$ stands for one literal dollar. Numbers 998 to 1000 show a width never
    // truncates. Without a period duration, the presentation's 4 s less the period's 1 s start
    // gives three 1 s pieces from number 1, and presentationTimeOffset does not shift the numbers.
    const Case cases[] = {
        {"width and start number, last piece cut short",
         manifest("<Representation id='v1' bandwidth='900000'><SegmentTemplate timescale='1000' duration='2000' "
                  "startNumber='7' initialization='init-$RepresentationID$.mp4' "
                  "media='seg-$RepresentationID$-$Number%05d$.m4s'/></Representation>",
                  "duration='PT9S'"),
         at("init-v1.mp4"),
         {at("seg-v1-00007.m4s"), at("seg-v1-00008.m4s"), at("seg-v1-00009.m4s"), at("seg-v1-00010.m4s"),
          at("seg-v1-00011.m4s")},
         {2, 2, 2, 2, 2}},
        {"bandwidth, escaped dollar, no width, start at zero",
         manifest("<Representation id='v1' bandwidth='900000'><SegmentTemplate duration='5' startNumber='0' "
                  "media='$Bandwidth$/x$$$Number%d$-$Number%03d$.m4s'/></Representation>"),
         "",
         {at("900000/x$0-000.m4s"), at("900000/x$1-001.m4s")},
         {5, 5}},
        {"a number longer than its width is kept whole",
         manifest("<Representation id='v1'><SegmentTemplate timescale='1' duration='1' startNumber='998' "
                  "media='$Number%02d$.m4s'/></Representation>",
                  "duration='PT3S'"),
         "",
         {at("998.m4s"), at("999.m4s"), at("1000.m4s")},
         {1, 1, 1}},
        {"presentation duration when the period gives none, offset ignored",
         "<MPD type='static' mediaPresentationDuration='PT4S'><Period start='PT1S'><AdaptationSet mimeType='audio/mp4'>"
         "<Representation id='v1'><SegmentTemplate timescale='48000' duration='48000' presentationTimeOffset='96000' "
         "media='a$Number$.m4s' initialization='a-init.mp4'/></Representation></AdaptationSet></Period></MPD>",
         at("a-init.mp4"),
         {at("a1.m4s"), at("a2.m4s"), at("a3.m4s")},
         {1, 1, 1}},
    };
    for (const auto &c : cases) {
        // Tags every failure inside the loop with the case name, since all cases share one test.
        SCOPED_TRACE(c.name);
        const Expanded e = expand(c.manifest, "v1");
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(e.init.url, c.init);
        // Length -1 marks a piece read whole, without a byte range; no template initialization
        // here carries a range.
        EXPECT_EQ(e.init.length, -1);
        EXPECT_EQ(urls(e.pieces), c.pieces);
        EXPECT_EQ(durations(e.pieces), c.durations);
    }
}

// Real manifests write whole numbers as decimals ("2000000.0") and piece durations with a
// fraction; both mean what they say.
TEST(corvidashDashManifest, DecimalNumbers)
{
    struct Case
    {
        const char *name;
        std::string representation;
        std::string period;
        std::vector<std::string> pieces;
        std::vector<double> durations;
    };
    // Worked values: 2000000.0 over 1000000.0 is 2 s, so PT6S gives pieces 3 to 5. Pieces of 2.5 s
    // fill 10 s in four. 1500.50/1000 = 1.5005 s, and 3.001 s holds exactly two. On the timeline,
    // d='10.00' at timescale 10 is 1 s and r='1.0' means one repeat, so two pieces at times 0 and
    // 10, and $Bandwidth$ prints the whole 1500000.
    const Case cases[] = {
        {"whole duration with a zero fraction",
         "<Representation id='v1'><SegmentTemplate timescale='1000000.0' duration='2000000.0' startNumber='3.0' "
         "media='$Number$.m4s'/></Representation>",
         "duration='PT6S'", {at("3.m4s"), at("4.m4s"), at("5.m4s")}, {2, 2, 2}},
        {"duration with a fraction", "<Representation id='v1'><SegmentTemplate duration='2.5' media='$Number$.m4s'/></Representation>",
         "duration='PT10S'", {at("1.m4s"), at("2.m4s"), at("3.m4s"), at("4.m4s")}, {2.5, 2.5, 2.5, 2.5}},
        {"fraction on a finer scale",
         "<Representation id='v1'><SegmentTemplate timescale='1000' duration='1500.50' media='$Number$.m4s'/></Representation>",
         "duration='PT3.001S'", {at("1.m4s"), at("2.m4s")}, {1.5005, 1.5005}},
        {"timeline times and a bandwidth as decimals",
         "<Representation id='v1' bandwidth='1500000.0'><SegmentTemplate timescale='10' media='$Bandwidth$-$Time$.m4s'>"
         "<SegmentTimeline><S t='0.0' d='10.00' r='1.0'/></SegmentTimeline></SegmentTemplate></Representation>",
         "duration='PT2S'", {at("1500000-0.m4s"), at("1500000-10.m4s")}, {1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Expanded e = expand(manifest(c.representation, c.period), "v1");
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(urls(e.pieces), c.pieces);
        // Sizes are asserted first so the indexed loop below cannot read past either vector.
        ASSERT_EQ(e.pieces.size(), c.durations.size());
        // EXPECT_DOUBLE_EQ allows for fractions such as 1.5005 that binary floating point does not
        // hold exactly.
        for (size_t i = 0; i < c.durations.size(); ++i)
            EXPECT_DOUBLE_EQ(e.pieces[i].duration, c.durations[i]);
    }

    DashManifest m;
    // Width and height written as decimals with zero fractions come out as 1280 and 720. The
    // exponent form 2e6 is not read as a number: it leaves bandwidth at 0 without failing the
    // parse.
    ASSERT_TRUE(m.parse(manifest("<Representation id='v1' width='1280.0' height='720.0' bandwidth='2e6'><BaseURL>v.mp4</BaseURL>"
                                 "</Representation>"),
                        kManifestUrl));
    EXPECT_EQ(m.periods[0].representations[0].height, 720);
    EXPECT_EQ(m.periods[0].representations[0].width, 1280);
    EXPECT_EQ(m.periods[0].representations[0].bandwidth, 0); // not a decimal: unknown

    // Where only whole numbers make sense a fraction is refused with its reason.
    const std::pair<std::string, std::string> refusals[] = {
        {"<SegmentTemplate timescale='10' media='$Time$.m4s'><SegmentTimeline><S d='1.5'/></SegmentTimeline></SegmentTemplate>",
         "timeline duration"},
        {"<SegmentTemplate timescale='2.5' duration='1' media='$Number$.m4s'/>", "timescale"},
        {"<SegmentTemplate duration='1.2.3' media='$Number$.m4s'/>", "duration"},
        {"<SegmentTemplate duration='.' media='$Number$.m4s'/>", "duration"},
    };
    // Each refusal runs on a fresh DashManifest. Parse must fail with an error naming the
    // attribute: a fractional timeline d or timescale, two decimal points, or a lone point.
    for (const auto &[xml, reason] : refusals) {
        SCOPED_TRACE(xml);
        DashManifest r;
        std::string error;
        EXPECT_FALSE(r.parse(manifest("<Representation id='v1'>" + xml + "</Representation>"), kManifestUrl, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// FFmpeg's reader counts numbered pieces over the presentation's whole seconds, each part of
// the duration cut apart; a period that starts later gives its own duration.
TEST(corvidashDashManifest, ThePresentationInWholeSecondsAsFfmpegReadsIt)
{
    // Expected seconds take each component whole: PT1H0.99M59.99S is 3600 + 0 + 59 = 3659, P1DT1S
    // is 86400 + 1, and PT2.9S is 2. A period starting at 2 s uses its own 7.5 s, giving 7. One
    // starting at 0.5 s with 7 s still gives the presentation's 10. An empty or unreadable
    // presentation duration gives 0 even when the period has one.
    const struct
    {
        const char *presentation, *period;
        int64_t seconds;
    } cases[] = {
        {"PT2.9S", "start='PT0.0S'", 2},
        {"PT1M30.5S", "start='PT0S'", 90},
        {"PT1H0.99M59.99S", "", 3659},
        {"P1DT1S", "", 86401},
        {"PT10S", "start='PT2S' duration='PT7.5S'", 7},
        {"PT10S", "start='PT0.5S' duration='PT7S'", 10},
        {"", "duration='PT4S'", 0},
        {"nonsense", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.presentation) + " " + c.period);
        DashManifest m;
        // The representation is a plain BaseURL file, so parse succeeds in every case and only
        // readerSeconds varies.
        const std::string text = "<MPD type='static' mediaPresentationDuration='" + std::string(c.presentation) + "'><Period " + c.period
                                 + "><AdaptationSet mimeType='video/mp4'><Representation id='v'><BaseURL>v.mp4</BaseURL>"
                                   "</Representation></AdaptationSet></Period></MPD>";
        ASSERT_TRUE(m.parse(text, kManifestUrl));
        EXPECT_EQ(m.readerSeconds, c.seconds);
    }
}

TEST(corvidashDashManifest, Timelines)
{
    struct Case
    {
        const char *name;
        std::string templateXml;
        std::string period;
        std::vector<std::string> pieces;
        std::vector<double> durations;
    };
    // Traced: at timescale 10, t=0 d=10 r=2 makes three 1 s pieces at 0, 10 and 20, and the next S
    // without t starts at 30 with 0.5 s. An open repeat r=-1 runs to the period end (0, 3, 6, 9
    // inside 10 s) or to the next entry's t (0, 2, 4 before 6). With presentationTimeOffset 100 it
    // runs until 100 plus 20 s (100 to 115). Numbers run on from startNumber 3 across a gap in
    // time, and a timeline without open repeats needs no period duration.
    const Case cases[] = {
        {"repeats and a time that follows on",
         "<SegmentTemplate timescale='10' media='t-$Time$.m4s'><SegmentTimeline><S t='0' d='10' r='2'/><S d='5'/>"
         "</SegmentTimeline></SegmentTemplate>",
         "duration='PT10S'",
         {at("t-0.m4s"), at("t-10.m4s"), at("t-20.m4s"), at("t-30.m4s")},
         {1, 1, 1, 0.5}},
        {"open repeat up to the period end",
         "<SegmentTemplate media='t-$Time$.m4s'><SegmentTimeline><S t='0' d='3' r='-1'/></SegmentTimeline></SegmentTemplate>",
         "duration='PT10S'",
         {at("t-0.m4s"), at("t-3.m4s"), at("t-6.m4s"), at("t-9.m4s")},
         {3, 3, 3, 3}},
        {"open repeat up to the next entry's time",
         "<SegmentTemplate media='t-$Time$.m4s'><SegmentTimeline><S t='0' d='2' r='-1'/><S t='6' d='1'/>"
         "</SegmentTimeline></SegmentTemplate>",
         "duration='PT100S'",
         {at("t-0.m4s"), at("t-2.m4s"), at("t-4.m4s"), at("t-6.m4s")},
         {2, 2, 2, 1}},
        {"open repeat from the presentation offset",
         "<SegmentTemplate media='t-$Time$.m4s' presentationTimeOffset='100'><SegmentTimeline><S t='100' d='5' r='-1'/>"
         "</SegmentTimeline></SegmentTemplate>",
         "duration='PT20S'",
         {at("t-100.m4s"), at("t-105.m4s"), at("t-110.m4s"), at("t-115.m4s")},
         {5, 5, 5, 5}},
        {"numbers along a timeline, with a gap in time",
         "<SegmentTemplate startNumber='3' media='n-$Number%03d$-$Time$.m4s'><SegmentTimeline><S t='10' d='4'/>"
         "<S t='20' d='4' r='1'/></SegmentTimeline></SegmentTemplate>",
         "",
         {at("n-003-10.m4s"), at("n-004-20.m4s"), at("n-005-24.m4s")},
         {4, 4, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Expanded e = expand(manifest("<Representation id='v1'>" + c.templateXml + "</Representation>", c.period), "v1");
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(urls(e.pieces), c.pieces);
        EXPECT_EQ(durations(e.pieces), c.durations);
    }
}

TEST(corvidashDashManifest, SegmentListsWithRanges)
{
    struct Case
    {
        const char *name;
        std::string representation;
        DashManifest::Piece init;
        std::vector<DashManifest::Piece> pieces;
    };
    // Piece fields are url, offset, length and duration. Ranges are inclusive, so 800-1999 gives
    // offset 800 and length 1200, while an unranged address gets offset 0 and length -1. Duration
    // 2000 at timescale 1000 is 2 s, no duration gives 0, and duration 3 with no timescale is 3 s.
    // An absolute SegmentURL stays as written, and a missing Initialization leaves an empty url.
    const Case cases[] = {
        {"ranges of one file",
         "<Representation id='v1'><BaseURL>one.mp4</BaseURL><SegmentList timescale='1000' duration='2000'>"
         "<Initialization range='0-799'/><SegmentURL mediaRange='800-1999'/><SegmentURL mediaRange='2000-2999'/>"
         "</SegmentList></Representation>",
         {at("one.mp4"), 0, 800, 0},
         {{at("one.mp4"), 800, 1200, 2}, {at("one.mp4"), 2000, 1000, 2}}},
        {"files of their own, some ranged",
         "<Representation id='v1'><SegmentList><Initialization sourceURL='init.mp4'/>"
         "<SegmentURL media='p1.m4s'/><SegmentURL media='p2.m4s' mediaRange='10-19'/></SegmentList></Representation>",
         {at("init.mp4"), 0, -1, 0},
         {{at("p1.m4s"), 0, -1, 0}, {at("p2.m4s"), 10, 10, 0}}},
        {"no initialization",
         "<Representation id='v1'><SegmentList duration='3'><SegmentURL media='http://other.test/p.ts'/></SegmentList>"
         "</Representation>",
         {"", 0, -1, 0},
         {{"http://other.test/p.ts", 0, -1, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Expanded e = expand(manifest(c.representation), "v1");
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(e.init.url, c.init.url);
        EXPECT_EQ(e.init.offset, c.init.offset);
        EXPECT_EQ(e.init.length, c.init.length);
        ASSERT_EQ(e.pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(e.pieces[i].url, c.pieces[i].url);
            EXPECT_EQ(e.pieces[i].offset, c.pieces[i].offset);
            EXPECT_EQ(e.pieces[i].length, c.pieces[i].length);
            // Exact comparison fits here because every expected duration is a whole number.
            EXPECT_EQ(e.pieces[i].duration, c.pieces[i].duration);
        }
    }
}

// What a representation inherits from its adaptation set and period, and where its
// addresses resolve.
TEST(corvidashDashManifest, InheritanceAndBaseAddresses)
{
    struct Case
    {
        const char *name;
        std::string manifest;
        std::string init;
        std::vector<std::string> pieces;
    };
    // The set's template supplies media and initialization, while the representation's duration
    // 2500 and startNumber 1 replace 5000 and 5, so 10 s in 2.5 s pieces gives numbers 1 to 4. A
    // set timeline survives a representation that only changes media, and a period-level template
    // reaches a bare representation. A SegmentList on the representation wins over a template
    // above it. BaseURLs join from MPD down to representation: ../init.mp4 resolves from hd/ back
    // to video/, and an absolute BaseURL discards those above it.
    const Case cases[] = {
        {"set template, representation overrides some attributes",
         manifest("<SegmentTemplate timescale='1000' duration='5000' startNumber='5' media='$RepresentationID$/$Number$.m4s' "
                  "initialization='$RepresentationID$/init.mp4'/>"
                  "<Representation id='v1'><SegmentTemplate duration='2500' startNumber='1'/></Representation>"),
         at("v1/init.mp4"),
         {at("v1/1.m4s"), at("v1/2.m4s"), at("v1/3.m4s"), at("v1/4.m4s")}},
        {"set timeline under the representation's media",
         manifest("<SegmentTemplate media='x.m4s'><SegmentTimeline><S t='0' d='4' r='1'/></SegmentTimeline></SegmentTemplate>"
                  "<Representation id='v1'><SegmentTemplate media='$Time$.m4s'/></Representation>"),
         "",
         {at("0.m4s"), at("4.m4s")}},
        {"period template reaches down",
         "<MPD type='static'><Period duration='PT2S'><SegmentTemplate duration='1' media='p$Number$.m4s'/>"
         "<AdaptationSet mimeType='video/mp4'><Representation id='v1'/></AdaptationSet></Period></MPD>",
         "",
         {at("p1.m4s"), at("p2.m4s")}},
        {"a representation's list beats the set's template",
         manifest("<SegmentTemplate duration='1' media='no$Number$.m4s'/>"
                  "<Representation id='v1'><SegmentList><SegmentURL media='yes.m4s'/></SegmentList></Representation>"),
         "",
         {at("yes.m4s")}},
        {"base address at every level",
         "<MPD type='static' mediaPresentationDuration='PT2S'><BaseURL>http://cdn.test/root/</BaseURL><Period>"
         "<BaseURL>p1/</BaseURL><AdaptationSet mimeType='video/mp4'><BaseURL>video/</BaseURL>"
         "<SegmentTemplate duration='1' media='$Number$.m4s' initialization='../init.mp4'/>"
         "<Representation id='v1'><BaseURL>hd/</BaseURL></Representation></AdaptationSet></Period></MPD>",
         "http://cdn.test/root/p1/video/init.mp4",
         {"http://cdn.test/root/p1/video/hd/1.m4s", "http://cdn.test/root/p1/video/hd/2.m4s"}},
        {"an absolute base address replaces the ones above",
         "<MPD type='static' mediaPresentationDuration='PT1S'><BaseURL>http://cdn.test/root/</BaseURL><Period>"
         "<AdaptationSet mimeType='video/mp4'><BaseURL>https://other.test/set/</BaseURL>"
         "<Representation id='v1'><SegmentTemplate duration='1' media='$Number$.m4s'/></Representation>"
         "</AdaptationSet></Period></MPD>",
         "",
         {"https://other.test/set/1.m4s"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Expanded e = expand(c.manifest, "v1");
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(e.init.url, c.init);
        EXPECT_EQ(urls(e.pieces), c.pieces);
    }
}

TEST(corvidashDashManifest, HostileCuttingIsRefusedWithItsReason)
{
    struct Case
    {
        const char *name;
        std::string representation; // inside an AdaptationSet of a 10-second period
        const char *reason;
    };
    // The largest int64_t value, used to push counts, times and ranges to the edge of 64 bits;
    // with a 0 appended it no longer fits at all.
    const std::string huge = "9223372036854775807";
    // Counts behind the 200000 refusals: timescale 100000 with duration 1 cuts the 10 s period
    // into 1000000 pieces. Repeats 150000 and 60000 make 150001 + 60001 = 210002 pieces, and an
    // int64_t-maximum repeat goes further. An open repeat of 1 tick at timescale 1000000000 over
    // 10 s would make 10000000000. A start time near the maximum plus two 10-tick pieces passes
    // it, and file: addresses are refused as unusable.
    const Case cases[] = {
        {"zero duration", "<SegmentTemplate duration='0' media='$Number$.m4s'/>", "duration"},
        {"negative duration", "<SegmentTemplate duration='-4' media='$Number$.m4s'/>", "duration"},
        {"zero timescale", "<SegmentTemplate timescale='0' duration='1' media='$Number$.m4s'/>", "timescale"},
        {"negative timescale", "<SegmentTemplate timescale='-1' duration='1' media='$Number$.m4s'/>", "timescale"},
        {"timescale not a number", "<SegmentTemplate timescale='1e3' duration='1' media='$Number$.m4s'/>", "timescale"},
        {"negative start number", "<SegmentTemplate startNumber='-2' duration='1' media='$Number$.m4s'/>", "startNumber"},
        {"unknown identifier", "<SegmentTemplate duration='1' media='$SubNumber$.m4s'/>", "unknown identifier"},
        {"width above 20", "<SegmentTemplate duration='1' media='$Number%021d$.m4s'/>", "width above 20"},
        {"width far above 20", "<SegmentTemplate duration='1' media='$Number%0999999999d$.m4s'/>", "width above 20"},
        {"printf beyond a width", "<SegmentTemplate duration='1' media='$Number%s$.m4s'/>", "bad format"},
        {"width on the id", "<SegmentTemplate duration='1' media='$RepresentationID%05d$.m4s'/>", "width on"},
        {"unterminated identifier", "<SegmentTemplate duration='1' media='$Number.m4s'/>", "unterminated"},
        {"time without a timeline", "<SegmentTemplate duration='1' media='$Time$.m4s'/>", "$Time$"},
        {"number in the initialization", "<SegmentTemplate duration='1' media='$Number$.m4s' initialization='$Number$.mp4'/>",
         "$Number$"},
        {"neither duration nor timeline", "<SegmentTemplate media='$Number$.m4s'/>", "neither"},
        {"no media", "<SegmentTemplate duration='1'/>", "without media"},
        {"too many pieces by duration", "<SegmentTemplate timescale='100000' duration='1' media='$Number$.m4s'/>", "200000"},
        {"too many pieces by repeats",
         "<SegmentTemplate media='$Number$.m4s'><SegmentTimeline><S d='1' r='150000'/><S d='1' r='60000'/></SegmentTimeline>"
         "</SegmentTemplate>",
         "200000"},
        {"repeat count overflows",
         "<SegmentTemplate media='$Number$.m4s'><SegmentTimeline><S d='1' r='" + huge + "'/></SegmentTimeline></SegmentTemplate>",
         "200000"},
        {"open repeat of a tiny duration",
         "<SegmentTemplate timescale='1000000000' media='$Number$.m4s'><SegmentTimeline><S d='1' r='-1'/></SegmentTimeline>"
         "</SegmentTemplate>",
         "200000"},
        {"timeline times overflow",
         "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline><S t='9223372036854775800' d='10' r='1'/></SegmentTimeline>"
         "</SegmentTemplate>",
         "overflow"},
        {"timeline time out of range", "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline><S t='" + huge +
                                           "0' d='1'/></SegmentTimeline></SegmentTemplate>",
         "timeline time"},
        {"piece numbers overflow", "<SegmentTemplate startNumber='" + huge + "' duration='1' media='$Number$.m4s'/>",
         "overflow"},
        {"timeline runs backwards",
         "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline><S t='10' d='5'/><S t='2' d='5'/></SegmentTimeline>"
         "</SegmentTemplate>",
         "backwards"},
        {"zero timeline duration",
         "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline><S d='0' r='3'/></SegmentTimeline></SegmentTemplate>",
         "duration not positive"},
        {"empty timeline", "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline/></SegmentTemplate>", "empty timeline"},
        {"open repeat ends before it starts",
         "<SegmentTemplate media='$Time$.m4s'><SegmentTimeline><S t='50' d='5' r='-1'/><S t='40' d='5'/></SegmentTimeline>"
         "</SegmentTemplate>",
         "before it starts"},
        {"local file pieces", "<SegmentTemplate duration='1' media='file:///etc/passwd?$Number$'/>", "unusable piece address"},
        {"local file initialization",
         "<SegmentTemplate duration='1' media='$Number$.m4s' initialization='file:///etc/passwd'/>",
         "unusable initialization address"},
        {"overlong template", "<SegmentTemplate duration='1' media='" + std::string(5000, 'a') + "$Number$'/>", "too long"},
        {"bad media range", "<SegmentList><SegmentURL media='a.m4s' mediaRange='20-10'/></SegmentList>", "media range"},
        {"media range past the end of numbers",
         "<SegmentList><SegmentURL media='a.m4s' mediaRange='0-" + huge + "'/></SegmentList>", "media range"},
        {"bad initialization range",
         "<SegmentList><Initialization range='x'/><SegmentURL media='a.m4s'/></SegmentList>", "initialization range"},
        {"list without pieces", "<SegmentList duration='1'><Initialization sourceURL='i.mp4'/></SegmentList>",
         "without pieces"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DashManifest m;
        std::string error;
        // Every case sits in the default 10 s period, so only the representation's own cutting can
        // fail the parse.
        EXPECT_FALSE(m.parse(manifest("<Representation id='v1'>" + c.representation + "</Representation>"), kManifestUrl,
                             &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // refusalOf must hold the same reason for the representation, looked up by period and id,
        // so a caller can tell why v1 is missing after the failed parse.
        EXPECT_NE(m.refusalOf(0, "v1").find(c.reason), std::string::npos) << m.refusalOf(0, "v1");
    }

    // A whole manifest that cannot be used.
    struct Whole
    {
        const char *name;
        std::string text;
        const char *reason;
    };
    // Whole-manifest refusals: a dynamic type, no period or presentation duration to count
    // numbered pieces by, an open repeat with no period end, a representation without an id, and
    // text of 5 << 20 bytes, that is 5 MiB.
    const Whole wholes[] = {
        {"live", "<MPD type='dynamic'><Period><AdaptationSet mimeType='video/mp4'><Representation id='v1'>"
                 "<SegmentTemplate duration='1' media='$Number$.m4s'/></Representation></AdaptationSet></Period></MPD>",
         "Live streams are not supported"},
        {"nothing to count pieces by", "<MPD type='static'><Period><AdaptationSet mimeType='video/mp4'><Representation id='v1'>"
                                       "<SegmentTemplate duration='1' media='$Number$.m4s'/></Representation>"
                                       "</AdaptationSet></Period></MPD>",
         "no period duration"},
        {"open repeat without a period end",
         "<MPD type='static'><Period><AdaptationSet mimeType='video/mp4'><Representation id='v1'><SegmentTemplate "
         "media='$Number$.m4s'><SegmentTimeline><S d='1' r='-1'/></SegmentTimeline></SegmentTemplate></Representation>"
         "</AdaptationSet></Period></MPD>",
         "period end"},
        {"without an id", manifest("<Representation><SegmentTemplate duration='1' media='$Number$.m4s'/></Representation>"),
         "id"},
        {"too large", manifest("<Representation id='v1'><SegmentTemplate duration='1' media='$Number$.m4s'/></Representation>" +
                               std::string(5 << 20, ' ')),
         "too large"},
    };
    for (const auto &w : wholes) {
        SCOPED_TRACE(w.name);
        DashManifest m;
        std::string error;
        EXPECT_FALSE(m.parse(w.text, kManifestUrl, &error));
        EXPECT_NE(error.find(w.reason), std::string::npos) << error;
    }
}

// Many representations sharing one long timeline: it is read and kept once, and only the
// one representation downloaded is spelled out.
TEST(corvidashDashManifest, ASharedLongTimelineStaysCompact)
{
    // 300 representations with no template of their own, so all of them inherit the set's
    // timeline.
    std::string reps;
    for (int i = 0; i < 300; ++i)
        reps += "<Representation id='r" + std::to_string(i) + "'/>";
    // r='199999' makes 200000 pieces of one tick, exactly the count that the 210002-piece case
    // above exceeds.
    const std::string text = manifest("<SegmentTemplate media='$RepresentationID$/$Number%08d$.m4s'><SegmentTimeline>"
                                      "<S d='1' r='199999'/></SegmentTimeline></SegmentTemplate>" + reps);
    DashManifest m;
    std::string error;
    ASSERT_TRUE(m.parse(text, kManifestUrl, &error)) << error;
    ASSERT_EQ(m.periods.size(), 1u);
    // Only 256 of the 300 valid representations are kept.
    ASSERT_EQ(m.periods[0].representations.size(), 256u); // the representation bound still holds
    // Equal timeline members show the parsed timeline is one shared object, not a copy per
    // representation.
    EXPECT_EQ(m.periods[0].representations[0].cutting.timeline, m.periods[0].representations[255].cutting.timeline);
    // expand parses again and spells out r7 alone; numbering starts at 1, so the last of 200000
    // pieces is 00200000.
    const Expanded e = expand(text, "r7");
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_EQ(e.pieces.size(), 200000u);
    EXPECT_EQ(e.pieces.back().url, at("r7/00200000.m4s"));
}

// A long timeline whose open end each representation moves (its own timescale) would be kept
// once for each of them: past a bound the rest are refused. (Apart from the shared timeline
// above: together they outran a test's time on a busy machine.)
TEST(corvidashDashManifest, TimelinesEachRepresentationMovesAreBounded)
{
    std::string error;
    std::string entries, scaled;
    // 19000 single-tick entries, followed below by an open repeat, make a long timeline whose end
    // depends on each timescale.
    for (int i = 0; i < 19000; ++i)
        entries += "<S d='1'/>";
    // Timescales 100000 to 100299 differ per representation, so over the 1 s period each open
    // repeat ends at a different count and the timeline cannot be shared.
    for (int i = 0; i < 300; ++i)
        scaled += "<Representation id='s" + std::to_string(i) + "'><SegmentTemplate timescale='" + std::to_string(100000 + i) +
                  "'/></Representation>";
    DashManifest copies;
    ASSERT_TRUE(copies.parse(manifest("<SegmentTemplate media='$Number$.m4s'><SegmentTimeline>" + entries +
                                      "<S d='100000' r='-1'/></SegmentTimeline></SegmentTemplate>" + scaled,
                                      "duration='PT1S'"),
                             kManifestUrl, &error))
        << error;
    // At most six such copies are kept and every other representation lands in refused, so kept
    // plus refused accounts for all 300; the last is refused with the size reason.
    EXPECT_LE(copies.periods[0].representations.size(), 6u);
    EXPECT_EQ(copies.periods[0].representations.size() + copies.refused.size(), 300u);
    EXPECT_EQ(copies.refusalOf(0, "s299"), "timelines too large");
}

// Long piece addresses times many pieces are refused before they take gigabytes.
TEST(corvidashDashManifest, PieceAddressesTooLongAltogetherAreRefused)
{
    std::string error;
    DashManifest wordy;
    // Parse accepts this representation. The 4000-character prefix times 200000 pieces, about 800
    // million bytes of addresses, is only found too large when pieces spells them out.
    ASSERT_TRUE(wordy.parse(manifest("<SegmentTemplate media='" + std::string(4000, 'w') +
                                     "$Number$.m4s'><SegmentTimeline><S d='1' r='199999'/></SegmentTimeline>"
                                     "</SegmentTemplate><Representation id='w'/>"),
                            kManifestUrl, &error))
        << error;
    DashManifest::Piece init;
    std::vector<DashManifest::Piece> pieces;
    EXPECT_FALSE(DashManifest::pieces(*wordy.find(0, "w"), init, pieces, &error));
    EXPECT_EQ(error, "piece addresses too long altogether");
    // A refused expansion leaves the output vector empty rather than partly filled.
    EXPECT_TRUE(pieces.empty());
}

TEST(corvidashDashManifest, PieceWiseAddressesReadBack)
{
    // Ids with a space, a slash, a non-ASCII letter, '#', '%' and '.' must survive the round trip,
    // as must a lone digit.
    for (const std::string id : {"v1", "video 1/ä#%.x", "0"}) {
        SCOPED_TRACE(id);
        // The manifest address passed in carries its own fragment, which the built address drops
        // before adding its own.
        const std::string address = DashManifest::pieceWiseAddress(kManifestUrl + "#t=5", 3, id);
        EXPECT_EQ(address.find('#'), address.rfind('#')); // one fragment, the manifest's own dropped
        EXPECT_EQ(address.find(' '), std::string::npos);
        std::string manifestUrl, readId;
        size_t period = 0;
        ASSERT_TRUE(DashManifest::readPieceWiseAddress(address, &manifestUrl, &period, &readId));
        EXPECT_EQ(manifestUrl, kManifestUrl);
        EXPECT_EQ(period, 3u);
        EXPECT_EQ(readId, id);
    }
    // Refused inputs: no corvidash-dash fragment, an empty value, a non-numeric period or empty
    // id, broken percent escapes, or a period number beyond 64 bits. Null outputs are passed since
    // only the result is checked.
    for (const std::string &bad : {kManifestUrl, kManifestUrl + "#t=5", kManifestUrl + "#corvidash-dash=",
                                  kManifestUrl + "#corvidash-dash=x.v", kManifestUrl + "#corvidash-dash=0.",
                                  kManifestUrl + "#corvidash-dash=0.%zz", kManifestUrl + "#corvidash-dash=0.%4",
                                  kManifestUrl + "#corvidash-dash=99999999999999999999.v"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DashManifest::readPieceWiseAddress(bad, nullptr, nullptr, nullptr));
    }
}

// A file whose SegmentBase names its index is read from its head: the bytes from the start to
// the end of its init section and index, then the pieces its segment index names, one after
// another from the index's end. What is no such SegmentBase stays one file.
TEST(corvidashDashManifest, AnIndexedFileIsReadFromItsHead)
{
    // Builds a representation of the one file v.mp4 with the given SegmentBase, or with a
    // SegmentBase placed on the adaptation set instead.
    const auto indexed = [](const std::string &segmentBase, const std::string &setLevel = {}) {
        return manifest(setLevel + "<Representation id='v' bandwidth='1'><BaseURL>v.mp4</BaseURL>" + segmentBase + "</Representation>");
    };
    // headLength is one past the larger end of the init and index ranges: 778-853 after 0-777
    // gives 854, an index alone at 915-1114 gives 1115, and 28-99 before 0-1516 gives 1517. No
    // index, a reversed range, an init section in another file, or a head of 100000000 bytes leave
    // the representation as one file.
    const struct
    {
        const char *name;
        std::string text;
        int64_t headLength; // -1: one file
    } forms[] = {
        {"init then index", indexed("<SegmentBase indexRange='778-853'><Initialization range='0-777'/></SegmentBase>"), 854},
        {"index alone", indexed("<SegmentBase indexRange='915-1114' indexRangeExact='true'/>"), 1115},
        {"index before the init", indexed("<SegmentBase indexRange='28-99'><Initialization range='0-1516'/></SegmentBase>"), 1517},
        {"on the adaptation set", indexed("", "<SegmentBase indexRange='700-799'/>"), 800},
        {"no index", indexed("<SegmentBase><Initialization range='0-777'/></SegmentBase>"), -1},
        {"index range unreadable", indexed("<SegmentBase indexRange='853-778'/>"), -1},
        {"init section elsewhere", indexed("<SegmentBase indexRange='0-99'><Initialization sourceURL='i.mp4'/></SegmentBase>"), -1},
        {"head too large to read first", indexed("<SegmentBase indexRange='0-99999999'/>"), -1},
    };
    // Without an id its pieces could not be offered: the file stays one file.
    {
        // The same kind of SegmentBase index, but with no id: the representation is still kept,
        // with its direct media address.
        DashManifest m;
        ASSERT_TRUE(m.parse(manifest("<Representation bandwidth='1'><BaseURL>v.mp4</BaseURL><SegmentBase indexRange='0-99'/></Representation>"),
                            kManifestUrl));
        ASSERT_EQ(m.periods.at(0).representations.size(), 1u);
        EXPECT_FALSE(m.periods[0].representations[0].pieceWise);
        EXPECT_EQ(m.periods[0].representations[0].url, "http://media.test/show/v.mp4");
    }
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        DashManifest m;
        std::string error;
        ASSERT_TRUE(m.parse(f.text, kManifestUrl, &error)) << error;
        const DashManifest::Representation *r = m.find(0, "v");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->pieceWise, f.headLength >= 0);
        if (f.headLength < 0) {
            EXPECT_EQ(r->url, "http://media.test/show/v.mp4");
            continue;
        }
        EXPECT_EQ(r->url, DashManifest::pieceWiseAddress(kManifestUrl, 0, "v"));
        DashManifest::Piece init;
        std::vector<DashManifest::Piece> pieces;
        ASSERT_TRUE(DashManifest::pieces(*r, init, pieces, &error)) << error;
        EXPECT_EQ(init.url, "http://media.test/show/v.mp4");
        EXPECT_EQ(init.offset, 0);
        // The init piece is the head itself, from byte 0 of the file. Pieces stays empty because
        // the rest can only be known from the index inside that head.
        EXPECT_EQ(init.length, f.headLength);
        EXPECT_TRUE(pieces.empty());
    }

    // The index: a segment index box at 100, the head's last bytes.
    const auto be = [](uint64_t v, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
        return out;
    };
    // Builds a sidx box: version, three flag bytes, reference id 1, timescale 1000, earliest time
    // 0, the first offset, two reserved bytes and the reference count. The time and offset are 4
    // bytes wide in version 0 and 8 in version 1. Each reference adds its size, a 2000-tick
    // duration (2 s at timescale 1000) and a last word. The whole is prefixed by its size,
    // counting the 8-byte header.
    const auto sidx = [&](int version, uint64_t firstOffset, const std::vector<uint32_t> &references) {
        const int wide = version == 0 ? 4 : 8;
        std::string body = std::string(1, static_cast<char>(version)) + std::string(3, '\0') + be(1, 4) + be(1000, 4)
                           + be(0, wide) + be(firstOffset, wide) + be(0, 2) + be(references.size(), 2);
        for (const uint32_t r : references)
            body += be(r, 4) + be(2000, 4) + be(0x90000000u, 4);
        return be(body.size() + 8, 4) + "sidx" + body;
    };
    // Offsets traced: a version 0 body is 24 bytes plus 12 per reference, so three references make
    // a 68-byte box at 100, and pieces start at 168, 668 and 1268. Version 1 widens two fields to
    // 8 bytes, giving a 52-byte box and a start at 152. With first offset 40 and two references
    // the box is 56 bytes, so the first piece starts at 156 and takes 540 bytes, and the next
    // starts at 696.
    const struct
    {
        const char *name;
        std::string index;
        std::vector<std::pair<int64_t, int64_t>> pieces; // offset, length
        const char *error;
    } indexes[] = {
        {"version 0", sidx(0, 0, {500, 600, 700}), {{168, 500}, {668, 600}, {1268, 700}}, ""},
        {"version 1", sidx(1, 0, {500}), {{152, 500}}, ""},
        // Bytes between the index and the first piece go with the first piece: the file keeps them.
        {"a gap before the first piece", sidx(0, 40, {500, 600}), {{156, 540}, {696, 600}}, ""},
        {"an index of indexes", sidx(0, 0, {500, 0x80000000u | 600}), {}, "the segment index names further indexes"},
        {"no references", sidx(0, 0, {}), {}, "the segment index names no pieces"},
        {"an empty piece", sidx(0, 0, {500, 0}), {}, "the segment index names an empty piece"},
        {"cut short", sidx(0, 0, {500, 600}).substr(0, 50), {}, "the segment index is cut short"},
        {"another box", std::string("\0\0\0\x38moof", 8) + std::string(48, '\0'), {}, "the index range holds no segment index"},
    };
    for (const auto &c : indexes) {
        SCOPED_TRACE(c.name);
        // The index range ends exactly at the box's last byte, so the head is the 100 zero bytes
        // before it followed by the box.
        const std::string text = indexed("<SegmentBase indexRange='100-" + std::to_string(99 + c.index.size()) + "'/>");
        DashManifest m;
        ASSERT_TRUE(m.parse(text, kManifestUrl));
        const DashManifest::Representation *r = m.find(0, "v");
        ASSERT_NE(r, nullptr);
        const std::string head = std::string(100, '\0') + c.index;
        std::vector<DashManifest::Piece> pieces;
        std::string error;
        // piecesOfIndex succeeds exactly when pieces are expected, and otherwise sets error to the
        // given text.
        EXPECT_EQ(DashManifest::piecesOfIndex(*r, head, pieces, &error), c.pieces.size() > 0);
        EXPECT_EQ(error, c.error);
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const auto &p : pieces) {
            EXPECT_EQ(p.url, "http://media.test/show/v.mp4");
            // Each piece lasts 2000 ticks at timescale 1000, so every duration is 2 s.
            EXPECT_DOUBLE_EQ(p.duration, 2.0);
            got.emplace_back(p.offset, p.length);
        }
        // Comparing offset-length pairs as one vector checks order and count together; the
        // assertion after it then feeds a head one byte short of the index.
        EXPECT_EQ(got, c.pieces);
        // A head shorter than the index it should hold is refused, not read past.
        EXPECT_FALSE(DashManifest::piecesOfIndex(*r, head.substr(0, head.size() - 1), pieces, &error));
    }
}
