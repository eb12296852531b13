// The FennixPro program on a private X server with a window manager (openbox, no compositor),
// worked from the keyboard alone as the X server gives it (XTEST): Tab shows where the keys act
// (the focus ring, found on the screen by its colour) and goes through the controls in reading
// order; Space and Return press; the library's search, rows, Ctrl+A and Delete answer; the store
// is read back. And the main window on a screen of 800x600, fitting with its frame whatever the
// window manager's frame and a panel take.
#include "downloads/store/LibrarySchema.h"
#include "platform/AppPaths.h"
#include "recording/PrivateXServer.h"
#include "support/ScreenFrames.h"
#include "support/TestEnvironment.h"
#include "support/XFakeInput.h"

#include "ProgramOnDisplay.h"
#include "ProgramOnDisplayTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint32_t KeyTab = 0xff09, KeyReturn = 0xff0d, KeyEscape = 0xff1b, KeySpace = 0x20, KeyDown = 0xff54, KeyDelete = 0xffff,
                   KeyShift = 0xffe1, KeyControl = 0xffe3;
// The focus ring's colour: every control draws its ring in it.
constexpr QRgb RingColour = 0x1878dc;
// The page column's width and the title strip's height, from the main window's client area.
constexpr int PageColumnWidth = 122, TitleStripHeight = 56;

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The program's library: count items, the first `matching` of them named "Harbour walk N", the
// others "Mountain trip N", each with a small file of its own and a thumbnail they share (so no
// thumbnail is made while the keys are tried). Files in folder.
bool libraryOf(int count, int matching, const QString &folder)
{
    const QString data = TestEnvironment::home() + QStringLiteral("/data/") + QString::fromLatin1(AppPaths::ProductFolderName);
    QDir().mkpath(data);
    QDir().mkpath(folder);
    QImage thumbnail(160, 90, QImage::Format_RGB32);
    thumbnail.fill(QColor(90, 120, 150));
    const QString picture = folder + QStringLiteral("/thumbnail.png");
    if (!thumbnail.save(picture))
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(data + QStringLiteral("/Library.db")).constData(), &db) == SQLITE_OK && LibrarySchema::migrate(db);
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    ok = ok
         && sqlite3_prepare_v2(db,
                               "INSERT INTO Downloaded(DownloadID,PageURL,FilePath,ThumbnailPath,Size,Time,Status,Resolution,AddDate) "
                               "VALUES(?,?,?,?,1024,60,0,720,?)",
                               -1, &st, nullptr)
                == SQLITE_OK;
    for (int i = 1; ok && i <= count; ++i) {
        const QString name = i <= matching ? QStringLiteral("Harbour walk %1").arg(i) : QStringLiteral("Mountain trip %1").arg(i);
        const QString path = folder + u'/' + name + QStringLiteral(".mp4");
        ok = TestEnvironment::writeFile(path, QByteArray(1024, 'v'));
        const QByteArray page = QStringLiteral("https://videos.example.com/watch?v=%1").arg(i).toUtf8(), file = path.toUtf8(),
                         thumb = picture.toUtf8();
        // The first names come first, newest first.
        const QByteArray date = QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(count - i).toString(Qt::ISODate).replace('T', ' ').toUtf8();
        ok = ok && sqlite3_reset(st) == SQLITE_OK && sqlite3_bind_int(st, 1, i) == SQLITE_OK
             && sqlite3_bind_text(st, 2, page.constData(), int(page.size()), SQLITE_TRANSIENT) == SQLITE_OK
             && sqlite3_bind_text(st, 3, file.constData(), int(file.size()), SQLITE_TRANSIENT) == SQLITE_OK
             && sqlite3_bind_text(st, 4, thumb.constData(), int(thumb.size()), SQLITE_TRANSIENT) == SQLITE_OK
             && sqlite3_bind_text(st, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The names of the library's rows as the store has them now.
QStringList storedNames()
{
    const QString path = TestEnvironment::home() + QStringLiteral("/data/") + QString::fromLatin1(AppPaths::ProductFolderName)
                         + QStringLiteral("/Library.db");
    QStringList names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT FilePath FROM Downloaded ORDER BY DownloadID", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QFileInfo(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))).completeBaseName();
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

class ProgramKeys : public ProgramOnDisplayTest
{
protected:
    void startProgram()
    {
        m_app = std::make_unique<Program>(m_x->display(), TestEnvironment::home() + QStringLiteral("/data"));
        ASSERT_TRUE(m_app->start()) << qPrintable(logText());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !mainWindow().isEmpty(); }, 60000)) << "no main window";
        // The window has the keys once the window manager gave it them.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->focusWithin(mainClient()); }, 60000)) << "the window never had the keys";
    }
    xcb_window_t clientNamed(const QString &title) { return ScreenFrames::clientNamed(m_c, title); }
    xcb_window_t mainClient() { return clientNamed(QStringLiteral("Fennix Pro")); }
    void keep(const QString &name)
    {
        QDir().mkpath(QStringLiteral(KEYS_SCREENS_DIR));
        grab(QRect(0, 0, 1280, 1024)).save(QStringLiteral(KEYS_SCREENS_DIR "/%1.png").arg(name));
    }
    // The focus ring inside area of the screen: the bounds of the pixels of its colour; empty
    // when none shows (a few stray pixels are not a ring).
    QRect ringIn(const QRect &area)
    {
        const QImage picture = grab(area);
        int count = 0;
        QRect bounds;
        for (int y = 0; y < picture.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if ((line[x] & 0xffffff) == RingColour) {
                    ++count;
                    bounds |= QRect(x, y, 1, 1);
                }
        }
        return count >= 40 ? bounds.translated(area.topLeft()) : QRect();
    }
    void key(uint32_t keysym)
    {
        m_input->pressKey(keysym);
        m_input->releaseKey(keysym);
    }
    void chord(uint32_t modifier, uint32_t keysym)
    {
        m_input->pressKey(modifier);
        key(keysym);
        m_input->releaseKey(modifier);
    }
    // Tab (or Shift+Tab), then the ring once it stands elsewhere than before, as the screen shows
    // it; empty when no ring shows within a while.
    QRect tab(const QRect &area, bool back = false)
    {
        const QRect before = ringIn(area);
        if (back)
            chord(KeyShift, KeyTab);
        else
            key(KeyTab);
        QRect now;
        TestEnvironment::waitFor([&] { return (now = ringIn(area)).isValid() && now != before; }, 10000);
        return now != before ? now : QRect();
    }
    // Tab until the ring stands on a control `wanted` picks (at most 40 presses); its ring.
    QRect tabTo(const QRect &area, const std::function<bool(const QRect &)> &wanted)
    {
        for (int press = 0; press < 40; ++press) {
            const QRect ring = tab(area);
            if (ring.isValid() && wanted(ring))
                return ring;
        }
        return {};
    }
    // Whether pixels of the screen near at are the chosen green of a tab title or a row.
    bool greenNear(const QRect &r)
    {
        const QImage picture = grab(r);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGreen(picture.pixel(x, y)) > 150 && qRed(picture.pixel(x, y)) < 90 && qBlue(picture.pixel(x, y)) < 130)
                    return true;
        return false;
    }
    // Down moves the column's ring from column to the next page and Return opens that page: the
    // next page's ring, or an empty rectangle (the failure said) where either key did nothing.
    QRect openNextPage(const QRect &window, const QRect &column)
    {
        key(KeyDown);
        QRect next;
        if (!TestEnvironment::waitFor([&] { return (next = ringIn(window)).isValid() && next.top() > column.bottom() - 4; }, 10000)) {
            ADD_FAILURE() << "Down did not move the ring to the next page";
            return {};
        }
        key(KeyReturn);
        if (!TestEnvironment::waitFor([&] { return greenNear(next.adjusted(6, 6, -6, -6)); }, 20000)) {
            ADD_FAILURE() << "Return did not open the page";
            return {};
        }
        return next;
    }
};

