// The library page's model: refresh with play lists and search, sorting, the stored sort
// choice, the selection across a sort, and the library across a restart.
#include "LibraryFixtures.h"
#include "LibraryStoreFixture.h"
#include "RowTitleMenu.h"

#include "library/DownloadedViewCtrl.h"
#include "library/LibrarySearchFilter.h"
#include "library/ThumbnailServerWraper.h"

#include "controls/DownloadTableView.h"
#include "downloads/DataBaseManager.h"
#include "downloads/DeleteModalWindowCtr.h"
#include "downloads/DownloadedItem.h"
#include "downloads/DownloadedItemViewCtrl.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/StoreProblems.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "reelgrab/QVReelgrabTask.h"
#include "shell/MGMessageBox.h"
#include "shell/StoreProblemsNotice.h"
#include "support/BoxesOnScreen.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Readable texts in failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct Entry
{
    QString name{};            // file name without extension
    QString playlist{};        // play-list identifier; empty: not in a play list
    int index = 0;             // position in the play list
    // Stored with setTime. The sort test's "Length" key orders by it, and a play-list header
    // stands for the sum over its members.
    qint64 time = 0;
    // Stored with setVideoSize. The "Size" key orders by it, and a header counts as the sum of its
    // members.
    qint64 size = 0;
    QString page{};            // page address
    // Subtracted from one shared "now" in store(), so a larger value means an older row. The
    // "Date" key orders by it.
    int ageSeconds = 0;        // added this many seconds ago
};

// Fixture for the library page. It stores rows through the base fixture's database, opens a
// DownloadedViewCtrl on it and reads back what the page shows.
class LibraryPageTest : public LibraryStoreFixture
{
protected:
    // Hands the base fixture the "lib-" text it takes.
    LibraryPageTest() : LibraryStoreFixture(QStringLiteral("lib-")) {}

    // open() gives the page raw pointers from m_db.get() and m_thumbnails.get(). The page is
    // therefore destroyed here first, before the fixture's own teardown runs.
    void TearDown() override
    {
        m_page.reset();
        LibraryStoreFixture::TearDown();
    }

    // Inserts one database row per entry. It writes no media file, so each row's file is missing
    // unless a test writes it. An ASSERT failure here returns only from this helper, not from the
    // calling test.
    void store(const QList<Entry> &entries)
    {
        // One timestamp for every entry, so the relative order of the add dates depends only on
        // ageSeconds. For example, ages 300, 1 and 100 give old, new and mid.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const Entry &e : entries) {
            DownloadedItem item;
            // The file name shown in rows() is the entry's name without its folder and extension,
            // e.g. "m1 alpha" from "<folder>/m1 alpha.mp4".
            item.setFilePath(m_folder + QLatin1Char('/') + e.name + QStringLiteral(".mp4"));
            item.setPageURL(e.page);
            item.setTime(e.time);
            item.setVideoSize(e.size);
            item.setAddDate(now.addSecs(-e.ageSeconds));
            // Play-list fields are set only for a non-empty identifier. Entries with an empty
            // playlist stay single items.
            if (!e.playlist.isEmpty()) {
                // For identifier "P" the stored play-list name is "List P". That is where header
                // names such as "List Pp1" in the sort test come from.
                item.setPlaylistName(QStringLiteral("List ") + e.playlist);
                item.setPlaylistUId(e.playlist);
                item.setPlaylistIndex(e.index);
            }
            // An insert is expected to return a row identifier of at least 1.
            ASSERT_GE(m_db->insertDownloadedItem(item), 1);
        }
    }

    // Replaces any earlier page; reassigning the unique_ptr destroys the old one. The returned
    // reference stays valid until m_page is reset or open() is called again.
    DownloadedViewCtrl &open()
    {
        m_page = std::make_unique<DownloadedViewCtrl>(m_db.get(), m_thumbnails.get());
        m_page->view()->resize(800, 600);
        return *m_page;
    }

    // Item file names in display order, i.e. the rows as shown after filtering and sorting. For a
    // play-list header this is the heading member's own name, not the "List …" name.
    QStringList rows() const
    {
        QStringList names;
        for (const DownloadNode::Ptr &node : m_page->displayNodeArr())
            names << node->downloadItem()->fileName();
        return names;
    }

    // The tests read rows() straight after this call without refreshing. The page must therefore
    // refilter on the field's text change itself.
    void search(const QString &text) { m_page->searchFeild()->setText(text); }

    // A library of two rows, alpha and beta, with their files, left closed in the folder.
    void storeAlphaAndBeta()
    {
        // Replaces m_db with a new store on the current m_folder and loads it. On a small disk
        // this is the mounted folder.
        m_db = std::make_unique<DataBaseManager>(m_folder);
        ASSERT_TRUE(m_db->loadDataBase());
        // Alpha is added 50 seconds ago and beta 40 seconds ago, so alpha is the older of the two.
        store({{QStringLiteral("alpha"), {}, 0, 60, 1000, QStringLiteral("https://a.example/1"), 50},
               {QStringLiteral("beta"), {}, 0, 60, 1000, QStringLiteral("https://a.example/2"), 40}});
        // Real 1 KiB files, so neither row counts as missing on the page.
        for (const char *name : {"alpha.mp4", "beta.mp4"})
            ASSERT_TRUE(TestEnvironment::writeFile(m_folder + u'/' + QLatin1String(name), QByteArray(1024, 'x')));
        // Closes the store. The test then opens its own DataBaseManager on the same folder, after
        // it has changed the disk's state.
        m_db.reset();
    }

    // Alpha and beta stored on a small disk of their own (the test's folder moves onto it), for
    // tests that make the disk refuse; null when it could not be mounted.
    std::unique_ptr<SmallDisk> storeAlphaAndBetaOnASmallDisk()
    {
        // The store on the old folder is closed before m_folder moves onto the new disk.
        m_db.reset();
        // A 16m disk mounted in a subfolder of the test's folder.
        auto disk = std::make_unique<SmallDisk>(m_folder + QStringLiteral("/disk"), "16m");
        // Callers assert on the null result and print errno to say why the mount failed.
        if (!disk->mounted())
            return nullptr;
        // From here on every path the test builds, including Library.db and the media files, lies
        // on the small disk.
        m_folder += QStringLiteral("/disk");
        storeAlphaAndBeta();
        return disk;
    }

    // The page under test. It is reset before the base teardown.
    std::unique_ptr<DownloadedViewCtrl> m_page;
};

// Linear search of the page's play-list groups by identifier. It returns null when no group
// matches. Callers dereference the result directly, so they call it only for an identifier they
// stored.
DownloadNode::Ptr groupOf(const DownloadedViewCtrl &page, const QString &id)
{
    for (const DownloadNode::Ptr &group : page.playlistNodeArray())
        if (group->playlistID() == id)
            return group;
    return nullptr;
}

