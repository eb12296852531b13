// The Feedback window's Save as a user meets it, on a private X server with a window manager at
// the screen size its test entry gives: the save window opens inside the work area with its
// title bar, Escape closes it alone (the Feedback window stays, nothing is written), and a report
// named as users name files, typed into it with Return, is written there and said so.
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "controls/PlaceHolderTextView.h"
#include "feedback/FeedBack.h"
#include "support/BoxesOnScreen.h"
#include "support/FileWindowWalk.h"
#include "support/FileWindowWalkCase.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using namespace FileWindowWalk;

class SaveReportWalk : public FileWindowWalkCase
{
protected:
    void arrange() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("FennixPro.log"));
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("application log line\n") > 0);
        f.close();
        target = dir.filePath(QStringLiteral("reports/") + GetParam().base + QStringLiteral(".tar.gz"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        window = std::make_unique<FeedBack>();
        window->setConfig(FeedBackConfig{});
        window->setProductLogPaths({log});
        window->resetFeedback();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), TestEnvironment::WindowWaitMs));
        // Without a feedback service the report is made and offered to be saved.
        window->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("user@example.org"));
        auto *description = window->findChild<PlaceHolderTextView *>(QStringLiteral("descriptionView"));
        QTest::mouseClick(description->viewport(), Qt::LeftButton);
        QTest::keyClicks(description, QStringLiteral("The download stops at 99%."));
        QTest::mouseClick(button("submitButton"), Qt::LeftButton);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->sendState() == FeedBack::NotConfigured; }, 60000))
            << window->stateText().toStdString();
    }

    MGHoverButton *button(const char *name) { return window->findChild<MGHoverButton *>(QLatin1String(name)); }
    // The state page's words as shown.
    QLabel *shownState()
    {
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("The report was saved")))
                return label;
        return nullptr;
    }

    // Save Report, then drive on its window once it fits and has the keys.
    void save(const std::function<void(QFileDialog *)> &drive)
    {
        EXPECT_TRUE(whileFitted(
            input, [&] { QTest::mouseClick(button("saveReportButton"), Qt::LeftButton); }, drive))
            << "no save window";
    }

    QTemporaryDir dir;
    std::unique_ptr<FeedBack> window;
    QString target;
};

} // namespace

TEST_P(SaveReportWalk, FitsClosesAloneByEscapeAndReturnWritesTheReportWhereTyped)
{
    BoxesOnScreen boxes;
    const QString offered = window->stateText();
    save([&](QFileDialog *panel) {
        key(input, KeyEscape);
        EXPECT_TRUE(closes(panel)) << "Escape did not close the save window";
    });
    TestEnvironment::drainPostedEvents();
    EXPECT_TRUE(window->isVisible()) << "Escape closed the Feedback window too";
    EXPECT_EQ(window->stateText(), offered);
    EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).isEmpty());

    // The whole path typed over the name offered.
    save([&](QFileDialog *panel) {
        EXPECT_TRUE(typeName(input, panel, target)) << "the keyboard cannot type the path";
        EXPECT_TRUE(closes(panel)) << "Return did not take " << qPrintable(target);
    });
    EXPECT_TRUE(window->isVisible());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << window->stateText().toStdString();
    EXPECT_TRUE(written.read(2).startsWith("\x1f\x8b")) << "not a gzip archive";
    // Said with glyphs the desktop has, the whole path on the window's lines, the window still
    // inside the work area.
    QLabel *said = shownState();
    ASSERT_NE(said, nullptr);
    const bool lacking = !PlainGlyphs::missing(QStringLiteral("\uff1f"), said->font()).isEmpty();
    const QString plainTarget = lacking ? QString(target).replace(u'\uff1f', u'?') : target;
    EXPECT_EQ(WindowTexts::drawnText(said).toStdString(), QStringLiteral("The report was saved to %1.").arg(plainTarget).toStdString());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return said->height() >= said->heightForWidth(said->width()); }))
        << "its last lines are cut: " << said->height() << " px for " << said->heightForWidth(said->width());
    // Laid out as the label lays it out, no line is wider than the label.
    QTextLayout layout(said->text(), said->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(said->contentsRect().width());
        EXPECT_LE(line.naturalTextWidth(), said->contentsRect().width()) << qPrintable(said->text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    EXPECT_EQ(PlainGlyphs::missing(said->text(), said->font()).toStdString(), "");
    EXPECT_EQ(fitProblem(window.get()), "");
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
    EXPECT_TRUE(boxes.seen().isEmpty()) << qPrintable(boxes.seen().value(0).message);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveReportWalk, ::testing::ValuesIn(names()), tagOf);
