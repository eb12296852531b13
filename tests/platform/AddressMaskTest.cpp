/*
 * Checks that user information in addresses is hidden or cut. masked() must give the same result
 * whether it gets a QString decoded from UTF-8 or the raw bytes, and bytes that are not UTF-8 must
 * come back unchanged apart from the mask. withoutUserInfo() must drop the whole user part of a
 * single address. The case tables come from AddressMaskCases.
 */
#include "platform/AddressMask.h"

#include "support/AddressMaskCases.h"

#include <gtest/gtest.h>

TEST(AddressMask, HidesTheUserInformationOfEveryAddressInAText)
{
    // Each case goes through both overloads, so the string and byte paths are held to the same
    // output.
    for (const auto &c : AddressMaskCases::kText) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressMask::masked(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
        EXPECT_EQ(AddressMask::masked(QByteArray(c.text)), QByteArray(c.shown));
    }
    // Text beyond Latin-1 around an address is kept as it is.
    EXPECT_EQ(AddressMask::masked(QStringLiteral("\u00e9t\u00e9 \u2028www.gus:PW1@h/\u4e2d")),
              QStringLiteral("\u00e9t\u00e9 \u2028www.gus:***@h/\u4e2d"));
}

TEST(AddressMask, MasksBytesThatAreNotUtf8AndKeepsThemAsTheyWere)
{
    for (const auto &c : AddressMaskCases::kBytes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressMask::masked(QByteArray(c.text)), QByteArray(c.shown));
    }
}

TEST(AddressMask, AnAddressWithoutItsUserInformationIsCutAsTheEngineReadsIt)
{
    const struct
    {
        const char *url;
        const char *without;
    } cases[] = {
        {"http://alice:pw@127.0.0.1:8080/a.mp4", "http://127.0.0.1:8080/a.mp4"},
        {"HTTPS://token@host/p?q=1", "HTTPS://host/p?q=1"},
        // The last "@" before the path ends the user part, as the transfer reads it.
        {"http://al@ice:p@ss@host/x", "http://host/x"},
        {"http://[::1]:80/a", "http://[::1]:80/a"},
        {"http://u:p@[::1]/a", "http://[::1]/a"},
        // An "@" after the authority is the page's own.
        {"http://host/watch?by=a@b#c@d", "http://host/watch?by=a@b#c@d"},
        {"http://u:p@host", "http://host"},
        {"http://@host/", "http://host/"},
        {"no address here", "no address here"},
        {"mailto:alice@example.com", "mailto:alice@example.com"},
        {"http://", "http://"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AddressMask::withoutUserInfo(QString::fromUtf8(c.url)), QString::fromUtf8(c.without));
    }
}
