// The Convert page's Load window as a user meets it, on a private X server with a window manager
// at the screen size its test entry gives: it opens inside the work area with its title bar,
// Escape closes it alone, and a film named as users name films, typed into it with Return, is
// the file the page adds; a name it cannot take is refused in words, never in silence.
#include "ConverterPageRig.h"

#include "controls/PlainGlyphs.h"
#include "platform/UserDefaults.h"
#include "support/BoxesOnScreen.h"
#include "support/FileWindowWalk.h"
#include "support/FileWindowWalkCase.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace FileWindowWalk;

class LoadWalk : public FileWindowWalkCase
{
protected:
    void arrange() override
    {
        ASSERT_TRUE(rig.make());
        folder = rig.dir.filePath(QStringLiteral("films"));
        ASSERT_TRUE(QDir().mkpath(folder));
        film = folder + u'/' + GetParam().base + QStringLiteral(".mp4");
        QFile f(film);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("film bytes") == 10) << qPrintable(film);
        f.close();
        UserDefaults::standard().setString(QStringLiteral("ConvertLoadFolder"), folder);
        rig.page->setImporter([this](const QStringList &paths) { imported << paths; });
        rig.page->view()->resize(700, 480);
        rig.page->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.page->view(), TestEnvironment::WindowWaitMs));
    }

    // Load opened, then drive on its window once it fits and has the keys.
    void load(const std::function<void(QFileDialog *)> &drive)
    {
        const bool shown = whileFitted(
            input, [&] { rig.page->importFile(); }, [&](QFileDialog *window) {
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Load"));
            drive(window); });
        EXPECT_TRUE(shown) << "no Load window";
    }

    ConverterPageRig rig;
    QString folder, film;
    QStringList imported;
};

} // namespace

TEST_P(LoadWalk, FitsClosesAloneByEscapeTakesTheFileTypedAndSaysWhyItRefusesOne)
{
    BoxesOnScreen boxes;
    load([&](QFileDialog *window) {
        key(input, KeyEscape);
        EXPECT_TRUE(closes(window)) << "Escape did not close the Load window";
    });
    TestEnvironment::drainPostedEvents();
    EXPECT_TRUE(rig.page->view()->isVisible()) << "Escape closed the page's window too";
    EXPECT_TRUE(imported.isEmpty());

    // The name as the keyboard types it, in the folder Load opens in; then as the window draws
    // it where no font of the desktop has one of its signs ("noon?" for "noon？").
    const QString name = QFileInfo(film).fileName();
    QStringList typed{name};
    for (int i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(typed.at(i).toStdString());
        load([&](QFileDialog *window) {
            if (const QString drawn = PlainGlyphs::drawable(name, window->font()); drawn != name && typed.size() == 1)
                typed << drawn;
            EXPECT_TRUE(typeName(input, window, typed.at(i))) << "the keyboard cannot type the name";
            EXPECT_TRUE(closes(window)) << "Return did not take it";
        });
        EXPECT_EQ(imported, QStringList{film});
        imported.clear();
    }
    EXPECT_TRUE(boxes.seen().isEmpty()) << qPrintable(boxes.seen().value(0).message);

    // A file of a type Load does not take, typed: refused in words, and the window stays for
    // another choice.
    const QString notes = folder + u'/' + GetParam().base + QStringLiteral(".txt");
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("notes") == 5);
    f.close();
    load([&](QFileDialog *window) {
        EXPECT_TRUE(typeName(input, window, QFileInfo(notes).fileName()));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 20000)) << "the refusal was not said";
        TestEnvironment::drainPostedEvents();
        EXPECT_TRUE(window->isVisible()) << "the window went without a file";
        // The keys come back to it once the manager has closed the box.
        EXPECT_TRUE(hasKeys(input, window));
        key(input, KeyEscape);
        EXPECT_TRUE(closes(window));
    });
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen().first().shown);
    EXPECT_EQ(boxes.seen().first().message, QStringLiteral("These files cannot be loaded:"));
    EXPECT_TRUE(boxes.seen().first().note.endsWith(QStringLiteral(".txt \u2014 not a media file the program can read")))
        << qPrintable(boxes.seen().first().note);
    EXPECT_EQ(boxes.seen().first().missingGlyphs, QString());
    EXPECT_TRUE(imported.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, LoadWalk, ::testing::ValuesIn(names()), tagOf);
