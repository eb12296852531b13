// The FennixPro program on a private X server with a window manager, and another program there
// that a user drags from (XDND between two processes, the pointer moved through the X server):
// what is dropped on each of the program's pages is taken, or refused in a box that says why.
#include "platform/ProcessTree.h"
#include "recording/PrivateXServer.h"
#include "support/ScreenFrames.h"
#include "support/SettingsLeftWhole.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "LoopbackServer.h"
#include "ProgramOnDisplay.h"
#include "ProgramOnDisplayTest.h"
#include "StandInPhone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t KeyReturn = 0xff0d, KeyEscape = 0xff1b, KeyShift = 0xffe1;
// The Transfer page's Add button from the main window's client area; the first rows of the
// name column in the Add window's list from its client area.
constexpr int AddButtonX = 154, AddButtonY = 104;
// The Download page's two tabs (Downloading, Downloaded) from the main window's client area.
constexpr int DownloadingTabX = 341, DownloadedTabX = 460, TabY = 102, PasteButtonX = 190;
constexpr int EmptyLineY = 300, NameFromListLeft = 24, NameWidth = 130, FirstRowY = 63, RowHeight = 18, NameFieldY = 390;

const QString NotWeb = QStringLiteral("It is not the address of a web page (http or https with a site's name).");

// What the log says the program showed in its boxes since the mark (message | note each).
QStringList boxesSince(qsizetype mark)
{
    QStringList shown;
    static const QRegularExpression line(QStringLiteral("box shown: ([^\\n]*)"));
    for (auto it = line.globalMatch(logText().mid(mark)); it.hasNext();)
        shown << it.next().captured(1).trimmed();
    return shown;
}

