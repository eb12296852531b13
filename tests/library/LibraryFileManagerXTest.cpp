// Show in Folder and the Downloaded page's folder button with a file manager that takes its
// time, on a private X server with a window manager and a private session bus: the window
// goes on answering while the file manager holds the request, and "No program could open the
// folder." is said only when nothing took the request (a manager that leaves the bus without
// answering has not).
//
// The case starts a session bus of its own and runs itself again in a child process whose
// session bus it is (the bus is chosen before the application object is made). The child hosts
// a stand-in file manager on a second connection to that bus.
#include "LibraryStoreFixture.h"

#include "downloads/DownloadedItem.h"
#include "library/DownloadedViewCtrl.h"
#include "recording/EndChildProcess.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/WindowPing.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString ManagerName = QStringLiteral("org.freedesktop.FileManager1");

// The file manager's side of org.freedesktop.FileManager1, as slow or as absent as a case asks.
class StandInFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Mode {
        Answers,
        Refuses, // an error reply
        Holds,   // takes the request and never answers
        Leaves,  // takes the request and leaves the bus without answering
        Exits,   // takes the request and its process exits without answering
    };
    Mode mode = Mode::Answers;
    QStringList requests;
    QList<QDBusMessage> held;
    bool left = false;

    // Joins the bus under the file manager's name.
    bool join(const QString &address)
    {
        m_name = QStringLiteral("stand-in-%1").arg(++m_serial);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        left = false;
        return m_bus->isConnected()
               && m_bus->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots)
               && m_bus->registerService(ManagerName);
    }
    // Answers the requests it holds.
    void release()
    {
        for (const QDBusMessage &m : std::as_const(held))
            m_bus->send(m.createReply());
        held.clear();
    }
    void leave()
    {
        if (!m_bus)
            return;
        held.clear();
        m_bus->unregisterService(ManagerName);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        left = true;
    }

public slots:
    void ShowItems(const QStringList &uris, const QString &)
    {
        requests << uris;
        // The last request of a case names a folder of its own and is always refused: its
        // answer comes after the ones before it, so the case can wait for it.
        const bool sentinel = uris.join(QString()).contains(QLatin1String("/sentinel/"));
        const Mode now = sentinel ? Mode::Refuses : mode;
        setDelayedReply(true);
        if (now == Mode::Answers)
            connection().send(message().createReply());
        else if (now == Mode::Refuses)
            connection().send(message().createErrorReply(QDBusError::Failed, QStringLiteral("cannot show them")));
        else if (now == Mode::Holds || now == Mode::Exits)
            held << message(); // the process of an exiting one ends with it held
        else
            QTimer::singleShot(0, this, [this] { leave(); });
    }
    void ShowFolders(const QStringList &uris, const QString &) { ShowItems(uris, QString()); }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_name;
    int m_serial = 0;
};

class LibraryFileManagerX : public LibraryStoreFixture
{
protected:
    LibraryFileManagerX() : LibraryStoreFixture(QStringLiteral("libfm-")) {}
    void TearDown() override
    {
        MGMessageBox::setRunHookForTesting(nullptr);
        m_page.reset();
        LibraryStoreFixture::TearDown();
    }
    std::unique_ptr<DownloadedViewCtrl> m_page;
};

std::string lines(const QStringList &texts)
{
    return texts.join(QLatin1Char('\n')).toStdString();
}

// In the parent: a private session bus and this case again in a child on it. True in the
// child, which goes on with the case.
bool onPrivateSessionBus()
{
    if (qEnvironmentVariableIsSet(TestEnvironment::SessionBusVariable))
        return true;
    const QString address = TestEnvironment::privateSessionBus();
    if (address.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon could not start";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(TestEnvironment::SessionBusVariable), address);
    TestEnvironment::runThisCaseInChild(env, "the private bus");
    return false;
}

// The file manager in a process of its own (this program, running the disabled case below), on
// the given bus: it exits once it has its first request, unanswered.
class StandInProcess
{
public:
    bool start(const QString &address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(TestEnvironment::SessionBusVariable), address);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=LibraryFileManagerStandIn.DISABLED_ExitsAtItsFirstRequest")});
        return m_process.waitForStarted(60000)
               && TestEnvironment::waitFor([&] { return m_process.readAllStandardOutput().contains("on the bus") || m_process.state() != QProcess::Running; }, 60000)
               && m_process.state() == QProcess::Running;
    }
    bool exited() const { return m_process.state() == QProcess::NotRunning; }
    ~StandInProcess() { endChildProcess(m_process); }

private:
    QProcess m_process;
};

} // namespace

