// FennixProApp: the application, which the FennixPro launcher becomes. One instance per user:
// a later start hands its addresses ("FennixPro pelqa://...") to the running instance and
// exits.
#include "converter/ConverterGlobal.h"
#include "converter/ConverterPageRegistration.h"
#include "converter/ImageManager.h"
#include "downloads/DownloadPageRegistration.h"
#include "downloads/DownloadedItem.h"
#include "downloads/OnlineRegistration.h"
#include "feedback/FeedBackRegistration.h"
#include "library/DownloadedViewCtrl.h"
#include "library/LibraryFollowUpServices.h"
#include "library/MTPreviewPlayerViewCtl.h"
#include "library/MTPreviewPlayerWndCtl.h"
#include "platform/AbandonedWork.h"
#include "platform/AppPaths.h"
#include "platform/log/ScribletLogger.h"
#include "platform/LogindPowerService.h"
#include "platform/MainBundle.h"
#include "platform/PrivateFolder.h"
#include "platform/UnixSignalQuit.h"
#include "recording/RecordPageRegistration.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopEntry.h"
#include "shell/GolobFunDesktop.h"
#include "shell/MGMessageBox.h"
#include "shell/ShellRegistry.h"
#include "shell/ShellWindows.h"
#include "shell/StartNotice.h"
#include "shell/StoreProblemsNotice.h"
#include "transfer/TransferPageRegistration.h"
#include "shell/URLHandOff.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The folders the program's sockets go to: the runtime folder, and the short one that stands
// for it where its path is too long for a socket address.
QStringList socketFolders()
{
    QStringList folders{AppPaths::runtimeFolder()};
    const QString shortOne = PrivateFolder::socketRoot(PrivateFolder::MaxSocketPathBytes / 2);
    if (!shortOne.isEmpty() && !folders.contains(shortOne))
        folders << shortOne;
    return folders;
}

// Removes the short socket folder, once empty, as it goes: declared before the hand-off, it goes
// after the hand-off's socket, the last one of the program's. (The next start makes it again.)
class ShortSocketFolder
{
public:
    ~ShortSocketFolder()
    {
        if (!m_path.isEmpty())
            ::rmdir(QFile::encodeName(m_path).constData());
    }
    void removeAtTheEnd(const QString &path) { m_path = path; }

private:
    QString m_path;
};

// What this user's killed runs left behind: sockets nothing listens on and conversion work
// folders of transfers no live process holds. Only the one instance does this.
void sweepAbandonedWork()
{
    int sockets = 0;
    for (const QString &folder : socketFolders())
        sockets += AbandonedWork::sweepSockets(folder);
    const int folders = AbandonedWork::sweepFolders(QDir::tempPath(), QStringLiteral("fennix-transfer-"));
    if (sockets + folders > 0)
        ScribletLogInfo(QStringLiteral("removed %1 abandoned sockets and %2 abandoned work folders").arg(sockets).arg(folders));
}

// Without its private runtime folder the program can neither be the one instance nor reach the
// one that runs: the folder and its fault are said in a window (and on standard error and in
// the log), and the start ends with failure.
int tellRefusedFolder(const QString &why)
{
    std::fprintf(stderr, "FennixPro: %s\n", qPrintable(why));
    ScribletLogError(QStringLiteral("[main] cannot start: %1").arg(why));
    const QString text = MainBundle::localizedString("FennixPro cannot start: %1.").arg(why);
    MGMessageBox box;
    box.setTitle(MainBundle::localizedString("FennixPro cannot start"));
    box.setMessage(text);
    box.setNote(MainBundle::localizedString("Make the folder this user's alone (or remove it) and start FennixPro again."));
    box.setDefaultButton(MainBundle::localizedString("OK"));
    box.setHiddenOtherButton();
    box.fitToText();
    box.setFrameOriginWithParentRect(QRect());
    // Said once the box is in front of the user.
    QTimer::singleShot(0, &box, [&box, text] {
        const auto told = [text] { ScribletLogError(QStringLiteral("[main] told: %1").arg(text)); };
        QWindow *shown = box.windowHandle();
        if (!shown || shown->isActive()) {
            told();
            return;
        }
        auto *once = new QObject(&box);
        QObject::connect(shown, &QWindow::activeChanged, once, [shown, once, told] {
            if (!shown->isActive())
                return;
            told();
            delete once;
        });
    });
    // A signal ends the start here too: nobody may be there to answer.
    UnixSignalQuit signalQuit([&box] { box.done(0); });
    box.runModal();
    return 1;
}

