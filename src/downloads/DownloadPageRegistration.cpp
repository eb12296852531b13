#include "downloads/DownloadPageRegistration.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadViewCtrl.h"
#include "platform/AppPaths.h"
#include "platform/SafeFileReader.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "reelgrab/QVReelgrabPostProcessor.h"
#include "shell/ShellRegistry.h"

#include <QFile>

#include <sqlite3.h>

#include <optional>

namespace {
std::function<std::unique_ptr<LibraryHandoff>()> &libraryFactory()
{
    static std::function<std::unique_ptr<LibraryHandoff>()> factory;
    return factory;
}
std::function<FormatSheetHandoff *(QWidget *)> &sheetFactory()
{
    static std::function<FormatSheetHandoff *(QWidget *)> factory;
    return factory;
}

// A helper killed while a tool joined its pieces (beyond its own clean-up) left the join's
// hidden output beside the downloads; no helper of this start writes yet, and one that does
// holds a lock on its output.
// The task ids of the listed downloads (the queue's rows); nullopt when the queue cannot be
// read.
std::optional<QStringList> listedDownloadIds()
{
    const QString path = DataBaseManager::defaultManager().databasePath();
    QStringList ids;
    // A FIFO or a folder there is no queue: opening one could wait for ever.
    if (!SafeFileReader::isRegularOrMissing(path))
        return std::nullopt;
    if (!QFile::exists(path))
        return ids;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    const bool read = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                      && sqlite3_prepare_v2(db, "SELECT GUID FROM Downloading", -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (read && (rc = sqlite3_step(st)) == SQLITE_ROW)
        if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
            ids << QString::fromUtf8(text, sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!read || rc != SQLITE_DONE)
        return std::nullopt;
    return ids;
}

void removeLeftOverJoins()
{
    // A listed download's hidden file is its own: a run killed once the engine had the file
    // whole, before it took its name, left it for the next run to name.
    const std::optional<QStringList> listed = listedDownloadIds();
    if (!listed) {
        ScribletLogInfo(QStringLiteral("the queue could not be read: unfinished joins are left for now"));
        return;
    }
    const QString saved = UserDefaults::standard().stringForKey(QStringLiteral("downloadedSavePath"));
    const QStringList removed = QVReelgrabPostProcessor::removeLeftOverOutputs(saved.isEmpty() ? AppPaths::defaultDownloadFolder() : saved, *listed);
    if (!removed.isEmpty())
        ScribletLogInfo(QStringLiteral("removed the unfinished output of joins cut short: %1").arg(removed.join(QStringLiteral(", "))));
}
} // namespace

void setFormatSheetFactory(std::function<FormatSheetHandoff *(QWidget *parent)> factory)
{
    sheetFactory() = std::move(factory);
}

FormatSheetHandoff *makeFormatSheet(QWidget *parent)
{
    const auto &factory = sheetFactory();
    return factory ? factory(parent) : nullptr;
}

void setLibraryPageFactory(std::function<std::unique_ptr<LibraryHandoff>()> factory)
{
    libraryFactory() = std::move(factory);
}

void registerDownloadPage()
{
    ShellRegistry::registerPage(ShellRegistry::Download, [] {
        const auto &factory = libraryFactory();
        return std::make_unique<DownloadViewCtrl>(factory ? factory() : nullptr);
    });
    ShellRegistry::registerStep(QStringLiteral("WindowShown"), [] { removeLeftOverJoins(); });
}
