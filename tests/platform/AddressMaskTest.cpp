#include "platform/AddressMask.h"

#include <gtest/gtest.h>

TEST(AddressMask, HidesTheUserInformationOfEveryAddressInAText)
{
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        {"http://alice:SECRET@host/v.mp4", "http://alice:***@host/v.mp4"},
        {"https://TOKEN@host:8443/a?b=c", "https://***@host:8443/a?b=c"},
        {"http://alice:p@ss:w@rd@host/", "http://alice:***@host/"},
        {"http://alice:SECRET@host", "http://alice:***@host"},
        {"ftp://u:pw@h#f@x", "ftp://u:***@h#f@x"},
        // An "@" after the authority is the page's own.
        {"http://host/path@x?y=a:b@c", "http://host/path@x?y=a:b@c"},
        {"addReelgrabTask URL: http://a:S1@h/x and http://b:S2@k/y.", "addReelgrabTask URL: http://a:***@h/x and http://b:***@k/y."},
        {"Failed URL:\nhttp://a:S1@h/x\nhttp://k/y", "Failed URL:\nhttp://a:***@h/x\nhttp://k/y"},
        {"\"url\":\"http://a:S1@h/x\"", "\"url\":\"http://a:***@h/x\""},
        {"no address: a@b:c", "no address: a@b:c"},
        {"http://", "http://"},
        {"://@", "://***@"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressMask::masked(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}
