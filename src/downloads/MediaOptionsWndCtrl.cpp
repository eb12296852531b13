/*
 * Runs a modal chooser for one online page. startLoading looks the address up in a VideoInfosCache
 * file, or sniffs the page on a worker thread, and posts the result back to the main thread. There
 * loadDidFinish turns the result into a resolution list and fills the video table, the audio table
 * and the subtitle box. Picking a video row or the audio row is exclusive and rebuilds both
 * tables, and m_filling keeps the tables' own signals from re-entering while that happens. The
 * shared m_isWinClose flag is set on close, on finish and in the destructor, and it makes the
 * worker's posted callbacks drop their result. The getters read the final choice after exec
 * returns.
 */
#include "downloads/MediaOptionsWndCtrl.h"

#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "downloads/VideoInfosCache.h"
#include "reelgrab/kit/ReelgrabKit.h"
#include "platform/log/ScribletLogger.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "shell/CommonFun.h"
#include "shell/UIManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Looks the English text up in the main bundle's localized strings.
QString tr1(const char *english) { return MainBundle::localizedString(english); }
// The resolution the default box stands for, and the one the table preselects the nearest row to.
constexpr int DefaultResolution = 720;
} // namespace

MediaOptionsWndCtrl::MediaOptionsWndCtrl(QWidget *parent)
    : QDialog(parent)
    , m_isWinClose(std::make_shared<std::atomic<bool>>(false))
{
    // The default sniffer and estimator capture nothing from the dialog and make a fresh
    // ReelgrabKit on each call; startLoading calls the sniffer off the main thread, and setSniffer
    // and setSizeEstimator replace both.
    m_sniffer = [](const QString &url, const QString &browser) {
        return ReelgrabKit().quickSniffingPageUrl(url, browser);
    };
    m_estimator = [](qint32 lines, qint64 seconds) { return ReelgrabKit().filesizeofResolution(lines, seconds); };
    buildUi();
}

// Raising the shared flag turns any result the worker posts after the dialog is gone into a no-op;
// the worker and its posted callbacks hold their own share of the flag, so it outlives the dialog.
MediaOptionsWndCtrl::~MediaOptionsWndCtrl()
{
    *m_isWinClose = true;
}

