#include "platform/AppPaths.h"
#include "platform/PrivateFolder.h"
#include "reelgrab/PngConverter.h"
#include "reelgrab/QVMediaSniffer.h"
#include "reelgrab/QVWebSnifferProcess.h"
#include "platform/UnixSignalQuit.h"
#include "reelgrab/ReelgrabMain.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    // A background helper without windows: no toolkit beyond QtCore. Pages the engine library
    // cannot read are loaded by the child program beside this one, muted, and only then.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const int status = ReelgrabMain::checkCommandLine(arguments); status >= 0)
        return status;
    // A quit's SIGTERM stops the engine in order (its bytes and resume state written) from the
    // first instant, however long the engine library takes to open.
    UnixSignalQuit::catchEarly();
    // A partial download's state goes here while the download's own disk takes no writes.
    if (const QString spare = AppPaths::engineStateFolder(); !spare.isEmpty())
        qputenv("CORVIDASH_SPARE_STATE_DIR", QFile::encodeName(spare));
    // Pieces received when the disk stopped taking them wait here, in memory, off every disk.
    if (const QString runtime = AppPaths::runtimeFolder(); !runtime.isEmpty())
        if (const QString held = PrivateFolder::ensure(runtime, QStringLiteral("engine-held")); !held.isEmpty())
            qputenv("CORVIDASH_HELD_DIR", QFile::encodeName(held));
    // Opening the engine library is the longest step of the start: it begins before anything else.
    ReelgrabMain::startEngineEarly(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Reelgrab"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.Halvorn.ReelgrabKit"));
    const QString child = QVWebSnifferProcess::defaultProgram();
    QVMediaSniffer::setWebViewFactory([child]() { return QVWebSnifferProcess::take(child); });
    const bool warm = qEnvironmentVariableIsSet(QVWebSnifferProcess::WarmEnvironment);
    qunsetenv(QVWebSnifferProcess::WarmEnvironment);
    QVMediaSniffer::setImageEncoder(&PngConverter::pngOf);
    return ReelgrabMain::run(QCoreApplication::arguments(), [child, warm](const ReelgrabMain::Arguments &a) {
        // The page browser a run may need takes longer to start than everything before the
        // run: it starts now, beside the engine's load and the page's read, for a helper
        // started ahead of its task and for a page given on the command line. An address
        // that names a media file is downloaded as it is, without a browser.
        if (warm || QVWebSnifferProcess::mayRunPage(a.pageUrl))
            QVWebSnifferProcess::startSpare(child);
    });
}