// Each case sets the play list's expansion and a search text, refreshes, and checks the rows, the
// header row, the item count and the row heights.
TEST_F(LibraryPageTest, RefreshGroupsPlaylistsFiltersAndCounts)
{
    // One refresh scenario: expansion of play list P, search text, and the expected results.
    struct Case
    {
        const char *what;
        bool expanded;
        QString search;
        QStringList rows;
        QString header; // the row heading the play list, empty when none shows
        // Expected displayItemCount. It counts items, not rows: collapsed with no search shows 3
        // rows but counts 5, since the header stands for its three members.
        int count;
    };
    // Stored out of play-list order on purpose.
    const QList<Entry> library = {{QStringLiteral("m3 gamma"), QStringLiteral("P"), 3},
                                  {QStringLiteral("m1 alpha"), QStringLiteral("P"), 1},
                                  {QStringLiteral("m2 beta"), QStringLiteral("P"), 2},
                                  {QStringLiteral("solo"), QString(), 0},
                                  {QStringLiteral("it's a\\b"), QString(), 0}};
    // With search "a", every P member matches ("alpha", "beta", "gamma") and so does "it's a\b",
    // but "solo" does not. The result is 2 rows (header and "it's a\b") and a count of 4. A search
    // matching only "beta" makes m2 the header, with count 1.
    const QList<Case> cases = {
        // A header sorts by play-list name + its own name: "List Pm1 alpha".
        {"collapsed: lowest index heads, all counted", false, QString(),
         {QStringLiteral("m1 alpha"), QStringLiteral("it's a\\b"), QStringLiteral("solo")}, QStringLiteral("m1 alpha"), 5},
        {"expanded: members follow the header in index order", true, QString(),
         {QStringLiteral("m1 alpha"), QStringLiteral("m2 beta"), QStringLiteral("m3 gamma"), QStringLiteral("it's a\\b"),
          QStringLiteral("solo")},
         QStringLiteral("m1 alpha"), 5},
        {"search matching only the second member makes it the header", false, QStringLiteral("beta"),
         {QStringLiteral("m2 beta")}, QStringLiteral("m2 beta"), 1},
        {"search matching every member of a collapsed list", false, QStringLiteral("a"),
         {QStringLiteral("m1 alpha"), QStringLiteral("it's a\\b")}, QStringLiteral("m1 alpha"), 4},
        {"blank search shows everything", false, QStringLiteral("   "),
         {QStringLiteral("m1 alpha"), QStringLiteral("it's a\\b"), QStringLiteral("solo")}, QStringLiteral("m1 alpha"), 5},
        {"single quote filters literally", false, QStringLiteral("'"), {QStringLiteral("it's a\\b")}, QString(), 1},
        {"backslash filters literally", false, QStringLiteral("a\\b"), {QStringLiteral("it's a\\b")}, QString(), 1},
        {"no match", false, QStringLiteral("zzz"), {}, QString(), 0},
    };
    store(library);
    DownloadedViewCtrl &page = open();
    // Three members share identifier "P", and they form exactly one group.
    ASSERT_EQ(page.playlistNodeArray().size(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The expansion is set on the group itself, before the refresh that reads it.
        groupOf(page, QStringLiteral("P"))->setIsExtend(c.expanded);
        // Clearing the field first makes every case start from the unfiltered list, even when two
        // cases in a row use the same text.
        search(QString());
        search(c.search);
        // An explicit refresh picks up the expansion change. A search alone would not reapply
        // setIsExtend.
        page.refreshDownloadedTableView();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(page.displayItemCount(), c.count);
        QString header;
        // The header is the name of the last play-list node shown. With a single play list that is
        // the only one, and it stays empty when the search hides P.
        for (const DownloadNode::Ptr &node : page.displayNodeArr())
            if (node->isPlaylistNode())
                header = node->downloadItem()->fileName();
        EXPECT_EQ(header, c.header);
        // The table's model must have exactly one row per displayed node.
        EXPECT_EQ(page.tableView()->model()->rowCount(), c.rows.size());
        // Header rows are expected at 117 pixels high and item rows at 81, read from the table per
        // row.
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(page.tableView()->rowHeight(i), page.displayNodeArr()[i]->isPlaylistNode() ? 117 : 81) << i;
    }
    // Every item node is in the node list exactly once, whatever was shown.
    EXPECT_EQ(page.downloadedNodeArr().size(), library.size());
    // Counts the members stored under an identifier, independent of the last search. An unknown
    // identifier gives 0, not an error.
    EXPECT_EQ(page.getPlaylistCountByID(QStringLiteral("P")), 3);
    EXPECT_EQ(page.getPlaylistCountByID(QStringLiteral("nope")), 0);
}

// For each sort key and direction, the stored choice in UserDefaults is set, the page is
// refreshed, and the node names are compared.
TEST_F(LibraryPageTest, SortsByEveryKeyInBothDirections)
{
    struct Case
    {
        const char *key;
        const char *order;
        QStringList rows;
    };
    // A play list (P: two members, 10+20 s, 5+50 bytes, added 100 and 1 s ago) beside three
    // single items; the header stands for the sums and the earliest date of its members.
    store({{QStringLiteral("b"), QString(), 0, 40, 40, QStringLiteral("https://beta.example/v"), 30},
           {QStringLiteral("c"), QString(), 0, 25, 70, QString(), 10},
           {QStringLiteral("a"), QString(), 0, 5, 60, QStringLiteral("https://alpha.example/v"), 50},
           {QStringLiteral("p1"), QStringLiteral("P"), 1, 10, 5, QStringLiteral("https://zed.example/x"), 1},
           {QStringLiteral("p2"), QStringLiteral("P"), 2, 20, 50, QStringLiteral("https://zed.example/y"), 100}});
    const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // For Site: c has no address and so an empty host, then alpha.example, beta.example and
    // zed.example (the header takes p1's address). Ascending is therefore c, a, b, List Pp1. In
    // Name order "List Pp1" comes before "a", which means an upper-case L sorts before lower-case
    // letters.
    const QList<Case> cases = {
        // Header name is play-list name + item name: "List Pp1".
        {"Name", "Ascending", {QStringLiteral("List Pp1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"Name", "Descending", {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("List Pp1")}},
        {"Date", "Ascending", {QStringLiteral("List Pp1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"Date", "Descending", {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("List Pp1")}},
        {"Length", "Ascending", {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("List Pp1"), QStringLiteral("b")}},
        {"Length", "Descending", {QStringLiteral("b"), QStringLiteral("List Pp1"), QStringLiteral("c"), QStringLiteral("a")}},
        {"Size", "Ascending", {QStringLiteral("b"), QStringLiteral("List Pp1"), QStringLiteral("a"), QStringLiteral("c")}},
        {"Size", "Descending", {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("List Pp1"), QStringLiteral("b")}},
        // No address: empty host, gathered at one end.
        {"Site", "Ascending", {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("List Pp1")}},
        {"Site", "Descending", {QStringLiteral("List Pp1"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}},
    };
    DownloadedViewCtrl &page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.order);
        // The page reads both keys at refresh time. Nothing else is needed before
        // refreshDownloadedTableView.
        UserDefaults::standard().setString(QStringLiteral("SortByKey"), QString::fromLatin1(c.key));
        UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QString::fromLatin1(c.order));
        page.refreshDownloadedTableView();
        QStringList got;
        // node->fileName(), unlike rows(), gives a header its play-list name plus its item name,
        // e.g. "List Pp1".
        for (const DownloadNode::Ptr &node : page.displayNodeArr())
            got << node->fileName();
        EXPECT_EQ(got, c.rows);
    }
    // Expanded, members follow their header whatever the key; only headers and items move.
    groupOf(page, QStringLiteral("P"))->setIsExtend(true);
    // Length descending, expanded: b 40, then P at 30 with p1 and p2 after it in index order, then
    // c 25 and a 5.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Length"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Descending"));
    page.refreshDownloadedTableView();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("c"),
                                   QStringLiteral("a")}));
    // The node list keeps database order whatever the rows show.
    QStringList stored;
    // downloadedNodeArr keeps the insertion order b, c, a, p1, p2, whichever sort or expansion the
    // rows show.
    for (const DownloadNode::Ptr &node : page.downloadedNodeArr())
        stored << node->downloadItem()->fileName();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("p1"),
                                   QStringLiteral("p2")}));
}

