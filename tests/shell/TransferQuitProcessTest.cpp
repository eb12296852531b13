// The FennixPro program on a private X server with a window manager, sending files to an Android
// phone (the stand-in adb on its PATH) from its Transfer page, asked to quit while a file is
// half on the phone: it ends at once, leaves nothing of the file on the phone, and keeps the
// rows waiting for the next start.
#include "recording/PrivateXServer.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"
#include "transfer/TransferDataItem.h"
#include "transfer/TransferManagerViewCtrl.h"
#include "ProgramOnDisplay.h"
#include "StandInPhone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace {

// The Transfer page's side-bar button, and Transfer All at the right end of the page's strip,
// from the main window's client area.
const QPoint TransferPageButton(61, 417);
constexpr int TransferAllFromRight = 80, StripY = 104;

struct Quit
{
    const char *name;
    int signo; // 0: Ctrl+Q on the window, its question answered with Return
};

class FennixProTransferQuit : public ::testing::TestWithParam<Quit>
{
protected:
    void SetUp() override
    {
        if (const QString why = startDisplay(m_x, m_wm); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // The program's files where this process looks for them too.
        qputenv("XDG_DATA_HOME", (TestEnvironment::home() + QStringLiteral("/data")).toUtf8());
        const QByteArray hadDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_x->display().toUtf8());
        m_input = std::make_unique<XFakeInput>();
        qputenv("DISPLAY", hadDisplay);
        ASSERT_TRUE(m_input->ok());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->hasWindowManager(); }, TestEnvironment::WindowWaitMs))
            << "openbox never took the screen";
    }
    void TearDown() override
    {
        m_app.reset();
        m_input.reset();
        if (m_wm.state() != QProcess::NotRunning)
            endChildProcess(m_wm);
        m_x.reset();
    }
    // The main window's client area on the screen; empty while it is not shown.
    QRect mainWindow() const
    {
        xcb_connection_t *c = xcb_connect(qPrintable(m_x->display()), nullptr);
        QRect found;
        for (const xcb_window_t w : ScreenFrames::values<xcb_window_t>(c, ScreenFrames::rootOf(c), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const QList<char> name = ScreenFrames::values<char>(c, w, "_NET_WM_NAME", ScreenFrames::atomNamed(c, "UTF8_STRING"));
            if (QString::fromUtf8(name.constData(), name.size()) == QLatin1String("Fennix Pro"))
                found = ScreenFrames::rootRect(c, w);
        }
        xcb_disconnect(c);
        return found;
    }

    std::unique_ptr<PrivateXServer> m_x;
    QProcess m_wm;
    std::unique_ptr<XFakeInput> m_input;
    std::unique_ptr<Program> m_app;
};

// Two songs handed over to the list (stored as waiting rows), Transfer All, and the quit as the
// first one's push hangs half way with its hidden part on the phone.
TEST_P(FennixProTransferQuit, AQuitMidFileEndsAtOnceLeavingNothingOnThePhoneAndTheRowsWaiting)
{
    const StandInPhone phone;
    const QString music = phone.root() + QStringLiteral("/phone/STANDIN01/storage/emulated/0/Music");
    const QString media = TestEnvironment::home() + QStringLiteral("/media");
    ASSERT_TRUE(QDir().mkpath(music) && QDir().mkpath(media));
    QList<std::shared_ptr<TransferDataItem>> rows;
    for (const char *name : {"first song.mp3", "second song.mp3"}) {
        const QString path = media + u'/' + QLatin1String(name);
        ASSERT_TRUE(TestEnvironment::writeFile(path, QByteArray(256 * 1024, 's')));
        auto row = std::make_shared<TransferDataItem>();
        row->setFilePath(path);
        rows << row;
    }
    const QString waitList = TransferManagerViewCtrl::defaultWaitListPath();
    ASSERT_TRUE(TransferManagerViewCtrl::writeWaitList(waitList, rows));
    // Every push prints its first tenth and hangs there (its pid in push.pid, which an earlier
    // case of this run may have left).
    QFile::remove(phone.root() + QStringLiteral("/push.pid"));
    ASSERT_TRUE(TestEnvironment::writeFile(phone.root() + QStringLiteral("/stall-push"), {}));

    m_app = std::make_unique<Program>(m_x->display(), TestEnvironment::home() + QStringLiteral("/data"));
    for (const auto &[name, value] : phone.variables())
        m_app->setEnvironment(name, value);
    ASSERT_TRUE(m_app->start()) << qPrintable(logText());
    QRect window;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !(window = mainWindow()).isEmpty(); }, 60000)) << "no main window";
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            m_input->click(window.topLeft() + TransferPageButton);
            return TestEnvironment::waitFor([] { return logText().contains(StandInPhone::Connected); }, 2000);
        },
        90000))
        << "the phone never showed: " << qPrintable(logText());
    const QString pushPid = phone.root() + QStringLiteral("/push.pid");
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            m_input->click(window.topLeft() + QPoint(window.width() - TransferAllFromRight, StripY));
            return TestEnvironment::waitFor([&] { return QFileInfo::exists(pushPid); }, 3000);
        },
        90000))
        << "no push began: " << qPrintable(logText());
    const auto onThePhone = [&] { return QDir(music).entryList(QDir::Files | QDir::Hidden); };
    ASSERT_EQ(onThePhone().size(), 1) << "the hidden part is on the phone";
    ASSERT_TRUE(onThePhone().first().startsWith(u'.')) << qPrintable(onThePhone().first());

    QElapsedTimer ending;
    if (GetParam().signo) {
        ending.start();
        ::kill(pid_t(m_app->processId()), GetParam().signo);
    } else {
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                m_input->controlChord(u'q');
                return TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("tasks are running: asking")); }, 2000);
            },
            60000))
            << qPrintable(logText());
        // Return once the question has the keys; given again until it is answered.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                m_input->type(QString(), true);
                return TestEnvironment::waitFor([] { return logText().contains(QStringLiteral("applicationShouldTerminate] quitting")); }, 1000);
            },
            60000))
            << qPrintable(logText());
        ending.start();
    }
    ASSERT_TRUE(m_app->waitForEnd()) << qPrintable(logText());
    std::printf("the program ended %lld ms after it was asked to quit\n", qlonglong(ending.elapsed()));
    EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
    EXPECT_EQ(m_app->exitCode(), 0);
    // The push it started ended with it, and took nothing of the file away.
    QFile pidFile(pushPid);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t push = pid_t(pidFile.readAll().trimmed().toLongLong());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ::kill(push, 0) != 0 && errno == ESRCH; }, 60000)) << "the push outlived the program";
    EXPECT_EQ(onThePhone(), QStringList()) << "neither song, nor a part of one, stays on the phone";
    EXPECT_FALSE(logText().contains(QStringLiteral("stalled"))) << "the quit waited for the stall watch";
    // Both rows wait for the next start: neither was done.
    QStringList waiting;
    for (const auto &row : TransferManagerViewCtrl::readWaitList(waitList))
        waiting << QFileInfo(row->filePath()).fileName();
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("first song.mp3"), QStringLiteral("second song.mp3")}));
}

INSTANTIATE_TEST_SUITE_P(Quits, FennixProTransferQuit,
                         ::testing::Values(Quit{"SIGTERM", SIGTERM}, Quit{"SIGINT", SIGINT}, Quit{"CtrlQ", 0}),
                         [](const ::testing::TestParamInfo<Quit> &info) { return std::string(info.param.name); });

} // namespace
