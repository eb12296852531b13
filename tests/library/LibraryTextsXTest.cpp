// What a library row and the folder alert show of a title or a folder the user gave, on a
// private X server with a window manager, judged by what is drawn: a tag in a name is shown as
// text, never read as markup; a name of one long word wraps inside the tip and the alert, which
// stay inside the screen.
#include "LibraryStoreFixture.h"

#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainToolTips.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "library/DownloadedViewCtrl.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "support/RestingPointer.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"
#include "support/XFakeInput.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class LibraryTextsX : public LibraryStoreFixture
{
protected:
    LibraryTextsX() : LibraryStoreFixture(QStringLiteral("libtext-")) {}
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
        ASSERT_TRUE(m_input.ok());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_input.hasWindowManager(); }, TestEnvironment::WindowWaitMs)) << "the window manager did not start";
        LibraryStoreFixture::SetUp();
        // As the application does when it starts.
        PlainToolTips::install();
    }
    void TearDown() override
    {
        MGMessageBox::setRunHookForTesting(nullptr);
        m_page.reset();
        LibraryStoreFixture::TearDown();
    }
    // The title of the row that shows path; nullptr where no row with a loaded view does.
    ElidedLabel *rowTitle(const QString &path) const
    {
        for (const auto &node : m_page->displayNodeArr())
            if (node->downloadItem() && node->downloadItem()->filePath() == path) {
                const auto row = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
                return row && row->isViewLoaded() ? row->titleLabel() : nullptr;
            }
        return nullptr;
    }
    XFakeInput m_input;
    std::unique_ptr<DownloadedViewCtrl> m_page;
};

// Grabs go where a person can look at them.
QString grabPath(const QString &name)
{
    const QString dir = QStringLiteral(LIBRARY_GRAB_DIR);
    QDir().mkpath(dir);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(screen.width()).arg(screen.height());
}

// 240 letters without a space: wider than any screen in the tip's font.
const QString LongWord = QStringLiteral("Abcdefghijklmnopqrstuvwx").repeated(10);

} // namespace

TEST_F(LibraryTextsX, ARowsTipShowsItsTitleAsTextInsideTheScreen)
{
    const struct
    {
        const char *name;
        QString folder;
        QString file;
    } cases[] = {
        // Whole in the row: the tip is the path, which holds a tag twice.
        {"tag-short", QStringLiteral("<i>clips"), QStringLiteral("<b>Loud clip.mp4")},
        // Cut in the row: the tip is the whole title.
        {"tag-long", QStringLiteral("films"),
         QStringLiteral("<h1>Live at the Royal Albert Hall 1997, the whole concert, remastered, with interviews.mp4")},
        {"one-long-word", QStringLiteral("films"), LongWord + QStringLiteral(".mp4")},
        {"long-word-and-tag", QStringLiteral("films"), QStringLiteral("<b>") + LongWord + QStringLiteral(".mp4")},
    };
    for (const auto &c : cases)
        ASSERT_NO_FATAL_FAILURE(storeFile(m_folder + QLatin1Char('/') + c.folder + QLatin1Char('/') + c.file));
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));
    ASSERT_EQ(m_page->numberOfRowsInTableView(), int(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder + QLatin1Char('/') + c.folder + QLatin1Char('/') + c.file;
        ElidedLabel *title = rowTitle(path);
        ASSERT_TRUE(title && title->isVisible());
        // The row's own text: a tag in it is drawn as its letters.
        EXPECT_EQ(WindowTexts::drawnText(title), title->shownText());
        const QString expected = title->isElided() ? title->text() : path;

        // The last tip gone first (a tip shown again is the same window), then the pointer
        // rests on the title, as a user's does, until its tip shows.
        ASSERT_TRUE(WindowTexts::hideTip());
        m_input.restAt(title->mapToGlobal(QPoint(std::min(40, title->width() / 2), title->height() / 2)));
        ASSERT_TRUE(QTest::qWaitFor([] { return WindowTexts::shownTip() != nullptr; }, 15000)) << "no tip showed";
        ASSERT_TRUE(TestEnvironment::drainPostedEvents());
        QLabel *tip = WindowTexts::shownTip();
        ASSERT_TRUE(tip);
        EXPECT_EQ(WindowTexts::tipProblem(expected).toStdString(), "");
        const QRect screen = tip->screen()->geometry();
        std::printf("%s: tip %dx%d at %d,%d on %dx%d\n", c.name, tip->width(), tip->height(), tip->x(), tip->y(),
                    screen.width(), screen.height());
        EXPECT_TRUE(tip->screen()->grabWindow(0).save(grabPath(QStringLiteral("tip-%1").arg(QLatin1String(c.name)))));
    }
    EXPECT_TRUE(WindowTexts::hideTip());
}

