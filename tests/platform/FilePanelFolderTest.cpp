#include "platform/FilePanelFolder.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A panel opens where the user last took a file from while that folder exists, else in the
// user's folder for the kind of file, else at home; never in the working directory.
TEST(FilePanelFolder, OpensInTheLastFolderUsedElseTheUsersFolderForTheKind)
{
    const QString home = TestEnvironment::home();
    QDir(home).mkpath(QStringLiteral("Videos"));
    QDir(home).mkpath(QStringLiteral("Documents"));
    QDir(home + QStringLiteral("/Music")).removeRecursively();
    QTemporaryDir elsewhere;
    const QString gone = elsewhere.filePath(QStringLiteral("gone"));
    using K = FilePanelFolder::Kind;
    const struct
    {
        const char *name;
        QString stored; // under the key before the panel opens
        K kind;
        QString opens;
    } cases[] = {
        {"nothing stored, videos", {}, K::Videos, home + QStringLiteral("/Videos")},
        {"nothing stored, documents", {}, K::Documents, home + QStringLiteral("/Documents")},
        {"nothing stored, no music folder", {}, K::Music, home},
        {"the last folder used", elsewhere.path(), K::Videos, elsewhere.path()},
        {"the last folder since removed", gone, K::Documents, home + QStringLiteral("/Documents")},
        {"a relative name stored", QStringLiteral("Videos"), K::Music, home},
    };
    const QString key = QStringLiteral("TestPanelFolder");
    for (const auto &c : cases) {
        UserDefaults::standard().setString(key, c.stored);
        EXPECT_EQ(FilePanelFolder::folderFor(key, c.kind), c.opens) << c.name;
        EXPECT_NE(FilePanelFolder::folderFor(key, c.kind), QDir::currentPath()) << c.name;
    }

    // A chosen file is remembered by its folder, a chosen folder by itself.
    QFile file(elsewhere.filePath(QStringLiteral("clip.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FilePanelFolder::remember(key, file.fileName());
    EXPECT_EQ(FilePanelFolder::folderFor(key, K::Music), elsewhere.path());
    FilePanelFolder::remember(key, home + QStringLiteral("/Documents"));
    EXPECT_EQ(FilePanelFolder::folderFor(key, K::Videos), home + QStringLiteral("/Documents"));
}
