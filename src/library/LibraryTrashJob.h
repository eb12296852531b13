#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>

class QThread;

// Files of deleted library items moved to the Trash on a thread of their own, one after another,
// so a delete of hundreds leaves the window free; progress is told on the thread that made the
// job. A stop ends the move after the file under way; the files not moved stay where they are
// and are named among the kept ones. The job waits for its thread when it goes.
class LibraryTrashJob : public QObject
{
    Q_OBJECT
public:
    explicit LibraryTrashJob(QStringList paths, QObject *parent = nullptr);
    ~LibraryTrashJob() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    int total() const { return int(m_paths.size()); }
    // Files that could not go to the Trash (or were left by a stop), once finished.
    QStringList keptFiles() const;

signals:
    // Files handled so far of total; told at most every 50 ms, and at the end.
    void progressed(int done, int total);
    void finished();

private:
    void run();

    const QStringList m_paths;
    QThread *m_thread = nullptr;
    std::atomic_bool m_stop{false};
    bool m_running = false;
    mutable QMutex m_lock;
    QStringList m_kept;
};
