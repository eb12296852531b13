/*
 * Runs the conversion tool over a list of media paths, turns each file it reports into a
 * DownloadedItem, and tells the delegate the result once the run ends. Every entry point resets
 * the per-import state and calls runTool with the positions to read. Tool messages arrive through
 * onToolMessage and update m_reported, the items and the sheet's progress. A run ends through the
 * tool's end report, the process ending, or the watchdog firing. swiftcarryProcessDidEnd either
 * restarts the tool on the files after the one it died on, or names the rest as failed before
 * finishRun hands the items over, while cancelling tears the tool down and reports only
 * mediaLoaderDidCancel.
 */
#include "converter/MediaLoaderController.h"

#include "downloads/DownloadedItem.h"
#include "platform/DroppedFiles.h"
#include "platform/SafeSaveFile.h"
#include "platform/log/ScribletLogger.h"
#include "tools/swiftcarry/SwiftcarryProtocol.h"
#include "tools/swiftcarry/SwiftcarryToolRun.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cmath>

using namespace SwiftcarryProtocol;

namespace {

// Fills the "%d" and "%@" places of a localized text in order.
QString fillPlaces(const QString &format, const QStringList &values)
{
    // Placeholders are filled in order whatever their letter: with {"2","5","a.mp4"}, "(%d/%d):%@"
    // becomes "(2/5):a.mp4". A placeholder with no value left becomes empty, and any other '%'
    // sequence is copied as it is.
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('%') && i + 1 < format.size()
            && (format.at(i + 1) == QLatin1Char('d') || format.at(i + 1) == QLatin1Char('@'))) {
            out += next < values.size() ? values.at(next++) : QString();
            ++i;
        } else {
            out += format.at(i);
        }
    }
    return out;
}

} // namespace

MediaLoaderController::MediaLoaderController() = default;

MediaLoaderController::~MediaLoaderController()
{
    // A tool still running is ended and deleted with the controller.
    if (m_task) {
        m_task->end();
        delete m_task;
    }
}

void MediaLoaderController::runModalForMainWindow(QObject *window, const QStringList &mediaFiles,
                                                  const QStringList &refusedFiles)
{
    ScribletLogInfo(QStringLiteral(">>>>>>>>>>Load Local File Entrance<<<<<<<<<<<<<<<"));
    m_bNetwork = false;
    m_mediaFiles.clear();
    // The caller's refused files seed the failure list, so they share the closing alert with the
    // files the tool rejects.
    m_invalidFilesName = refusedFiles;
    m_arrWaitingForLoad.clear();
    m_reported.clear();
    if (mediaFiles.isEmpty()) {
        // Nothing for the tool, but the user still hears of every file they chose.
        if (!refusedFiles.isEmpty())
            notSupportMediaAlert(m_invalidFilesName);
        return;
    }
    // The sheet is optional. m_sheetUp records that this import put it up, so progress updates and
    // closeSheet only touch a sheet that is showing.
    if (m_sheet) {
        m_sheet->beginSheet(window, MainBundle::localizedString("Importing file(s)..."));
        m_sheet->setCancelEnabled(true);
        m_sheetUp = true;
    }
    m_arrWaitingForLoad = mediaFiles;
    // There is one flag per position, so a path listed twice is tracked twice and each copy needs
    // its own report.
    m_reported = QList<bool>(mediaFiles.size(), false);
    QList<int> all;
    for (int i = 0; i < mediaFiles.size(); ++i)
        all << i;
    m_toolRuns = 0;
    runTool(all);
}

void MediaLoaderController::loadMediaFiles(const QStringList &mediaFiles, const QVariant &)
{
    ScribletLogInfo(QStringLiteral(">>>>>>>>>>Load Downloaded File Entrance<<<<<<<<<<<<<<<"));
    begin(mediaFiles, true);
}

void MediaLoaderController::loadMediaFilesFromLocal(const QStringList &mediaFiles) { begin(mediaFiles, false); }

void MediaLoaderController::begin(const QStringList &mediaFiles, bool network)
{
    // Shared by the downloaded and local entry points, this path shows no sheet. An empty list
    // starts no tool, so no delegate call follows.
    m_bNetwork = network;
    m_mediaFiles.clear();
    m_invalidFilesName.clear();
    m_arrWaitingForLoad = mediaFiles;
    m_reported = QList<bool>(mediaFiles.size(), false);
    m_toolRuns = 0;
    QList<int> all;
    for (int i = 0; i < mediaFiles.size(); ++i)
        all << i;
    if (!mediaFiles.isEmpty())
        runTool(all);
}

