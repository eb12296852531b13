/*
 * Builds a fresh library for each test. SetUp makes a folder under the test home, opens a database
 * in it, makes a thumbnail server with false and sets the list's sort to name, ascending.
 * storeFile writes a 1 KB file and inserts a row for it. showActivePage builds the page over that
 * same database and thumbnail server, shows it as the active window and loads the rows. So SetUp
 * must run before either helper.
 */
#include "LibraryStoreFixture.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include "downloads/DownloadedItem.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUuid>

void LibraryStoreFixture::SetUp()
{
    // The UUID in the name gives each test a folder and database of its own; Id128 writes it as 32
    // hex digits, with no braces or dashes.
    m_folder = TestEnvironment::home() + QLatin1Char('/') + m_folderPrefix + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(m_folder);
    m_db = std::make_unique<DataBaseManager>(m_folder);
    ASSERT_TRUE(m_db->loadDataBase());
    m_thumbnails = std::make_unique<ThumbnailServerWraper>(false);
    // The sort is set before any page exists, so a page reads its rows in a known order.
    UserDefaults::standard().setString(QStringLiteral("SortByKey"), QStringLiteral("Name"));
    UserDefaults::standard().setString(QStringLiteral("SortByOrder"), QStringLiteral("Ascending"));
}

void LibraryStoreFixture::storeFile(const QString &path)
{
    ASSERT_TRUE(TestEnvironment::writeFile(path, QByteArray(1024, 'x')));
    DownloadedItem item;
    item.setFilePath(path);
    item.setPageURL(QStringLiteral("https://video.example.org/lake"));
    item.setAddDate(QDateTime::currentDateTimeUtc());
    // A result of 1 or more is taken to mean the row was stored.
    ASSERT_GE(m_db->insertDownloadedItem(item), 1);
}

void LibraryStoreFixture::showActivePage(std::unique_ptr<DownloadedViewCtrl> &page)
{
    page = std::make_unique<DownloadedViewCtrl>(m_db.get(), m_thumbnails.get());
    QWidget *view = page->view();
    view->resize(860, 400);
    view->show();
    view->activateWindow();
    // The page must be the active window before the rows are loaded; processEvents then runs the
    // work that loading queued.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view, TestEnvironment::WindowWaitMs));
    page->refreshDownloadedTableView();
    QApplication::processEvents();
}

void LibraryStoreFixture::TearDown()
{
    // The thumbnail server goes before the database, the reverse of the order SetUp made them in.
    m_thumbnails.reset();
    m_db.reset();
}