class FennixProDrops : public ProgramOnDisplayTest
{
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_x->display());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    // The program started with its window on the screen (with these variables set).
    void startProgram(const QList<QPair<QString, QString>> &variables = {})
    {
        m_app = std::make_unique<Program>(m_x->display(), TestEnvironment::home() + QStringLiteral("/data"));
        for (const auto &[name, value] : variables)
            m_app->setEnvironment(name, value);
        ASSERT_TRUE(m_app->start()) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !mainWindow().isEmpty(); }, 60000)) << "no main window";
    }
    void TearDown() override
    {
        endSource();
        ProgramOnDisplayTest::TearDown();
    }

    // One pixel of the screen.
    QRgb pixelAt(const QPoint &at)
    {
        QRgb rgb = 0;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, ScreenFrames::rootOf(m_c), int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
            nullptr);
        if (image && xcb_get_image_data_length(image) >= 4)
            rgb = *reinterpret_cast<const quint32 *>(xcb_get_image_data(image)) & 0xffffff;
        std::free(image);
        return rgb;
    }
    // A page from the side bar, clicked until its button shows it chosen (green): a click that
    // comes before the window takes the pointer is lost.
    bool openPage(const QPoint &button)
    {
        QElapsedTimer waited;
        waited.start();
        const auto chosen = [&] { return qGreen(pixelAt(button + QPoint(-40, 0))) > 2 * qRed(pixelAt(button + QPoint(-40, 0))); };
        do {
            m_input->click(button);
            if (TestEnvironment::waitFor(chosen, 2000))
                return true;
        } while (waited.elapsed() < 60000);
        return false;
    }
    // Whether no font of the desktop has a full-width question mark (fc-list names none).
    static bool fontsLackFullWidthMark()
    {
        QProcess fonts;
        fonts.start(QStringLiteral("fc-list"), {QStringLiteral(":charset=ff1f"), QStringLiteral("family")});
        return fonts.waitForFinished(30000) && fonts.exitCode() == 0 && fonts.readAllStandardOutput().trimmed().isEmpty();
    }
    // The dark pixels of a rectangle of the screen: the ink of a text on a light ground.
    QImage ink(const QRect &r)
    {
        const QImage picture = grab(r);
        QImage mask(r.size(), QImage::Format_Mono);
        mask.fill(0);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                mask.setPixel(x, y, qGray(picture.pixel(x, y)) < 100 ? 1 : 0);
        return mask;
    }
    // The program started with the phone beside it, on its Transfer page once the phone shows;
    // window: the main window's client area.
    void openTransferPage(const StandInPhone &phone, QRect &window)
    {
        ASSERT_NO_FATAL_FAILURE(startProgram(phone.variables()));
        window = mainWindow();
        ASSERT_TRUE(openPage(window.topLeft() + QPoint(61, 417))) << "the Transfer page did not open";
        ASSERT_TRUE(TestEnvironment::waitFor([] { return logText().contains(StandInPhone::Connected); }, 90000))
            << "the phone never showed: " << qPrintable(logText());
    }
    // A film of 1 MB served at path, held after its first 4 KB until released: a download of it
    // stays on the list.
    QString serveHeld(const char *path)
    {
        LoopbackServer::Resource film;
        film.body = std::string(1 << 20, 'v');
        film.contentType = "video/mp4";
        m_server.add(path, film);
        m_server.gate(path, 4096);
        return QString::fromStdString(m_server.url(path));
    }
    // The screen as a picture, kept beside the test's build for a look.
    void keepScreen(const QString &name)
    {
        QDir().mkpath(QStringLiteral(DROP_SCREENS_DIR));
        grab(QRect(0, 0, 1280, 1024)).save(QStringLiteral(DROP_SCREENS_DIR "/%1.png").arg(name));
    }

    // A drag from another program (started with arguments) to target, as a hand makes it:
    // pressed on that program's window, carried there in steps, released once the target has
    // answered (or after a while when it never does). The action the target took: 0 for none,
    // -1 when the drag never ended.
    int drag(const QStringList &arguments, const QPoint &target)
    {
        endSource();
        m_source = std::make_unique<QProcess>();
        QProcess &source = *m_source;
        source.setProcessEnvironment(m_env);
        source.start(QStringLiteral(DRAG_SOURCE_PATH), arguments);
        QString said;
        const auto saw = [&](const QString &line, int ms) {
            return TestEnvironment::waitFor(
                       [&] {
                           said += QString::fromUtf8(source.readAllStandardOutput());
                           return said.contains(line) || source.state() == QProcess::NotRunning;
                       },
                       ms)
                   && said.contains(line);
        };
        const auto failed = [&] {
            m_dragSaid = said + QString::fromUtf8(source.readAllStandardError());
            return -1;
        };
        if (!saw(QStringLiteral("ready "), 60000))
            return failed();
        const QStringList at = said.section(QStringLiteral("ready "), 1).section(u'\n', 0, 0).split(u' ');
        const QPoint from(at.value(0).toInt(), at.value(1).toInt());
        m_input->press(1, from);
        if (!saw(QStringLiteral("dragging"), 30000)) {
            m_input->release(1);
            return failed();
        }
        // Down beside the program's window first (the source's stands left of it), then straight
        // onto the target: a widget passed on the way that takes text (an address field) would
        // answer first, and the release could land on it before the drag has told the target
        // where the hand now is.
        const QPoint corner(from.x(), target.y());
        for (int step = 1; step <= 8; ++step)
            m_input->move(from + (corner - from) * step / 8);
        m_input->move(target);
        // The drag sends the target one position at a time and waits for its answer: the hand
        // goes on moving a pixel to and fro until the target has answered.
        QElapsedTimer held;
        held.start();
        for (int nudge = 0; !saw(QStringLiteral("action "), 200) && held.elapsed() < 60000; ++nudge)
            m_input->move(target + QPoint(nudge % 2, 0));
        m_input->release(1);
        if (!saw(QStringLiteral("ended "), 60000))
            return failed();
        m_dragSaid = said;
        return said.section(QStringLiteral("ended "), 1).section(u'\n', 0, 0).toInt();
    }
    // The program dragged from goes on running after the drop, as a user's would: the target
    // reads the dropped data from it afterwards.
    void endSource()
    {
        if (m_source && m_source->state() != QProcess::NotRunning)
            endChildProcess(*m_source);
        m_source.reset();
    }
    // Answers the box in front with its default button, as a user's Return does. The window
    // manager may give the box the keyboard a while after it shows: Return again until it goes.
    bool answerBox()
    {
        QElapsedTimer waited;
        waited.start();
        do {
            m_input->pressKey(KeyReturn);
            m_input->releaseKey(KeyReturn);
            if (TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 0; }, 1000))
                return true;
        } while (waited.elapsed() < 60000);
        return false;
    }

    // A folder of things to drag: a folder with no media in it, an empty file, a text file and
    // the films named, each a copy of clip.
    void makeDraggedFiles(const QByteArray &clip, std::initializer_list<const char *> films)
    {
        m_dragged = TestEnvironment::home() + QStringLiteral("/dragged");
        ASSERT_TRUE(QDir().mkpath(m_dragged + QStringLiteral("/no media")));
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/no media/notes.txt"), "a list"));
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/k12 empty clip.mp4"), {}));
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/notes.txt"), "a list"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_dragged + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(m_dragged + QStringLiteral("/loop.mp4"), m_dragged + QStringLiteral("/loop.mp4")));
        // Names that would break the box's line or turn it round.
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/k12 two\nlines\u202Eevil.mp4"), {}));
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/\u05E9\u05DC\u05D5\u05DD.mp4"), {}));
        for (const char *name : films)
            ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + u'/' + QString::fromUtf8(name), clip));
    }
    // The drag source's arguments for those of them.
    QStringList urls(std::initializer_list<const char *> names) const
    {
        QStringList arguments{QStringLiteral("--urls")};
        for (const char *name : names)
            arguments << QUrl::fromLocalFile(m_dragged + u'/' + QString::fromUtf8(name)).toString();
        return arguments;
    }
    // One drop of files onto a list page: what the closing box names, and what joins the list.
    struct FileDrop
    {
        const char *name;
        QStringList arguments;
        QString named; // the line of the closing box that names what was left; empty: no box
        QString added; // what joined the list; empty: nothing
    };
    // What every list page refuses of the dragged files, with why.
    QList<FileDrop> refusals() const
    {
        return {
            {"a folder with no media", urls({"no media"}), QStringLiteral("no media \u2014 a folder with no media files in it"), {}},
            {"an empty file", urls({"k12 empty clip.mp4"}), QStringLiteral("k12 empty clip.mp4 \u2014 an empty file"), {}},
            {"a file of another type", urls({"notes.txt"}), QStringLiteral("notes.txt \u2014 not a media file the program can read"), {}},
            {"a FIFO", urls({"pipe.mp4"}), QStringLiteral("pipe.mp4 \u2014 not a file"), {}},
            {"a link to itself", urls({"loop.mp4"}), QStringLiteral("loop.mp4 \u2014 a link to nothing"), {}},
            {"a name with a line break and a direction override", urls({"k12 two\nlines\u202Eevil.mp4"}), QStringLiteral("k12 two?lines?evil.mp4 \u2014 an empty file"), {}},
            {"a right-to-left name", urls({"\u05E9\u05DC\u05D5\u05DD.mp4"}), QStringLiteral("\u200E\u2068\u05E9\u05DC\u05D5\u05DD.mp4\u2069 \u2014 an empty file"), {}},
        };
    }
    // Each drop dragged onto target as a user drags it; the refused ones are named with why in
    // the one box over the window, none of a tool's own output, and the rest join the list.
    void dropFiles(const QList<FileDrop> &drops, const QPoint &target, const QString &screenName)
    {
        for (const FileDrop &c : drops) {
            SCOPED_TRACE(c.name);
            const qsizetype mark = logText().size();
            EXPECT_EQ(drag(c.arguments, target), 1) << "the page did not take the drop: " << qPrintable(m_dragSaid);
            keepScreen(screenName);
            if (!c.named.isEmpty()) {
                // The import's progress stands over the window until the closing box.
                ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxesSince(mark).isEmpty() && shownDialogs(m_x->display()) == 1; }, 90000))
                    << "no box over the window";
                keepScreen(screenName + QStringLiteral("-box"));
                const QStringList boxes = boxesSince(mark);
                ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join(u'\n'));
                EXPECT_TRUE(boxes.first().contains(QStringLiteral("failed to import: / ") + c.named)) << qPrintable(boxes.first());
                EXPECT_FALSE(boxes.first().contains(QStringLiteral("0x")) || boxes.first().contains(QStringLiteral("[mov")))
                    << "the tool's own output in the box: " << qPrintable(boxes.first());
                ASSERT_TRUE(answerBox());
            }
            if (!c.added.isEmpty()) {
                EXPECT_TRUE(TestEnvironment::waitFor(
                    [&] { return logText().mid(mark).contains(m_addedLine + c.added); }, 90000))
                    << qPrintable(logText().mid(mark));
            }
            if (c.named.isEmpty()) {
                EXPECT_EQ(boxesSince(mark), QStringList());
            }
        }
    }

    QProcessEnvironment m_env;
    LoopbackServer m_server;
    std::unique_ptr<QProcess> m_source; // the program of the last drag
    QString m_dragSaid;                 // what it said
    QString m_addedLine;                // the log's words for files joining the page's list
    QString m_dragged;                  // the folder of things to drag
};

} // namespace