// Whether the rings, one per Tab press from the first of a round, go line by line from the top
// and left to right within a line.
::testing::AssertionResult inReadingOrder(const QList<QRect> &rings)
{
    for (int i = 1; i < rings.size(); ++i) {
        const QRect &a = rings[i - 1], &b = rings[i];
        // One line: tops closer than the lower of the two (a tall column's first ring beside a
        // row of buttons).
        const bool sameLine = std::abs(a.top() - b.top()) < std::min(a.height(), b.height());
        const bool after = sameLine ? b.left() > a.left() : b.top() > a.top();
        if (!after)
            return ::testing::AssertionFailure() << "ring " << i << " " << rectText(b).toStdString() << " comes before ring " << i - 1 << " "
                                                 << rectText(a).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The rings of one round of Tab: pressed until a ring comes again; rotated to start at the
// first control of the window (the topmost, then the leftmost).
QList<QRect> oneRound(const std::function<QRect()> &press, int most)
{
    QList<QRect> rings;
    for (int i = 0; i < most; ++i) {
        const QRect ring = press();
        if (!ring.isValid() || rings.contains(ring))
            break;
        rings << ring;
    }
    if (rings.isEmpty())
        return rings;
    // The first line's leftmost ring: of the rings whose tops lie as close to the topmost's as a
    // line holds them.
    const QRect top = *std::min_element(rings.begin(), rings.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    auto first = rings.end();
    for (auto it = rings.begin(); it != rings.end(); ++it)
        if (std::abs(it->top() - top.top()) < std::min(it->height(), top.height()) && (first == rings.end() || it->left() < first->left()))
            first = it;
    std::rotate(rings.begin(), first, rings.end());
    return rings;
}

} // namespace

// The Download page with its running list empty: every Tab shows the ring, a round of them goes
// through the window's controls in reading order (the title strip, the page column, the page's
// head, its bars), Shift+Tab goes back, Space and Return press what has the ring: the
// Downloaded tab shows the library, the Downloading tab the running list, Paste URL with nothing
// copied asks for the address in its window, and the page column's keys open another page.
TEST_F(ProgramKeys, TheDownloadPageWorksFromTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QPoint downloadingTab = window.topLeft() + QPoint(341, 102), downloadedTab = window.topLeft() + QPoint(460, 102);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return greenNear(QRect(downloadingTab - QPoint(40, 8), QSize(80, 16))); }, 30000))
        << "the program did not open on its running list";

    // 14 presses, as the user of the issue pressed: a ring each time.
    QList<QRect> pressed;
    for (int i = 0; i < 14; ++i) {
        const QRect ring = tab(window);
        EXPECT_TRUE(ring.isValid()) << "press " << i + 1 << " showed no focus";
        pressed << ring;
    }
    keep(QStringLiteral("download-page-tab"));
    const QList<QRect> round = oneRound([&] { return tab(window); }, 40);
    ASSERT_GE(round.size(), 8) << "a round of Tab reached only " << round.size() << " controls";
    EXPECT_TRUE(inReadingOrder(round));
    const auto has = [&](const QPoint &at) { return std::any_of(round.begin(), round.end(), [&](const QRect &r) { return r.contains(at); }); };
    EXPECT_TRUE(has(downloadingTab)) << "the Downloading tab was never reached";
    EXPECT_TRUE(has(downloadedTab)) << "the Downloaded tab was never reached";
    EXPECT_TRUE(std::any_of(round.begin(), round.end(), [&](const QRect &r) { return r.right() < window.left() + PageColumnWidth; }))
        << "the page column was never reached";
    // Shift+Tab goes back the way Tab came.
    const QRect here = ringIn(window), back = tab(window, true), again = tab(window);
    EXPECT_TRUE(back.isValid() && back != here) << "Shift+Tab did not move the ring";
    EXPECT_EQ(again, here) << "Tab after Shift+Tab did not come back";

    // Space on the Downloaded tab shows the library; Return on the Downloading tab the list.
    ASSERT_TRUE(tabTo(window, [&](const QRect &r) { return r.contains(downloadedTab); }).isValid());
    key(KeySpace);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return greenNear(QRect(downloadedTab - QPoint(40, 8), QSize(80, 16))); }, 20000))
        << "Space on the Downloaded tab did not show the library";
    ASSERT_TRUE(tabTo(window, [&](const QRect &r) { return r.contains(downloadingTab); }).isValid());
    key(KeyReturn);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return greenNear(QRect(downloadingTab - QPoint(40, 8), QSize(80, 16))); }, 20000))
        << "Return on the Downloading tab did not show the running list";

    // Return on Paste URL with nothing copied: the window that asks for the address.
    const QPoint paste = window.topLeft() + QPoint(190, 102);
    ASSERT_TRUE(tabTo(window, [&](const QRect &r) { return r.contains(paste); }).isValid());
    key(KeyReturn);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return windowNamed(QStringLiteral("Paste URL")).isValid(); }, 20000))
        << "Return on Paste URL opened no window";
    keep(QStringLiteral("download-page-paste"));
    key(KeyEscape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !windowNamed(QStringLiteral("Paste URL")).isValid(); }, 20000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->focusWithin(mainClient()); }, 20000));

    // The page column: its ring, Down to Record, Return opens the Record page.
    const QRect column = tabTo(window, [&](const QRect &r) { return r.right() < window.left() + PageColumnWidth; });
    ASSERT_TRUE(column.isValid());
    openNextPage(window, column);
    keep(QStringLiteral("download-page-record"));
}

