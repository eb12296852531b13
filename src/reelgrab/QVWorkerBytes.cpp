/*
 * Reads the bytes a page's service worker, or the page itself for a blob: address, gives for the
 * first video's address into a file of the given folder, and then runs the continuations queued by
 * after. after decides whether there is anything to read; read starts a page script under a random
 * key; poll takes the bytes piece by piece from an offset; failed or done ends the read. Every
 * page call goes through m_runInPage, and answers that come after the page was loaded anew are
 * dropped by comparing m_loadRun. m_step, m_for and m_after are shared by all of these and cleared
 * by reset.
 */
#include "reelgrab/QVWorkerBytes.h"

#include "reelgrab/Func.h"
#include "reelgrab/QVPageProbes.h"
#include "reelgrab/QVPageScripts.h"
#include "reelgrab/WebSnifferWire.h"
#include "platform/AddressMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <utility>

QVWorkerBytes::QVWorkerBytes(RunInPage runInPage, std::function<quint64()> loadRun, QVPageProbes *probes)
    : m_runInPage(std::move(runInPage)), m_loadRun(std::move(loadRun)), m_probes(probes)
{
}

// Drops the queued continuations without running them; m_folder and m_files are kept, so file
// names keep counting up across loads.
void QVWorkerBytes::reset()
{
    m_step = Step::NotAsked;
    m_for.clear();
    m_after.clear();
}

void QVWorkerBytes::after(const QString &played, const QString &folder, std::function<void()> then)
{
    if (doneFor(played)) {
        then();
        return;
    }
    // A caller that comes while a read is under way only queues its continuation: the read keeps
    // the address it started with, even when played differs.
    m_after.append(std::move(then));
    if (m_step == Step::Taking)
        return;
    m_step = Step::Taking;
    m_for = played;
    m_folder = folder;
    const QUrl url(played, QUrl::StrictMode);
    const bool made = played.startsWith(QLatin1String("blob:"), Qt::CaseInsensitive);
    // No folder to write into, an address the strict parse rejects, or a non-blob address without
    // a host or an http(s) scheme: nothing is read, and the continuations run at once.
    if (m_folder.isEmpty() || !url.isValid()
        || (!made && (url.host().isEmpty() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))))) {
        done();
        return;
    }
    // What the page made itself (a Blob, a data: address) no server has: read through the page.
    if (made) {
        Func(FuncLogInfo, QStringLiteral("the page's first video plays what the page made itself: reading it through the page"));
        read(played);
        return;
    }
    // Pages without a worker are decided as before, at the cost of this one read.
    m_runInPage(QStringLiteral("!!(navigator.serviceWorker && navigator.serviceWorker.controller)"), [this, url](const QVariant &controlled) {
        if (!controlled.toBool()) {
            done();
            return;
        }
        // A worker that hands the address on to the server leaves the choice as it was: the
        // helper reads the server's answer itself.
        QNetworkReply *reply = m_probes->head(url);
        // run holds the load current when the request was made. An answer for an earlier load
        // returns without calling done, so its continuations stay queued until reset.
        connect(reply, &QNetworkReply::finished, this, [this, reply, url, run = m_loadRun()]() {
            reply->deleteLater();
            if (run != m_loadRun())
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Any 2xx counts as served, for example 206 (206 / 100 == 2). A network error, a 404,
            // or a missing status (0) goes on to the worker read.
            if (reply->error() == QNetworkReply::NoError && status / 100 == 2) {
                done();
                return;
            }
            Func(FuncLogInfo, QStringLiteral("the server answers %1 with %2 where the page's service worker plays it: reading what the worker gives")
                                  .arg(AddressMask::masked(url.toString()), QString::number(status)));
            read(m_for);
        });
    });
}

void QVWorkerBytes::read(const QString &url)
{
    // A name the page cannot guess, so its scripts neither find nor fake what we read.
    const QString key = QStringLiteral("\u2063reelgrab-worker-bytes-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
    m_runInPage(QVPageScripts::workerBytesStart(url, key, MaxWorkerBytes), [this, url, key](const QVariant &started) {
        if (!started.toBool()) {
            failed(url, key, QStringLiteral("the page would not let it be read"));
            return;
        }
        // NewOnly makes open fail rather than overwrite a file of that name, and the file is
        // readable and writable by its owner only.
        const QString name = QStringLiteral("worker-bytes-%1").arg(++m_files);
        auto file = std::make_shared<QFile>(QDir(m_folder).filePath(name));
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            failed(url, key, QStringLiteral("its bytes could not be written: %1").arg(file->errorString()));
            return;
        }
        poll(url, key, file, 0, 0);
    });
}