// A key outside the menu falls back to Date Descending, and that choice is written back to
// UserDefaults.
TEST_F(LibraryPageTest, StoredKeyOutsideTheMenuResetsToDateDescending)
{
    // Ages 300, 1 and 100, so newest first gives new, mid, old.
    store({{QStringLiteral("old"), QString(), 0, 1, 1, QString(), 300},
           {QStringLiteral("new"), QString(), 0, 1, 1, QString(), 1},
           {QStringLiteral("mid"), QString(), 0, 1, 1, QString(), 100}});
    DownloadedViewCtrl &page = open();
    // Includes the empty string and lower-case "date", so a key must match its menu text exactly,
    // case included.
    for (const QString &bad : {QStringLiteral("Format"), QStringLiteral("Resolution"), QStringLiteral("Größe"),
                               QString(), QStringLiteral("date")}) {
        SCOPED_TRACE(bad.toStdString());
        UserDefaults::standard().setString(QStringLiteral("SortByKey"), bad);
        UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Ascending"));
        page.refreshDownloadedTableView();
        // The fallback is stored, not only applied for this pass.
        EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("SortByKey")), QStringLiteral("Date"));
        EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("SortByOrder")), QStringLiteral("Descending"));
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
    }
    // Any order text but "Ascending" sorts descending.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));
    // Only the order is odd here. The test checks the rows, not whether this order text is
    // rewritten.
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("sideways"));
    page.refreshDownloadedTableView();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
}

// Checks that sorting from the menu keeps the same files selected at their new rows, and that it
// updates the stored key and the menu's check marks.
TEST_F(LibraryPageTest, MenuSortKeepsTheSelectedFilesAndTheCheckMarks)
{
    // Times a 3, b 1, c 2 and d 4 drive the Length sort below.
    store({{QStringLiteral("a"), QString(), 0, 3, 1, QString(), 3},
           {QStringLiteral("b"), QString(), 0, 1, 1, QString(), 2},
           {QStringLiteral("c"), QString(), 0, 2, 1, QString(), 1},
           {QStringLiteral("d"), QString(), 0, 4, 1, QString(), 4}});
    DownloadedViewCtrl &page = open();
    ASSERT_EQ(rows(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // Rows 0 and 2 are files a and c.
    page.selectRows({0, 2}); // a and c
    QAction *byLength = page.menuItem(QStringLiteral("sortByLength:"));
    ASSERT_NE(byLength, nullptr);
    // Length ascending gives b 1, c 2, a 3, d 4. So c moves to row 1 and a to row 2, and the
    // selection becomes rows 1 and 2.
    byLength->trigger();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_EQ(page.selectedRows(), (QList<int>{1, 2}));
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("SortByKey")), QStringLiteral("Length"));
    EXPECT_TRUE(byLength->isChecked());
    EXPECT_FALSE(page.menuItem(QStringLiteral("sortByName:"))->isChecked());

    // The direction re-runs the checked key on the next pass and keeps it checked.
    page.menuItem(QStringLiteral("Descending:"))->trigger();
    // The direction takes effect on a later pass, not inside trigger(), hence the wait of up to
    // 2000 ms. Descending gives d, a, c, b, so a and c land on rows 1 and 2 again.
    TestEnvironment::waitFor([&] { return rows().constFirst() == QLatin1String("d"); }, 2000);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(page.selectedRows(), (QList<int>{1, 2}));
    EXPECT_TRUE(byLength->isChecked());
    EXPECT_TRUE(page.menuItem(QStringLiteral("Descending:"))->isChecked());
    EXPECT_FALSE(page.menuItem(QStringLiteral("Ascending:"))->isChecked());
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("SortByOrder")), QStringLiteral("Descending"));

    // Nothing selected stays nothing selected.
    page.selectRows({});
    page.menuItem(QStringLiteral("sortBySize:"))->trigger();
    EXPECT_TRUE(page.selectedRows().isEmpty());
}