TEST(LibraryFileManagerStandIn, DISABLED_ExitsAtItsFirstRequest)
{
    StandInFileManager manager;
    manager.mode = StandInFileManager::Mode::Exits;
    ASSERT_TRUE(manager.join(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    std::printf("on the bus\n");
    std::fflush(stdout);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !manager.requests.isEmpty(); }, 120000));
}

TEST_F(LibraryFileManagerX, AFileManagerThatTakesItsTimeNeverHoldsTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a private X server with a window manager (Xvfb and openbox)";
    if (!onPrivateSessionBus())
        return;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    // The library's row, its file in its own folder, and a second folder for the sentinel.
    const QString folder = m_folder + QStringLiteral("/films");
    const QString path = folder + QStringLiteral("/Mountain lake at dawn.mp4");
    const QString sentinel = m_folder + QStringLiteral("/sentinel/last.mp4");
    ASSERT_TRUE(TestEnvironment::writeFile(sentinel, QByteArray(16, 'x')));
    ASSERT_NO_FATAL_FAILURE(storeFile(path));
    ASSERT_NO_FATAL_FAILURE(showActivePage(m_page));
    ASSERT_EQ(m_page->numberOfRowsInTableView(), 1);
    QWidget folderButton;
    folderButton.setToolTip(QStringLiteral("Show in Folder"));
    m_page->setShowFileButton(&folderButton);
    QWidget rowButton;
    rowButton.setProperty("tag", 0);

    QStringList told;
    MGMessageBox::setRunHookForTesting([&](MGMessageBox *box) {
        told << box->messageTextField()->text() + QLatin1Char('|') + box->noteTextField()->text();
        QTimer::singleShot(0, box, [box] { box->clickButton(box->yesButton()); });
    });
    // The desktop's program for folders, the road when no file manager takes the request: it
    // writes down each folder. Without one (status -1) nothing is started.
    QTemporaryDir bin;
    const QString opened = bin.filePath(QStringLiteral("opened"));
    const QString entry = bin.filePath(QStringLiteral("applications/stand-in-files.desktop"));
    ASSERT_TRUE(QDir().mkpath(bin.filePath(QStringLiteral("applications"))));
    const auto xdgOpen = [&](int status) {
        QFile::remove(entry);
        if (status < 0)
            return;
        QFile f(bin.filePath(QStringLiteral("files")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(opened) + "'\ncase \"$1\" in *sentinel*) exit 3;; esac\nexit "
                + QByteArray::number(status) + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(TestEnvironment::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=\""
                                                          + QFile::encodeName(bin.filePath(QStringLiteral("files"))) + "\" %U\n"));
    };
    const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(bin.path()));
    const auto openedFolders = [&] {
        QFile f(opened);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    };
    // The stub has run and its end has been taken.
    const auto stubGone = [&](int runs) {
        if (openedFolders().size() < runs)
            return false;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
            if (QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
                f.open(QIODevice::ReadOnly) && f.readAll().contains(QFile::encodeName(bin.path())))
                return false;
        return TestEnvironment::drainPostedEvents();
    };

    using Mode = StandInFileManager::Mode;
    StandInFileManager manager;
    // The window's answers are asked for over the X server, as another program would ask.
    QGuiApplication::clipboard()->setText(QStringLiteral("ping"));
    WindowPing ping;
    ASSERT_TRUE(ping.ok());
    const QString folderUrl = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    const QString notOpened = QStringLiteral("No program could open the folder.|") + QDir::toNativeSeparators(folder);
    const struct
    {
        const char *name;
        bool present; // the stand-in is on the bus
        Mode mode;
        int xdgOpen;   // the folder program's exit status; -1: the desktop has none
        bool fellBack; // the folder program was asked for the folder
        bool told;
    } cases[] = {
        {"holds the request", true, Mode::Holds, 3, false, false},
        {"leaves without answering; the folder program opens it", true, Mode::Leaves, 0, true, false},
        {"leaves without answering; the folder program fails", true, Mode::Leaves, 3, true, true},
        {"exits without answering; the folder program fails", true, Mode::Exits, 3, true, true},
        {"answers", true, Mode::Answers, 3, false, false},
        {"refuses; the folder program opens it", true, Mode::Refuses, 0, true, false},
        {"refuses; the folder program fails", true, Mode::Refuses, 3, true, true},
        {"absent; the folder program opens it", false, Mode::Answers, 0, true, false},
        {"absent; the folder program fails", false, Mode::Answers, 3, true, true},
        {"absent; no program for folders", false, Mode::Answers, -1, false, true},
    };
    for (const auto &c : cases) {
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byButton ? ", folder button" : ", Show in Folder"));
            manager.leave();
            manager.mode = c.mode;
            manager.requests.clear();
            std::unique_ptr<StandInProcess> process;
            if (c.mode == Mode::Exits) {
                process = std::make_unique<StandInProcess>();
                ASSERT_TRUE(process->start(address));
            } else if (c.present) {
                ASSERT_TRUE(manager.join(address));
            }
            QFile::remove(opened);
            xdgOpen(c.xdgOpen);
            told.clear();

            QElapsedTimer clicked;
            clicked.start();
            if (byButton) {
                m_page->clickShowFileButton(&rowButton);
            } else {
                m_page->selectRows({0});
                m_page->showInFinder(nullptr);
            }
            std::printf("%s: the click returned after %lld ms\n", c.name, qlonglong(clicked.elapsed()));
            if (c.xdgOpen < 0) {
                // Nothing to run is said as soon as the bus says no file manager is there.
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }, 10000));
                EXPECT_EQ(lines(told), lines({notOpened}));
                EXPECT_EQ(lines(openedFolders()), "");
                continue;
            }

            if (c.mode == Mode::Exits) {
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return process->exited(); }, 10000));
            } else if (c.present) {
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !manager.requests.isEmpty(); }, 10000));
                EXPECT_EQ(manager.requests, QStringList{QUrl::fromLocalFile(path).toString()});
            }
            if (c.mode == Mode::Holds) {
                // The file manager has the request and says nothing: the window answers, and
                // its pointer says the request is under way until the answer comes.
                ASSERT_EQ(manager.held.size(), 1);
                EXPECT_TRUE(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
                ping.send();
                EXPECT_TRUE(TestEnvironment::waitFor([&] { return ping.answered(); }, 10000)) << "the window does not answer";
                EXPECT_EQ(manager.held.size(), 1) << "still unanswered while the window answered";
                // Answered before the next case, whose stand-in leaves the bus with it otherwise.
                manager.release();
                EXPECT_TRUE(TestEnvironment::waitFor([] { return !QGuiApplication::overrideCursor(); }, 10000)) << "still busy";
            }
            if (c.mode == Mode::Leaves) {
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return manager.left; }, 10000));
            }
            if (c.fellBack) {
                if (c.told) {
                    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }, 10000));
                    EXPECT_EQ(lines(told), lines({notOpened}));
                }
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return stubGone(1); }, 10000));
                EXPECT_EQ(lines(openedFolders()), lines({folderUrl}));
                if (!c.told) {
                    EXPECT_EQ(lines(told), "");
                }
                continue;
            }
            // A request the manager took has no second road and no message. Its verdict comes
            // before that of a later request, which is refused and then said: when that is said,
            // all of this one's has happened.
            FileManagerRequest::showFiles({sentinel});
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }, 10000));
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return stubGone(1); }, 10000));
            EXPECT_EQ(lines(told), lines({QStringLiteral("No program could open the folder.|")
                                          + QDir::toNativeSeparators(QFileInfo(sentinel).absolutePath())}));
            EXPECT_EQ(lines(openedFolders()), lines({QUrl::fromLocalFile(QFileInfo(sentinel).absolutePath()).toString(QUrl::FullyEncoded)}));
        }
    }
    manager.leave();
    qputenv("XDG_DATA_DIRS", oldDataDirs);
}

#include "LibraryFileManagerXTest.moc"