void MediaLoaderController::runTool(const QList<int> &positions)
{
    // Any previous tool is replaced. Its signals are cut first so its late messages or end cannot
    // reach this controller, and it is deleted later because this may run inside that tool's own
    // toolEnded slot.
    if (m_task) {
        disconnect(m_task, nullptr, this, nullptr);
        m_task->end();
        m_task->deleteLater();
        m_task = nullptr;
    }
    m_runPositions = positions;
    m_runStarted = false;
    m_cancelImport = false;
    m_reportsEnded = false;
    m_toolNotStarted = false;
    // Holding a shared pointer to itself keeps the controller alive until finishRun or cancel
    // releases it. This pointer is empty when the controller is not owned by a shared_ptr.
    m_selfWhileRunning = weak_from_this().lock();
    ++m_toolRuns;
    QStringList paths;
    for (int p : positions)
        paths << m_arrWaitingForLoad.at(p);
    m_task = new SwiftcarryToolRun(this);
    connect(m_task, &SwiftcarryToolRun::messageReceived, this, &MediaLoaderController::onToolMessage);
    connect(m_task, &SwiftcarryToolRun::toolEnded, this, &MediaLoaderController::swiftcarryProcessDidEnd);
    // The watchdog is made once and reused across runs; its timeout treats the tool as hung.
    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        m_watchdog->setSingleShot(true);
        connect(m_watchdog, &QTimer::timeout, this, &MediaLoaderController::toolHung);
    }
    QString error;
    // Both publishing the connection and launching must succeed. On failure the end is queued, so
    // the caller returns before the delegate hears of it.
    if (!m_task->publish(uniqueConnectionName(MediaInfoService), &error) || !m_task->launch(paths, &error)) {
        // No tool, no reports: end the run now so no sheet or caller waits for ever.
        ScribletLogError(QStringLiteral("media loader cannot start the tool: %1").arg(error));
        m_toolNotStarted = true;
        QPointer<MediaLoaderController> self(this);
        dispatch::async_main([self]() {
            if (self)
                self->swiftcarryProcessDidEnd();
        });
        return;
    }
    // The watchdog starts only after launch, and each file report restarts it, so the limit is
    // measured per report, not per import.
    m_watchdog->start(m_reportTimeoutMs);
}

void MediaLoaderController::setReportTimeoutMs(int ms)
{
    m_reportTimeoutMs = ms;
    if (m_watchdog && m_watchdog->isActive())
        m_watchdog->start(ms);
}

void MediaLoaderController::mediaInfoLoaderWillStartWithFiles(const QStringList &)
{
    // The tool's start report marks it as begun on its files; only then does a later crash blame
    // the file it was on.
    if (m_task)
        m_runStarted = true;
}

QList<int> MediaLoaderController::unreportedOfRun() const
{
    QList<int> left;
    // Order follows the run, so the first entry returned is the file the tool would have read
    // next; positions beyond m_reported are skipped.
    for (int p : m_runPositions)
        if (p < m_reported.size() && !m_reported.at(p))
            left << p;
    return left;
}

void MediaLoaderController::nameAsFailed(const QList<int> &positions, const QString &why, const QString &reason)
{
    // Each position is marked reported and its path added to the failures. Reasons are keyed by
    // path, so a path listed twice shares one reason.
    for (int p : positions) {
        m_reported[p] = true;
        m_invalidFilesName.append(m_arrWaitingForLoad.at(p));
        if (!reason.isEmpty())
            m_failureReasons.insert(m_arrWaitingForLoad.at(p), reason);
        ScribletLogError(QStringLiteral("media loader: %1: %2").arg(m_arrWaitingForLoad.at(p), why));
    }
}

void MediaLoaderController::toolHung()
{
    // A tool that has already sent its end report is left alone.
    if (!m_task || m_reportsEnded)
        return;
    ScribletLogError(QStringLiteral("media loader: no report from the tool for %1 ms").arg(m_reportTimeoutMs));
    // Signals are cut before ending the tool, so its toolEnded cannot enter
    // swiftcarryProcessDidEnd a second time. m_toolHung is set only for the length of that call,
    // to choose the "stopped answering" wording.
    disconnect(m_task, nullptr, this, nullptr);
    m_task->end();
    m_toolHung = true;
    swiftcarryProcessDidEnd();
    m_toolHung = false;
}