// The other pages, each opened from the page column by its keys (Down, Return): a ring at every
// Tab, a round of them in reading order, and the page's own controls among them, not only the
// title strip and the column.
TEST_F(ProgramKeys, EveryOtherPageTakesTheKeysInReadingOrder)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QRect page(window.left() + PageColumnWidth, window.top() + TitleStripHeight, window.width() - PageColumnWidth,
                     window.height() - TitleStripHeight);
    const char *const names[] = {"record", "convert", "transfer"};
    QRect column = tabTo(window, [&](const QRect &r) { return r.right() < page.left(); });
    ASSERT_TRUE(column.isValid()) << "Tab never reached the page column";
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const QRect next = openNextPage(window, column);
        ASSERT_TRUE(next.isValid());
        const QList<QRect> round = oneRound([&] { return tab(window); }, 40);
        keep(QStringLiteral("%1-page-tab").arg(QString::fromLatin1(name)));
        ASSERT_GE(round.size(), 3) << "a round of Tab reached only " << round.size() << " controls";
        // Read as the window is laid out: the title strip, the column (one stop, its ring on the
        // open page's tab, however low), then the page, each part in reading order.
        const auto part = [&](const QRect &r) { return r.top() < page.top() - 4 ? 0 : r.right() < page.left() ? 1
                                                                                                              : 2; };
        EXPECT_TRUE(std::is_sorted(round.begin(), round.end(), [&](const QRect &a, const QRect &b) { return part(a) < part(b); }))
            << "Tab left the title strip, the column and the page out of their order";
        QList<QRect> strip, body;
        for (const QRect &r : round)
            (part(r) == 0 ? strip : body) << r;
        body.removeIf([&](const QRect &r) { return part(r) == 1; });
        EXPECT_TRUE(inReadingOrder(strip));
        EXPECT_TRUE(inReadingOrder(body));
        EXPECT_TRUE(std::any_of(round.begin(), round.end(), [&](const QRect &r) { return page.contains(r.center()); }))
            << "Tab never reached a control of the page itself";
        // Back to the column's ring, on this page now, for the next.
        column = tabTo(window, [&](const QRect &r) { return r.right() < page.left(); });
        ASSERT_TRUE(column.isValid()) << "Tab never came back to the page column";
        ASSERT_LT(std::abs(column.top() - next.top()), 8) << "the column's ring is not on the page it opened";
    }
}