// LibrarySearchFilter is checked on its own first, then through the page's search field.
TEST_F(LibraryPageTest, SearchIgnoresCaseAndAccents)
{
    struct Case
    {
        QString name;
        QString search;
        bool match;
    };
    // Each pair is the expected outcome: accents, case, ß against "ss", Ø, full-width letters and
    // Greek tonos all compare equal. Any other character that differs, such as "d" against "c" or
    // a trailing "!", makes the match fail.
    const QList<Case> cases = {
        {QStringLiteral("Café Noir"), QStringLiteral("cafe"), true},
        {QStringLiteral("CAFÉ"), QStringLiteral("café"), true},
        {QStringLiteral("cafe"), QStringLiteral("CAFÉ"), true},
        {QStringLiteral("Naïve Señor"), QStringLiteral("NAIVE senor"), true},
        {QStringLiteral("Die Straße"), QStringLiteral("strasse"), true},
        {QStringLiteral("Ørsted"), QStringLiteral("orsted"), true},
        {QStringLiteral("Ｆｕｌｌ"), QStringLiteral("full"), true},
        {QStringLiteral("Ελληνικά"), QStringLiteral("ελληνικα"), true},
        {QStringLiteral("abc"), QStringLiteral("abd"), false},
        {QStringLiteral("résumé"), QStringLiteral("resume!"), false},
    };
    // One filter is reused. setSearchText replaces the text for each case.
    LibrarySearchFilter filter;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + QStringLiteral(" / ") + c.search).toStdString());
        filter.setSearchText(c.search);
        EXPECT_EQ(filter.matches(c.name), c.match);
    }

    // Through the page and its search field.
    store({{QStringLiteral("Café Noir")}, {QStringLiteral("Tea")}, {QStringLiteral("ÉCLAIR")}});
    open();
    // Surrounding spaces are dropped, and a plain e followed by a combining acute accent still
    // matches "ÉCLAIR".
    search(QStringLiteral("  e\u0301clair "));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("ÉCLAIR")});
    search(QStringLiteral("CAFE"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Café Noir")});
    // An empty search shows all three rows again.
    search(QString());
    EXPECT_EQ(rows().size(), 3);
}

// Checks that an empty library shows no rows and counts zero, and that the delegate is told about
// the count once.
TEST_F(LibraryPageTest, EmptyLibraryCountsZeroAndTellsTheHost)
{
    // Delegate that only counts downloadedItemCountDidChange calls.
    struct Host : DownloadedViewCtrlDelegate
    {
        int told = 0;
        void downloadedItemCountDidChange() override { ++told; }
    } host;
    DownloadedViewCtrl &page = open();
    // The delegate is set after open(), so any call made while the page was built is not counted.
    // told == 1 comes from the refresh alone.
    page.setDelegate(&host);
    page.refreshDownloadedTableView();
    EXPECT_EQ(page.displayItemCount(), 0);
    EXPECT_EQ(host.told, 1);
    EXPECT_TRUE(page.displayNodeArr().isEmpty());
    // host lives on this function's stack while the page lives on until TearDown, so the page must
    // stop pointing at it first.
    page.setDelegate(nullptr);
}

// A finished download whose file was never written is recorded, joins the existing play list, and
// is read back unchanged after the page and store are reopened.
TEST_F(LibraryPageTest, FinishedDownloadWithMissingFileIsRecordedAndSurvivesRestart)
{
    // "kept" is member 2 of play list L. The new task below is member 1.
    store({{QStringLiteral("kept"), QStringLiteral("L"), 2, 60, 1000, QStringLiteral("https://a.example/1"), 50}});
    {
        DownloadedViewCtrl &page = open();
        QVReelgrabTask task;
        // No file is written at this path, so the recorded item points at a missing file.
        task.setTargetFileName(m_folder + QStringLiteral("/gone.webm"));
        task.setPageUrl(QStringLiteral("https://a.example/2"));
        task.setPlaylistName(QStringLiteral("List L"));
        task.setPlaylistUUID(QStringLiteral("L"));
        task.setIndexInPlaylist(1);
        // Even with the expected quality at the int maximum, the recorded resolution is expected
        // to be 0.
        task.setExpectMediaQuality(2147483647);
        const auto item = page.addNodeByReelgrabTask(&task);
        ASSERT_TRUE(item);
        EXPECT_GE(item->downloadID(), 1);
        EXPECT_EQ(item->resolution(), 0);
        // videoPaths holds exactly the task's target path.
        EXPECT_EQ(item->videoPaths(), QStringList{m_folder + QStringLiteral("/gone.webm")});
        // New at the front of the node list; lower index: it heads the play list now.
        EXPECT_EQ(page.downloadedNodeArr().constFirst()->downloadItem(), item);
        // Two items in L and one collapsed group give a count of 2 and a single displayed row,
        // headed by the new item.
        EXPECT_EQ(page.displayItemCount(), 2);
        ASSERT_EQ(page.displayNodeArr().size(), 1);
        EXPECT_EQ(page.displayNodeArr().constFirst()->downloadItem(), item);
    }
    // One text line per node, joining every stored field with '|', so a restart can be compared
    // field by field.
    auto snapshot = [this] {
        QStringList s;
        for (const DownloadNode::Ptr &node : m_page->downloadedNodeArr()) {
            const auto i = node->downloadItem();
            s << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(i->downloadID())
                     .arg(i->filePath(), i->pageURL(), i->playlistUId())
                     .arg(i->playlistIndex())
                     .arg(i->time())
                     .arg(i->videoSize())
                     .arg(i->addDate().toSecsSinceEpoch());
        }
        return s;
    };
    // Taken before the restart, while the new item is still at the front of the node list.
    const QStringList before = snapshot();
    const QStringList rowsBefore = rows();
    const int countBefore = m_page->displayItemCount();

    // Restart: page and database connection go, and come back from the file.
    m_page.reset();
    m_db.reset();
    m_db = std::make_unique<DataBaseManager>(m_folder);
    ASSERT_TRUE(m_db->loadDataBase());
    open();
    // Table order is insertion order; the node list of a fresh start follows it.
    QStringList after = snapshot();
    // After the restart the node list follows insertion order (kept, then the new item), unlike
    // the order before. Sorting both lists compares their contents regardless of order.
    QStringList beforeSorted = before, afterSorted = after;
    beforeSorted.sort();
    afterSorted.sort();
    EXPECT_EQ(afterSorted, beforeSorted);
    // The shown rows and the count must match despite the different node-list order.
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_EQ(m_page->displayItemCount(), countBefore);
}

// A row whose file has gone asks whether to locate or remove it. Only Locate shows the folder:
// Cancel, and the question ended unanswered as a quit ends it, show nothing and keep the row.
TEST_F(LibraryPageTest, TheMissingFileQuestionShowsTheFolderOnlyForLocate)
{
    // Each case answers the missing-file box in one way. Only the default button (Locate) is
    // expected to reach Workspace.
    const struct
    {
        const char *name;
        int button; // clicked; -1: ended unanswered
        bool shows;
    } cases[] = {{"Locate", MGMessageBox::DefaultButton, true},
                 {"Cancel", MGMessageBox::ThirdButton, false},
                 {"ended by a quit", -1, false}};
    // Only the row is stored, so its file is missing.
    store({{QStringLiteral("gone")}});
    DownloadedViewCtrl &page = open();
    ASSERT_EQ(page.downloadedNodeArr().size(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        // The hook records each workspace action with its targets instead of performing it, and
        // reports success.
        Workspace::setHookForTesting([&](const QString &action, const QStringList &targets) {
            shown << action + u' ' + targets.join(u',');
            return true;
        });
        // A zero-delay timer runs once the box's own modal loop is spinning, and closes whichever
        // MGMessageBox is visible with the case's button code, or with Rejected for the unanswered
        // case.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<MGMessageBox *>(w); box && box->isVisible())
                    box->done(c.button < 0 ? QDialog::Rejected : c.button);
        });
        // The check returns false for a missing file whatever the answer.
        EXPECT_FALSE(page.checkSelectedFilesExist(page.downloadedNodeArr().constFirst()));
        // The hook is cleared before the next case installs its own.
        Workspace::setHookForTesting({});
        EXPECT_EQ(!shown.isEmpty(), c.shows) << qPrintable(shown.join(u'|'));
        // No answer removes the row.
        EXPECT_EQ(page.downloadedNodeArr().size(), 1);
    }
}

// A library that cannot be read at the start (here a FIFO stands at its name) is said on the
// page, above the empty list and whole, and read again while the page is open once it can be:
// its rows come in beside a download that finished meanwhile, and the words go. Also run on a
// private X server with a window manager (library_page_unreadable_x_test).
TEST_F(LibraryPageTest, ALibraryThatCannotBeReadIsSaidAndReadAgainOnceItCan)
{
    // A real library with one row, written and closed before its file is swapped out.
    store({{QStringLiteral("earlier"), {}, 0, 60, 1000, QStringLiteral("https://a.example/1"), 50}});
    m_db.reset();
    const QString file = m_folder + QStringLiteral("/Library.db");
    // The real file is kept aside so that it can be put back later.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    // A FIFO at the library's name. The page must report it and not block reading it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // A new store that is not loaded here. The page is left to try reading it.
    m_db = std::make_unique<DataBaseManager>(m_folder);
    // Shortens the page's retry interval for this test. It is set back to 0 at the end so later
    // tests do not inherit it.
    DownloadedViewCtrl::setReadAgainIntervalForTesting(20);
    DownloadedViewCtrl &page = open();
    // The window must be exposed for isVisible checks on the label to mean anything.
    page.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view(), TestEnvironment::WindowWaitMs));
    const auto *said = page.view()->findChild<QLabel *>(QStringLiteral("LibraryUnreadable"));
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    // An empty result means the label draws the whole text, with nothing cut off.
    EXPECT_EQ(WindowTexts::wrappedWholeProblem(said, said->text()), QString());
    EXPECT_EQ(said->text(), QStringLiteral("The library could not be read: the library file is a FIFO, not a file. It is read "
                                           "again as soon as it can be."));
    EXPECT_EQ(page.displayItemCount(), 0);
    // A download finishing while the library is unreadable is still accepted. It must not be lost
    // when the file is read again.
    QVReelgrabTask task;
    task.setTargetFileName(m_folder + QStringLiteral("/finished-meanwhile.mp4"));
    task.setPageUrl(QStringLiteral("https://a.example/2"));
    ASSERT_TRUE(page.addNodeByReelgrabTask(&task));

    // The FIFO is removed and the real file put back, so the next retry can read it.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    // The retry runs on its own while the test waits, up to 20 s, for both rows.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return page.displayItemCount() == 2; }, 20000)) << page.displayItemCount();
    EXPECT_TRUE(page.unreadText().isEmpty());
    EXPECT_FALSE(said->isVisible());
    QStringList names = rows();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("earlier"), QStringLiteral("finished-meanwhile")}));
    EXPECT_EQ(m_db->pendingRecordCount(), 0) << "the record made meanwhile is written";
    DownloadedViewCtrl::setReadAgainIntervalForTesting(0);
}

