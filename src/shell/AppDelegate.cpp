#include "shell/AppDelegate.h"

#include "controls/PlainGlyphsTranslator.h"
#include "controls/PlainToolTips.h"
#include "outside/kelvra/QVHPHelper.h"
#include "platform/log/ScribletLogger.h"
#include "outside/stallwick/Stallwick.h"
#include "platform/AppPaths.h"
#include "platform/DesktopNotification.h"
#include "platform/Dispatch.h"
#include "platform/MacOSXManager.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ProcessRegistry.h"
#include "platform/StoreProblems.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "shell/AppLaunchSettings.h"
#include "shell/CommonFun.h"
#include "shell/CommonFunDesktop.h"
#include "shell/FailedDownloadLog.h"
#include "shell/FileManagerRequest.h"
#include "shell/MGMessageBox.h"
#include "shell/MainWindowCtrl.h"
#include "shell/QuitCheckDialogboxController.h"
#include "shell/ShellDialog.h"
#include "shell/ShellRegistry.h"
#include "shell/URLHandOff.h"
#include "shell/WKDataColleciton.h"
#include "shell/WindowsInWorkArea.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace {

AppDelegate *g_shared = nullptr;
std::function<bool()> g_driverInstalled;
std::function<bool()> g_driverUninstall;

QString productLogPath()
{
    return ScribletLogger::defaultLogger().filePath();
}

} // namespace

void AppDelegate::initializeClass()
{
    UserDefaults &defaults = UserDefaults::standard();
    AppLaunchSettings::registerAndImport(defaults, MainBundle::infoDictionary());
    // Scroll bars stay visible, as the pages are drawn for them.
    defaults.setString(QStringLiteral("AppleShowScrollBars"), QStringLiteral("Always"));
    defaults.synchronize();
}

void AppDelegate::setAudioDriverHooks(std::function<bool()> installed, std::function<bool()> uninstall)
{
    g_driverInstalled = std::move(installed);
    g_driverUninstall = std::move(uninstall);
}

