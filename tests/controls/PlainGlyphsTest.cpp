// Texts are drawn with glyphs the desktop has: a character no font here draws gets its plain
// form, and no text of the program's own shows a box for a missing glyph.
#include "controls/PlainGlyphs.h"

#include "controls/ElidedLabel.h"
#include "controls/PlainGlyphsLineEdit.h"
#include "controls/PlainGlyphsTranslator.h"
#include "controls/QFileDialogWholeText.h"
#include "platform/MainBundle.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QRegularExpression>
#include <QTest>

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

namespace {

const QString Noon = QStringLiteral("noon\uff1f.mp4");

bool desktopLacksFullWidthMark(const QFont &font)
{
    return !PlainGlyphs::missing(QStringLiteral("\uff1f"), font).isEmpty();
}

} // namespace

// A name field shows a name in its drawn form and keeps the real one through what a user does
// to it: typing before, inside and after the sign, deleting it, replacing everything, and a
// text put in whole (a completion) with the sign in it.
TEST(PlainGlyphs, ANameFieldShowsThePlainFormAndKeepsTheRealName)
{
    PlainGlyphsLineEdit field;
    if (!desktopLacksFullWidthMark(field.font()))
        GTEST_SKIP() << "the desktop here draws full-width forms";
    const struct
    {
        const char *name;
        int cursor; // where the cursor is put first; -1: at the end
        std::function<void(PlainGlyphsLineEdit &)> act;
        QString real;
    } cases[] = {
        {"typed after it", -1, [](PlainGlyphsLineEdit &f) { QTest::keyClicks(&f, "x"); }, QStringLiteral("noon\uff1f.mp4x")},
        {"typed before it", 4, [](PlainGlyphsLineEdit &f) { QTest::keyClicks(&f, "s"); }, QStringLiteral("noons\uff1f.mp4")},
        {"typed just after it", 5, [](PlainGlyphsLineEdit &f) { QTest::keyClicks(&f, "!"); }, QStringLiteral("noon\uff1f!.mp4")},
        {"it deleted", 5, [](PlainGlyphsLineEdit &f) { QTest::keyClick(&f, Qt::Key_Backspace); }, QStringLiteral("noon.mp4")},
        {"the letter before it deleted", 4, [](PlainGlyphsLineEdit &f) { QTest::keyClick(&f, Qt::Key_Backspace); },
         QStringLiteral("noo\uff1f.mp4")},
        {"all replaced", -1,
         [](PlainGlyphsLineEdit &f) {
             f.selectAll();
             QTest::keyClicks(&f, "dusk.mp4");
         },
         QStringLiteral("dusk.mp4")},
        {"a completion put in", -1, [](PlainGlyphsLineEdit &f) { f.setText(QStringLiteral("dusk\uff1f\uff1f.mp4")); },
         QStringLiteral("dusk\uff1f\uff1f.mp4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        field.setRealText(QString());
        field.setRealText(Noon);
        EXPECT_EQ(field.text(), QStringLiteral("noon?.mp4"));
        if (c.cursor >= 0)
            field.setCursorPosition(c.cursor);
        QString edited;
        QObject::connect(&field, &PlainGlyphsLineEdit::realTextEdited, &field, [&](const QString &t) { edited = t; });
        c.act(field);
        QObject::disconnect(&field, &PlainGlyphsLineEdit::realTextEdited, &field, nullptr);
        EXPECT_EQ(field.realText(), c.real);
        EXPECT_EQ(edited, c.real) << "the edit was not told";
        EXPECT_EQ(PlainGlyphs::missing(field.text(), field.font()), QString()) << field.text().toStdString();
    }
}

// Qt's own file window as the program's panels set it up: the "Look in" path, the places and
// the name field show a folder and a file with the sign in their drawn form, and the file chosen
// in the list, or typed, is the real one.
TEST(PlainGlyphs, AFileWindowShowsNamesPlainAndGivesTheRealFile)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/Harbour\uff1f");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestEnvironment::writeFile(folder + u'/' + Noon, "film"));
    QFileDialog dialog(nullptr, QStringLiteral("Add"), folder, QStringLiteral("Media Files (*.mp4)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setSidebarUrls({QUrl::fromLocalFile(folder)});
    QFileDialogWholeText::showWholeTexts(&dialog);
    QFileDialogWholeText::showWholeFilters(&dialog);
    if (!desktopLacksFullWidthMark(dialog.font()))
        GTEST_SKIP() << "the desktop here draws full-width forms";
    dialog.show();
    auto *field = dialog.findChild<PlainGlyphsLineEdit *>(QStringLiteral("plainFileNameEdit"));
    auto *own = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field && own);
    EXPECT_TRUE(field->isVisible());

    // Chosen in the list: the dialog writes the name, the field shows it plain.
    dialog.selectFile(Noon);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return field->realText() == Noon; }, 10000)) << field->realText().toStdString();
    EXPECT_EQ(field->text(), QStringLiteral("noon?.mp4"));
    EXPECT_EQ(dialog.selectedFiles(), QStringList{folder + u'/' + Noon});

    // The keyboard focus given to the dialog's field goes to the shown one, and what is typed
    // there is what the dialog reads.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    own->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The keyboard's order goes on from the list to the field and back, as with the dialog's own.
    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QWidget *>(QStringLiteral("treeView")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    field->selectAll();
    QTest::keyClicks(field, "dusk.mp4");
    EXPECT_EQ(own->text(), QStringLiteral("dusk.mp4"));
    field->setRealText(Noon);
    own->setText(Noon);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{folder + u'/' + Noon});

    // The "Look in" path and the places drawn for the folder with the sign are drawn as for a
    // folder of the plain name beside it; the path itself stays the real one.
    auto *lookIn = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    auto *places = dialog.findChild<QWidget *>(QStringLiteral("sidebar"));
    ASSERT_TRUE(lookIn && places);
    EXPECT_TRUE(lookIn->currentText().endsWith(QStringLiteral("Harbour\uff1f"))) << lookIn->currentText().toStdString();
    const QImage lacking = lookIn->grab().toImage(), lackingPlaces = places->grab().toImage();
    const QString plain = TestEnvironment::home() + QStringLiteral("/Harbour?");
    ASSERT_TRUE(QDir().mkpath(plain));
    dialog.setDirectory(plain);
    dialog.setSidebarUrls({QUrl::fromLocalFile(plain)});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return lookIn->currentText().endsWith(QStringLiteral("Harbour?")); }, 10000));
    EXPECT_EQ(lookIn->grab().toImage(), lacking) << "the Look in path is not drawn in its plain form";
    EXPECT_EQ(places->grab().toImage(), lackingPlaces) << "the places are not drawn in their plain form";
    dialog.reject();
}