// A library on a disk mounted read-only is shown: its rows are listed and play, the page says it
// is read-only and why (the folder, the disk's refusal), and a box over the window says so once.
// Delete and Rename are each refused in a box with that reason: the rows stay, the file keeps its
// name and the library file its bytes. Once the disk takes writes the words go and changes are
// stored. Also run on a private X server with a window manager (library_page_unreadable_x_test).
TEST_F(LibraryPageTest, ALibraryOnAReadOnlyDiskIsShownAndItsChangesAreRefusedWithWhy)
{
    // Mounting and remounting a file system needs an effective user id of 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file system of the test's own needs root";
    const std::unique_ptr<SmallDisk> disk = storeAlphaAndBetaOnASmallDisk();
    ASSERT_TRUE(disk) << "tmpfs not mounted: " << strerror(errno);
    const QString file = m_folder + QStringLiteral("/Library.db");
    // Reads the whole library file, or gives an empty array when it cannot be opened.
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Taken while the disk is still writable, as the reference the file must keep.
    const QByteArray before = bytes();
    ASSERT_TRUE(disk->setReadOnly(true));

    // A main window is shown first, for the notice box to appear over.
    QMainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    m_db = std::make_unique<DataBaseManager>(m_folder);
    // Clears earlier reports, so that this test's read-only problem is told again and once.
    StoreProblems::resetForTesting();
    // Records the boxes shown from here on. It is made before the notice is installed, so the
    // first box is caught.
    BoxesOnScreen boxes;
    StoreProblemsNotice::install();
    DownloadedViewCtrl::setReadAgainIntervalForTesting(20);
    DownloadedViewCtrl &page = open();
    page.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view(), TestEnvironment::WindowWaitMs));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));

    // "(Read-only file system)" is the system's text for the write error. The folder is the disk's
    // mount folder.
    const QString why = QStringLiteral("The library is read-only, as the folder %1 cannot be written (Read-only file system)").arg(m_folder);
    const QString shown = why + QStringLiteral(". Its downloads are shown and can be played; nothing in it can be changed until it can be written.");
    const auto *said = page.view()->findChild<QLabel *>(QStringLiteral("LibraryUnreadable"));
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(WindowTexts::drawnText(said), shown);
    EXPECT_EQ(WindowTexts::wrappedWholeProblem(said, shown), QString());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 20000)) << "no box was shown";
    EXPECT_TRUE(boxes.seen().first().shown);
    // The box adds the library file's path to the page's text.
    EXPECT_EQ(boxes.seen().first().note, shown + QStringLiteral(" The library file is \"%1\".").arg(file));

    QStringList played;
    // Records the name of the item asked to play instead of opening a player.
    page.setPlayerOpener([&](const QList<std::shared_ptr<DownloadedItem>> &items, int index) { played << items.at(index)->fileName(); });
    // Row 1 is beta, the newer row on this disk.
    page.selectRows({1});
    page.playVideo();
    EXPECT_EQ(played, QStringList{QStringLiteral("beta")});

    const struct
    {
        const char *change;
        std::function<void()> ask;
        QString refused;
    } changes[] = {{"delete", [&] { page.deleteItem(nullptr); }, QStringLiteral("Nothing was deleted.")},
                   {"rename", [&] { page.renameTitle(nullptr); }, QStringLiteral("The file was not renamed.")}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        // Box count before this change, so exactly one new box can be required.
        const qsizetype seen = boxes.seen().size();
        page.selectRows({0});
        c.ask();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return boxes.seen().size() == seen + 1; }, 20000)) << "no box was shown";
        const BoxesOnScreen::Seen &box = boxes.seen().last();
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.title, QStringLiteral("The library cannot be changed"));
        EXPECT_EQ(box.message, c.refused);
        // The refusal box's note is only the reason plus a period, without the page's second
        // sentence or the file name.
        EXPECT_EQ(box.note, why + u'.');
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    }
    // The row's view controller may not exist. In that case no title field could have been opened
    // either.
    const auto row = page.displayNodeArr().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>();
    const QLineEdit *title = row ? row->getTitleTxtField() : nullptr;
    EXPECT_TRUE(!title || title->isReadOnly()) << "the title was opened for editing";
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/alpha.mp4")));
    // Neither refusal wrote to the library file.
    EXPECT_EQ(bytes(), before) << "the library file changed";

    // Once writes are allowed again, the page notices on its retry and drops its words.
    ASSERT_TRUE(disk->setReadOnly(false));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return page.readOnlyText().isEmpty(); }, 20000));
    EXPECT_FALSE(said->isVisible());
    // With the disk writable, a delete made straight through the store succeeds.
    EXPECT_TRUE(m_db->deleteDownloadedItem(*page.displayNodeArr().first()->downloadItem()));
    DownloadedViewCtrl::setReadAgainIntervalForTesting(0);
    // Leaves no store-problems listener set for later tests.
    StoreProblems::setListener({});
    // Page first, then store, for the same pointer order as in TearDown.
    m_page.reset();
    m_db.reset();
}

// The library's disk full to the last byte while the program runs: Delete, Delete All and
// Rename are refused in a box saying the disk is full before anything is asked (no delete
// question, no title opened for editing), and the rows, their files and the library file stay
// as they were. Once there is room the same delete is asked and done. Also run on a private X
// server with a window manager (library_page_unreadable_x_test).
TEST_F(LibraryPageTest, ALibraryOnAFullDiskRefusesAChangeBeforeAskingAndTouchesNothing)
{
    // Mounting the test's own file system needs an effective user id of 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file system of the test's own needs root";
    // The store on the old folder is closed before m_folder moves onto the 8m disk.
    m_db.reset();
    SmallDisk disk(m_folder + QStringLiteral("/disk"), "8m");
    ASSERT_TRUE(disk.mounted()) << "tmpfs not mounted: " << strerror(errno);
    m_folder += QStringLiteral("/disk");
    storeAlphaAndBeta();
    const QString file = m_folder + QStringLiteral("/Library.db");
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    QMainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    m_db = std::make_unique<DataBaseManager>(m_folder);
    BoxesOnScreen boxes;
    DownloadedViewCtrl &page = open();
    page.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view(), TestEnvironment::WindowWaitMs));
    ASSERT_EQ(rows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // A question that comes anyway is answered Delete, so that what follows it shows too.
    int asked = 0;
    // Counts delete questions and answers each with Delete from inside its loop. A question asked
    // before the refusal would then show up as a count above zero.
    DeleteModalWindowCtr::setRunHookForTesting([&asked](DeleteModalWindowCtr *w) {
        ++asked;
        QTimer::singleShot(0, w, [w] { w->deleteButtion(); });
    });
    // The disk is filled after the rows and the page exist, so the refusal comes from the running
    // program and not from a failed start.
    ASSERT_TRUE(disk.fill());
    // Taken after the fill, as the reference the library file must keep through the refused
    // changes.
    const QByteArray before = bytes();

    const struct
    {
        const char *change;
        std::function<void()> ask;
        QString refused;
    } changes[] = {{"delete", [&] { page.deleteItem(nullptr); }, QStringLiteral("Nothing was deleted.")},
                   {"delete all", [&] { page.deleteAll(nullptr); }, QStringLiteral("Nothing was deleted.")},
                   {"rename", [&] { page.renameTitle(nullptr); }, QStringLiteral("The file was not renamed.")}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        const qsizetype seen = boxes.seen().size();
        asked = 0;
        page.selectRows({0});
        c.ask();
        // Waits for any new box. The check below takes the first one after this change.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return boxes.seen().size() > seen; }, 20000)) << "no box was shown";
        // The refusal must come before any delete question.
        EXPECT_EQ(asked, 0) << "the delete question came before the refusal";
        const BoxesOnScreen::Seen &box = boxes.seen().at(seen);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.title, QStringLiteral("The library cannot be changed"));
        EXPECT_EQ(box.message, c.refused);
        // On a full disk the note is this single sentence, not a folder-based reason.
        EXPECT_EQ(box.note, QStringLiteral("The disk is full."));
        const auto row = page.displayNodeArr().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        const QLineEdit *title = row ? row->getTitleTxtField() : nullptr;
        EXPECT_TRUE(!title || title->isReadOnly()) << "the title was opened for editing";
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    }
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/alpha.mp4")));
    EXPECT_EQ(bytes(), before) << "the library file changed";

    // With room again, the same delete reaches the question (answered Delete by the hook) and
    // removes alpha before deleteItem returns.
    disk.makeRoom();
    page.selectRows({0});
    page.deleteItem(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("beta")});
    // The hook captures the local asked, so it is removed before that variable goes out of scope.
    DeleteModalWindowCtr::setRunHookForTesting(nullptr);
    m_page.reset();
    m_db.reset();
}