AppDelegate::AppDelegate()
{
    g_shared = this;
    // Tips name titles and paths: shown as text, wrapped inside the screen.
    PlainToolTips::install();
    // Texts shown with glyphs the desktop has: no box for a character no font draws.
    PlainGlyphsTranslator::install();
    // Every window opens where its frame and title bar can be reached, down to 800x600.
    WindowsInWorkArea::install();
    if (qApp)
        qApp->installEventFilter(this);
    startQVHelper();
    // No left-over tool to end: every child process dies with the process that started it
    // (ProcessRegistry), and nothing else is ever ended.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate()
{
    if (m_bugSplat)
        m_bugSplat->uninstall();
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return g_shared;
}

void AppDelegate::startQVHelper()
{
    try {
        QVHPHelper::share().startHelper();
        QVHPHelper::share().setDataCollectPID(MainBundle::infoString(QStringLiteral("PID")));
    } catch (const std::exception &e) {
        ScribletLogInfo(QStringLiteral("[QVAppDelegate startQVHelper] exception:%1!").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        ScribletLogInfo(QStringLiteral("[QVAppDelegate startQVHelper] exception:unknown!"));
    }
}

void AppDelegate::launch()
{
    awakeFromNib();
    applicationWillFinishLaunching();
    applicationDidFinishLaunching();
}

void AppDelegate::awakeFromNib()
{
    m_mainWindowCtrl = std::make_unique<MainWindowCtrl>();
    connect(m_mainWindowCtrl.get(), &MainWindowCtrl::quitRequested, this, &AppDelegate::terminate);
    m_mainWindowCtrl->setCloseGuard([this] { return m_quitDecided || applicationShouldTerminate(); });
    m_mainWindowCtrl->window();
    buildMenu();
    localizeMenu();
}

void AppDelegate::buildMenu()
{
    QMenuBar *bar = m_mainWindowCtrl->window()->menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    bar->setStyleSheet(QStringLiteral(
        "QMenuBar { background: #f6f8f9; border-bottom: 1px solid #dae0e4; color: #3a4046; }"
        "QMenuBar::item { padding: 3px 10px; background: transparent; }"
        "QMenuBar::item:selected { background: #e3f4ea; color: #248c4f; }"));
    auto add = [this](QMenu *menu, const char *title, auto slot, const QKeySequence &keys = {}) {
        QAction *a = menu->addAction(QString::fromLatin1(title));
        a->setData(QString::fromLatin1(title));
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *app = bar->addMenu(QStringLiteral("Fennix Pro"));
    add(app, "About Fennix Pro", &AppDelegate::showAbout);
    add(app, "Preferences...", &AppDelegate::openPreferences, QKeySequence(QStringLiteral("Ctrl+,")));
    add(app, "Check for Updates...", &AppDelegate::checkForUpdates);
    app->addSeparator();
    m_uninstallItem = add(app, "Uninstall Virtual Sound Card", &AppDelegate::uninstallSoundCard);
    app->addSeparator();
    add(app, "Quit Fennix Pro", &AppDelegate::quit, QKeySequence::Quit);
    connect(app, &QMenu::aboutToShow, this, [this] {
        // The last answer at once; the open menu follows the new one.
        updateUninstallItem();
        askSoundCardLoaded([this](bool) { updateUninstallItem(); });
    });

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    add(file, "Paste URL", &AppDelegate::pasteURL, QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    file->addSeparator();
    add(file, "Open Downloaded Folder", &AppDelegate::openDownLoadedFolder);
    add(file, "Open Converted Folder", &AppDelegate::openCovertedFolder);

    // Third menu: the running-downloads list takes its items over once it exists (matched by
    // position and tag); the time scheduler triggers "Resume All" and "Pause All" here.
    QMenu *download = bar->addMenu(QStringLiteral("Download"));
    const QList<QPair<int, const char *>> downloadItems = {{2, "Pause"},       {3, "Resume"},     {4, "Pause All"},
                                                           {5, "Resume All"}, {6, "Retry All"}, {7, "Delete"},
                                                           {8, "Delete All"}};
    for (const auto &[tag, title] : downloadItems) {
        if (tag == 4 || tag == 7)
            download->addSeparator();
        QAction *a = download->addAction(QString::fromLatin1(title));
        a->setData(QString::fromLatin1(title));
        a->setProperty("tag", tag);
    }

    QMenu *window = bar->addMenu(QStringLiteral("Window"));
    add(window, "Minimize", [this] { mainWindow()->showMinimized(); }, QKeySequence(QStringLiteral("Ctrl+M")));
    add(window, "Zoom", [this] {
        QMainWindow *w = mainWindow();
        w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    add(window, "Bring All to Front", [this] { applicationShouldHandleReopen(false); });

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    add(help, "Supported Sites", &AppDelegate::openSupportedSite);
    m_livechatItem = add(help, "Live Chat", &AppDelegate::openLivechat);
    m_surveyItem = add(help, "New Feature Request", &AppDelegate::openSurvey);
    // An item that would do nothing is offered greyed out.
    const auto validate = [this] {
        for (QAction *item : {m_livechatItem.data(), m_surveyItem.data()})
            if (item)
                item->setEnabled(validateMenuItem(item));
    };
    validate();
    connect(help, &QMenu::aboutToShow, this, validate);
}

void AppDelegate::localizeMenu()
{
    QMenuBar *bar = menuBar();
    if (!bar)
        return;
    for (QAction *top : bar->actions())
        if (QMenu *menu = top->menu())
            CommonFunDesktop::localizeMenu(menu, true);
}

QMenuBar *AppDelegate::menuBar() const
{
    return m_mainWindowCtrl && m_mainWindowCtrl->isWindowLoaded() ? m_mainWindowCtrl->window()->menuBar() : nullptr;
}

void AppDelegate::applicationWillFinishLaunching()
{
    m_updater = &SUUpdater::sharedUpdater();
    AppLaunchSettings::applyWillFinishLaunching(UserDefaults::standard(), MainBundle::infoDictionary(), *m_updater);
}

void AppDelegate::applicationDidFinishLaunching()
{
    const QVariantMap info = MainBundle::infoDictionary();
    ScribletLogInfo(QStringLiteral("%1 %2 application Did FinishLaunching")
                        .arg(info.value(QStringLiteral("CFBundleDisplayName")).toString(),
                             info.value(QStringLiteral("CFBundleShortVersionString")).toString()));
    WKDataColleciton::share().collectAppLauchedMode(m_mainWindowCtrl->isURLLanch());

    if (!m_updater)
        m_updater = &SUUpdater::sharedUpdater();
    m_updater->setDelegate(this);
    AppLaunchSettings::applyDidFinishLaunching(UserDefaults::standard(), info, *m_updater);

    m_bugSplat = std::make_unique<BugSplat>(QString::fromLatin1(CrashDatabase), info.value(QStringLiteral("CFBundleName")).toString().isEmpty()
                                                ? info.value(QStringLiteral("CFBundleExecutable")).toString()
                                                : info.value(QStringLiteral("CFBundleName")).toString(),
                                            info.value(QStringLiteral("CFBundleVersion")).toString());
    m_bugSplat->setDelegate(this);
    m_bugSplat->setQuietMode(true);
    m_bugSplat->setSuppressReply(false);
    m_bugSplat->addAdditionalFile(productLogPath());
    if (FailedDownloadLog::shared().keepPrivate())
        ScribletLogInfo(QStringLiteral("DownloadFailedLog written again, the owner's alone"));
    m_bugSplat->addAdditionalFile(FailedDownloadLog::shared().filePath());
    m_bugSplat->install();
    // The crash handler may only read a ready list: keep it current.
    connect(&m_childWatch, &QTimer::timeout, this, [] { BugSplat::setChildPidsForCrash(ProcessRegistry::shared().runningPids()); });
    m_childWatch.start(1000);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        WKDataColleciton::share().setScreenSize(screen->geometry().size());
    WKDataColleciton::share().collectSystemParam();

    QMainWindow *w = m_mainWindowCtrl->window();
    w->show();
    w->raise();
    w->activateWindow();

    // The codec framework logs through the application's levelled log: nothing to open for it.
    // The converter's global data and encoder parameters join as "WindowShown" steps.
    ShellRegistry::runSteps(QStringLiteral("WindowShown"));
    autoSaveStallwick();
    m_mainWindowCtrl->resetDownloadingMenu();
    UserDefaults::standard().setInteger(QStringLiteral("NSInitialToolTipDelay"), 100);
}

void AppDelegate::autoSaveStallwick()
{
    try {
        Stallwick::share().autoSaveStallwick();
    } catch (const std::exception &e) {
        ScribletLogError(QStringLiteral("autoSaveStallwick exception:%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        ScribletLogError(QStringLiteral("autoSaveStallwick exception:unknown"));
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationWillTerminate]"));
    // No box from here on: one would hold the quit for an answer (a notice's own loop below
    // runs queued calls too). What must still be said is said where it outlives the program.
    StoreProblems::setListener({});
    // From here on a process our ending children leave behind in a session of its own (the
    // phone bridge's server, still starting as its adb is ended) stays below the program.
    ProcessRegistry::adoptOrphans();
    takeLastHandOffs();
    m_childWatch.stop();
    MacOSXManager::sharedManager().enabledPowersave(true);
    WKDataColleciton::share().collectCloseFennixApp();
    QVHPHelper::share().directUploadData();
    QVHPHelper::share().stopHelper();
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification);
    NotificationCenter::defaultCenter().removeObserver(this);
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationWillTerminate] ending our children"));
    // Whatever the subsystems left running of our own children ends here.
    ProcessRegistry::shared().terminateAll(2000);
    // What our children left running in sessions of their own (the phone bridge's server
    // started as the program's watch was ended) is ours to end too.
    if (const int daemons = ProcessRegistry::endDaemonsBelow(2000))
        ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationWillTerminate] ended %1 processes our children left running").arg(daemons));
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationWillTerminate] storing the settings"));
    tellSettingsNotStored(UserDefaults::standard().storeAtQuit());
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationWillTerminate] done"));
    ScribletLogger::defaultLogger().flush();
}

void AppDelegate::tellSettingsNotStored(const QString &why)
{
    if (why.isEmpty())
        return;
    const QString text = MainBundle::localizedString("The settings could not be saved: %1.").arg(why);
    const QString note = MainBundle::localizedString("What was changed in this run is lost; the next start uses the settings last saved.");
    std::fprintf(stderr, "FennixPro: %s %s\n", qPrintable(text), qPrintable(note));
    std::fflush(stderr);
    const bool shown = DesktopNotification::notifyAndWait(MainBundle::localizedString("Settings not saved"), text + u' ' + note);
    ScribletLogError(QStringLiteral("==>>settings not saved (told: %1 %2)%3")
                         .arg(text, note, shown ? QString() : QStringLiteral(" (no desktop notification: standard error only)")));
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && m_mainWindowCtrl) {
        QMainWindow *w = m_mainWindowCtrl->window();
        if (w->isMinimized())
            w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    }
    return true;
}

bool AppDelegate::applicationShouldTerminate()
{
    if (!m_mainWindowCtrl || !m_mainWindowCtrl->hasRunningTask())
        return true;
    if (!UserDefaults::standard().boolForKey(QStringLiteral("isShowquitWhentaskRunning")))
        return true;
    // Logged both ways: a quit that did not happen says why in the log.
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationShouldTerminate] tasks are running: asking"));
    QuitCheckDialogboxController dialog(mainWindow());
    // A quit decided meanwhile (a signal) ended the question unanswered.
    m_askingQuit = true;
    const bool confirmed = dialog.runModalForType(5) == QuitCheckDialogboxController::Confirmed || m_quitDecided;
    m_askingQuit = false;
    ScribletLogInfo(QStringLiteral("[QVAppDelegate applicationShouldTerminate] %1").arg(confirmed ? QStringLiteral("quitting") : QStringLiteral("staying")));
    return confirmed;
}

void AppDelegate::quit()
{
    if (applicationShouldTerminate() && !m_quitDecided)
        terminate();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The menu's Quit is a shortcut of the main window: where that window is blocked by a
    // sheet or a box, or another window has the keys, the key press itself comes here instead.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat() || !key->matches(QKeySequence::Quit))
        return false;
    // On the quit question itself the key asks nothing more: the question is the answer to it.
    if (!m_askingQuit)
        quit();
    return true;
}

void AppDelegate::endBoxes()
{
    // Only a running program quits: outside every event loop (a direct call) no box is open
    // and none is held back.
    if (QThread::currentThread()->loopLevel() == 0)
        return;
    ShellDialog::setApplicationQuitting();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
}

void AppDelegate::terminate()
{
    // Qt closes every window on quit: a confirmed Quit, the after-tasks quit and SIGTERM must not
    // meet the running-task question again there (a signal has nobody to answer it).
    m_quitDecided = true;
    // Each step of the quit is logged: its times say which one a slow quit waited on.
    ScribletLogInfo(QStringLiteral("[QVAppDelegate terminate] quitting"));
    // No box holds a quit: those open end unanswered, and none opens from here on.
    endBoxes();
    takeLastHandOffs();
    QCoreApplication::quit();
    // A window that still refused to close would keep Qt's quit from ending the loops.
    QCoreApplication::exit(0);
}

void AppDelegate::takeLastHandOffs()
{
    if (m_handOff)
        for (const QStringList &urls : m_handOff->beginQuit())
            openURLs(urls);
    if (m_mainWindowCtrl)
        m_mainWindowCtrl->finishHandingOn();
}

QMainWindow *AppDelegate::mainWindow()
{
    return m_mainWindowCtrl ? m_mainWindowCtrl->window() : nullptr;
}

void AppDelegate::openURL(const QString &url)
{
    if (!m_mainWindowCtrl)
        return;
    if (url.isEmpty()) {
        applicationShouldHandleReopen(false);
        return;
    }
    m_mainWindowCtrl->handleGetURLEvent(url);
}

void AppDelegate::openURLs(const QStringList &urls)
{
    if (urls.size() <= 1 && urls.value(0).isEmpty()) {
        openURL(QString());
        return;
    }
    if (m_mainWindowCtrl)
        m_mainWindowCtrl->handleGetURLEvents(urls);
}

bool AppDelegate::openFolderForKey(const QString &key)
{
    const QString path = UserDefaults::standard().stringForKey(key);
    if (path.isEmpty())
        return false;
    // The user's umask decides the permissions: never a folder others may write to.
    if (!QFileInfo::exists(path) && !AppPaths::ensureFolder(path))
        return false;
    FileManagerRequest::openFolder(path);
    return true;
}

void AppDelegate::openDownLoadedFolder() { openFolderForKey(QStringLiteral("downloadedSavePath")); }
void AppDelegate::openCovertedFolder() { openFolderForKey(QStringLiteral("convertedPath")); }
void AppDelegate::openPreferences() { m_mainWindowCtrl->preference(); }
void AppDelegate::pasteURL() { m_mainWindowCtrl->pasteURL(); }
void AppDelegate::openSupportedSite() { m_mainWindowCtrl->openSupportedSite(); }
void AppDelegate::showAbout() { m_mainWindowCtrl->openAboutWindow(); }

void AppDelegate::checkForUpdates()
{
    if (!m_updater)
        m_updater = &SUUpdater::sharedUpdater();
    const QRect parent = mainWindow() ? mainWindow()->frameGeometry() : QRect();
    auto tell = [parent](const QString &message) {
        MGMessageBox::messageWithNote(message, MainBundle::localizedString("Check for Updates"), QString(),
                                      MainBundle::localizedString("OK"), QImage(), parent);
    };
    // A build without a feed has nothing to ask: the user still gets an answer.
    if (m_updater->feedURL().isEmpty()) {
        tell(MainBundle::localizedString("Updates are not configured for this build."));
        return;
    }
    // One answer per request; scheduled background checks stay silent.
    auto *once = new QObject(this);
    auto answer = [updater = m_updater, once, tell](const QString &message) {
        updater->disconnect(once);
        once->deleteLater();
        tell(message);
    };
    connect(m_updater, &SUUpdater::updateFound, once, [answer](const QString &version) {
        answer(MainBundle::localizedString("Fennix Pro %1 is available.").arg(version));
    });
    connect(m_updater, &SUUpdater::noUpdateFound, once, [answer] {
        answer(MainBundle::localizedString("Fennix Pro is up to date."));
    });
    connect(m_updater, &SUUpdater::checkFailed, once, [answer](const QString &error) {
        answer(MainBundle::localizedString("The update check failed: %1").arg(error));
    });
    m_updater->checkForUpdatesInBackground();
}

void AppDelegate::openLivechat()
{
    const QString text = MainBundle::infoString(QStringLiteral("LivechatURL"));
    if (text.isEmpty())
        return;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        ScribletLogInfo(QStringLiteral("Invalid LivechatURL"));
        return;
    }
    Workspace::openUrl(url);
}