// The library of 1,200 downloads (the page opens on it): Tab reaches the search field, which
// takes a search typed; Down chooses the first row and shows it; Ctrl+A chooses every row the
// search shows, also after a click on the first of them; Delete asks, Escape leaves everything;
// Delete again, the check box and Delete taken by the keys: the 1,000 rows go from the store, their
// files to the Trash with progress shown, and the 200 others stay.
TEST_F(ProgramKeys, TheLibraryWorksFromTheKeyboard)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/Videos/library");
    ASSERT_TRUE(libraryOf(1200, 1000, folder));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect window = mainWindow();
    const QPoint downloadedTab = window.topLeft() + QPoint(460, 102);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return greenNear(QRect(downloadedTab - QPoint(40, 8), QSize(80, 16))); }, 30000))
        << "the program did not open on its library";
    const QRect list(window.left() + PageColumnWidth, window.top() + 130, window.width() - PageColumnWidth, window.height() - 130 - 40);

    // The search field: a wide, low ring in the page's head right of its tabs.
    const QRect search = tabTo(window, [&](const QRect &r) {
        return r.width() >= 150 && r.height() <= 40 && r.left() > downloadedTab.x() && r.top() < list.top();
    });
    ASSERT_TRUE(search.isValid()) << "Tab never reached the search field";
    keep(QStringLiteral("library-search"));
    m_input->type(QStringLiteral("Harbour walk"));

    // Tab on to the list; Down chooses its first row, shown by its green bar.
    const QRect rows = tabTo(window, [&](const QRect &r) { return list.contains(r.center()) && r.height() >= 60; });
    ASSERT_TRUE(rows.isValid()) << "Tab never reached the list";
    key(KeyDown);
    const QRect firstRow(list.left(), list.top() + 4, 8, 70);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return greenNear(firstRow); }, 10000)) << "Down showed no chosen row";
    keep(QStringLiteral("library-down"));

    // Ctrl+A and Delete ask; Escape leaves everything.
    chord(KeyControl, 'a');
    key(KeyDelete);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 20000)) << "Delete asked nothing";
    key(KeyEscape);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 0; }, 20000));
    // The window manager gives the keys back to the main window in its own time: keys sent
    // before would go nowhere.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_input->focusWithin(mainClient()); }, 20000));
    EXPECT_EQ(storedNames().size(), 1200);

    // A click on the first row chooses it alone, then Ctrl+A every row the search shows: each
    // once the screen shows what the one before did, as a user sees it. Keys sent right after a
    // click can reach the program ahead of it, and the click then undoes what Ctrl+A chose.
    const QRect secondRow = firstRow.translated(0, 81);
    m_input->click(QPoint(list.left() + 500, list.top() + 40));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return greenNear(firstRow) && !greenNear(secondRow); }, 10000))
        << "the click did not choose its row alone";
    chord(KeyControl, 'a');
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return greenNear(secondRow); }, 10000)) << "Ctrl+A did not choose every row";
    key(KeyDelete);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shownDialogs(m_x->display()) == 1; }, 20000)) << "Delete asked nothing";
    // In the question: the check box (the ring on its left part), Space, then Delete (the
    // right-hand button at its bottom), Return.
    const xcb_window_t main = mainClient();
    QRect box;
    for (const xcb_window_t w : ScreenFrames::values<xcb_window_t>(m_c, ScreenFrames::rootOf(m_c), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
        if (w != main)
            box = ScreenFrames::rootRect(m_c, w);
    ASSERT_TRUE(box.isValid());
    const QRect check = tabTo(box, [&](const QRect &r) { return r.left() < box.center().x(); });
    ASSERT_TRUE(check.isValid()) << "Tab never reached the check box";
    key(KeySpace);
    const QRect remove = tabTo(box, [&](const QRect &r) { return r.center().y() > box.center().y() + 20 && r.center().x() > box.center().x() + 100; });
    ASSERT_TRUE(remove.isValid()) << "Tab never reached Delete";
    keep(QStringLiteral("library-delete-question"));
    key(KeyReturn);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(QStringLiteral("library delete: progress shown for 1000 files")); }, 30000))
        << "no progress shown";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return logText().contains(QStringLiteral("library delete: files moved to the Trash, 0 kept")); }, 120000));
    keep(QStringLiteral("library-deleted"));
    const QStringList left = storedNames();
    EXPECT_EQ(left.size(), 200);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](const QString &n) { return n.startsWith(QLatin1String("Mountain trip")); }));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Harbour walk*")}, QDir::Files).size(), 0);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Mountain trip*")}, QDir::Files).size(), 200);
}

