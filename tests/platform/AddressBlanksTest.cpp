#include "platform/AddressBlanks.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Every blank and unseen mark a copy can bring along: white space of each kind, the zero-width
// ones, bidi marks, embeddings and isolates, a soft hyphen, a variation selector and a tag (a
// surrogate pair).
const char32_t Marks[] = {0x0009, 0x0020, 0x0085, 0x00a0, 0x00ad, 0x061c, 0x1680, 0x180e, 0x2003, 0x200b, 0x200c,
                          0x200d, 0x200e, 0x200f, 0x2028, 0x2029, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x202f,
                          0x205f, 0x2060, 0x2066, 0x2067, 0x2068, 0x2069, 0x3000, 0xfe0f, 0xfeff, 0xe0020, 0xe0001};

QString mark(char32_t c) { return QString::fromUcs4(&c, 1); }

} // namespace

TEST(AddressBlanks, MarksAroundAnAddressGoAndThoseInsideItStay)
{
    const QString address = QStringLiteral("http://h.example/a.mp4");
    for (const char32_t c : Marks) {
        SCOPED_TRACE(QString::number(uint(c), 16).toStdString());
        const QString m = mark(c);
        EXPECT_TRUE(AddressBlanks::isBlank(c));
        EXPECT_EQ(AddressBlanks::trimmed(m + address), address);
        EXPECT_EQ(AddressBlanks::trimmed(address + m), address);
        EXPECT_EQ(AddressBlanks::trimmed(m + m + QLatin1Char(' ') + address + m + QChar(0x00a0)), address);
        const QString inside = QStringLiteral("http://h.example/a") + m + QStringLiteral("b.mp4");
        EXPECT_EQ(AddressBlanks::trimmed(m + inside + m), inside);
        EXPECT_EQ(AddressBlanks::trimmed(m + m), QString());
    }
    // Letters and marks that are seen stay: a combining accent, a lone surrogate, a hyphen.
    for (const QString &kept : {QStringLiteral("\u0301x"), QString(QChar(0xd800)) + QStringLiteral("x"), QStringLiteral("-x")})
        EXPECT_EQ(AddressBlanks::trimmed(kept), kept);
}
