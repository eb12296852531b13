#pragma once

#include "downloads/DataBaseManager.h"
#include "library/DownloadedViewCtrl.h"
#include "library/ThumbnailServerWraper.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A fresh library under the test home: its own folder and database, thumbnails that make no
// pictures, and the list sorted by name, ascending. Fixtures that own a page drop it in their
// TearDown before calling this one's.
class LibraryStoreFixture : public ::testing::Test
{
protected:
    explicit LibraryStoreFixture(QString folderPrefix) : m_folderPrefix(std::move(folderPrefix)) {}

    void SetUp() override;
    void TearDown() override;

    // A stored row for a file of 1 KB written at path.
    void storeFile(const QString &path);
    // The library page on its own as the active window, its stored rows shown.
    void showActivePage(std::unique_ptr<DownloadedViewCtrl> &page);

    QString m_folder;
    std::unique_ptr<DataBaseManager> m_db;
    std::unique_ptr<ThumbnailServerWraper> m_thumbnails;

private:
    QString m_folderPrefix;
};