void MediaLoaderController::onToolMessage(const QString &message, const QByteArray &object)
{
    // Messages of any other name are ignored.
    if (message == QLatin1String(MediaInfoDidLoad))
        mediaInfoLoaderDidLoadMediaInfo(unarchiveDictionary(object));
    else if (message == QLatin1String(MediaInfoDidEnd))
        mediaInfoLoaderDidEndLoad();
    else if (message == QLatin1String(MediaInfoWillStart))
        mediaInfoLoaderWillStartWithFiles(unarchiveStringList(object));
}

void MediaLoaderController::mediaInfoLoaderDidLoadMediaInfo(const QVariantMap &info)
{
    // Reports of another content kind are dropped, as are reports that arrive after a cancel or
    // while no tool runs.
    if (info.value(QLatin1String(DictionaryContent)).toString() != QLatin1String(MediaInfoContent))
        return;
    if (!m_task || m_cancelImport)
        return;
    const QString path = info.value(QStringLiteral("filePath")).toString();
    // Only files this run asked for become items.
    if (!m_arrWaitingForLoad.contains(path))
        return;
    if (m_watchdog)
        m_watchdog->start(m_reportTimeoutMs);
    // Only the first unreported position with this path is marked, so two copies of one path need
    // two reports before both count.
    for (int p : std::as_const(m_runPositions)) {
        if (!m_reported.at(p) && m_arrWaitingForLoad.at(p) == path) {
            m_reported[p] = true;
            break;
        }
    }
    if (info.contains(QStringLiteral("error"))) {
        // The tool's own words stay in the log; the user reads a reason in plain words.
        ScribletLogError(QStringLiteral("media loader: %1: %2").arg(path, info.value(QStringLiteral("error")).toString()));
        // No reason is stored for this path, so the alert uses the one the file itself gives.
        m_invalidFilesName.append(path);
    } else {
        auto item = std::make_shared<DownloadedItem>();
        item->setFilePath(path);
        item->setTime(info.value(QStringLiteral("duration")).toLongLong());
        const QVariantMap size = info.value(QStringLiteral("resolution")).toMap();
        const double w = size.value(QStringLiteral("width")).toDouble();
        const double h = size.value(QStringLiteral("height")).toDouble();
        // A width or height that is infinite, NaN or beyond ±1e6 becomes 0 so the int conversion
        // is defined; 1280.7 becomes 1280.
        const int wi = std::isfinite(w) && std::fabs(w) < 1e6 ? int(w) : 0;  // truncated toward zero
        const int hi = std::isfinite(h) && std::fabs(h) < 1e6 ? int(h) : 0;
        item->setVideoWidth(wi);
        item->setVideoHeight(hi);
        // The resolution text is built from the truncated sizes, for example "1280*720".
        item->setResolution(DownloadedItem::covertStringToResolution(QStringLiteral("%1*%2").arg(wi).arg(hi)));
        item->setStatus(0);
        const QFileInfo fi(path);
        // A file that is gone by the time of its report still becomes an item, only without a
        // size.
        if (fi.exists())
            item->setVideoSize(fi.size());
        item->setAddDate(QDateTime::currentDateTime());
        m_mediaFiles.append(item);
    }
    if (m_sheet && m_sheetUp) {
        // A later tool of the same import counts from where the first left off.
        const qsizetype before = m_arrWaitingForLoad.size() - m_runPositions.size();
        m_sheet->setProgressText(fillPlaces(
            MainBundle::localizedString("Importing files(%d/%d):\r\n%@"),
            {QString::number(before + info.value(QStringLiteral("fileIndex")).toInt()),
             QString::number(before + info.value(QStringLiteral("filesCount")).toInt()), QFileInfo(path).fileName()}));
    }
}

void MediaLoaderController::mediaInfoLoaderDidEndLoad()
{
    // This runs once per tool: m_reportsEnded stops a repeated end report, and stops the
    // process-end path from running it again.
    if (!m_task || m_reportsEnded)
        return;
    if (m_watchdog)
        m_watchdog->stop();
    // Files of the run left unreported are named as failures unless the import was cancelled, and
    // the alert comes only after the sheet has closed.
    if (!m_cancelImport)
        nameAsFailed(unreportedOfRun(), QStringLiteral("the tool gave no report"));
    m_reportsEnded = true;
    closeSheet();
    if (!m_cancelImport && !m_invalidFilesName.isEmpty())
        notSupportMediaAlert(m_invalidFilesName);
}

void MediaLoaderController::closeSheet()
{
    // Only a local import ends the sheet, since a network run never began one; m_sheetUp is
    // cleared either way.
    if (!m_bNetwork && m_sheet && m_sheetUp)
        m_sheet->endSheet();
    m_sheetUp = false;
}

