/*
 * Records crash reports for the process. install() works out the report folder, report path,
 * header text and the source/target pairs of extra files ahead of time into fixed global buffers,
 * then hooks the fatal signals and std::terminate. On a fatal signal the handler uses only those
 * buffers and raw system calls to write the report and copy the files, sends SIGTERM to the
 * recorded child processes and re-raises the signal. On terminate, Qt may still be used: the
 * delegate is told, the report gets the exception text, children are ended and the process aborts.
 * Only one reporter is installed at a time.
 */
#include "outside/crashreporter/BugSplat.h"

#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/SafeFileReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the signal handler touches is prepared beforehand in fixed buffers.
constexpr int PathMax = 1024;
// previous[] is sized from this array, so each saved action sits at its signal's index.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Kept global because a signal handler has no way to reach the reporter object.
struct CrashState
{
    BugSplat *reporter = nullptr;
    char folder[PathMax] = {};
    char report[PathMax] = {};
    char header[2048] = {};
    // sources[i] is copied to targets[i]; only the first fileCount entries are valid.
    char sources[BugSplat::MaxAdditionalFiles][PathMax] = {};
    char targets[BugSplat::MaxAdditionalFiles][PathMax] = {};
    int fileCount = 0;
    // 0 marks an empty slot; atomics let setChildPidsForCrash() update slots that the handler may
    // read.
    std::atomic<pid_t> children[BugSplat::MaxChildPids] = {};
    // 0 until the first crash path claims the report; the later one then skips writing.
    std::atomic<int> handling{0};
    struct sigaction previous[sizeof(FatalSignals) / sizeof(FatalSignals[0])] = {};
    std::terminate_handler previousTerminate = nullptr;
};

CrashState g_state;

// Keeps at most size-1 bytes and always terminates: a 2000-byte path into 1024 bytes keeps 1023.
void copyInto(char *buffer, int size, const QByteArray &text)
{
    const int n = std::min<int>(size - 1, int(text.size()));
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = 0;
}

// Retries on EINTR and resumes partial writes; any other error or a zero-byte write ends it
// silently.
void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

// Fills digits from the end; negating through unsigned keeps the most negative long from
// overflowing. Signal 11 writes "11".
void writeNumber(int fd, long value)
{
    char digits[24];
    int i = 23;
    digits[i] = 0;
    const bool negative = value < 0;
    unsigned long v = negative ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v && i > 1);
    if (negative)
        digits[--i] = '-';
    writeAll(fd, digits + i, size_t(23 - i));
}

