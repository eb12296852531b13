// Texts are drawn with glyphs the desktop has: a character no font here draws gets its plain
// form, and no text of the program's own shows a box for a missing glyph.
#include "controls/PlainGlyphs.h"

#include "controls/ElidedLabel.h"
#include "controls/PlainGlyphsTranslator.h"
#include "platform/MainBundle.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(PlainGlyphs, ACharacterNoFontDrawsGetsItsPlainForm)
{
    const QFont font = QApplication::font();
    // A character of a private-use plane no desktop font draws, beside plain letters.
    const QString lacking = QString::fromUcs4(U"\U0010FFFD");
    EXPECT_EQ(PlainGlyphs::missing(QStringLiteral("ab") + lacking, font), lacking);
    EXPECT_EQ(PlainGlyphs::drawable(QStringLiteral("ab") + lacking, font), QStringLiteral("ab") + lacking) << "no plain form: left";
    EXPECT_EQ(PlainGlyphs::drawable(QStringLiteral("Hello, world"), font), QStringLiteral("Hello, world"));
    // Full-width forms: kept where the desktop draws them, plain where it does not.
    for (const QString &wide : {QStringLiteral("What's Smart Fit？"), QStringLiteral("ＡＢＣ１２３")}) {
        const QString shown = PlainGlyphs::drawable(wide, font);
        EXPECT_EQ(PlainGlyphs::missing(shown, font), QString()) << shown.toStdString();
        if (!PlainGlyphs::missing(wide, font).isEmpty())
            EXPECT_EQ(shown, wide.normalized(QString::NormalizationForm_KC)) << wide.toStdString();
        else
            EXPECT_EQ(shown, wide);
    }
    EXPECT_EQ(PlainGlyphs::missing(QStringLiteral("a\u200bb \u00e9"), font), QString()) << "marks and spaces need no glyph";
}

// Every text the program gives for its windows (its localised texts in the sources) is drawn
// without a box in the desktop's font.
TEST(PlainGlyphs, TheProgramsOwnTextsHaveTheirGlyphs)
{
    const QFont font = QApplication::font();
    static const QRegularExpression literal(
        QStringLiteral(R"re((?:tr1|localizedString)\("((?:[^"\\]|\\.)*)"\))re"));
    int texts = 0;
    QDirIterator it(QStringLiteral(FENNIX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(source); m.hasNext();) {
            const QString text = m.next().captured(1);
            ++texts;
            const QString shown = PlainGlyphs::drawable(text, font);
            EXPECT_EQ(PlainGlyphs::missing(shown, font), QString()) << f.fileName().toStdString() << ": " << text.toStdString();
        }
    }
    EXPECT_GT(texts, 100) << "the sources' texts were not found";
}

// Where texts are shown outside message boxes: every text the program gives through its
// translations (labels, buttons, menus, tips, the status strip) and the titles and names rows
// show (from pages and files) come out without a box, and the row keeps the whole text.
TEST(PlainGlyphs, TranslatedTextsAndRowTitlesAreShownWithGlyphsTheDesktopHas)
{
    PlainGlyphsTranslator::install();
    const QFont font = QApplication::font();
    const QString wide = QStringLiteral("What's Smart Fit\uff1f");
    const QString title = QStringLiteral("Harbour\uff1f \uff21\uff22.mp4");
    if (PlainGlyphs::missing(wide, font).isEmpty())
        GTEST_SKIP() << "the desktop here draws full-width forms";
    const QString translated = MainBundle::localizedString(wide.toUtf8().constData());
    EXPECT_EQ(translated, QStringLiteral("What's Smart Fit?"));
    EXPECT_EQ(MainBundle::localizedString("Paste URL"), QStringLiteral("Paste URL")) << "plain text left as it is";

    ElidedLabel row;
    row.resize(600, 20);
    row.show();
    row.setText(title);
    EXPECT_EQ(row.text(), title) << "the row keeps what it was given";
    EXPECT_EQ(row.shownText(), QStringLiteral("Harbour? AB.mp4"));
    EXPECT_FALSE(row.isElided());
    row.resize(60, 20);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return row.isElided(); }, 10000));
    EXPECT_EQ(PlainGlyphs::missing(row.shownText(), row.font()), QString());
}