// Onto the running list: an address of a web page starts a row at once; anything else (another
// scheme, a local file, a script, a bare word, an address of 64 KB, a drop whose program ended
// before it could be read) is refused in a box over the window with why, and nothing is fetched.
TEST_F(FennixProDrops, AnAddressDraggedOntoTheRunningListIsTakenOrRefusedWithWhy)
{
    const QString served = serveHeld("/dragged.mp4");
    const QString huge = QStringLiteral("https://videos.example.com/watch?v=") + QString(65536 - 35, u'a');
    const struct
    {
        const char *name;
        QStringList arguments;
        QString box; // "message | note"; empty: taken without a box
    } cases[] = {
        {"ftp", {QStringLiteral("--urls"), QStringLiteral("ftp://files.example.com/v.mp4")}, QStringLiteral("The dropped address was not taken. | ") + NotWeb},
        {"a local file", {QStringLiteral("--urls"), QStringLiteral("file:///etc/passwd")}, QStringLiteral("The dropped file was not taken. | passwd \u2014 a file on this computer, not the address of a web page")},
        {"a script", {QStringLiteral("--text"), QStringLiteral("javascript:alert(1)")}, QStringLiteral("The dropped address was not taken. | ") + NotWeb},
        {"a bare word", {QStringLiteral("--text"), QStringLiteral("holiday")}, QStringLiteral("The dropped address was not taken. | ") + NotWeb},
        {"64 KB", {QStringLiteral("--urls"), huge}, QStringLiteral("The dropped address was not taken. | It is 65,536 characters long; an address may be at most 8,192.")},
        {"from a program that ends at the drop", {QStringLiteral("--end-at-drop"), QStringLiteral("--urls"), served}, QStringLiteral("The dropped address was not taken. | Nothing could be read from it: the program it was dragged from "
                                                                                                                                     "did not give it.")},
        {"a web page", {QStringLiteral("--urls"), served}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QPoint list = window.center() + QPoint(window.width() / 8, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype mark = logText().size();
        EXPECT_EQ(drag(c.arguments, list), 1) << "the list did not take the drop: " << qPrintable(m_dragSaid);
        keepScreen(QStringLiteral("running-list"));
        if (c.box.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests("/dragged.mp4") > 0; }, 90000))
                << "no download started";
            EXPECT_EQ(boxesSince(mark), QStringList());
            continue;
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 60000)) << "no box over the window";
        EXPECT_EQ(boxesSince(mark), QStringList{c.box});
        ASSERT_TRUE(answerBox());
    }
    m_server.release("/dragged.mp4");
}

