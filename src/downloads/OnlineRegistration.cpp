/*
 * Registers the Online page, a TimeScheduler options window and a step run once the main window
 * has loaded. That step clears stored site passwords, then gives the scheduler two commands and
 * starts it. The commands find an item by title in the main window's "Download" menu and trigger
 * it, the same path a user's click takes. A menu title matches when, with '&' markers removed, it
 * equals the localized or English text, or when the action's data string equals the English text.
 */
#include "downloads/OnlineRegistration.h"

#include "downloads/NavSiteViewCtrl.h"
#include "downloads/OnlineViewCtrl.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SitesNodeManager.h"
#include "downloads/TimeSchedulerManager.h"
#include "downloads/TimeSchedulerOptionWinCtrl.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngineSandbox.h"
#include "platform/log/ScribletLogger.h"
#include "shell/ShellRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// Removes every '&' mnemonic marker, so "&Download" becomes "Download" and "A&&B" becomes "AB".
QString plainTitle(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('&'));
    return t;
}

bool matches(const QAction *a, const char *english)
{
    const QString title = plainTitle(a->text());
    return title == MainBundle::localizedString(english) || title == QString::fromLatin1(english) ||
           a->data().toString() == QString::fromLatin1(english);
}

} // namespace

// Searches only top-level actions that own a menu and match "Download", and only that menu's
// direct items; the first matching item is triggered. A null bar, or no match, gives false.
bool SchedulerMenuCommands::trigger(QMenuBar *bar, const QString &itemTitle)
{
    if (!bar)
        return false;
    const QByteArray english = itemTitle.toLatin1();
    for (QAction *top : bar->actions()) {
        if (!top->menu() || !matches(top, "Download"))
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (matches(item, english.constData())) {
                item->trigger();
                return true;
            }
        }
    }
    return false;
}

// Tries each top-level main window in turn and stops at the first whose menu bar held the item;
// false when none did.
bool SchedulerMenuCommands::triggerInApplication(const QString &itemTitle)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(w))
            if (trigger(main->menuBar(), itemTitle))
                return true;
    return false;
}

void registerOnlinePage()
{
    // Before the first page is made: as root the engine would otherwise end the application.
    if (WebEngineSandbox::disableForRoot())
        ScribletLogInfo(QString::fromLatin1(WebEngineSandbox::logLine()));
    ShellRegistry::registerPage(ShellRegistry::Online, [] {
        return std::make_unique<OnlineViewCtrl>(UserDefaults::standard());
    });
    ShellRegistry::registerWindow(QStringLiteral("TimeScheduler"), [](QWidget *mainWindow) {
        // Made on first use and kept, like the other secondary windows.
        static QPointer<TimeSchedulerOptionWinCtrl> window;
        // The QPointer turns null if the window is destroyed, and a new one is then made on the
        // next call, parented to that call's main window.
        if (!window)
            window = new TimeSchedulerOptionWinCtrl(UserDefaults::standard(), TimeSchedulerManager::share(),
                                                    [] { return TimeSchedulerManager::share().now(); }, mainWindow);
        window->runModal();
    });
    ShellRegistry::registerStep(QStringLiteral("MainWindowLoaded"), [] {
        // Not only once the Online page is opened: the settings file must lose them now.
        SitesNodeManager(UserDefaults::standard()).forgetStoredPasswords();
        TimeSchedulerManager &scheduler = TimeSchedulerManager::share();
        // The first command resumes and the second pauses; whether an item was found is not used.
        scheduler.setCommands([] { SchedulerMenuCommands::triggerInApplication(QStringLiteral("Resume All")); },
                              [] { SchedulerMenuCommands::triggerInApplication(QStringLiteral("Pause All")); });
        // Started only after the commands are set, so it never runs without them.
        scheduler.start();
    });
}