void AppDelegate::openSurvey()
{
    CommonFunDesktop::openMainBundleURLForKey(QStringLiteral("SurveyURL"));
}

bool AppDelegate::validateMenuItem(QAction *item) const
{
    if (item && item == m_uninstallItem) {
        if (m_mainWindowCtrl && m_mainWindowCtrl->isScreenRecording())
            return false;
        return g_driverInstalled && m_soundCardLoaded;
    }
    if (item && item == m_livechatItem)
        return !MainBundle::infoString(QStringLiteral("LivechatURL")).trimmed().isEmpty();
    if (item && item == m_surveyItem)
        return !MainBundle::infoString(QStringLiteral("SurveyURL")).trimmed().isEmpty();
    return true;
}

namespace {

// A hook missing or throwing counts as "no".
std::function<bool()> guarded(std::function<bool()> hook)
{
    return [hook = std::move(hook)] {
        try {
            return hook && hook();
        } catch (...) {
            return false;
        }
    };
}

} // namespace

void AppDelegate::askSoundCardLoaded(std::function<void(bool)> then)
{
    dispatch::global_then_main<bool>(
        this,
        guarded(g_driverInstalled),
        [this, then = std::move(then)](bool loaded) {
            m_soundCardLoaded = loaded;
            then(loaded);
        });
}

