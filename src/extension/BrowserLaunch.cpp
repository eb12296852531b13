/*
 * Starts a browser detached, with input from the null device and its error output sent to a
 * temporary file that is kept, and then watches the process from the application's thread. start
 * returns the launch, or nullptr when the program cannot be started. beginWatch queues watch,
 * which starts a repeating timer. Each poll checks whether the process has ended; once it has, or
 * the watch time is over, the tail of the error file becomes the reason. It then emits failed
 * (only with a reason) and settled, and deletes itself.
 */
#include "extension/BrowserLaunch.h"

#include "platform/ProcessTree.h"
#include "platform/SafeFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <utility>

namespace {

// Only the end of what a browser wrote is read: the reason is its last words.
constexpr qint64 MaxErrorBytes = 64 * 1024;
// At most this many non-empty lines, the last ones, make up the reason.
constexpr int ReasonLines = 3;

} // namespace

BrowserLaunch *BrowserLaunch::start(const QString &program, const QStringList &arguments)
{
    QString errorsPath;
    {
        // The object closes at the end of this block, but with auto-removal off the file stays and
        // only its name is kept; when it cannot be opened the name stays empty and error output is
        // not redirected.
        QTemporaryFile errors(QDir::tempPath() + QStringLiteral("/fennix-browser-XXXXXX.log"));
        errors.setAutoRemove(false);
        if (errors.open())
            errorsPath = errors.fileName();
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!errorsPath.isEmpty())
        process.setStandardErrorFile(errorsPath);
    qint64 pid = 0;
    // On failure the kept file is removed and no launch object exists.
    if (!process.startDetached(&pid)) {
        if (!errorsPath.isEmpty())
            QFile::remove(errorsPath);
        return nullptr;
    }
    auto *launch = new BrowserLaunch;
    launch->m_pid = pid;
    launch->m_errorsPath = errorsPath;
    // Its timer and its deleteLater then run in the application's event loop, whichever thread
    // called start.
    if (QCoreApplication *app = QCoreApplication::instance())
        launch->moveToThread(app->thread());
    return launch;
}

void BrowserLaunch::beginWatch()
{
    // Queued, so that watch runs in the thread the object now belongs to.
    QMetaObject::invokeMethod(this, &BrowserLaunch::watch, Qt::QueuedConnection);
}

BrowserLaunch::~BrowserLaunch()
{
    // Covers a launch deleted before poll took the file's name away.
    if (!m_errorsPath.isEmpty())
        QFile::remove(m_errorsPath);
}

void BrowserLaunch::watch()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(PollMs);
    connect(m_timer, &QTimer::timeout, this, &BrowserLaunch::poll);
    m_timer->start();
}

void BrowserLaunch::poll()
{
    ++m_polls;
    const bool gone = ProcessTree::ended(m_pid);
    // A browser still running when the watch time is over counts as started, and no reason is
    // read.
    if (!gone && m_polls * PollMs < WatchMs)
        return;
    m_timer->stop();
    QString reason;
    if (gone && !m_errorsPath.isEmpty()) {
        QFile file(m_errorsPath);
        // The browser holds the name too: whatever it left there is read only as a regular file.
        if (SafeFileReader::open(file)) {
            // Only the last 64 KiB are read.
            if (file.size() > MaxErrorBytes)
                file.seek(file.size() - MaxErrorBytes);
            reason = reasonFromErrorOutput(file.read(MaxErrorBytes));
        }
    }
    // A running browser keeps writing into the file it was given; the name goes now.
    QFile::remove(std::exchange(m_errorsPath, QString()));
    if (!reason.isEmpty())
        emit failed(reason);
    emit settled(!reason.isEmpty());
    deleteLater();
}

QString BrowserLaunch::reasonFromErrorOutput(const QByteArray &text)
{
    // "[1234:1234:1211/120000.000000:ERROR:zygote_host_impl_linux.cc(100)] Running as root ..."
    static const QRegularExpression chromiumPrefix(QStringLiteral("^\\[[^\\]]*\\]\\s*"));
    QStringList lines;
    for (const QString &raw : QString::fromLocal8Bit(text).split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        // Strips the bracketed log prefix of a Chromium line, leaving its message.
        line.remove(chromiumPrefix);
        if (!line.isEmpty())
            lines << line.left(400);
    }
    // With five lines A to E, mid(2) keeps C, D and E; with two lines, mid(0) keeps both.
    return lines.mid(std::max<qsizetype>(0, lines.size() - ReasonLines)).join(QLatin1Char('\n'));
}
