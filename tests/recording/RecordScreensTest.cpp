// Pictures of the Record page with recordings and of the recorder's window, for a look by eye:
// written to RECORD_SCREENS_DIR.
#include "downloads/DownloadedItem.h"
#include "library/ThumbnailServerWraper.h"
#include "platform/UserDefaults.h"
#include "recording/RecordViewCtrl.h"
#include "support/TestEnvironment.h"
#include "tools/capvane/CapvaneWindow.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A screen-like picture standing in for a recording's thumbnail.
QString thumbnail(const QString &folder, int n)
{
    // Each n gets its own colours: the start hue steps 70 degrees per picture, wrapping at 360, so
    // n = 0..3 start at 0, 70, 140 and 210, and the end hue is 40 degrees further on and darker.
    // The white panel with a dark strip across its top is drawn over the gradient.
    QImage img(320, 180, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor::fromHsv((n * 70) % 360, 120, 220));
    g.setColorAt(1, QColor::fromHsv((n * 70 + 40) % 360, 160, 120));
    p.fillRect(img.rect(), g);
    p.fillRect(20, 20, 180, 110, QColor(255, 255, 255, 200));
    p.fillRect(20, 20, 180, 14, QColor(60, 60, 70));
    p.end();
    // The picture is written as thumbN.png in folder. The path is returned whether or not the save
    // worked.
    const QString path = QStringLiteral("%1/thumb%2.png").arg(folder).arg(n);
    img.save(path);
    return path;
}

// The output folder is made on each call, so the first picture needs no setup. A failed ASSERT
// here returns from save alone, not from the calling test. The printed path lets a run's log list
// every picture it wrote.
void save(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(RECORD_SCREENS_DIR));
    const QString path = QStringLiteral(RECORD_SCREENS_DIR "/%1.png").arg(name);
    // Layout and paint requests are posted: let them run so the picture is the settled window.
    TestEnvironment::drainPostedEvents();
    ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    std::printf("picture: %s\n", qPrintable(path));
}

TEST(RecordScreens, PageWithRecordingsAndEmptyGuide)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Record"));
    QDir().mkpath(folder);
    // The page reads this setting, so it has to point at the fresh Record folder before either
    // controller is built.
    UserDefaults::standard().setString(QStringLiteral("recordPath"), folder);
    ThumbnailServerWraper thumbnails(false);

    // The data file sits in a new temporary folder, so nothing is loaded from it and the page
    // shows its empty guide.
    RecordViewCtrl empty(dir.filePath(QStringLiteral("empty.data")), &thumbnails);
    empty.view()->resize(900, 560);
    empty.view()->show();
    save(empty.view(), QStringLiteral("record-page-empty"));

    RecordViewCtrl page(dir.filePath(QStringLiteral("RecordData.data")), &thumbnails);
    // The importer is given a no-op, so any import the page asks for does nothing.
    page.setImporter([](const QStringList &) {});
    page.view()->resize(900, 560);
    page.view()->show();
    // In each row, bytes is the file size and lines goes to setResolution. For example, 3723
    // seconds is 1 h 2 min 3 s.
    const struct
    {
        const char *name;
        qint64 seconds, bytes;
        int lines;
    } recordings[] = {
        {"2026-12-09 10-15-02.mp4", 185, 48'300'000, 1080},
        {"2026-12-10 08-41-37.mp4", 42, 9'800'000, 1080},
        {"2026-12-10 16-03-55.mp4", 3723, 612'000'000, 720},
        {"2026-12-11 09-00-12.mp4", 9, 2'100'000, 1080},
    };
    int n = 0;
    for (const auto &r : recordings) {
        // An empty file is made under each name so that the path exists on disk. The item itself
        // carries the length, size, resolution and thumbnail.
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(r.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        item->setTime(r.seconds);
        item->setVideoSize(r.bytes);
        item->setResolution(r.lines);
        item->setThumbnailPath(thumbnail(dir.path(), n++));
        // Items are handed over one at a time, each as a finished load of one file.
        page.mediaLoaderDidEndLoadFiles({item});
    }
    // The second row is selected, so the picture also shows how a selection looks.
    page.selectRows({1});
    EXPECT_EQ(page.displayList().size(), 4);
    save(page.view(), QStringLiteral("record-page"));
}

TEST(RecordScreens, RecorderWindow)
{
    // The window is shot in three states. While it is Recording, its record button must be off and
    // its stop button on.
    CapvaneWindow w;
    w.show();
    save(&w, QStringLiteral("capvane-ready"));
    w.setState(CapvaneWindow::Recording);
    save(&w, QStringLiteral("capvane-recording"));
    EXPECT_FALSE(w.recButton()->isEnabled());
    EXPECT_TRUE(w.stopButton()->isEnabled());
    w.setState(CapvaneWindow::Failed, QStringLiteral("Screen recording needs an X11 session, and no X display is available."));
    save(&w, QStringLiteral("capvane-failed"));
}

// Escape leaves a recorder with nothing running, as its close button does; while a take starts,
// runs or is saved, it is ignored, so a stray key never ends one.
TEST(RecordScreens, EscapeLeavesTheRecorderOnlyWhenNothingRuns)
{
    // Each of these five states is checked with one Escape press.
    const struct
    {
        CapvaneWindow::State state;
        bool leaves;
    } cases[] = {
        {CapvaneWindow::Ready, true},
        {CapvaneWindow::Starting, false},
        {CapvaneWindow::Recording, false},
        {CapvaneWindow::Saving, false},
        {CapvaneWindow::Failed, true},
    };
    for (const auto &c : cases) {
        // The state is traced as its integer, so a failure names the case.
        SCOPED_TRACE(int(c.state));
        // A fresh window for each case keeps the state and connections of one case out of the
        // next. Connecting after setState counts only what the Escape causes.
        CapvaneWindow w;
        w.setState(c.state);
        int asked = 0;
        QObject::connect(&w, &CapvaneWindow::closeRequested, [&] { ++asked; });
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(asked, c.leaves ? 1 : 0);
    }
}

} // namespace