namespace {

// A panel along the bottom of the screen, as a desktop has one: a dock window that keeps height
// pixels for itself (_NET_WM_STRUT_PARTIAL).
xcb_window_t panel(xcb_connection_t *c, const QSize &screen, int height)
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t colour[] = {0x404040};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, ScreenFrames::rootOf(c), 0, int16_t(screen.height() - height), uint16_t(screen.width()),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, colour);
    const xcb_atom_t dock = ScreenFrames::atomNamed(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, ScreenFrames::atomNamed(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(screen.width() - 1)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, ScreenFrames::atomNamed(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, ScreenFrames::atomNamed(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_map_window(c, w);
    xcb_flush(c);
    return w;
}

} // namespace

// The main window on a screen of 800x600 with openbox, as the program starts there: its frame
// inside the work area, the smallest size it allows with its frame inside it too (so no frame
// a window manager draws can push its bottom row off the screen), and its bottom row (the status
// strip) on the screen; and with a panel taking the screen's bottom.
TEST(ProgramOnASmallScreen, TheMainWindowFitsWithItsFrameWhateverTheFrameAndPanel)
{
    const struct
    {
        const char *name;
        int panelHeight; // 0: none
    } cases[] = {
        {"openbox as it comes", 0},
        {"a panel of 32 pixels", 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize screen(800, 600);
        auto x = std::make_unique<PrivateXServer>(QStringLiteral("800x600x24"));
        if (!x->isRunning())
            GTEST_SKIP() << x->reason().toStdString();
        xcb_connection_t *conn = xcb_connect(qPrintable(x->display()), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(conn));
        QProcess wm;
        if (const QString why = startWindowManager(x->display(), wm); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (c.panelHeight > 0)
            panel(conn, screen, c.panelHeight);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return ScreenFrames::workArea(conn).height() == screen.height() - c.panelHeight; }, 30000))
            << "the work area never left the panel its room";
        auto app = std::make_unique<Program>(x->display(), TestEnvironment::home() + QStringLiteral("/data"));
        ASSERT_TRUE(app->start()) << qPrintable(logText());
        const auto client = [&] { return ScreenFrames::clientNamed(conn, QStringLiteral("Fennix Pro")); };
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return client() != XCB_WINDOW_NONE; }, 60000)) << "no main window";
        QRect frame, inside, area;
        QList<uint32_t> extents, hints;
        const bool fits = TestEnvironment::waitFor(
            [&] {
                const xcb_window_t w = client();
                extents = ScreenFrames::values<uint32_t>(conn, w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
                hints = ScreenFrames::values<uint32_t>(conn, w, "WM_NORMAL_HINTS", ScreenFrames::atomNamed(conn, "WM_SIZE_HINTS"));
                frame = ScreenFrames::frameRect(conn, w);
                inside = ScreenFrames::rootRect(conn, w);
                area = ScreenFrames::workArea(conn);
                return extents.size() == 4 && int(extents[2]) >= 1 && area.contains(frame) && hints.size() >= 7;
            },
            60000);
        EXPECT_TRUE(fits) << "frame " << rectText(frame).toStdString() << " outside the work area " << rectText(area).toStdString();
        ASSERT_EQ(extents.size(), 4u);
        ASSERT_GE(hints.size(), 7);
        // The smallest size it allows (WM_NORMAL_HINTS: flags, x, y, w, h, min w, min h) with
        // its frame fits the work area.
        const QSize smallest{int(hints[5]), int(hints[6])};
        const QSize withFrame = smallest + QSize(int(extents[0] + extents[1]), int(extents[2] + extents[3]));
        EXPECT_LE(withFrame.height(), area.height()) << "smallest " << smallest.width() << "x" << smallest.height();
        EXPECT_LE(withFrame.width(), area.width()) << "smallest " << smallest.width() << "x" << smallest.height();
        // Its bottom row, the status strip, is on the screen.
        EXPECT_LE(inside.bottom(), area.bottom());
        EXPECT_GE(inside.top(), area.top() + int(extents[2]) - 1);
        app.reset();
        endChildProcess(wm);
        xcb_disconnect(conn);
    }
}