// A library an earlier build wrote (without the play list columns) on a disk mounted read-only is
// shown as a current one is: its rows, the page's words and the box saying it is read-only and
// why, never "could not be read"; the file keeps its bytes. Also run on a private X server with a
// window manager (library_page_unreadable_x_test).
TEST_F(LibraryPageTest, AnOlderLibraryOnAReadOnlyDiskIsShownAsACurrentOneIs)
{
    // Mounting the test's own file system needs an effective user id of 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file system of the test's own needs root";
    const std::unique_ptr<SmallDisk> disk = storeAlphaAndBetaOnASmallDisk();
    ASSERT_TRUE(disk) << "tmpfs not mounted: " << strerror(errno);
    const QString file = m_folder + QStringLiteral("/Library.db");
    QString error;
    // Rewrites the library file in the older layout without play-list columns, before the disk
    // turns read-only.
    ASSERT_TRUE(LibraryFixtures::makeBeforePlaylists(file, QStringLiteral("WAL"), &error)) << error.toStdString();
    // Reference bytes. Opening the file must not upgrade or touch it.
    const QByteArray before = LibraryFixtures::readFile(file);
    ASSERT_TRUE(disk->setReadOnly(true));

    QMainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    m_db = std::make_unique<DataBaseManager>(m_folder);
    StoreProblems::resetForTesting();
    BoxesOnScreen boxes;
    StoreProblemsNotice::install();
    DownloadedViewCtrl &page = open();
    page.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view(), TestEnvironment::WindowWaitMs));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // The same text as for a current library: it says read-only, never "could not be read".
    const QString shown = QStringLiteral("The library is read-only, as the folder %1 cannot be written (Read-only file system). Its "
                                         "downloads are shown and can be played; nothing in it can be changed until it can be written.")
                              .arg(m_folder);
    const auto *said = page.view()->findChild<QLabel *>(QStringLiteral("LibraryUnreadable"));
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(WindowTexts::drawnText(said), shown);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 20000)) << "no box was shown";
    // Delivers pending events, so that a second box, if one were posted, would be counted before
    // the size check.
    TestEnvironment::drainPostedEvents();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen().first().shown);
    EXPECT_EQ(boxes.seen().first().note, shown + QStringLiteral(" The library file is \"%1\".").arg(file));
    // The older layout was not rewritten on the read-only disk.
    EXPECT_EQ(LibraryFixtures::readFile(file), before) << "the library file changed";
    StoreProblems::setListener({});
    m_page.reset();
    m_db.reset();
}

// A file the program keeps and cannot use is named in a box over the main window with its
// reason, where the user looks (the Download page opens on the running list, not on the
// library's own words): a library file that is a folder or a FIFO, and a damaged settings file
// or one that is a folder; each once. Also run on a private X server with a window manager
// (library_page_unreadable_x_test).
TEST_F(LibraryPageTest, AStoreOrSettingsFileThatCannotBeUsedIsNamedInAWindow)
{
    // No store is open while the cases plant their files.
    m_db.reset();
    const QString file = m_folder + QStringLiteral("/Library.db");
    const QString settings = m_folder + QStringLiteral("/Settings.conf");
    // The name the damaged settings file is expected to be kept under.
    const QString aside = settings + QStringLiteral(".damaged");
    // Each case plants a bad library or settings file, triggers its use, and expects one box
    // naming it. An empty said means the expected note is built from what is found on disk.
    const struct
    {
        const char *name;
        std::function<void()> make;
        std::function<void()> use;
        QString said;
    } cases[] = {
        {"library a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, [&] { open(); },
         QStringLiteral("The library could not be read: the library file is a folder, not a file. It is read again as soon as "
                        "it can be. The library file is \"%1\".")
             .arg(file)},
        {"library a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }, [&] { open(); },
         QStringLiteral("The library could not be read: the library file is a FIFO, not a file. It is read again as soon as "
                        "it can be. The library file is \"%1\".")
             .arg(file)},
        {"damaged settings", [&] { ASSERT_TRUE(TestEnvironment::writeFile(settings, QByteArray("[General]\nkey=1\n\0\x9f\xff garbage", 27))); },
         [&] { UserDefaults damaged(settings); },
         QStringLiteral("The settings file \"%1\" is damaged: settings it does not hold whole are back at their first values. "
                        "The damaged file was kept as \"%2\".")
             .arg(settings, aside)},
        {"settings a folder", [&] { ASSERT_TRUE(QDir().mkpath(settings)); }, [&] { UserDefaults folder(settings); }, {}},
    };
    // Shown once for all cases, as the window the boxes appear over.
    QMainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::WindowWaitMs));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a clean folder. Both the folder and the file removal run, since
        // the previous case may have left either kind at these names.
        m_page.reset();
        m_db.reset();
        QDir(file).removeRecursively();
        QFile::remove(file);
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        // Also clears any kept or moved copies of the settings file. QDir::System includes entries
        // such as FIFOs.
        for (const QString &f : QDir(m_folder).entryList({QStringLiteral("Settings.conf*")}, QDir::AllEntries | QDir::System)) {
            QDir(m_folder + u'/' + f).removeRecursively();
            QFile::remove(m_folder + u'/' + f);
        }
        // An ASSERT inside the lambda returns only from the lambda, so its failure is checked here
        // to stop the case.
        ASSERT_NO_FATAL_FAILURE(c.make());
        m_db = std::make_unique<DataBaseManager>(m_folder);
        // Fresh report state and a fresh box recorder for every case, so each case expects exactly
        // one box.
        StoreProblems::resetForTesting();
        BoxesOnScreen boxes;
        StoreProblemsNotice::install();
        // Opening the page reads the library. Constructing UserDefaults on the file reads the
        // settings.
        c.use();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !boxes.seen().isEmpty(); }, 20000)) << "no box was shown";
        // Delivers pending events first, so that any duplicate box would already be counted.
        TestEnvironment::drainPostedEvents();
        ASSERT_EQ(boxes.seen().size(), 1);
        const BoxesOnScreen::Seen &box = boxes.seen().first();
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.message, QStringLiteral("A file the program keeps could not be used."));
        if (!c.said.isEmpty()) {
            EXPECT_EQ(box.note, c.said);
        } else {
            // A settings folder is moved aside under a name starting "Settings.conf.refused-". The
            // note must name that exact path.
            const QStringList moved = QDir(m_folder).entryList({QStringLiteral("Settings.conf.refused-*")}, QDir::AllEntries);
            ASSERT_EQ(moved.size(), 1);
            EXPECT_EQ(box.note, QStringLiteral("The settings file \"%1\" is a folder, not a file: the settings are at their first "
                                               "values. It was moved to \"%2\".")
                                    .arg(settings, m_folder + u'/' + moved.first()));
        }
        // Told once: found again (the library is read again while it cannot be), it is said no more.
        StoreProblems::report(box.note);
        TestEnvironment::drainPostedEvents();
        EXPECT_EQ(boxes.seen().size(), 1);
    }
    // The last case's files are removed and no listener is left set.
    StoreProblems::setListener({});
    m_page.reset();
    QDir(file).removeRecursively();
    QFile::remove(file);
}