// Files dragged onto the Download page (its list, its head, its library), alone and with an
// address of a web page: a text file of addresses gives its addresses, each queued and fetched in
// its order (a line of an address of another kind named); any other file is named with why in the
// one box over the window (a socket, a playlist saved on disk, a folder, an empty file, a file of
// 2 MB, a picture); an address dropped with them is still queued and fetched, and one dropped on
// the library brings the running list forward.
TEST_F(FennixProDrops, FilesDraggedOntoTheDownloadListOrTheLibraryAreNamedWithWhyAndAnAddressStillGoes)
{
    m_dragged = TestEnvironment::home() + QStringLiteral("/dragged");
    ASSERT_TRUE(QDir().mkpath(m_dragged + QStringLiteral("/no media")));
    ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/k12 empty clip.mp4"), {}));
    ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/live.m3u8"),
                                           "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nsegment0.ts\n#EXT-X-ENDLIST\n"));
    // Lists of addresses as a user saves them: a title line, blank lines, Windows line ends.
    const QString listed[] = {serveHeld("/listed-1.mp4"), serveHeld("/listed-2.mp4"), serveHeld("/listed-3.mp4")};
    ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/addresses.txt"),
                                           (QStringLiteral("my films\r\n") + listed[0] + QStringLiteral("\r\n\r\n") + listed[1]
                                            + QStringLiteral("\r\nftp://files.example.com/v.mp4\r\n") + listed[2] + QStringLiteral("\r\n"))
                                               .toUtf8()));
    const QString onHead = serveHeld("/on-head.mp4");
    ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/one.txt"), (onHead + u'\n').toUtf8()));
    ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + QStringLiteral("/huge.txt"),
                                           QByteArray(2 * 1024 * 1024, 'a').replace(0, 8, "https://")));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(m_dragged + QStringLiteral("/photo.txt"), "PNG"));
    // A socket, as a running program leaves one in a folder.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(m_dragged + QStringLiteral("/player.sock"));
    ASSERT_LT(sockPath.size(), qsizetype(sizeof at.sun_path));
    std::memcpy(at.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr *>(&at), sizeof at), 0) << strerror(errno);
    const QString withFiles = serveHeld("/with-files.mp4");
    const QString onLibrary = serveHeld("/on-library.mp4");
    const QString file = QStringLiteral("The dropped file was not taken. | ");
    const QString playlist = QStringLiteral("live.m3u8 \u2014 a playlist saved on this computer, not the address of a web page");
    const QString ftpLine = QStringLiteral("addresses.txt, line 5 \u2014 not the address of a web page");
    const QString socket = QStringLiteral("player.sock \u2014 not a file");
    enum Where { List,
                 Head,
                 Library };
    const struct
    {
        const char *name;
        Where where;
        QStringList arguments;
        QString box;                    // "message | note" (lines joined by " / "); empty: none
        std::vector<std::string> asked; // the addresses fetched after the drop, in this order
    } cases[] = {
        {"a socket", List, urls({"player.sock"}), file + socket, {}},
        {"a playlist on disk", List, urls({"live.m3u8"}), file + playlist, {}},
        {"a list of addresses on disk", List, urls({"addresses.txt"}), QStringLiteral("3 addresses were taken. | Not taken: / ") + ftpLine, {"/listed-1.mp4", "/listed-2.mp4", "/listed-3.mp4"}},
        {"a list of one address on the page's head", Head, urls({"one.txt"}), {}, {"/on-head.mp4"}},
        {"a folder", List, urls({"no media"}), file + QStringLiteral("no media \u2014 a folder, not the address of a web page"), {}},
        {"an empty file", List, urls({"k12 empty clip.mp4"}), file + QStringLiteral("k12 empty clip.mp4 \u2014 an empty file"), {}},
        {"a text file of 2 MB", Head, urls({"huge.txt"}), file + QStringLiteral("huge.txt \u2014 a file of 2.0 MB; a list of addresses is read up to 1 MB"), {}},
        {"a picture named .txt", List, urls({"photo.txt"}), file + QStringLiteral("photo.txt \u2014 a file on this computer, not the address of a web page"), {}},
        {"files and an address", List, urls({"addresses.txt"}) << withFiles << QUrl::fromLocalFile(m_dragged + QStringLiteral("/live.m3u8")).toString(), QStringLiteral("4 addresses were taken. | Not taken: / ") + playlist + QStringLiteral(" / ") + ftpLine, {"/with-files.mp4"}},
        {"files on the library", Library, urls({"player.sock", "k12 empty clip.mp4"}), QStringLiteral("The dropped files were not taken. | ") + socket + QStringLiteral(" / k12 empty clip.mp4 \u2014 an empty file"), {}},
        {"an address and a file on the library", Library, QStringList{QStringLiteral("--urls"), onLibrary} << urls({"live.m3u8"}).mid(1), QStringLiteral("The address was taken. | Not taken: / ") + playlist, {"/on-library.mp4"}},
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QPoint list = window.center() + QPoint(window.width() / 8, 0);
    // The page's two tabs, at the left of its head; the chosen one's title is green. The head
    // between the tabs and the tools on its right takes a drop as the list does.
    const QPoint runningTab = window.topLeft() + QPoint(DownloadingTabX, TabY), libraryTab = window.topLeft() + QPoint(DownloadedTabX, TabY);
    const QPoint head = window.topLeft() + QPoint(DownloadedTabX + 140, TabY);
    const auto chosen = [&](const QPoint &tab) {
        const QImage picture = grab(QRect(tab - QPoint(40, 8), QSize(80, 16)));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGreen(picture.pixel(x, y)) > 150 && qRed(picture.pixel(x, y)) < 90)
                    return true;
        return false;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.where == Library) {
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    m_input->click(libraryTab);
                    return TestEnvironment::waitFor([&] { return chosen(libraryTab); }, 2000);
                },
                60000))
                << "the library did not open";
        }
        keepScreen(QStringLiteral("download-page-files"));
        const qsizetype mark = logText().size();
        EXPECT_EQ(drag(c.arguments, c.where == Head ? head : list), 1) << "the page did not take the drop: " << qPrintable(m_dragSaid);
        if (!c.box.isEmpty()) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxesSince(mark).isEmpty() && shownDialogs(m_x->display()) == 1; }, 60000))
                << "no box over the window";
            keepScreen(QStringLiteral("download-page-files-box"));
            EXPECT_EQ(boxesSince(mark), QStringList{c.box});
            ASSERT_TRUE(answerBox());
        }
        // Each address is asked for, in the list's order.
        for (size_t i = 0; i < c.asked.size(); ++i) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests(c.asked[i]) > 0; }, 90000)) << c.asked[i] << " not fetched";
            if (i > 0) {
                EXPECT_LT(logText().indexOf(QString::fromStdString(c.asked[i - 1])), logText().indexOf(QString::fromStdString(c.asked[i])));
            }
        }
        if (c.box.isEmpty()) {
            // Taken whole: the new rows were the answer, no box.
            EXPECT_EQ(boxesSince(mark), QStringList());
        }
        if (c.where == Library) {
            EXPECT_EQ(TestEnvironment::waitFor([&] { return chosen(runningTab); }, c.asked.empty() ? 0 : 30000), !c.asked.empty())
                << "the running list is shown only once an address is queued";
        }
    }
    for (const char *path : {"/with-files.mp4", "/on-library.mp4", "/listed-1.mp4", "/listed-2.mp4", "/listed-3.mp4", "/on-head.mp4"})
        m_server.release(path);
    ::close(sock);
}

