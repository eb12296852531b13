// The Preferences window's download-folder chooser as a user meets it, on a private X server with
// a window manager at the screen size its test entry gives: it opens inside the work area with
// its title bar, Escape closes it alone (Preferences stays, its folder unchanged), and a folder
// named as users name folders, typed into it with Return, is the folder Preferences shows and
// OK stores.
#include "controls/PlainGlyphsLineEdit.h"
#include "platform/UserDefaults.h"
#include "shell/GolobFun.h"
#include "shell/PreferenceWndCtr.h"
#include "support/BoxesOnScreen.h"
#include "support/FileWindowWalk.h"
#include "support/FileWindowWalkCase.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace FileWindowWalk;

class FolderChooserWalk : public FileWindowWalkCase
{
protected:
    void arrange() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("prefs.ini")));
        defaults->registerDefaults(GolobFun::defaultValues());
        chosen = dir.filePath(QStringLiteral("place/") + GetParam().base);
        ASSERT_TRUE(QDir().mkpath(chosen));
        prefs = std::make_unique<PreferenceWndCtr>(*defaults);
        prefs->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs.get(), TestEnvironment::WindowWaitMs));
    }

    // The download folder's Change, then drive on the chooser once it fits and has the keys.
    void change(const std::function<void(QFileDialog *)> &drive)
    {
        EXPECT_TRUE(whileFitted(
            input, [&] { prefs->clickBtnChange(1); }, drive))
            << "no folder chooser";
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PreferenceWndCtr> prefs;
    QString chosen;
};

} // namespace

TEST_P(FolderChooserWalk, FitsClosesAloneByEscapeAndReturnTakesTheFolderTyped)
{
    BoxesOnScreen boxes;
    const QString before = prefs->downloadSavePath()->realText();
    change([&](QFileDialog *window) {
        key(input, KeyEscape);
        EXPECT_TRUE(closes(window)) << "Escape did not close the chooser";
    });
    TestEnvironment::drainPostedEvents();
    EXPECT_TRUE(prefs->isVisible()) << "Escape closed Preferences too";
    EXPECT_EQ(prefs->downloadSavePath()->realText(), before);

    change([&](QFileDialog *window) {
        EXPECT_TRUE(typeName(input, window, chosen)) << "the keyboard cannot type the folder";
        EXPECT_TRUE(closes(window)) << "Return did not take " << qPrintable(chosen);
    });
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->downloadSavePath()->realText(), chosen);
    EXPECT_TRUE(boxes.seen().isEmpty()) << qPrintable(boxes.seen().value(0).message);
    prefs->clickBtnOk();
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("downloadedSavePath")), chosen);
}

INSTANTIATE_TEST_SUITE_P(Names, FolderChooserWalk, ::testing::ValuesIn(names()), tagOf);
