/*
 * Moves a fixed list of paths to the Trash on a QThread created by start(). run() goes through the
 * paths in order. Failures, and after stop() every remaining path that exists, go to a kept list
 * guarded by a mutex. Progress and finished are queued to the job's own thread. The destructor
 * stops the job and waits for the thread.
 */
#include "library/LibraryTrashJob.h"

#include "downloads/DownloadedItem.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

LibraryTrashJob::LibraryTrashJob(QStringList paths, QObject *parent)
    : QObject(parent), m_paths(std::move(paths))
{
}

LibraryTrashJob::~LibraryTrashJob()
{
    stop();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void LibraryTrashJob::start()
{
    // A second start is ignored.
    if (m_thread)
        return;
    m_running = true;
    m_thread = QThread::create([this] { run(); });
    m_thread->start();
}

void LibraryTrashJob::stop()
{
    m_stop = true;
}

QStringList LibraryTrashJob::keptFiles() const
{
    QMutexLocker lock(&m_lock);
    return m_kept;
}

void LibraryTrashJob::run()
{
    QElapsedTimer told;
    told.start();
    const int total = int(m_paths.size());
    for (int i = 0; i < total; ++i) {
        const QString &path = m_paths.at(i);
        // A dangling symbolic link counts as present and is trashed as well.
        const bool there = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        if (there && (m_stop || !DownloadedItem::deleteFileToTrash(path))) {
            QMutexLocker lock(&m_lock);
            m_kept.append(path);
        }
        // Throttled by elapsed time. For example, 1000 quick moves give only a few signals, and
        // the last one always carries done equal to total.
        if (told.elapsed() >= 50 || i + 1 == total) {
            told.restart();
            QMetaObject::invokeMethod(
                this, [this, done = i + 1, total] { emit progressed(done, total); }, Qt::QueuedConnection);
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_running = false;
            emit finished();
        },
        Qt::QueuedConnection);
}