// What a user copies and then pastes with the Download page's Paste URL button or the menu's
// Ctrl+Shift+V: an address of a web page is queued and fetched, the addresses after it are
// counted as left out; anything else (a file's or a script's address, a site's name of 2,000
// letters, 64 KB of text, a text whose first line is no address) is named with why in the
// paste window the program opens instead, and nothing is fetched.
TEST_F(FennixProDrops, WhatIsPastedIsQueuedOrNamedWithWhyWhereTheUserLooks)
{
    const QString served = serveHeld("/pasted.mp4");
    QStringList many{served};
    for (int i = 1; i < 10000; ++i)
        many << QStringLiteral("https://videos.example.com/list-%1").arg(i);
    QString prose;
    while (prose.size() < 65536)
        prose += QStringLiteral("A paragraph copied from a page, not an address at all. ");
    const QString notWeb = QStringLiteral("paste window says: The copied text was not used. ") + NotWeb;
    const struct
    {
        const char *name;
        QString copied;
        bool menu;    // Ctrl+Shift+V rather than the button
        QString said; // the box ("box shown: message | note") or the paste window's words
        std::string requested;
    } cases[] = {
        {"a file's address", QStringLiteral("file:///etc/passwd"), false, notWeb, {}},
        {"a script", QStringLiteral("javascript:alert(document.cookie)"), true, notWeb, {}},
        {"a site's name of 2,000 letters", QStringLiteral("https://") + QString(1990, u'\u00fc') + QStringLiteral(".example/v"), false, notWeb, {}},
        {"an address of 64 KB", QStringLiteral("https://videos.example.com/watch?v=") + QString(65536 - 35, u'a'), false, QStringLiteral("box shown: The pasted address was not taken. | It is 65,536 characters long; an address may be at most 8,192."), {}},
        {"64 KB of text", prose, false, notWeb, {}},
        {"text, then an address", QStringLiteral("Look at this one:\n") + served, true, notWeb, {}},
        {"10,000 addresses", many.join(u'\n'), false,
         QStringLiteral("box shown: The first address was taken. | 9,999 more addresses were left out: a paste or a drop takes one address at a "
                        "time."),
         "/pasted.mp4"},
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QString copied = TestEnvironment::home() + QStringLiteral("/copied.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestEnvironment::writeFile(copied, c.copied.toUtf8()));
        endSource();
        m_source = std::make_unique<QProcess>();
        m_source->setProcessEnvironment(m_env);
        m_source->start(QStringLiteral(DRAG_SOURCE_PATH), {QStringLiteral("--clipboard"), copied});
        ASSERT_TRUE(m_source->waitForStarted(30000));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_source->canReadLine() || m_source->state() == QProcess::NotRunning; }, 60000)
                    && m_source->readLine().startsWith("ready"))
            << "nothing was copied";
        const qsizetype mark = logText().size();
        const auto said = [&] { return logText().mid(mark).contains(QStringLiteral("box shown: ")) || logText().mid(mark).contains(QStringLiteral("paste window says: ")); };
        // A paste within 800 ms of the last is let go by the page: pasted again until it answers.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&] {
                if (c.menu) {
                    m_input->pressKey(KeyShift);
                    m_input->controlChord(u'v');
                    m_input->releaseKey(KeyShift);
                } else {
                    m_input->click(window.topLeft() + QPoint(PasteButtonX, TabY));
                }
                return TestEnvironment::waitFor(said, 3000);
            },
            90000))
            << "nothing was said of the paste";
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 60000)) << "no window over the program's";
        keepScreen(QStringLiteral("paste"));
        const QString line = logText().mid(mark).section(c.said.section(u':', 0, 0) + u':', 1).section(u'\n', 0, 0);
        EXPECT_EQ(c.said.section(u':', 0, 0) + u':' + line, c.said);
        if (c.requested.empty() && c.said.startsWith(QLatin1String("box shown: "))) {
            ASSERT_TRUE(answerBox());
        } else if (c.requested.empty()) {
            // The reason is drawn in the paste window, in red above its field.
            QRect paste;
            const auto reasonDrawn = [&] {
                paste = windowNamed(QStringLiteral("Paste URL \u2014 Fennix Pro"));
                const QImage picture = paste.isEmpty() ? QImage() : grab(paste);
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        if (qRed(picture.pixel(x, y)) > 180 && qGreen(picture.pixel(x, y)) < 90)
                            return true;
                return false;
            };
            EXPECT_TRUE(TestEnvironment::waitFor(reasonDrawn, 60000)) << "no reason drawn in the paste window (see paste-window.png)";
            keepScreen(QStringLiteral("paste-window"));
            // The paste window, closed as a user closes it: nothing is queued.
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] {
                    m_input->pressKey(KeyEscape);
                    m_input->releaseKey(KeyEscape);
                    return TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 0; }, 1000);
                },
                60000));
            EXPECT_FALSE(logText().mid(mark).contains(QStringLiteral("DownloadTask Added")));
            EXPECT_EQ(m_server.requests("/pasted.mp4"), 0) << "fetched for a paste it refused";
        } else {
            ASSERT_TRUE(answerBox());
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests(c.requested) > 0; }, 90000)) << "not fetched";
        }
    }
    m_server.release("/pasted.mp4");
}