void AppDelegate::updateUninstallItem()
{
    if (m_uninstallItem)
        m_uninstallItem->setEnabled(validateMenuItem(m_uninstallItem));
}

void AppDelegate::uninstallSoundCard()
{
    askSoundCardLoaded([this](bool loaded) {
        updateUninstallItem();
        if (!loaded)
            return;
        const QRect parent = mainWindow()->frameGeometry();
        const int answer = MGMessageBox::question(MainBundle::localizedString("Uninstall Virtual Sound Card?"),
                                                  MainBundle::localizedString("Uninstall Virtual Sound Card"),
                                                  MainBundle::localizedString("Uninstall"), MainBundle::localizedString("Cancel"),
                                                  QImage(), parent);
        if (answer != MGMessageBox::DefaultButton)
            return;
        dispatch::global_then_main<bool>(
            this,
            guarded(g_driverUninstall),
            [this, parent](bool ok) {
                if (ok)
                    MGMessageBox::messageWithNote(MainBundle::localizedString("Uninstall successed!"), QString(), QString(),
                                                  MainBundle::localizedString("OK"), QImage(), parent);
                else
                    MGMessageBox::warning(MainBundle::localizedString("Uninstall failed!"), QString(), QString(),
                                          MainBundle::localizedString("OK"), QImage(), parent);
                askSoundCardLoaded([this](bool) { updateUninstallItem(); });
            });
    });
}

void AppDelegate::updaterWillInstallUpdate(SUUpdater *, const QString &)
{
    ScribletLogInfo(QStringLiteral("update delegate....."));
    // The scheduler's agent is a systemd user timer here; it stays valid across an update.
    autoSaveStallwick();
}

void AppDelegate::updaterWillRelaunchApplication(SUUpdater *)
{
    autoSaveStallwick();
}

void AppDelegate::bugSplatWillHandleSystemException(BugSplat *reporter, const QString &exception)
{
    ScribletLogError(QStringLiteral("bugSplat caught exception:%1 app:%2 version:%3")
                         .arg(exception, reporter ? reporter->appName() : QString(), reporter ? reporter->version() : QString()));
    NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification, QVariant(), QVariantMap(), true);
}
