/*
 * Starts the program as a user's launch does, and finds the Download page's running list in it.
 * launch sets up the page factories and registration, then makes and launches the AppDelegate.
 * runningList reaches the list through the main window's Download page. shownRunningList waits for
 * the window and then polls for the list.
 */
#include "LaunchedProgram.h"

#include "controls/DownloadTableView.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/DownloadingViewCtr.h"
#include "library/DownloadedViewCtrl.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/MainWindowPage.h"
#include "shell/ShellRegistry.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace LaunchedProgram {

std::unique_ptr<AppDelegate> launch()
{
    // Off, so closing the main window in a test does not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    setLibraryPageFactory([] { return std::make_unique<DownloadedViewCtrl>(); });
    registerDownloadPage();
    AppDelegate::initializeClass();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->launch();
    return delegate;
}

DownloadingViewCtr *runningList(AppDelegate &delegate)
{
    auto *page = dynamic_cast<DownloadPageInterface *>(delegate.mainWindowCtrl()->page(ShellRegistry::Download));
    return page ? dynamic_cast<DownloadingViewCtr *>(page->downloadingViewCtr()) : nullptr;
}

DownloadingViewCtr *shownRunningList(AppDelegate &delegate, int timeoutMs)
{
    if (!QTest::qWaitForWindowExposed(delegate.mainWindow(), timeoutMs))
        return nullptr;
    DownloadingViewCtr *list = nullptr;
    // Polled, because the window can be exposed before the page and its table exist; each try
    // looks the list up again.
    const bool shown = QTest::qWaitFor([&] {
        list = runningList(delegate);
        return list && list->tableView() && list->tableView()->isVisible();
    },
                                       timeoutMs);
    return shown ? list : nullptr;
}

} // namespace LaunchedProgram