// Onto the Convert page: a folder with no media in it, an empty file and a file of another type
// are named in the closing box with why, and a film joins the list. With a converter that
// crashes while it reads the second of three films, the box says so in plain words, none of
// the tool's own output, and the first and the third join the list.
TEST_F(FennixProDrops, FilesDraggedOntoTheConvertPageJoinItOrAreNamedWithWhy)
{
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the films";
    ASSERT_NO_FATAL_FAILURE(makeDraggedFiles(clip, {"harbour.mp4", "one.mp4", "two segv.mp4", "three.mp4"}));
    QList<FileDrop> drops = refusals();
    drops << FileDrop{"a film", urls({"harbour.mp4"}), {}, QStringLiteral("harbour.mp4")}
          << FileDrop{"a crash on the second of three", urls({"one.mp4", "two segv.mp4", "three.mp4"}),
                      QStringLiteral("two segv.mp4 \u2014 the converter stopped unexpectedly while reading it"),
                      QStringLiteral("one.mp4, three.mp4")};
    ASSERT_NO_FATAL_FAILURE(startProgram({{QStringLiteral("FENNIX_SWIFTCARRY"), QStringLiteral(CRASHING_CONVERTER_PATH)}}));
    const QRect window = mainWindow();
    // The Convert page from the side bar, as a user opens it.
    ASSERT_TRUE(openPage(window.topLeft() + QPoint(61, 323))) << "the Convert page did not open";
    m_addedLine = QStringLiteral("convert list: added ");
    dropFiles(drops, window.center() + QPoint(window.width() / 8, 0), QStringLiteral("convert-page"));
}

// Onto the Transfer page's list, which shows and takes drops while a phone is connected (here
// an Android phone behind a stand-in adb): the same refusals are named with why, and a film
// joins the list.
TEST_F(FennixProDrops, FilesDraggedOntoTheTransferListJoinItOrAreNamedWithWhy)
{
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the film";
    ASSERT_NO_FATAL_FAILURE(makeDraggedFiles(clip, {"harbour.mp4"}));
    QList<FileDrop> drops = refusals();
    drops << FileDrop{"a film", urls({"harbour.mp4"}), {}, QStringLiteral("harbour.mp4")};
    const StandInPhone phone;
    QRect window;
    ASSERT_NO_FATAL_FAILURE(openTransferPage(phone, window));
    m_addedLine = QStringLiteral("transfer list: added ");
    const QPoint list = window.center() + QPoint(window.width() / 8, 0);
    dropFiles(drops, list, QStringLiteral("transfer-list"));

    // A name with a sign the desktop's fonts lack (a full-width question mark) is drawn in its
    // plain form, as the same name with the plain sign beside it: the two rows' titles, the
    // newest on top, hold the same ink.
    if (!fontsLackFullWidthMark())
        GTEST_SKIP() << "the desktop here draws full-width forms, or fc-list cannot say";
    const QString lacking = QStringLiteral("Harbour at noon\uff1f.mp4"), plain = QStringLiteral("Harbour at noon?.mp4");
    for (const QString &name : {lacking, plain})
        ASSERT_TRUE(TestEnvironment::writeFile(m_dragged + u'/' + name, clip));
    const QStringList both{QStringLiteral("--urls"), QUrl::fromLocalFile(m_dragged + u'/' + lacking).toString(),
                           QUrl::fromLocalFile(m_dragged + u'/' + plain).toString()};
    const qsizetype mark = logText().size();
    EXPECT_EQ(drag(both, list), 1) << qPrintable(m_dragSaid);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return logText().mid(mark).contains(m_addedLine); }, 90000)) << "the films never joined";
    // Each row's title: right of its state mark, above its line of details (rows of 81 px from
    // the list's top, 137 px below the client area's).
    const auto title = [&](int row) { return ink(QRect(window.topLeft() + QPoint(315, 137 + row * 81 + 6), QSize(260, 20))); };
    QImage blank(QSize(260, 20), QImage::Format_Mono);
    blank.fill(0);
    // Both drawn (ink, and not the older row's), and alike.
    const bool same = TestEnvironment::waitFor([&] { return title(0) != blank && title(0) != title(2) && title(0) == title(1); }, 60000);
    keepScreen(QStringLiteral("transfer-list-glyphs"));
    EXPECT_TRUE(same) << "the name is not drawn in its plain form (see transfer-list-glyphs.png)";
}