// Checks that a thumbnail answer changes an item only when the list type, the identifier and the
// video path all fit it, and that the result is stored.
TEST_F(LibraryPageTest, ThumbnailAnswersReachOnlyTheirOwnItem)
{
    store({{QStringLiteral("clip")}});
    DownloadedViewCtrl &page = open();
    const auto item = page.downloadedNodeArr().constFirst()->downloadItem();
    struct Case
    {
        const char *what;
        QString video;
        qint64 id;
        int type;
        bool taken;
    };
    // The matching case is last. Every earlier case compares against the untouched path, so a
    // wrong acceptance would show.
    const QList<Case> cases = {
        {"other list's type", item->filePath(), item->downloadID(), 0, false},
        {"negative identifier", item->filePath(), -1, 1, false},
        {"unknown file", m_folder + QStringLiteral("/other.mp4"), item->downloadID(), 1, false},
        {"own item", item->filePath(), item->downloadID(), 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A distinct thumbnail path per case, built from its description, so a leftover value
        // cannot pass for a new one.
        const QString thumb = m_folder + QStringLiteral("/thumb-") + QString::fromLatin1(c.what) + QStringLiteral(".jpg");
        page.getThumbnailPath(thumb, c.video, c.id, c.type);
        // Only the last case must leave its path on the item.
        EXPECT_EQ(item->thumbnailPath() == thumb, c.taken);
    }
    // Written to the database.
    const auto stored = m_db->getAllDownloadedItems();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->constFirst()->thumbnailPath(), item->thumbnailPath());
}

} // namespace

namespace {

// The page as the user sees it: an expanded play list, a row being converted and a row whose
// file is gone. Saved as a picture when FENNIX_GRAB_DIR names a folder.
TEST_F(LibraryPageTest, RightClickOnTheTitleShowsTheListMenu)
{
    // One row with a media file written next, so the row is not shown as missing.
    store({{QStringLiteral("Mountain lake at dawn"), QString(), 0, 754, 48234496, QStringLiteral("https://video.example.org/lake"), 5}});
    QFile media(m_folder + QStringLiteral("/Mountain lake at dawn.mp4"));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write(QByteArray(1024, 'x'));
    media.close();
    DownloadedViewCtrl &page = open();
    page.view()->resize(860, 400);
    page.view()->show();
    // A refresh after show, then event processing, so the row's view exists and is laid out before
    // the click.
    page.refreshDownloadedTableView();
    QApplication::processEvents();
    ASSERT_EQ(page.numberOfRowsInTableView(), 1);
    // The helper returns an empty string when the right click on the title shows the expected
    // menu, and a description otherwise.
    EXPECT_EQ(RowTitleMenu::rightClickTitle(page.tableView(),
                                            page.displayNodeArr().first()->downloadingItemViewCtr<DownloadedItemViewCtrl>()),
              QString());
    // A right click selects the row, as anywhere else on it.
    EXPECT_EQ(page.tableView()->selectedRowList(), QList<int>{0});
}

TEST_F(LibraryPageTest, RowsOfEveryKindAreLaidOutInTheViewport)
{
    // Three single items, play list C with three lectures, and a last item whose file is never
    // written.
    const QList<Entry> library = {{QStringLiteral("Mountain lake at dawn"), QString(), 0, 754, 48234496,
                                   QStringLiteral("https://video.example.org/lake"), 500},
                                  {QStringLiteral("Lecture 1 - Introduction"), QStringLiteral("C"), 1, 2710, 163577856,
                                   QStringLiteral("https://video.example.org/c1"), 400},
                                  {QStringLiteral("Lecture 2 - Sorting"), QStringLiteral("C"), 2, 3012, 181403648,
                                   QStringLiteral("https://video.example.org/c2"), 390},
                                  {QStringLiteral("Lecture 3 - Graphs"), QStringLiteral("C"), 3, 2544, 150994944,
                                   QStringLiteral("https://video.example.org/c3"), 380},
                                  {QStringLiteral("City timelapse"), QString(), 0, 95, 20971520,
                                   QStringLiteral("https://video.example.org/city"), 100},
                                  {QStringLiteral("Removed concert recording"), QString(), 0, 4211, 734003200,
                                   QStringLiteral("https://video.example.org/gone"), 50}};
    store(library);
    // Files and thumbnails for all but the last item.
    const QList<QColor> colours = {QColor(70, 130, 180), QColor(46, 139, 87), QColor(205, 133, 63),
                                   QColor(147, 112, 219), QColor(220, 20, 60)};
    // Stops one short of the end, so the last item keeps no file and no thumbnail.
    for (int i = 0; i + 1 < library.size(); ++i) {
        QFile media(m_folder + QLatin1Char('/') + library[i].name + QStringLiteral(".mp4"));
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        media.write(QByteArray(1024, 'x'));
        QImage thumb(160, 90, QImage::Format_RGB32);
        thumb.fill(colours[i]);
        // Thumbnails are saved as thumb0 to thumb4, by library position.
        ASSERT_TRUE(thumb.save(m_folder + QStringLiteral("/thumb%1.png").arg(i)));
    }
    // Date Descending is set before open(), so the page starts in that order.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Date"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Descending"));
    DownloadedViewCtrl &page = open();
    // Thumbnails are matched to nodes by name, since the node list order need not follow the
    // library list.
    for (const DownloadNode::Ptr &node : page.downloadedNodeArr()) {
        const auto item = node->downloadItem();
        for (int k = 0; k + 1 < library.size(); ++k)
            if (item->fileName() == library[k].name)
                item->setThumbnailPath(m_folder + QStringLiteral("/thumb%1.png").arg(k));
        // Lectures are set to 720 and the other items to 1080.
        item->setResolution(item->fileName().startsWith(QLatin1String("Lecture")) ? 720 : 1080);
        // City timelapse is given a running conversion at 42%, so its row shows the task face.
        if (item->fileName() == QLatin1String("City timelapse")) {
            item->setTaskStatus(DownloadedItem::TaskRunning);
            item->setStatus(DownloadedItem::StatusMarkedForConvert);
            item->setPercent(42);
            item->setTaskStateStr(QStringLiteral("Converting..."));
            item->setTask2StateStr(QStringLiteral("00:01:12 left"));
        }
    }
    // Expanding C shows its three lectures as three rows, header included. With the three single
    // items that gives six rows.
    groupOf(page, QStringLiteral("C"))->setIsExtend(true);
    QWidget *view = page.view();
    view->resize(860, 640);
    view->show();
    page.refreshDownloadedTableView();
    // Row 0 is selected so the picture includes a selection.
    page.selectRows({0});
    QApplication::processEvents();

    // Three single items and three lecture rows.
    ASSERT_EQ(page.numberOfRowsInTableView(), 6);
    // Every row's view sits in the viewport at its row's place and height.
    for (int row = 0; row < page.numberOfRowsInTableView(); ++row) {
        SCOPED_TRACE(row);
        const DownloadNode::Ptr node = page.displayNodeArr()[row];
        auto ctrl = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
        ASSERT_TRUE(ctrl);
        ASSERT_TRUE(ctrl->isViewLoaded());
        EXPECT_TRUE(ctrl->view()->isVisible());
        EXPECT_EQ(ctrl->view()->parentWidget(), page.tableView()->viewport());
        // Each row's view must sit at its row's place and height in the viewport.
        EXPECT_EQ(ctrl->view()->y(), page.tableView()->rowViewportPosition(row));
        EXPECT_EQ(ctrl->view()->height(), page.heightOfRow(row));
        const bool missing = node->downloadItem()->fileName() == QLatin1String("Removed concert recording");
        // Only the item without a written file counts as missing.
        EXPECT_EQ(ctrl->isLocalFileShownMissing(), missing);
        EXPECT_EQ(ctrl->isShowingTaskFace(), node->downloadItem()->fileName() == QLatin1String("City timelapse"));
    }
    EXPECT_EQ(page.displayItemCount(), 6);

    // The picture is saved only when the variable names a folder. The folder is created if needed.
    const QByteArray grabDir = qgetenv("FENNIX_GRAB_DIR");
    if (!grabDir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(grabDir));
        EXPECT_TRUE(view->grab().save(QString::fromLocal8Bit(grabDir) + QStringLiteral("/library-page.png")));
    }
}

