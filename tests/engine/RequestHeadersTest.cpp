// The Referer a browser gives a page's request, and what of a page's requests the engine takes.
#include "RequestHeaders.h"

#include <gtest/gtest.h>

TEST(RequestHeaders, TheRefererIsTheDocumentsAsItsPolicyCutsIt)
{
    const std::string page = "https://site.example/watch/page.html?v=1#t=30";
    const std::string whole = "https://site.example/watch/page.html?v=1";
    const std::string origin = "https://site.example/";
    struct Case
    {
        const char *policy;
        const char *target;
        std::string referer;
    };
    const Case cases[] = {
        // The default: the whole address to its own origin, the origin to another, nothing down to http.
        {"", "https://site.example/media/a.mp4", whole},
        {"", "https://cdn.example/a.mp4", origin},
        {"", "https://site.example:8443/a.mp4", origin},
        {"", "http://site.example/a.mp4", ""},
        {"strict-origin-when-cross-origin", "https://cdn.example/a.mp4", origin},
        {"no-referrer", "https://site.example/a.mp4", ""},
        {"no-referrer-when-downgrade", "https://cdn.example/a.mp4", whole},
        {"no-referrer-when-downgrade", "http://cdn.example/a.mp4", ""},
        {"same-origin", "https://site.example/a.mp4", whole},
        {"same-origin", "https://cdn.example/a.mp4", ""},
        {"origin", "https://site.example/a.mp4", origin},
        {"strict-origin", "https://cdn.example/a.mp4", origin},
        {"strict-origin", "http://cdn.example/a.mp4", ""},
        {"origin-when-cross-origin", "http://cdn.example/a.mp4", origin},
        {"unsafe-url", "http://cdn.example/a.mp4", whole},
        // A list's last known token counts; legacy names as browsers read them; unknown ones are the default.
        {"no-referrer, unsafe-url", "https://cdn.example/a.mp4", whole},
        {"unsafe-url, bogus", "https://cdn.example/a.mp4", whole},
        {"never", "https://site.example/a.mp4", ""},
        {"always", "http://cdn.example/a.mp4", whole},
        {"bogus", "https://cdn.example/a.mp4", origin},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RequestHeaders::referrerFor(page, c.policy, c.target), c.referer) << c.policy << " " << c.target;
    // A login in the document's address never goes out; a document of no web address gives none.
    EXPECT_EQ(RequestHeaders::referrerFor("https://me:pw@site.example/p", "unsafe-url", "https://cdn.example/a"), "https://site.example/p");
    EXPECT_EQ(RequestHeaders::referrerFor("about:blank", "", "https://cdn.example/a"), "");
    EXPECT_EQ(RequestHeaders::referrerFor("http://site.example:80/p", "origin", "http://cdn.example/a"), "http://site.example/");
    // Too long to send whole: its origin alone.
    const std::string longPage = "https://site.example/" + std::string(5000, 'x');
    EXPECT_EQ(RequestHeaders::referrerFor(longPage, "", "https://site.example/a"), origin);
}

TEST(RequestHeaders, EachHostGetsWhatThePageSentItAndNothingTheEngineSetsItself)
{
    const RequestHeaders h = RequestHeaders::parse("referrer\thttps://site.example/page\t\n"
                                                   "header\tSite.Example\tX-Token\tt0k3n\n"
                                                   "header\tsite.example\tx-token\tnewer\n"
                                                   "header\tsite.example\tAuthorization\tBearer s3cret\n"
                                                   "header\tcdn.example\tReferer\thttps://cdn.example/own\n"
                                                   "header\tsite.example\tCookie\ta=1\n"
                                                   "header\tsite.example\tRange\tbytes=0-\n"
                                                   "header\tsite.example\tSec-Fetch-Dest\tvideo\n"
                                                   "header\tsite.example\tBad Name\tv\n"
                                                   "header\tsite.example/x\tX-A\tv\n"
                                                   "a line of nothing\n");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(h.forRequest("https://site.example/media/a.mp4"),
              (Lines{"Referer: https://site.example/page", "Authorization: Bearer s3cret", "x-token: newer"}));
    // A Referer the page itself set for a host stands over the computed one.
    EXPECT_EQ(h.forRequest("https://cdn.example/a.mp4"), (Lines{"Referer: https://cdn.example/own"}));
    EXPECT_EQ(h.forRequest("https://other.example/a.mp4"), (Lines{"Referer: https://site.example/"}));
    // The text goes out as it came in, less what was left out.
    EXPECT_EQ(RequestHeaders::parse(h.text()).forRequest("https://site.example/a"), h.forRequest("https://site.example/a"));
    EXPECT_TRUE(RequestHeaders::parse("").empty());
    EXPECT_TRUE(RequestHeaders::parse("header\tsite.example\tX-A\tline\x01break\n").empty());
}
