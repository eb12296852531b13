#include "converter/ConverterPageRegistration.h"

#include "converter/ConvFromatController.h"
#include "converter/ConverterViewCtrl.h"
#include "downloads/DownloadPageRegistration.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "platform/log/ScribletLogger.h"
#include "shell/ShellRegistry.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"

namespace {

// A conversion or a join cut short beyond any clean-up (the machine stopped) left its output
// under its unfinished name: never listed, never taken for a finished file, removed here.
void removeUnfinishedOutputs()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString converted = defaults.stringForKey(QStringLiteral("convertedPath"));
    const QString downloaded = defaults.stringForKey(QStringLiteral("downloadedSavePath"));
    QStringList removed;
    for (const QString &folder : {converted.isEmpty() ? AppPaths::convertedFolder() : converted, downloaded})
        removed += SwiftcarryProtocol::removeUnfinishedOutputs(folder);
    if (!removed.isEmpty())
        ScribletLogInfo(QStringLiteral("removed the unfinished output of runs cut short: %1").arg(removed.join(QStringLiteral(", "))));
}

} // namespace

void registerConverterPage()
{
    ShellRegistry::registerPage(ShellRegistry::Convert, [] { return std::make_unique<ConverterViewCtrl>(); });
    ShellRegistry::registerStep(QStringLiteral("WindowShown"), [] { removeUnfinishedOutputs(); });
    setFormatSheetFactory([](QWidget *parent) -> FormatSheetHandoff * { return new ConvFromatController(nullptr, parent); });
}
