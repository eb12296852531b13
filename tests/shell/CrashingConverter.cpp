// A conversion tool with a fault in its reader: while it reads a file whose name holds "segv"
// it crashes (SIGSEGV), after writing to standard error what a dying tool writes; every other
// file it reads as the real tool does, and every other use is the real tool's
// (REAL_SWIFTCARRY), started in its place.
#include "platform/NamedConnection.h"
#include "tools/swiftcarry/SwiftcarryMediaInfo.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    using namespace SwiftcarryProtocol;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || useOfConnectionName(args.first()) != Use::MediaInfo) {
        argv[0] = const_cast<char *>(REAL_SWIFTCARRY);
        ::execv(REAL_SWIFTCARRY, argv);
        return 127;
    }
    const QStringList files = args.mid(1);
    auto loader = NamedConnection::connectTo(args.first());
    if (!loader || !loader->sendWhole(QLatin1String(MediaInfoWillStart), archiveStringList(files), 10000))
        return 2;
    for (int i = 0; i < files.size(); ++i) {
        if (QFileInfo(files.at(i)).fileName().contains(QLatin1String("segv"))) {
            std::fprintf(stderr, "[mov,mp4 @ 0x55e56fcd8240] stream 0, offset 0x30: partial file\n");
            std::fflush(stderr);
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
        const QVariantMap report = SwiftcarryMediaInfo::reportForFile(files.at(i), i + 1, int(files.size()));
        if (!loader->sendWhole(QLatin1String(MediaInfoDidLoad), archiveDictionary(report), 10000))
            return 2;
    }
    loader->sendWhole(QLatin1String(MediaInfoDidEnd), {}, 10000);
    drainAndClose(loader.get());
    return 0;
}