void MediaOptionsWndCtrl::buildUi()
{
    setWindowTitle(tr1("Fennix Pro"));
    setModal(true);
    resize(560, 470);
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    // The page's title (or its address): text, never markup; a long one ends in "…", whole in
    // its tip, and never widens the window past the screen.
    m_lblMediaTitle = new ElidedLabel(this);
    QFont f = m_lblMediaTitle->font();
    f.setBold(true);
    f.setPixelSize(14);
    m_lblMediaTitle->setFont(f);
    layout->addWidget(m_lblMediaTitle);
    m_lblMediaDuration = new QLabel(this);
    // Stays hidden until a load reports a duration above zero.
    m_lblMediaDuration->hide();
    layout->addWidget(m_lblMediaDuration);

    // Adds a row to the main layout holding a main-bundle slice image and a caption that takes the
    // spare width.
    auto heading = [this, layout](const QString &slice, const QString &text) {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(this);
        icon->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(slice)));
        row->addWidget(icon);
        row->addWidget(new QLabel(text, this), 1);
        layout->addLayout(row);
    };
    // Read-only tables that choose one whole row at a time; the first, untitled column carries the
    // check item that fillTables sets.
    auto makeTable = [this](const QStringList &columns) {
        auto *t = new QTableWidget(0, int(columns.size()), this);
        t->setHorizontalHeaderLabels(columns);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return t;
    };
    heading(QStringLiteral("mainform-173346"), tr1("Download Video"));
    m_tvVideoSelect = makeTable({QString(), tr1("Resolution"), tr1("Format"), tr1("Size")});
    layout->addWidget(m_tvVideoSelect, 2);
    heading(QStringLiteral("mainform-176348"), tr1("Download Audio"));
    m_tblvAudioSelect = makeTable({QString(), tr1("Format"), tr1("Bitrate"), tr1("Size")});
    // The audio table has one row per m_bitrateArray entry, which holds just "320" unless changed,
    // hence the low height cap.
    m_tblvAudioSelect->setMaximumHeight(60);
    layout->addWidget(m_tblvAudioSelect);
    heading(QStringLiteral("mainform-178350"), tr1("Download Subtitles"));
    auto *subtitleRow = new QHBoxLayout;
    m_chkBtnSubtitle = new QCheckBox(tr1("Original Subtitles"), this);
    subtitleRow->addWidget(m_chkBtnSubtitle);
    subtitleRow->addWidget(new QLabel(tr1("Language:"), this));
    m_cbLanguage = new QComboBox(this);
    subtitleRow->addWidget(m_cbLanguage, 1);
    layout->addLayout(subtitleRow);
    // The subtitle controls stay off until preselectSubtitles finds codes after a load.
    m_chkBtnSubtitle->setEnabled(false);
    m_cbLanguage->setEnabled(false);

    auto *bottom = new QHBoxLayout;
    m_chkDefault720P = new QCheckBox(tr1("Set my choices as default and don't show me again."), this);
    bottom->addWidget(m_chkDefault720P, 1);
    m_indicator = new QLabel(tr1("Analyzing..."), this);
    bottom->addWidget(m_indicator);
    m_btnDownload = new MGHoverButton(this);
    m_btnDownload->setButtonDisplayType(MGHoverButton::DisplayFilledLarge);
    m_btnDownload->setTitle(tr1("Download"));
    m_btnDownload->setIconSliceName(QStringLiteral("mainform-417"));
    m_btnDownload->setMinimumSize(120, 34);
    // Enabled by loadDidFinish, on a failed load too, just before the window closes.
    m_btnDownload->setEnabled(false);
    bottom->addWidget(m_btnDownload);
    layout->addLayout(bottom);

    connect(m_btnDownload, &MGHoverButton::clicked, this, &MediaOptionsWndCtrl::clickDownload);
    // However the dialog ends, a sniff still under way must not report to it.
    connect(this, &QDialog::finished, this, [this] { *m_isWinClose = true; });
    // A user's click moves the current cell. Rebuilding or selecting rows in code sets m_filling,
    // so these handlers skip those changes, and a row of -1 (no current cell) is ignored.
    connect(m_tvVideoSelect, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 0)
            chooseVideoRow(row);
    });
    connect(m_tblvAudioSelect, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 0)
            chooseAudioRow(row);
    });
    connect(m_chkBtnSubtitle, &QCheckBox::toggled, this, [this](bool on) { m_cbLanguage->setEnabled(on); });
    // clicked fires only for a user's click, so the setChecked inside setDefaultChecked does not
    // re-enter it.
    connect(m_chkDefault720P, &QCheckBox::clicked, this, [this](bool on) { setDefaultChecked(on); });
}

// Pure helpers -------------------------------------------------------------------------------------

