#include "platform/AddressMask.h"

#include "support/AddressMaskCases.h"

#include <gtest/gtest.h>

TEST(AddressMask, HidesTheUserInformationOfEveryAddressInAText)
{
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