void MediaLoaderController::swiftcarryProcessDidEnd()
{
    // Reached when the tool process ends, from toolHung, or from the queued call after a failed
    // start. After a cancel m_task is null, so this returns at once.
    if (!m_task)
        return;
    if (m_watchdog)
        m_watchdog->stop();
    // The tool died or hung before its end report, on the first file it had not reported. The
    // files after that one get a tool of their own, when this one had begun on its files.
    if (!m_reportsEnded && !m_cancelImport) {
        QList<int> left = unreportedOfRun();
        // With positions {0,1,2,3} and reports for 0 and 1, position 2 is named and a new tool
        // gets {3}; had 2 been the last, nothing restarts. When m_runStarted is false the tool
        // never began, so no single file is blamed.
        if (!left.isEmpty() && m_runStarted) {
            nameAsFailed({left.takeFirst()}, QStringLiteral("the tool ended while reading it"),
                         m_toolHung ? MainBundle::localizedString("the converter stopped answering while reading it")
                                    : MainBundle::localizedString("the converter stopped unexpectedly while reading it"));
            if (!left.isEmpty()) {
                // Returning here skips finishRun, so the delegate hears only once the last tool is
                // done.
                runTool(left);
                return;
            }
        }
        // The file itself is not at fault: it says what became of the tool, not "not media".
        nameAsFailed(left, QStringLiteral("the tool ended before reading it"),
                     m_toolNotStarted ? MainBundle::localizedString("the converter could not be started")
                     : m_toolHung     ? MainBundle::localizedString("the converter stopped answering before it could read it")
                                      : MainBundle::localizedString("the converter stopped unexpectedly before it could read it"));
    }
    // The end report is given here when the tool never sent it, so unreported files are named and
    // the alert shown before the delegate is told.
    if (!m_reportsEnded)
        mediaInfoLoaderDidEndLoad();
    finishRun();
}

void MediaLoaderController::finishRun()
{
    // Moving the self-reference into a local keeps the controller alive to the end of this
    // function, even if the delegate drops its last reference.
    auto keep = std::move(m_selfWhileRunning);
    if (m_watchdog)
        m_watchdog->stop();
    if (m_task) {
        disconnect(m_task, nullptr, this, nullptr);
        m_task->end();
        m_task->deleteLater();
        m_task = nullptr;
    }
    // Exactly one delegate call is made, chosen by the kind of import; network runs pass an empty
    // download ID.
    if (m_bNetwork) {
        ScribletLogInfo(QStringLiteral(">>>>>>>>>>>>>Load Network File Exit<<<<<<<<<<<<<<<<<<<"));
        if (m_delegate)
            m_delegate->networkDidEndLoadFiles(m_mediaFiles, QVariant());
    } else {
        ScribletLogInfo(QStringLiteral(">>>>>>>>>>>>>Load Local File Exit<<<<<<<<<<<<<<<<<<<"));
        if (m_delegate)
            m_delegate->mediaLoaderDidEndLoadFiles(m_mediaFiles);
    }
}

void MediaLoaderController::cancelButtonClick()
{
    QPointer<MediaLoaderController> self(this);
    // The teardown is queued to the main loop, so a click that comes during a tool message lets
    // that message finish first. The guard drops the call if the controller is gone.
    dispatch::async_main([self]() {
        if (!self)
            return;
        // The self-reference is taken as in finishRun. With m_task cleared, every later end path
        // returns early, so mediaLoaderDidCancel is the only report.
        auto keep = std::move(self->m_selfWhileRunning);
        self->m_cancelImport = true;
        if (self->m_watchdog)
            self->m_watchdog->stop();
        if (self->m_task) {
            disconnect(self->m_task, nullptr, self, nullptr);
            self->m_task->end();
            self->m_task->deleteLater();
            self->m_task = nullptr;
        }
        if (self->m_sheet && self->m_sheetUp)
            self->m_sheet->setCancelEnabled(false);
        self->closeSheet();
        if (self->m_delegate)
            self->m_delegate->mediaLoaderDidCancel();
    });
}

QString MediaLoaderController::failureText(const QStringList &failedPaths, const QHash<QString, QString> &reasons)
{
    // The failed count fills the %d of the heading, followed by one line per file from
    // DroppedFiles::refusalLines.
    return fillPlaces(MainBundle::localizedString("Importing completed. %d video(s) failed to import:\r\n"),
                      {QString::number(failedPaths.size())})
           + DroppedFiles::refusalLines(failedPaths, reasons).join(QStringLiteral("\r\n"));
}

void MediaLoaderController::notSupportMediaAlert(const QStringList &paths)
{
    if (m_sheet)
        m_sheet->showAlert(QStringLiteral(" "), failureText(paths, m_failureReasons));
}