// The Transfer page's Add window draws a name with a sign the desktop's fonts lack in its plain
// form, as the same name with the plain sign beside it; the files chosen there are still the
// files of those names.
TEST_F(FennixProDrops, TheAddWindowDrawsNamesWithGlyphsTheDesktopHasAndGivesTheRealFiles)
{
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the film";
    if (!fontsLackFullWidthMark())
        GTEST_SKIP() << "the desktop here draws full-width forms, or fc-list cannot say";
    const QString folder = TestEnvironment::home() + QStringLiteral("/glyphs");
    const QStringList names{QStringLiteral("Harbour at dusk.mp4"), QStringLiteral("Harbour at noon\uff1f.mp4"),
                            QStringLiteral("Harbour at noon?.mp4")};
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &name : names)
        ASSERT_TRUE(TestEnvironment::writeFile(folder + u'/' + name, clip));
    const StandInPhone phone;
    QRect window;
    ASSERT_NO_FATAL_FAILURE(openTransferPage(phone, window));
    // Add, at the left of the strip above the list; then the folder typed into its name field.
    QRect add;
    const bool opened = TestEnvironment::waitFor(
        [&] {
            m_input->click(window.topLeft() + QPoint(AddButtonX, AddButtonY));
            return TestEnvironment::waitFor([&] { return !(add = windowNamed(QStringLiteral("Add \u2014 Fennix Pro"))).isEmpty(); }, 5000);
        },
        60000);
    ASSERT_TRUE(opened) << "the Add window never opened";
    ASSERT_TRUE(m_input->type(folder, true));
    // The names' column of the list's first three rows, sorted by name: dusk, then the two
    // noons in either order. The list begins right of the places beside it (white, then the
    // grey between them, then white again, along an empty line of both).
    const QImage line = grab(QRect(add.topLeft() + QPoint(0, EmptyLineY), QSize(add.width() / 2, 1)));
    int listLeft = -1;
    for (int x = 1, whites = 0; x < line.width() && listLeft < 0; ++x)
        if ((line.pixel(x, 0) & 0xffffff) == 0xffffff && (line.pixel(x - 1, 0) & 0xffffff) != 0xffffff && ++whites == 2)
            listLeft = x;
    ASSERT_GT(listLeft, 0) << "no list in the Add window";
    const int nameX = listLeft + NameFromListLeft;
    const auto name = [&](int row) { return ink(QRect(add.topLeft() + QPoint(nameX, FirstRowY + row * RowHeight), QSize(NameWidth, RowHeight))); };
    QImage blank(QSize(NameWidth, RowHeight), QImage::Format_Mono);
    blank.fill(0);
    const bool same = TestEnvironment::waitFor([&] { return name(1) != blank && name(1) != name(0) && name(1) == name(2); }, 30000);
    keepScreen(QStringLiteral("transfer-add-glyphs"));
    EXPECT_TRUE(same) << "the name is not drawn in its plain form (see transfer-add-glyphs.png)";
    // All three chosen and added: the list gets the files of the real names.
    const qsizetype mark = logText().size();
    // A row clicked until the name field shows it chosen (a click may only close the list of
    // names offered under the field); then every row.
    QImage none(QSize(300, 16), QImage::Format_Mono);
    none.fill(0);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            m_input->click(add.topLeft() + QPoint(nameX + 20, FirstRowY + RowHeight / 2));
            return TestEnvironment::waitFor([&] { return ink(QRect(add.topLeft() + QPoint(110, NameFieldY), none.size())) != none; }, 2000);
        },
        30000))
        << "no row could be chosen";
    ASSERT_TRUE(m_input->controlChord(u'a'));
    ASSERT_TRUE(m_input->pressKey(KeyReturn) && m_input->releaseKey(KeyReturn));
    const bool joined = TestEnvironment::waitFor([&] { return logText().mid(mark).contains(QStringLiteral("transfer list: added ")); }, 90000);
    keepScreen(QStringLiteral("transfer-add-chosen"));
    ASSERT_TRUE(joined) << "the films never joined (see transfer-add-chosen.png): " << qPrintable(logText().mid(mark));
    const QString added = logText().mid(mark).section(QStringLiteral("transfer list: added "), 1).section(u'\n', 0, 0);
    for (const QString &n : names)
        EXPECT_TRUE(added.contains(n)) << qPrintable(n) << " is not among " << qPrintable(added);
}