void QVWorkerBytes::poll(const QString &url, const QString &key, const std::shared_ptr<QFile> &file, int from, int stalls)
{
    m_runInPage(QVPageScripts::workerBytesTake(key, from, WorkerPieceBytes), [this, url, key, file, from, stalls](const QVariant &value) {
        const QVariantList piece = value.toList();
        // A piece holds six items: the step, an error text, a text passed on with the bytes, the
        // next offset (never below from), whether everything was taken, and the bytes themselves.
        if (piece.size() != 6 || piece[3].toInt() < from || piece[5].metaType().id() != QMetaType::QByteArray) {
            failed(url, key, QStringLiteral("the page dropped it"), file);
            return;
        }
        const QString step = piece[0].toString();
        if (step == QLatin1String("failed")) {
            failed(url, key, piece[1].toString().left(200), file);
            return;
        }
        const QByteArray bytes = piece[5].toByteArray();
        if (file->write(bytes) != bytes.size()) {
            failed(url, key, QStringLiteral("its bytes could not be written: %1").arg(file->errorString()), file);
            return;
        }
        const int next = piece[3].toInt();
        // The read ends only at "done" with its flag set. Anything else, including "done" with
        // more still left, polls again from next.
        if (step != QLatin1String("done") || !piece[4].toBool()) {
            // Empty pieces in a row, each WorkerPollMs apart, fail once their total reaches
            // WorkerStallMs. Any byte resets the count to zero.
            const int stalled = bytes.isEmpty() ? stalls + 1 : 0;
            if (stalled * WorkerPollMs >= WorkerStallMs) {
                failed(url, key, QStringLiteral("it gave no byte for %1 s").arg(WorkerStallMs / 1000), file);
                return;
            }
            // More is there already: taken at once; else looked for again shortly.
            QTimer::singleShot(bytes.isEmpty() ? WorkerPollMs : 0, this, [this, url, key, file, next, stalled, run = m_loadRun()]() {
                if (run == m_loadRun())
                    poll(url, key, file, next, stalled);
            });
            return;
        }
        // Frees what the page holds under the key; the answer is ignored.
        m_runInPage(QStringLiteral("delete window[%1]").arg(QVPageScripts::literal(key)), [](const QVariant &) {});
        file->close();
        QByteArray head;
        if (file->open(QIODevice::ReadOnly))
            head = file->read(WebSnifferWire::HeadBytes);
        const qint64 length = file->size();
        file->close();
        Func(FuncLogInfo, QStringLiteral("the page gave %1 bytes for %2").arg(length).arg(AddressMask::masked(url)));
        // Only the file's name within the folder is passed on. An empty last argument marks
        // success.
        if (onBytes)
            onBytes(url, QFileInfo(file->fileName()).fileName(), piece[2].toString(), length, head, QString());
        done();
    });
}

void QVWorkerBytes::failed(const QString &url, const QString &key, const QString &why, const std::shared_ptr<QFile> &file)
{
    // A partial file is removed. Before a file was opened, only the key in the page is cleared.
    if (file) {
        file->close();
        file->remove();
    }
    m_runInPage(QStringLiteral("delete window[%1]").arg(QVPageScripts::literal(key)), [](const QVariant &) {});
    Func(FuncLogError, QStringLiteral("what the page gives for %1 cannot be read: %2").arg(AddressMask::masked(url), why));
    if (onBytes)
        onBytes(url, QString(), QString(), 0, QByteArray(), why);
    // A failure still ends in done, so the queued continuations run as they would after a read
    // that found nothing to do.
    done();
}

void QVWorkerBytes::done()
{
    m_step = Step::Done;
    // std::exchange empties m_after before the loop runs, so a continuation that calls after again
    // queues into a fresh list rather than into the one being walked.
    for (const std::function<void()> &then : std::exchange(m_after, {}))
        then();
}
