#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFile;
class QVariant;
class QVPageProbes;

// Where the page's service worker answers the first video's address and the server does not, or
// the page made what it plays itself (a blob: address: a Blob its script built, a data: address),
// what the page has of it is read through the page itself (its own fetch reaches its worker)
// into a private folder of the helper's, a few MiB at a time, and told.
class QVWorkerBytes : public QObject
{
    Q_OBJECT
public:
    // What the worker answers is read to at most this many bytes, in pieces of at most
    // WorkerPieceBytes, and given up when no byte came for WorkerStallMs.
    static constexpr qint64 MaxWorkerBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int WorkerPieceBytes = 4 * 1024 * 1024;
    static constexpr int WorkerPollMs = 50;
    static constexpr int WorkerStallMs = 15000;

    // Runs a script in the page; its answer is dropped where the page was loaded anew.
    using RunInPage = std::function<void(const QString &script, std::function<void(const QVariant &)> answer)>;
    // loadRun: the page's load, which an answer of an earlier one must not be taken for.
    QVWorkerBytes(RunInPage runInPage, std::function<quint64()> loadRun, QVPageProbes *probes);

    // A new page: nothing taken yet.
    void reset();
    // then runs once what the worker answers for played (the first video's address) is taken
    // into folder (at once when there is nothing to take: no folder, no worker, or the server
    // answers it itself).
    void after(const QString &played, const QString &folder, std::function<void()> then);
    // Whether the bytes for played are taken (or there were none to take).
    bool doneFor(const QString &played) const { return m_step == Step::Done && played == m_for; }
    bool taking() const { return m_step == Step::Taking; }

    // As QVWebViewSniffing::onWorkerBytes.
    std::function<void(const QString &url, const QString &name, const QString &mime, qint64 length, const QByteArray &head,
                       const QString &why)>
        onBytes;

private:
    void read(const QString &url);
    // Takes what the page read since the last look into file, until the worker's answer ends.
    void poll(const QString &url, const QString &key, const std::shared_ptr<QFile> &file, int from, int stalls);
    void failed(const QString &url, const QString &key, const QString &why, const std::shared_ptr<QFile> &file = {});
    void done();

    enum class Step { NotAsked,
                      Taking,
                      Done };
    RunInPage m_runInPage;
    std::function<quint64()> m_loadRun;
    QVPageProbes *m_probes;
    Step m_step = Step::NotAsked;
    QString m_for; // the first video's address when they were last taken
    QString m_folder;
    QList<std::function<void()>> m_after;
    int m_files = 0;
};
