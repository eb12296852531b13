#include "downloads/DownloadPageRegistration.h"

#include "downloads/DataBaseManager.h"
#include "downloads/DownloadViewCtrl.h"
#include "downloads/store/LibrarySchema.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "reelgrab/QVReelgrabPostProcessor.h"
#include "shell/ShellRegistry.h"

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
void removeLeftOverJoins()
{
    // A listed download's hidden file is its own: a run killed once the engine had the file
    // whole, before it took its name, left it for the next run to name.
    const std::optional<QStringList> listed = LibrarySchema::queuedTaskIds(DataBaseManager::defaultManager().databasePath());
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
