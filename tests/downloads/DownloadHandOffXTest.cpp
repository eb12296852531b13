// One start's many addresses, as the browser extension hands them over ("pelqa://") and mixed
// with plain ones, reach the running list of the real window on a private X server with a window
// manager: every one a row with what it asked for, while the window answers another X client.
#include "LaunchedProgram.h"
#include "SilentReelgrab.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadingViewCtr.h"
#include "reelgrab/QVReelgrabTask.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/URLHandOff.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

QString pelqa(const QString &decoded)
{
    return QStringLiteral("pelqa://") + QString::fromLatin1(decoded.toUtf8().toBase64());
}

} // namespace

TEST(DownloadHandOffX, OneStartsExtensionAddressesBecomeRowsWhileTheWindowAnswers)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    SilentReelgrab::use();
    ASSERT_TRUE(DataBaseManager::defaultManager().loadDataBase());
    std::unique_ptr<AppDelegate> delegate = LaunchedProgram::launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow(), TestEnvironment::WindowWaitMs));
    delegate->mainWindowCtrl()->gotoDownloadView();
    DownloadingViewCtr *list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list = LaunchedProgram::runningList(*delegate);
        return list && !list->reelgrabDispatcher()->isLoadingTasks();
    },
                                30000));

    // The running program's listener, as its launch makes it, under a name of this test's own.
    const QString name = QStringLiteral("handoff-x-%1").arg(QCoreApplication::applicationPid());
    URLHandOff handOff(name);
    ASSERT_TRUE(handOff.listen([&delegate](const QStringList &urls) { delegate->openURLs(urls); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());

    const struct
    {
        const char *name;
        int extension; // addresses from the browser extension
        int plain;     // plain addresses, every other one
    } cases[] = {
        {"1,000 from the extension", 1000, 0},
        {"500 from the extension and 500 plain", 500, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tag = QString::fromLatin1(c.name).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','))
                            + QString::number(c.plain);
        // Each address a page of its own; every other one from the extension asks for sound only.
        QStringList handed;
        for (int e = 0, p = 0; e < c.extension || p < c.plain;) {
            if (e < c.extension && (p >= c.plain || e <= p)) {
                const QString page = QStringLiteral("https://videos.example.com/%1/e%2").arg(tag).arg(e);
                handed << pelqa(QStringLiteral("pageUrl=%1-QV-GUES-resolution=%2-QV-GUES-browser=Chrome-QV-GUES-cookies=id=%3")
                                    .arg(page, e % 2 ? QStringLiteral("MP3") : QStringLiteral("720p"))
                                    .arg(e));
                ++e;
            } else {
                handed << QStringLiteral("https://videos.example.com/%1/p%2").arg(tag).arg(p++);
            }
        }
        const auto ofCase = [&] {
            QList<QVReelgrabTask *> out;
            for (QVReelgrabTask *t : list->reelgrabDispatcher()->tasks())
                if (t->pageUrl().contains(QStringLiteral("/%1/").arg(tag)))
                    out << t;
            return out;
        };
        const int before = list->tasksCount();

        std::atomic<bool> taken = false;
        QElapsedTimer sent;
        sent.start();
        std::thread start([&] { taken = URLHandOff(name).sendToRunningInstance(handed); });
        // The window's answers, asked for one after another until the last row is in the list.
        const WindowPing::Answers answers =
            ping.askWhile([&] { return list->tasksCount() < before + c.extension + c.plain && sent.elapsed() < 120000; });
        const qint64 allRows = sent.elapsed();
        start.join();
        std::printf("%s: all rows after %lld ms; the window answered %d times, the slowest after %lld ms, the longest work %lld ms\n",
                    c.name, qlonglong(allRows), answers.count, answers.slowestMs, answers.longestWorkMs);
        EXPECT_TRUE(answers.allCame) << "the window does not answer";
        EXPECT_TRUE(taken);
        ASSERT_EQ(list->tasksCount(), before + c.extension + c.plain);
        // The window's own work before an answer, not the time to it: that grows with the load.
        EXPECT_LT(answers.longestWorkMs, 200 * TestEnvironment::Slowdown) << "the window worked a fifth of a second without answering";

        // Each row has what its address asked for.
        int sound = 0, video = 0, plain = 0;
        for (QVReelgrabTask *t : ofCase()) {
            if (t->pageUrl().contains(QStringLiteral("/p"))) {
                EXPECT_TRUE(t->cookies().isEmpty());
                EXPECT_TRUE(t->browser().isEmpty());
                ++plain;
                continue;
            }
            const int e = t->pageUrl().section(QStringLiteral("/e"), -1).toInt();
            EXPECT_EQ(t->cookies(), QStringLiteral("id=%1").arg(e)) << qPrintable(t->pageUrl());
            EXPECT_EQ(t->browser(), QStringLiteral("Chrome"));
            if (e % 2) {
                EXPECT_TRUE(t->downloadContent() & QVReelgrabContentAudio) << qPrintable(t->pageUrl());
                ++sound;
            } else {
                EXPECT_EQ(t->expectMediaQuality(), 720) << qPrintable(t->pageUrl());
                ++video;
            }
        }
        EXPECT_EQ(sound, c.extension / 2);
        EXPECT_EQ(video, c.extension - c.extension / 2);
        EXPECT_EQ(plain, c.plain);
        // In the order handed.
        QStringList order;
        for (QVReelgrabTask *t : ofCase())
            order << t->pageUrl().section(QLatin1Char('/'), -1);
        QStringList expected;
        for (int e = 0, p = 0; e < c.extension || p < c.plain;)
            expected << ((e < c.extension && (p >= c.plain || e <= p)) ? QStringLiteral("e%1").arg(e++) : QStringLiteral("p%1").arg(p++));
        EXPECT_EQ(order, expected);
    }
    delegate->applicationWillTerminate();
    delegate.reset();
    SilentReelgrab::release();
}