// Async-signal-safe: mkdir, open, read, write, close, kill only.
void writeSignalReport(int signo)
{
    ::mkdir(g_state.folder, 0700);
    // The mkdir result is ignored since an existing folder is fine; a report already there is
    // truncated.
    const int fd = ::open(g_state.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, g_state.header, std::strlen(g_state.header));
        writeAll(fd, "signal: ", 8);
        writeNumber(fd, signo);
        writeAll(fd, "\n", 1);
        ::close(fd);
    }
    char buffer[8192];
    for (int i = 0; i < g_state.fileCount; ++i) {
        // Without blocking, and a regular file only: a FIFO must not hang the crash handler.
        const int in = ::open(g_state.sources[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (in < 0)
            continue;
        struct stat st = {};
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            continue;
        }
        const int out = ::open(g_state.targets[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        qint64 copied = 0;
        ssize_t n = 0;
        // The cap is checked before each read, so a copy may pass MaxCopiedBytes by less than one
        // 8192-byte buffer.
        while (out >= 0 && copied < BugSplat::MaxCopiedBytes && (n = ::read(in, buffer, sizeof buffer)) > 0) {
            writeAll(out, buffer, size_t(n));
            copied += n;
        }
        if (out >= 0)
            ::close(out);
        ::close(in);
    }
}

void endChildren()
{
    // SIGTERM only, without waiting for the children to end.
    for (auto &slot : g_state.children) {
        const pid_t pid = slot.load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
}

} // namespace

BugSplat::BugSplat(const QString &database, const QString &appName, const QString &version)
    : m_database(database), m_appName(appName), m_version(version)
{
}

BugSplat::~BugSplat()
{
    uninstall();
}

bool BugSplat::addAdditionalFile(const QString &path)
{
    // Files added after install() are not copied, since only install() moves the list into the
    // global buffers.
    if (m_files.size() >= MaxAdditionalFiles || path.isEmpty())
        return false;
    m_files.append(path);
    return true;
}

QString BugSplat::reportsFolder()
{
    return AppPaths::productSupport() + QStringLiteral("/CrashReports");
}

void BugSplat::setChildPidsForCrash(const QList<qint64> &pids)
{
    int i = 0;
    for (qint64 pid : pids) {
        // Pids past MaxChildPids are dropped; 0, 1 and negatives are skipped, as kill() would then
        // target init or a process group.
        if (i >= MaxChildPids)
            break;
        if (pid > 1)
            g_state.children[i++].store(pid_t(pid));
    }
    // Clears leftover slots so pids from an earlier call are no longer signalled.
    for (; i < MaxChildPids; ++i)
        g_state.children[i].store(0);
}

void BugSplat::install()
{
    // A second install(), on this or another reporter, does nothing while one is installed.
    if (m_installed || g_state.reporter)
        return;
    AppPaths::ensureFolder(reportsFolder());
    // Named <app>-<UTC yyyyMMdd-HHmmss>-<pid>; the folder itself is made only when a report is
    // written.
    m_reportFolder = QStringLiteral("%1/%2-%3-%4")
                         .arg(reportsFolder(), m_appName.isEmpty() ? QStringLiteral("app") : QFileInfo(m_appName).fileName(),
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                         .arg(::getpid());
    copyInto(g_state.folder, PathMax, QFile::encodeName(m_reportFolder));
    copyInto(g_state.report, PathMax, QFile::encodeName(m_reportFolder + QStringLiteral("/report.txt")));
    copyInto(g_state.header, sizeof g_state.header,
             QStringLiteral("database: %1\napp: %2\nversion: %3\npid: %4\n")
                 .arg(m_database, m_appName, m_version)
                 .arg(::getpid())
                 .toUtf8());
    g_state.fileCount = 0;
    for (const QString &file : m_files) {
        const QString target = m_reportFolder + QLatin1Char('/') + QFileInfo(file).fileName();
        copyInto(g_state.sources[g_state.fileCount], PathMax, QFile::encodeName(file));
        copyInto(g_state.targets[g_state.fileCount], PathMax, QFile::encodeName(target));
        ++g_state.fileCount;
    }
    g_state.reporter = this;
    struct sigaction action = {};
    action.sa_handler = &BugSplat::onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action so the re-raised signal kills the process;
    // SA_NODEFER lets that raise be delivered inside the handler.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < sizeof(FatalSignals) / sizeof(FatalSignals[0]); ++i)
        ::sigaction(FatalSignals[i], &action, &g_state.previous[i]);
    g_state.previousTerminate = std::set_terminate(&BugSplat::onTerminate);
    m_installed = true;
}

void BugSplat::uninstall()
{
    if (!m_installed)
        return;
    // Only the hooks are restored; the prepared buffers stay as they were.
    for (size_t i = 0; i < sizeof(FatalSignals) / sizeof(FatalSignals[0]); ++i)
        ::sigaction(FatalSignals[i], &g_state.previous[i], nullptr);
    std::set_terminate(g_state.previousTerminate);
    g_state.reporter = nullptr;
    m_installed = false;
}

QString BugSplat::writeReport(const QString &reason)
{
    // Before install() there is no folder, so nothing is written and an empty path is returned.
    if (m_reportFolder.isEmpty())
        return {};
    QDir().mkpath(m_reportFolder);
    QFile report(m_reportFolder + QStringLiteral("/report.txt"));
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        report.write(g_state.header);
        // The reason is masked and cut to 4096 characters before it is written.
        report.write("exception: " + AddressMask::masked(reason).left(4096).toUtf8() + "\n");
    }
    for (int i = 0; i < g_state.fileCount; ++i) {
        QFile in(QFile::decodeName(g_state.sources[i]));
        QFile out(QFile::decodeName(g_state.targets[i]));
        if (SafeFileReader::open(in) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(in.read(MaxCopiedBytes));
    }
    return m_reportFolder;
}

void BugSplat::onFatalSignal(int signo)
{
    // Whichever of the signal or terminate path arrives first writes the report; a crash inside
    // that work only re-raises.
    if (g_state.handling.exchange(1) == 0) {
        writeSignalReport(signo);
        endChildren();
    }
    // SA_RESETHAND restored the default action: die with the original signal.
    ::raise(signo);
}

void BugSplat::onTerminate()
{
    // With no installed reporter, terminate still ends in abort() below.
    if (g_state.handling.exchange(1) == 0 && g_state.reporter) {
        QString reason = QStringLiteral("terminate without an active exception");
        // Rethrowing is the only way to read what() from the exception in flight.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
                reason = QStringLiteral("unknown exception");
            }
        }
        BugSplat *reporter = g_state.reporter;
        if (reporter->m_delegate)
            reporter->m_delegate->bugSplatWillHandleSystemException(reporter, reason);
        reporter->writeReport(reason);
        endChildren();
    }
    // Restoring SIGABRT's default keeps abort() from entering onFatalSignal() and its handling
    // again.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}