// Onto the page view of the built-in browser: an address of a web page opens there; a local
// file, another scheme or a script is not opened (the engine alone would show the file) but
// refused in a box that says why.
TEST_F(FennixProDrops, WhatIsDroppedOnTheBrowserPageOpensOnlyAWebPage)
{
    for (const char *path : {"/first.html", "/second.html"}) {
        LoopbackServer::Resource page;
        page.body = "<html><head><title>A page</title></head><body><h1>A page</h1></body></html>";
        page.contentType = "text/html";
        m_server.add(path, page);
    }
    const QString notOpened = QStringLiteral("The dropped address was not opened. | ") + NotWeb;
    const struct
    {
        const char *name;
        QStringList arguments;
        QString box; // "message | note"; empty: opened without a box
    } cases[] = {
        {"a local file", {QStringLiteral("--urls"), QStringLiteral("file:///etc/passwd")}, notOpened},
        {"ftp", {QStringLiteral("--urls"), QStringLiteral("ftp://files.example.com/v.mp4")}, notOpened},
        {"a script", {QStringLiteral("--text"), QStringLiteral("javascript:alert(1)")}, notOpened},
        {"a web page", {QStringLiteral("--urls"), QString::fromStdString(m_server.url("/second.html"))}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    // The Online page from the side bar, and a page typed into its address field.
    ASSERT_TRUE(openPage(window.topLeft() + QPoint(61, 511))) << "the Online page did not open";
    QElapsedTimer waited;
    waited.start();
    bool opened = false;
    while (!opened && waited.elapsed() < 90000) {
        m_input->click(window.topLeft() + QPoint(666, 103));
        m_input->controlChord(u'a');
        m_input->type(QString::fromStdString(m_server.url("/first.html")), true);
        opened = TestEnvironment::waitFor([&] { return m_server.requests("/first.html") > 0; }, 5000);
    }
    keepScreen(QStringLiteral("browser-page"));
    ASSERT_TRUE(opened) << "the page was not opened";
    const QPoint view = window.center() + QPoint(window.width() / 8, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype mark = logText().size();
        EXPECT_EQ(drag(c.arguments, view), 1) << "the view did not take the drop: " << qPrintable(m_dragSaid);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_server.requests("/second.html") > 0; }, 90000))
                << "the dropped page was not opened";
            EXPECT_EQ(boxesSince(mark), QStringList());
            continue;
        }
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxesSince(mark).isEmpty() && shownDialogs(m_x->display()) == 1; }, 60000))
            << "no box over the window";
        keepScreen(QStringLiteral("browser-page"));
        EXPECT_EQ(boxesSince(mark), QStringList{c.box});
        ASSERT_TRUE(answerBox());
    }
}

// A quit while the box of a refused drop is up (an address of another scheme on the running
// list, an empty file on the Convert page): Ctrl+Q typed into the box, or SIGTERM, ends the
// program within seconds with success, the box unanswered, nothing it started left running and
// its settings whole.
TEST_F(FennixProDrops, AQuitWithARefusedDropsBoxUpEndsTheProgramWithinSeconds)
{
    const QByteArray clip = TestEnvironment::noisyVideoClip();
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make the films";
    ASSERT_NO_FATAL_FAILURE(makeDraggedFiles(clip, {}));
    const struct
    {
        const char *name;
        bool convertPage;
        QStringList arguments;
        int signo; // 0: Ctrl+Q
    } cases[] = {
        {"ftp on the running list, Ctrl+Q", false, {QStringLiteral("--urls"), QStringLiteral("ftp://files.example.com/v.mp4")}, 0},
        {"ftp on the running list, SIGTERM", false, {QStringLiteral("--urls"), QStringLiteral("ftp://files.example.com/v.mp4")}, SIGTERM},
        {"an empty file on the Convert page, Ctrl+Q", true, urls({"k12 empty clip.mp4"}), 0},
        {"a folder on the Convert page, SIGTERM", true, urls({"no media"}), SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startProgram());
        const QRect window = mainWindow();
        if (c.convertPage) {
            ASSERT_TRUE(openPage(window.topLeft() + QPoint(61, 323))) << "the Convert page did not open";
        }
        const qsizetype mark = logText().size();
        EXPECT_EQ(drag(c.arguments, window.center() + QPoint(window.width() / 8, 0)), 1) << qPrintable(m_dragSaid);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxesSince(mark).isEmpty() && shownDialogs(m_x->display()) == 1; }, 90000))
            << "no box over the window";
        endSource();
        QList<qint64> children = ProcessTree::members(m_app->processId());
        if (!children.isEmpty())
            children.removeFirst();
        QElapsedTimer ending;
        bool ended = false;
        if (c.signo) {
            ending.start();
            ::kill(pid_t(m_app->processId()), c.signo);
            ended = m_app->waitForEnd();
        } else {
            // The box has the keys once the window manager hands them over: a chord typed before
            // reaches no window, and is typed again.
            for (QElapsedTimer tried; !ended && (!tried.isValid() || tried.elapsed() < 60000);) {
                if (!tried.isValid())
                    tried.start();
                ending.start();
                m_input->controlChord(QLatin1Char('q'));
                ended = TestEnvironment::waitFor([&] { return logText().contains(QStringLiteral("[QVAppDelegate applicationWillTerminate]")); }, 3000);
            }
            ASSERT_TRUE(ended) << "Ctrl+Q never reached the program: " << qPrintable(logText().mid(mark));
            ended = m_app->waitForEnd();
        }
        std::printf("%s: the program ended %lld ms after the quit\n", c.name, qlonglong(ending.elapsed()));
        ASSERT_TRUE(ended) << qPrintable(logText());
        EXPECT_LT(ending.elapsed(), 10000 * TestEnvironment::Slowdown);
        EXPECT_EQ(m_app->exitCode(), 0);
        EXPECT_EQ(boxesSince(mark).size(), 1);
        for (const qint64 child : std::as_const(children)) {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(child)); }, 30000))
                << "left running: " << child;
        }
        EXPECT_EQ(settingsFaults(), QStringList());
    }
}