// "No program could open the folder." names the folder whole: a tag in its name as text, a
// name of 240 letters broken into lines inside the box, the box inside the screen.
TEST_F(LibraryTextsX, TheFolderAlertShowsAFolderWithMarkupWhole)
{
    ASSERT_NO_FATAL_FAILURE(storeFile(m_folder + QStringLiteral("/films/clip.mp4")));
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));

    const struct
    {
        const char *name;
        QString folder;
    } cases[] = {
        {"tag-and-long-word", m_folder + QStringLiteral("/<b>") + LongWord},
        {"long-word", m_folder + QLatin1Char('/') + LongWord},
        {"tags-in-a-path", m_folder + QStringLiteral("/<i>Holiday films/<b>bold &amp; more")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString told = QDir::toNativeSeparators(c.folder);
        bool looked = false;
        MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
            looked = true;
            QTimer::singleShot(0, box, [&, box] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                EXPECT_TRUE(TestEnvironment::drainPostedEvents());
                EXPECT_EQ(WindowTexts::drawnText(box->messageTextField()), QStringLiteral("No program could open the folder."));
                EXPECT_EQ(WindowTexts::drawnText(box->noteTextField()), told);
                // Each line of the folder, laid out as the label lays it out, is inside the label.
                QLabel *note = box->noteTextField();
                QTextLayout layout(note->text(), note->font());
                QTextOption wrap;
                wrap.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(wrap);
                layout.beginLayout();
                int lines = 0;
                qreal height = 0;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
                    line.setLineWidth(note->contentsRect().width());
                    height += line.height();
                    EXPECT_LE(line.naturalTextWidth(), note->contentsRect().width())
                        << note->text().mid(line.textStart(), line.textLength()).toStdString();
                }
                layout.endLayout();
                EXPECT_LE(height, note->contentsRect().height() + 1) << lines << " lines";
                EXPECT_TRUE(box->rect().contains(note->geometry()));
                EXPECT_LT(note->geometry().bottom(), box->yesButton()->geometry().top());
                // The window manager places the box after it shows.
                const QRect screen = box->screen()->availableGeometry();
                EXPECT_TRUE(TestEnvironment::waitFor([&] { return screen.contains(box->frameGeometry()); }, 20000))
                    << box->frameGeometry().x() << "," << box->frameGeometry().y() << " " << box->frameGeometry().width()
                    << "x" << box->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
                std::printf("%s: alert %dx%d, the folder on %d lines\n", c.name, box->width(), box->height(), lines);
                EXPECT_TRUE(box->screen()->grabWindow(0).save(grabPath(QStringLiteral("alert-%1").arg(QLatin1String(c.name)))));
                box->clickButton(box->yesButton());
            });
        });
        FileManagerRequest::tellNotOpened(c.folder);
        EXPECT_TRUE(looked);
    }
}

// A row whose name shows whole has its path as its tip: paths of thousands of letters, in
// several scripts, stand beside the pointer inside the screen, cut to the room there, and stay
// while the pointer rests.
TEST_F(LibraryTextsX, ALongTipStandsBesideThePointerAndStays)
{
    // A folder's name holds at most 255 bytes and a path 4095.
    const struct
    {
        const char *name;
        QString folder;
        int depth;
    } cases[] = {
        {"latin", QStringLiteral("Abcdefghij").repeated(20), 18},
        {"right-to-left", QStringLiteral("שלום עולם ").repeated(13), 16},
        {"combining-marks", QStringLiteral("a\u0308\u0323").repeated(50), 15},
        {"emoji", QStringLiteral("\U0001F3B5").repeated(60), 16},
    };
    QStringList paths;
    for (const auto &c : cases) {
        QString path = m_folder;
        for (int i = 0; i < c.depth; ++i)
            path += QLatin1Char('/') + c.folder;
        paths << path + QStringLiteral("/clip-%1.mp4").arg(QLatin1String(c.name));
        ASSERT_NO_FATAL_FAILURE(storeFile(paths.last()));
    }
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));
    ASSERT_EQ(m_page->numberOfRowsInTableView(), int(std::size(cases)));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString &path = paths[i];
        ElidedLabel *title = rowTitle(path);
        ASSERT_TRUE(title && title->isVisible());
        ASSERT_FALSE(title->isElided());
        const QPoint at = title->mapToGlobal(QPoint(std::min(40, title->width() / 2), title->height() / 2));
        ASSERT_TRUE(title->screen()->geometry().contains(at));

        ASSERT_EQ(RestingPointer::restOn(m_input, at).toStdString(), "");
        const QLabel *tip = WindowTexts::shownTip();
        ASSERT_TRUE(tip);
        const QString drawn = WindowTexts::drawnText(tip);
        const QString ending = QStringLiteral("… (%1 characters)").arg(WindowTexts::letterCount(path));
        if (drawn.endsWith(ending)) {
            EXPECT_TRUE(path.startsWith(drawn.chopped(ending.size())));
            EXPECT_EQ(WindowTexts::tipProblem(drawn).toStdString(), "");
        } else {
            EXPECT_EQ(WindowTexts::tipProblem(path).toStdString(), "");
        }
        const QRect screen = tip->screen()->geometry();
        std::printf("%s: tip %dx%d at %d,%d on %dx%d\n", cases[i].name, tip->width(), tip->height(), tip->x(), tip->y(),
                    screen.width(), screen.height());
        EXPECT_TRUE(tip->screen()->grabWindow(0).save(grabPath(QStringLiteral("long-tip-%1").arg(QLatin1String(cases[i].name)))));
    }
    EXPECT_TRUE(WindowTexts::hideTip());
}