int MediaOptionsWndCtrl::preselectedResolutionRow(const QStringList &resolutions)
{
    // Keeps the first row with the smallest distance to 720, because only a strictly smaller
    // distance replaces it. For ["1080", "720", "360"] the result is row 1; for ["960", "480"],
    // both 240 away, it is row 0; an empty list gives 0.
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < resolutions.size(); ++i) {
        const int distance = std::abs(DefaultResolution - resolutions[i].toInt());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QString MediaOptionsWndCtrl::formatName(quint32 code)
{
    // Splits the code into its four bytes, highest first, and reads each as one Latin-1 character;
    // trimmed then drops surrounding blanks, so the bytes 'a', 'b', 'c', ' ' give "abc".
    const char bytes[4] = {char((code >> 24) & 0xFF), char((code >> 16) & 0xFF), char((code >> 8) & 0xFF),
                           char(code & 0xFF)};
    QString name;
    for (char c : bytes)
        name += QChar::fromLatin1(c);
    return name.trimmed();
}

QString MediaOptionsWndCtrl::displayFormatName(const QString &name)
{
    if (name == QLatin1String("mp4v"))
        return QStringLiteral("MP4");
    return name.toUpper();
}

QVariantMap MediaOptionsWndCtrl::resultFromSniff(const QVOnlineVideoInfo &info)
{
    // A sniff with no title or no media yields an empty map, which startLoading reports as a
    // failure (-1).
    const QList<MediaTrackInfo> media = info.mediaInfos();
    if (info.mediaTitle().isEmpty() || media.isEmpty())
        return {};
    QVariantMap result;
    for (const MediaTrackInfo &m : media) {
        // Tracks of quality 0 are skipped, and only the first track of each quality is kept. For
        // example, tracks (720, A), (720, B), (0, C) and (360, D) give "720" → A and "360" → D.
        // The format is stored as a number, and formatName turns it into text.
        if (m.mediaQuality == 0)
            continue;
        const QString key = QString::number(m.mediaQuality);
        if (!result.contains(key))
            result.insert(key, qint64(m.mediaFormat));
    }
    result.insert(QLatin1String(VideoInfosCache::TitleKey), info.mediaTitle());
    result.insert(QLatin1String(VideoInfosCache::SubtitleCodesKey), info.subtitleCodes());
    result.insert(QLatin1String(VideoInfosCache::DurationKey), qint64(info.duration()));
    return result;
}

QStringList MediaOptionsWndCtrl::resolutionArrayFrom(const QVariantMap &result)
{
    QStringList keys;
    // Only keys that read as a positive number with fewer than seven characters count; keys that
    // are not numbers read as 0 and drop out.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        if (it.key().toInt() > 0 && it.key().size() < 7)
            keys << it.key();
    // Sorted by numeric value, not as text, so "1080" comes before "720" and "360".
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    return keys;
}

QString MediaOptionsWndCtrl::audioSizeText(int bitrateKbps, qint64 seconds)
{
    // The bit rate is first divided by 8 in whole numbers, giving kilobytes a second; multiplied
    // by the seconds and divided by 1024 it gives megabytes. For 320 kbps over 180 s: 40 × 180 =
    // 7200 KB, shown as "7.0MB".
    return QString::asprintf("%.1fMB", double((bitrateKbps / 8) * seconds) / 1024.0);
}

// Loading ------------------------------------------------------------------------------------------

int MediaOptionsWndCtrl::showModalWithURL(const QString &url, const QString &browser)
{
    // Loading starts before exec so that the sniff runs while the dialog is up. exec returns the
    // code given to done: 1 for Download, -1 after a failed load, or 0 (Rejected) when the dialog
    // is closed any other way.
    startLoading(url, browser);
    if (parentWidget()) {
        // Centred on the frame of the parent's top-level window, not on the parent itself.
        const QRect p = parentWidget()->window()->frameGeometry();
        move(p.center() - rect().center());
    }
    return exec();
}

void MediaOptionsWndCtrl::startLoading(const QString &url, const QString &browser)
{
    m_url = url;
    m_browser = browser;
    m_lblMediaTitle->setText(url);
    m_indicator->show();
    // The worker takes copies of what it needs, plus the shared flag and a guarded pointer,
    // instead of reading members, because the dialog may be destroyed while the worker runs.
    const bool caching = VideoInfosCache::isEnabled();
    const QString cachePath = m_cachePath;
    const Sniffer sniffer = m_sniffer;
    const auto closed = m_isWinClose;
    QPointer<MediaOptionsWndCtrl> self(this);
    dispatch::global(dispatch::Priority::Default, [=] {
        VideoInfosCache cache(cachePath);
        QVariantMap result;
        // A cached entry for the address skips the sniff; an empty address never goes to the
        // cache.
        if (caching && !url.isEmpty())
            result = cache.entryForURL(url);
        if (result.isEmpty()) {
            // A failed sniff is posted even if the dialog closed meanwhile; the check on the main
            // thread drops it.
            result = resultFromSniff(sniffer(url, browser));
            if (result.isEmpty()) {
                dispatch::async_main([self, closed] {
                    if (self && !*closed)
                        self->loadDidFinish(-1, {});
                });
                return;
            }
            // A dialog closed during the sniff gets no result, and the result is not written to
            // the cache.
            if (*closed)
                return;
            if (caching)
                cache.storeEntry(url, result);
        }
        // Both checks run on the main thread: self is null once the dialog is destroyed, and the
        // flag is set once the dialog was closed, so a late result never refills a finished
        // dialog.
        dispatch::async_main([self, closed, result] {
            if (self && !*closed)
                self->loadDidFinish(0, result);
        });
    });
}

qint64 MediaOptionsWndCtrl::duration() const
{
    // Zero when the result has no duration entry.
    return m_snifferVideo.value(QLatin1String(VideoInfosCache::DurationKey)).toLongLong();
}

void MediaOptionsWndCtrl::loadDidFinish(int code, const QVariantMap &result)
{
    m_indicator->hide();
    m_btnDownload->setEnabled(true);
    m_loaded = true;
    // A failure emits loadFinished with the code before closing, so listeners hear it while the
    // dialog still exists, and exec then returns -1.
    if (code != 0) {
        ScribletLogError(QStringLiteral("asyncLoadMediaURLData error."));
        emit loadFinished(code);
        closeWindowWithCode(-1);
        return;
    }
    m_snifferVideo = result;
    m_resolutionArray = resolutionArrayFrom(result);
    m_subtitleCodes = result.value(QLatin1String(VideoInfosCache::SubtitleCodesKey)).toStringList();
    const QString title = result.value(QLatin1String(VideoInfosCache::TitleKey)).toString();
    if (!title.isEmpty())
        m_lblMediaTitle->setText(title);
    if (duration() > 0) {
        m_lblMediaDuration->setText(CommonFun::durationTimeToString(duration()));
        m_lblMediaDuration->show();
    }
    fillTables();
    // When there are rows, the one nearest 720 is chosen, and chooseVideoRow refills the tables to
    // show its check.
    if (!m_resolutionArray.isEmpty())
        chooseVideoRow(preselectedResolutionRow(m_resolutionArray));
    preselectSubtitles();
    emit loadFinished(0);
}

void MediaOptionsWndCtrl::fillTables()
{
    // m_filling stays set while rows are replaced. setRowCount and setItem can move the current
    // cell, and without the flag the handlers would call chooseVideoRow or chooseAudioRow from
    // inside this refill.
    m_filling = true;
    m_tvVideoSelect->setRowCount(int(m_resolutionArray.size()));
    for (int i = 0; i < m_resolutionArray.size(); ++i) {
        const QString key = m_resolutionArray[i];
        const QString format = formatName(quint32(m_snifferVideo.value(key).toLongLong()));
        // Without an estimator the size reads as 0; the estimate takes the resolution's line count
        // and the duration.
        const qint64 size = m_estimator ? m_estimator(key.toInt(), duration()) : 0;
        auto *check = new QTableWidgetItem;
        // The check column mirrors the chosen index. At most one row across both tables is
        // checked, because choosing one side sets the other side's index to -1.
        check->setCheckState(i == m_tableViewCheckIndex ? Qt::Checked : Qt::Unchecked);
        m_tvVideoSelect->setItem(i, 0, check);
        m_tvVideoSelect->setItem(i, 1, new QTableWidgetItem(QStringLiteral("%1P").arg(key)));
        m_tvVideoSelect->setItem(i, 2, new QTableWidgetItem(displayFormatName(format)));
        m_tvVideoSelect->setItem(i, 3, new QTableWidgetItem(CommonFun::convertSizeToStr(size)));
    }
    m_tblvAudioSelect->setRowCount(int(m_bitrateArray.size()));
    for (int i = 0; i < m_bitrateArray.size(); ++i) {
        auto *check = new QTableWidgetItem;
        check->setCheckState(i == m_tableViewAudioCheckIndex ? Qt::Checked : Qt::Unchecked);
        m_tblvAudioSelect->setItem(i, 0, check);
        m_tblvAudioSelect->setItem(i, 1, new QTableWidgetItem(QStringLiteral("MP3")));
        m_tblvAudioSelect->setItem(i, 2, new QTableWidgetItem(QStringLiteral("%1Kbps").arg(m_bitrateArray[i])));
        m_tblvAudioSelect->setItem(i, 3, new QTableWidgetItem(audioSizeText(m_bitrateArray[i].toInt(), duration())));
    }
    m_filling = false;
}

void MediaOptionsWndCtrl::preselectSubtitles()
{
    // Rebuilt from m_subtitleCodes each time, so the box's indices match those codes, which
    // getSubtitleCode relies on.
    m_cbLanguage->clear();
    if (m_subtitleCodes.isEmpty()) {
        m_chkBtnSubtitle->setChecked(false);
        m_chkBtnSubtitle->setEnabled(false);
        m_cbLanguage->setEnabled(false);
        return;
    }
    m_chkBtnSubtitle->setEnabled(true);
    m_chkBtnSubtitle->setChecked(true);
    m_cbLanguage->setEnabled(true);
    for (const QString &code : m_subtitleCodes) {
        const QString name = QLocale(code).nativeLanguageName();
        // A code that QLocale cannot name, or one that resolves to the C locale, is shown as the
        // raw code; the code itself is always kept as item data.
        m_cbLanguage->addItem(name.isEmpty() || QLocale(code).language() == QLocale::C ? code : name, code);
    }
    const QString preferred = UserDefaults::standard().stringForKey(QStringLiteral("DefaultSubtitleLanguageCode"));
    const int at = m_cbLanguage->findData(preferred);
    // The stored preferred language is picked when the page offers it; otherwise the first entry
    // is picked.
    m_cbLanguage->setCurrentIndex(at >= 0 ? at : 0);
}

// Choices ------------------------------------------------------------------------------------------

void MediaOptionsWndCtrl::chooseVideoRow(int row)
{
    // Out-of-range rows are ignored. Choosing a video row clears the audio choice, and the tables
    // are rebuilt to redraw the checks. The selection then moves under m_filling, so the change
    // does not come back through currentCellChanged.
    if (row < 0 || row >= m_resolutionArray.size())
        return;
    m_tableViewCheckIndex = row;
    m_tableViewAudioCheckIndex = -1;
    fillTables();
    m_filling = true;
    m_tblvAudioSelect->clearSelection();
    m_tvVideoSelect->selectRow(row);
    m_filling = false;
}

void MediaOptionsWndCtrl::chooseAudioRow(int row)
{
    // Works like chooseVideoRow for the audio table; the video choice is cleared.
    if (row < 0 || row >= m_bitrateArray.size())
        return;
    m_tableViewAudioCheckIndex = row;
    m_tableViewCheckIndex = -1;
    fillTables();
    m_filling = true;
    m_tvVideoSelect->clearSelection();
    m_tblvAudioSelect->selectRow(row);
    m_filling = false;
}

void MediaOptionsWndCtrl::setSubtitleWanted(bool on)
{
    // Ignored while the box is disabled: before a load, when the page has no subtitles, or in
    // default mode.
    if (m_chkBtnSubtitle->isEnabled())
        m_chkBtnSubtitle->setChecked(on);
}

void MediaOptionsWndCtrl::setDefaultChecked(bool on)
{
    // Sets the box as well, so code can switch the mode. Default mode locks the tables and the
    // subtitle controls; leaving it runs preselectSubtitles, which checks subtitles again when
    // codes exist and resets the language.
    m_chkDefault720P->setChecked(on);
    m_tvVideoSelect->setEnabled(!on);
    m_tblvAudioSelect->setEnabled(!on);
    if (on) {
        m_chkBtnSubtitle->setEnabled(false);
        m_cbLanguage->setEnabled(false);
    } else {
        preselectSubtitles();
    }
    // The mode is saved at once, as 1 or 0.
    UserDefaults::standard().setInteger(QStringLiteral("YouTubeAutoDownloadMode"), on ? 1 : 0);
    UserDefaults::standard().synchronize();
}

qint32 MediaOptionsWndCtrl::getVideoResolution() const
{
    // Default mode answers 720 whatever the tables show. Otherwise the answer is the chosen row's
    // resolution, -1 when the MP3 row is chosen, or 0 when nothing is chosen.
    if (m_chkDefault720P->isChecked())
        return DefaultResolution;
    if (m_tableViewCheckIndex >= 0 && m_tableViewCheckIndex < m_resolutionArray.size())
        return m_resolutionArray[m_tableViewCheckIndex].toInt();
    return m_tableViewAudioCheckIndex >= 0 ? -1 : 0;
}

QString MediaOptionsWndCtrl::getVideoFormat() const
{
    // Default mode reads the format stored under the result's "720" key. When no video row is
    // chosen, the MP3 choice is assumed and "mp3" is returned.
    if (m_chkDefault720P->isChecked())
        return formatName(quint32(m_snifferVideo.value(QStringLiteral("720")).toLongLong()));
    if (m_tableViewCheckIndex < 0 || m_tableViewCheckIndex >= m_resolutionArray.size())
        return QStringLiteral("mp3");
    return formatName(quint32(m_snifferVideo.value(m_resolutionArray[m_tableViewCheckIndex]).toLongLong()));
}

QString MediaOptionsWndCtrl::getSubtitleCode() const
{
    if (m_chkDefault720P->isChecked()) {
        // The stored choice decides: captions in the default language, or none.
        UserDefaults &d = UserDefaults::standard();
        return d.boolForKey(QStringLiteral("AutoDownloadYouTubeCaptions"))
            ? d.stringForKey(QStringLiteral("DefaultSubtitleLanguageCode"))
            : QString();
    }
    if (!m_chkBtnSubtitle->isChecked() || m_subtitleCodes.isEmpty())
        return QString();
    // The box's index maps straight into m_subtitleCodes, because preselectSubtitles adds one item
    // per code, in order.
    const int at = m_cbLanguage->currentIndex();
    return at >= 0 && at < m_subtitleCodes.size() ? m_subtitleCodes[at] : QString();
}

void MediaOptionsWndCtrl::clickDownload()
{
    closeWindowWithCode(1);
}

void MediaOptionsWndCtrl::closeWindowWithCode(int code)
{
    *m_isWinClose = true;
    // The flag is raised before done, so a result the worker posted that is still queued gets
    // dropped.
    done(code);
}
