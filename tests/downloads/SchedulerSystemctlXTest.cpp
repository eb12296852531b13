// The scheduler's options window saving and clearing a schedule while systemctl takes its time
// (a busy or hung user manager), on a private X server with a window manager: the window goes
// on answering another X client while systemctl is held, and the timer is written and enabled,
// or disabled and removed, once it answers.
#include "downloads/TimeSchedulerManager.h"
#include "downloads/TimeSchedulerOptionWinCtrl.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "platform/UserDefaults.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void typeInto(QLineEdit *field, const char *text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

// A systemctl on PATH that writes down its arguments and, until freed, waits for the test to
// open and close its pipe.
class HeldSystemctl
{
public:
    HeldSystemctl()
    {
        const QByteArray dir = QFile::encodeName(m_dir.path());
        QFile script(m_dir.filePath(QStringLiteral("systemctl")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\necho \"$*\" >> '" + dir + "/calls'\n[ -e '" + dir + "/free' ] || cat '" + dir
                     + "/go' > /dev/null\necho \"$*\" >> '" + dir + "/answered'\nexit 0\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_ok = ::mkfifo((dir + "/go").constData(), 0600) == 0;
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", dir + ':' + m_oldPath);
    }
    ~HeldSystemctl()
    {
        free();
        qputenv("PATH", m_oldPath);
    }
    bool ok() const { return m_ok; }
    QStringList calls() const { return lines(QStringLiteral("calls")); }
    // The calls that ended by themselves (not killed while held).
    QStringList answered() const { return lines(QStringLiteral("answered")); }
    void clearCalls()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("calls")));
        QFile::remove(m_dir.filePath(QStringLiteral("answered")));
    }
    void hold() { QFile::remove(m_dir.filePath(QStringLiteral("free"))); }
    // Later calls go through; the one waiting now is let go.
    bool free()
    {
        QFile(m_dir.filePath(QStringLiteral("free"))).open(QIODevice::WriteOnly);
        const QByteArray go = QFile::encodeName(m_dir.filePath(QStringLiteral("go")));
        int fd = -1;
        // Every call has ended: none waits to be let go.
        if (calls().size() == answered().size())
            return true;
        if (!TestEnvironment::waitFor([&] { return (fd = ::open(go.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 30000))
            return false;
        ::close(fd);
        return true;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_ok = false;

    QStringList lines(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }
};

} // namespace

TEST(SchedulerSystemctlX, AHeldSystemctlNeverHoldsTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    HeldSystemctl systemctl;
    ASSERT_TRUE(systemctl.ok());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.ini")));
    QDateTime clock(QDate(2031, 3, 3), QTime(9, 0, 10));
    TimeSchedulerManager scheduler(defaults, [&clock] { return clock; });
    scheduler.launchAgent().setUnitFolder(dir.filePath(QStringLiteral("units")));
    scheduler.load();
    QList<bool> settled;
    QObject::connect(&scheduler, &TimeSchedulerManager::launchAgentSettled, [&](bool ok) { settled << ok; });
    const QString timer = scheduler.launchAgent().timerPath();
    const QString name = scheduler.launchAgent().timerName();

    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());

    const struct
    {
        const char *name;
        bool start; // the start box ticked when OK is clicked
        QStringList calls;
        bool installed;
        QString logged;
    } cases[] = {
        {"save a start", true, {QStringLiteral("--user daemon-reload"), QStringLiteral("--user disable --now ") + name, QStringLiteral("--user enable --now ") + name}, true, QStringLiteral("Scheduler load ok")},
        {"clear it", false, {QStringLiteral("--user disable --now ") + name, QStringLiteral("--user daemon-reload")}, false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.clearCalls();
        systemctl.hold();
        settled.clear();
        LogLines log;
        TimeSchedulerOptionWinCtrl options(defaults, scheduler, [&clock] { return clock; });
        options.setupFromDefaults();
        options.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&options, TestEnvironment::WindowWaitMs));
        if (c.start) {
            QTest::mouseClick(options.startBox(), Qt::LeftButton);
            typeInto(options.startHour(), "10");
            typeInto(options.startMinute(), "00");
        } else {
            QTest::mouseClick(options.startBox(), Qt::LeftButton);
        }
        ASSERT_EQ(options.startBox()->state(), c.start ? 1 : 0);

        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(options.okButton(), Qt::LeftButton);
        std::printf("%s: OK returned after %lld ms\n", c.name, qlonglong(clicked.elapsed()));
        EXPECT_EQ(scheduler.startList().size(), c.start ? 1 : 0) << "the schedule holds at once";

        // systemctl has the first command and says nothing: the window answers.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !systemctl.calls().isEmpty(); }, 30000));
        QElapsedTimer round;
        round.start();
        ping.send();
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 30000)) << "the window does not answer";
        std::printf("%s: the window answered in %lld ms while systemctl was held\n", c.name, qlonglong(round.elapsed()));
        EXPECT_EQ(systemctl.calls().size(), 1) << "systemctl was still held while the window answered";
        EXPECT_TRUE(settled.isEmpty());

        // Once it answers, the timer is in the state the window asked for.
        ASSERT_TRUE(systemctl.free());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !settled.isEmpty(); }, 30000));
        EXPECT_EQ(settled, QList<bool>{true});
        EXPECT_EQ(systemctl.calls(), c.calls);
        EXPECT_EQ(systemctl.answered(), c.calls) << "a call was ended before it answered";
        EXPECT_EQ(QFile::exists(timer), c.installed);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.has(c.logged)) << log.texts().join(QLatin1Char('\n')).toStdString();
        }
    }
}