QString MediaLoaderController::getTempImagePath()
{
    // The folder is made once and reused for every thumbnail, and the owned QTemporaryDir removes
    // it when the controller is destroyed.
    if (!m_tempDir) {
        // Private to this user (0700), unlike a shared world-writable folder.
        m_tempDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("Orrisca Studio-XXXXXX")));
        if (!m_tempDir->isValid()) {
            // A folder that failed is dropped, so the next call tries to make one again.
            m_tempDir.reset();
            return {};
        }
    }
    // A fresh UUID on each call keeps thumbnails from overwriting each other.
    return m_tempDir->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg"));
}

// Picks the rate of the table entry nearest in squared distance. Only a strictly smaller distance
// replaces the best, so ties keep the earlier entry. For 1280x700 the nearest entry is 1280x720,
// at distance 400, which gives 4000.
int MediaLoaderController::getRightnessVideoBitrateforWidth(int width, int height)
{
    struct Entry
    {
        int w, h, rate;
    };
    static const Entry table[] = {{320, 240, 384},    {480, 320, 768},    {640, 480, 900},   {720, 480, 1500},
                                  {854, 480, 2000},   {1136, 640, 2500},  {1280, 720, 4000}, {1920, 1080, 6000},
                                  {2560, 1440, 12800}, {4096, 2160, 256000}};
    int best = table[0].rate;
    auto dist = [&](const Entry &e) {
        const double dw = double(width) - e.w;
        const double dh = double(height) - e.h;
        return qint64(dw * dw + dh * dh);
    };
    qint64 bestDistance = dist(table[0]);
    for (const Entry &e : table) {
        const qint64 d = dist(e);
        if (d < bestDistance) {
            bestDistance = d;
            best = e.rate;
        }
    }
    return best;
}

bool MediaLoaderController::saveThumbnailToFile(const QByteArray &image, const QString &path)
{
    // An empty picture or an empty path writes nothing.
    if (image.isEmpty() || path.isEmpty())
        return false;
    SafeSaveFile file(path);
    // Success needs every byte written and the commit to succeed; any failure is logged with the
    // file's error text.
    if (file.open(QIODevice::WriteOnly) && file.write(image) == image.size() && file.commit())
        return true;
    ScribletLogError(QStringLiteral("thumbnail not saved to %1: %2").arg(path, file.errorString()));
    return false;
}

QVariantMap MediaLoaderController::getMediaFileParam(const MediaObject *media)
{
    if (!media)
        return {};
    QVariantMap out;
    // put adds a key only when its value is known, so readers test for presence; the length, frame
    // rate, bitrate, width and height are always written, even at 0.
    const auto put = [&out](const char *key, const QVariant &value, bool known) {
        if (known)
            out.insert(QString::fromLatin1(key), value);
    };
    const QFileInfo file(media->mediaPath);
    put("SourceFileName", media->mediaPath, !media->mediaPath.isEmpty());
    put("SourceFileLength", media->srcLength, true);
    put("SourceFileSize", file.size(), file.exists());
    put("SourceFileResolution", media->srcResolution, !media->srcResolution.isEmpty());
    put("SourceFileVideoFrame", media->frameRate, true);
    put("SourceFileVideoBitrate", getMediaItemVideoBitrate(QVariant()), true);
    put("SourceFileVideoWidth", media->width, true);
    put("SourceFileVideoHeight", media->height, true);
    put("SourceFileExtension", file.suffix(), !file.suffix().isEmpty());
    // The temporary name says JPEG, so only a JPEG picture (its start-of-image marker) goes there.
    if (media->image.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) {
        const QString thumbnail = getTempImagePath();
        // The thumbnail key appears only when both the folder and the write succeed.
        if (!thumbnail.isEmpty() && saveThumbnailToFile(media->image, thumbnail))
            out.insert(QStringLiteral("SourceFileThumbnail"), thumbnail);
    }
    return out;
}

QString MediaLoaderController::getUnUsedTitle(const QString &title)
{
    // Returns the part before a trailing "(digits)": "Clip (2)" gives "Clip " and "Clip()" gives
    // "Clip", since an empty group passes. "(3)" alone, a title with no "(", or any non-digit
    // inside the parentheses gives an empty string.
    if (!title.endsWith(QLatin1Char(')')))
        return {};
    const qsizetype open = title.lastIndexOf(QLatin1Char('('));
    if (open <= 0)
        return {};
    const QString inner = title.mid(open + 1, title.size() - open - 2);
    for (QChar c : inner)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return {};
    return title.left(open);
}