// The start-up work of the pages this program is made of, in the shell's order.
void registerSubsystemSteps()
{
    setLibraryPageFactory([] { return std::make_unique<DownloadedViewCtrl>(); });
    // A finished conversion is counted and, when asked, added to the music library.
    static LibraryFollowUpServices followUp;
    DownloadedItem::setFollowUpServices(&followUp);
    registerDownloadPage();
    registerConverterPage();
    registerRecordPage();
    registerTransferPage();
    registerOnlinePage();
    registerShellWindows();
    registerFeedbackWindow();
    ShellRegistry::registerStep(QStringLiteral("WindowShown"), [] {
        InitGlobalData();
        InitGlobalImages();
        LoadGlobalEncodeParam();
        // The player's snapshots go where the settings say, as read just now.
        MTPreviewPlayerViewCtl::setSnapshotFolder(g_strSnapFolder);
        // Files found unusable while the pages were made are told now, over the window.
        StoreProblemsNotice::install();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // From the first instant: a start cut by a signal at any moment ends in order once its main
    // loop runs, never by the signal itself.
    UnixSignalQuit::catchEarly();
    // Known by the name users start it by (ps, killall), not the launcher's target's.
    ::prctl(PR_SET_NAME, "FennixPro");
    QApplication::setOrganizationName(QStringLiteral("iQuenmark Orrisca Studio"));
    QApplication::setApplicationName(QStringLiteral("FennixPro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Fennix Pro"));
    QApplication::setDesktopFileName(QStringLiteral("FennixPro"));
    QApplication app(argc, argv);
    // Every window shows the application's own icon (the download tile draws over it).
    QApplication::setWindowIcon(GolobFunDesktop::applicationIcon());
    // Before anything is stored: the library, settings and logs are for this user's eyes only.
    AppPaths::makePrivateFolders();

    QStringList urls;
    const QStringList args = app.arguments().mid(1);
    for (const QString &arg : args) {
        if (arg == QLatin1String("--install-desktop-file")) {
            QString error;
            if (!DesktopEntry::install(AppPaths::startedProgram(), &error)) {
                std::fprintf(stderr, "FennixPro: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("%s\n", qPrintable(DesktopEntry::entryPath()));
            return 0;
        }
        if (arg.startsWith(QLatin1Char('-')))
            continue; // options of Qt itself were taken by QApplication
        urls.append(arg);
    }

    ShortSocketFolder shortSocketFolder;
    URLHandOff handOff;
    AppDelegate *delegate = nullptr; // set once its window exists
    QList<QStringList> early;        // hand-offs arriving before that
    QString error;
    const URLHandOff::Handler takeHandOff = [&delegate, &early](const QStringList &handed) {
        if (delegate)
            delegate->openURLs(handed);
        else
            early.append(handed);
    };
    bool first = handOff.listen(takeHandOff, &error);
    // The one that holds the instance lock may not listen yet (a start begun a moment before
    // this one) or may be ending: this start waits for the one or takes the other's place, and
    // never fails for the moment it came at.
    bool waited = false;
    if (!first && handOff.refusedFolder().isEmpty())
        first = handOff.listenOnceTheHolderLetsGo(takeHandOff, URLHandOff::AnswerMs, &waited, &error);
    if (waited)
        std::fprintf(stderr, "FennixPro: %s\n",
                     first ? "the FennixPro that was starting ended: this start runs in its place"
                           : "another FennixPro was starting: waited for it to take the addresses");
    if (!first && !handOff.refusedFolder().isEmpty())
        return tellRefusedFolder(handOff.refusedFolder());
    // The addresses of this start are one hand-off, bounded; what is left out is said, each
    // address by name, and a start that dropped addresses never ends with success. A browser
    // that starts it shows no standard error: the desktop's notifications say it too.
    int leftOut = 0;
    QList<URLHandOff::Refusal> leftOutNamed;
    // An argument's lines after the first are no address of this start: said, never dropped
    // in silence, and the start does not end with success.
    const QList<URLHandOff::Refusal> untaken = URLHandOff::untakenLines(urls);
    const QString notTakenSummary = MainBundle::localizedString("FennixPro did not take every address");
    if (!first) {
        // Another instance runs: hand the addresses over (or just bring it forward) and wait
        // for its answer: only that says the addresses were taken.
        int dropped = 0;
        QList<URLHandOff::Refusal> refused;
        const bool handed = handOff.sendToRunningInstance(urls.isEmpty() ? QStringList{QString()} : urls, &error, &leftOut,
                                                          &dropped, URLHandOff::AnswerMs, &refused);
        URLHandOff::bounded(urls, nullptr, &leftOutNamed);
        QStringList told;
        if (leftOut > 0)
            told << URLHandOff::leftOutMessage(leftOut, urls.size());
        for (const URLHandOff::Refusal &r : std::as_const(leftOutNamed))
            told << URLHandOff::refusedMessage(r);
        if (!handed) {
            StartNotice::tell(MainBundle::localizedString("FennixPro did not take the addresses"), told << error,
                              StartNotice::Wait::ForAnswer);
            return 1;
        }
        for (const URLHandOff::Refusal &r : std::as_const(refused))
            told << URLHandOff::refusedMessage(r);
        for (const URLHandOff::Refusal &r : untaken)
            told << URLHandOff::refusedMessage(r);
        if (dropped > 0)
            told << URLHandOff::droppedMessage(dropped);
        StartNotice::tell(notTakenSummary, told, StartNotice::Wait::ForAnswer);
        return told.isEmpty() ? 0 : 2;
    }
    QStringList told;
    urls = URLHandOff::bounded(urls, &leftOut, &leftOutNamed);
    if (leftOut > 0)
        told << URLHandOff::leftOutMessage(leftOut, urls.size() + leftOut);
    for (const URLHandOff::Refusal &r : std::as_const(leftOutNamed))
        told << URLHandOff::refusedMessage(r);
    // This start becomes the program and goes on: what it cannot download is said all the same.
    for (const URLHandOff::Refusal &r : URLHandOff::refusals(urls)) {
        told << URLHandOff::refusedMessage(r);
        urls.removeOne(r.url);
    }
    for (const URLHandOff::Refusal &r : untaken)
        told << URLHandOff::refusedMessage(r);
    for (const QString &line : std::as_const(told))
        ScribletLogInfo(QStringLiteral("[main] %1").arg(line));
    StartNotice::tell(notTakenSummary, told, StartNotice::Wait::No);
    // A second start with this start's own address right after it is the same click.
    urls.removeAll(QString());
    handOff.noteOwnStart(urls);

    sweepAbandonedWork();
    registerSubsystemSteps();
    // Shut-down and sleep after the tasks go to logind; the headless parts only see PowerService.
    LogindPowerService logind;
    PowerService::setShared(&logind);
    AppDelegate::initializeClass();
    AppDelegate appDelegate;
    appDelegate.setHandOff(&handOff);
    // Read in any loop (a box's during the start too); the quit itself waits for the main loop,
    // the only one whose end ends the program.
    bool looping = false;
    bool quitAsked = false;
    UnixSignalQuit *received = nullptr;
    UnixSignalQuit signalQuit([&appDelegate, &received, &looping, &quitAsked] {
        ScribletLogInfo(QStringLiteral("[main] %1 received: quitting in order").arg(UnixSignalQuit::nameOf(received->lastSignal())));
        if (looping) {
            appDelegate.terminate();
            return;
        }
        quitAsked = true;
        AppDelegate::endBoxes();
    });
    received = &signalQuit;
    // The preview player is modal and keeps the keys: its Ctrl+Q quits as the menu's Quit does.
    MTPreviewPlayerWndCtl::setQuitHandler([&appDelegate] { appDelegate.quit(); });
    // The addresses of this start count as URL events that came before launch finished.
    appDelegate.awakeFromNib();
    // From here on hand-offs go to the window as they come; those that came while it was made
    // follow this start's own, in the order they were answered.
    delegate = &appDelegate;
    if (!urls.isEmpty())
        appDelegate.openURLs(urls);
    for (QStringList &handed : early) {
        handed.removeAll(QString());
        if (!handed.isEmpty())
            appDelegate.openURLs(handed);
    }
    early.clear();
    appDelegate.applicationWillFinishLaunching();
    appDelegate.applicationDidFinishLaunching();
    looping = true;
    if (quitAsked)
        QTimer::singleShot(0, &appDelegate, [&appDelegate] { appDelegate.terminate(); });
    const int code = app.exec();
    appDelegate.applicationWillTerminate();
    // The helpers were ended on the way out and could not remove their sockets themselves; the
    // short folder standing for the runtime folder goes too, after the hand-off's socket.
    const QStringList sockets = socketFolders();
    for (const QString &folder : sockets)
        AbandonedWork::sweepSockets(folder);
    if (sockets.size() > 1)
        shortSocketFolder.removeAtTheEnd(sockets.last());
    // A closed player's media core may still wait for something that never comes (a sound
    // server that accepts and never answers): everything of ours is saved by now, so the
    // program leaves without it rather than waiting for it. A core's answer to its stop comes
    // as a call posted to this thread: those calls go on running meanwhile, or the wait would
    // always run out.
    QDeadlineTimer coresDeadline(3000);
    bool coresEnded = MTPreviewPlayerWndCtl::playersEnded(0);
    while (!coresEnded && !coresDeadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        coresEnded = MTPreviewPlayerWndCtl::playersEnded(20);
    }
    if (!coresEnded) {
        ScribletLogError(QStringLiteral("[main] a player's media core did not end; leaving without it"));
        ScribletLogger::defaultLogger().flush();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ScribletLogInfo(QStringLiteral("[main] the players' media cores ended: leaving"));
    ScribletLogger::defaultLogger().flush();
    return code;
}