// A search typed after scrolling down shrinks the list below the old scroll offset: only the
// rows in sight get views, never one for every row found.
TEST_F(LibraryPageTest, OnlyRowsInSightGetViewsAfterScrollingAndSearching)
{
    // One scenario: library size, scroll position before searching, and search text.
    struct Case
    {
        int rows;
        double scroll; // fraction of the way down before the search
        QString filter;
    };
    // With 2100 rows, every seventh name is "silent clip" (0, 7, … 2093), so "silent" matches 300
    // rows. "clip 1" matches by substring, including names such as "silent clip 14".
    const Case cases[] = {
        {2100, 1.0, QStringLiteral("silent")},
        {2100, 1.0, QStringLiteral("no such clip")},
        {2100, 0.5, QStringLiteral("silent")},
        {2100, 1.0, QStringLiteral("clip 1")},
        {2100, 0.0, QString()},
        {2100, 1.0, QString()},
        {35, 1.0, QStringLiteral("silent")},
        {35, 0.0, QStringLiteral("clip")},
    };
    // Numbers a separate folder per case, so each case gets a fresh store and libraries never
    // accumulate.
    int libraries = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 rows, scrolled %2, search \"%3\"").arg(c.rows).arg(c.scroll).arg(c.filter).toStdString());
        m_page.reset();
        // A new subfolder with its own store per case.
        const QString folder = m_folder + QStringLiteral("/library%1").arg(++libraries);
        QDir().mkpath(folder);
        m_db = std::make_unique<DataBaseManager>(folder);
        ASSERT_TRUE(m_db->loadDataBase());
        int matching = 0;
        for (int i = 0; i < c.rows; ++i) {
            DownloadedItem item;
            const QString name = (i % 7 == 0 ? QStringLiteral("silent clip %1") : QStringLiteral("clip %1")).arg(i);
            item.setFilePath(folder + QLatin1Char('/') + name + QStringLiteral(".mp4"));
            ASSERT_GE(m_db->insertDownloadedItem(item), 1);
            // Expected row count, counted with the same case-sensitive contains as the name list.
            matching += (c.filter.isEmpty() || name.contains(c.filter)) ? 1 : 0;
        }
        DownloadedViewCtrl &page = open();
        QWidget *view = page.view();
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
        QScrollBar *bar = page.tableView()->verticalScrollBar();
        // 0.0 leaves the list at the top, and 1.0 moves it to the bottom before the search.
        bar->setValue(int(bar->maximum() * c.scroll));
        QApplication::processEvents();
        search(c.filter);

        QWidget *viewport = page.tableView()->viewport();
        // Rows that fit whole in the viewport plus two, for the rows cut at the top and bottom
        // edges.
        const int fit = viewport->height() / DownloadedItemViewCtrl::RowHeight + 2;
        int loaded = 0;
        // Counts loaded views over the whole node list, so views left over from earlier passes are
        // included.
        for (const DownloadNode::Ptr &node : page.downloadedNodeArr())
            if (auto ctrl = node->downloadingItemViewCtr<DownloadedItemViewCtrl>(); ctrl && ctrl->isViewLoaded())
                ++loaded;
        // Counts only displayed rows whose views are loaded and not hidden.
        int shown = 0;
        for (const DownloadNode::Ptr &node : page.displayNodeArr()) {
            auto ctrl = node->downloadingItemViewCtr<DownloadedItemViewCtrl>();
            if (!ctrl || !ctrl->isViewLoaded() || ctrl->view()->isHidden())
                continue;
            ++shown;
            // A shown view lies inside the viewport.
            EXPECT_LT(ctrl->view()->y(), viewport->height());
            EXPECT_GT(ctrl->view()->y() + ctrl->view()->height(), 0);
        }
        EXPECT_EQ(page.numberOfRowsInTableView(), matching);
        // At least the rows that fit whole, or every match when fewer match.
        EXPECT_GE(shown, qMin(matching, viewport->height() / DownloadedItemViewCtrl::RowHeight));
        EXPECT_LE(shown, qMin(matching, fit));
        // Views made at the top, at the place scrolled to, and after the search: nothing more.
        EXPECT_LE(loaded, 3 * fit);
    }
}

} // namespace

// A test of two static helpers that needs no fixture.
TEST(DownloadedViewCtrlHelpers, FinishedItemStatisticsAndEndingAModalWindow)
{
    auto item = std::make_shared<DownloadedItem>();
    item->setFilePath(QStringLiteral("/videos/song.webm"));
    item->setTime(45);
    item->setResolution(360);
    QVHPHelper &helper = QVHPHelper::share();
    // The helper's counters are shared, so only the increase from one call is checked, not
    // absolute values.
    const qint64 formats = helper.count("Id_Vid_Format", "Id_Vid_Format_WEBM");
    const qint64 lengths = helper.count("Id_Vid_Length", "Id_Vid_Length_1");
    const qint64 resolutions = helper.count("Id_Vid_Resolution", "Id_Vid_Resolution_360P");
    // One call is expected to raise three counters: the format key for the .webm file, length key
    // _1 for 45 seconds, and resolution key 360P.
    DownloadedViewCtrl::halvornHelper(*item);
    EXPECT_EQ(helper.count("Id_Vid_Format", "Id_Vid_Format_WEBM"), formats + 1);
    EXPECT_EQ(helper.count("Id_Vid_Length", "Id_Vid_Length_1"), lengths + 1);
    EXPECT_EQ(helper.count("Id_Vid_Resolution", "Id_Vid_Resolution_360P"), resolutions + 1);

    // A modal window ended from outside returns as cancelled and leaves the screen.
    QDialog dialog;
    // A zero-delay timer runs inside exec(), ending the dialog from outside its own buttons.
    QTimer::singleShot(0, &dialog, [&dialog] { DownloadedViewCtrl::cancelDidEndDelete(&dialog); });
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    // Also called with null. The test expects it to return without effect.
    DownloadedViewCtrl::cancelDidEndDelete(nullptr);
}

