/*
 * Drives one row of the downloading list for a single task. The row widget is built on first use
 * and is otherwise absent, and every task callback returns early until it exists. Each callback
 * resets the status line through redrawCommon. It then sets the status text, the progress bar with
 * its percent label and the line below for reasons and notes. It also passes a status number to
 * setButtonStateWithTaskState, which sets the row's buttons and those of an optional action view
 * laid over the row's right end. displayWithReelgrabTask replays the matching callback from the
 * task's stored status. A row can also head a play list, with its own header strip and counts. The
 * read-outs at the end report what the row currently shows, with an empty or default value when
 * the widget is missing or hidden.
 */
#include "downloads/DLoadingItemViewCtr.h"

#include "controls/AppImages.h"
#include "controls/ElidedLabel.h"
#include "controls/MGHoverButton.h"
#include "controls/MGProgressIndicator.h"
#include "controls/MTImageView.h"
#include "controls/PlainGlyphs.h"
#include "controls/QVUrlLabel.h"
#include "downloads/DownloadingActionViewCtrl.h"
#include "downloads/ReelgrabingUI.h"
#include "downloads/ListRowView.h"
#include "platform/AddressMask.h"
#include "platform/NotificationNames.h"
#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reelgrab/NSStringHumanReadable.h"
#include "shell/GolobFun.h"
#include "shell/GolobFunDesktop.h"
#include "shell/MGMessageBox.h"
#include "shell/UIManager.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <utility>

namespace {

// Grey for ordinary status text, red for failures; a darker red is used on hover over a clickable
// failure.
const QColor StatusGrey(154, 154, 154);
const QColor FailureRed(220, 50, 47);

// The sites whose failures are usually cured by playing the page in a browser first.
const QStringList &loginSites()
{
    // Matched with isSiteof: a failed analysis on one of these sites links the status line to the
    // task's page instead of offering to record.
    static const QStringList sites = {QStringLiteral("facebook"), QStringLiteral("lynda"), QStringLiteral("fc2"),
                                      QStringLiteral("gyao"),     QStringLiteral("nicovideo"), QStringLiteral("youtube"),
                                      QStringLiteral("vimeo")};
    return sites;
}

// Shorthand for a localized string from the main bundle.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

// Fills each "%@" in turn with the next argument. For example, "%@ - %@" with {"3 MB", "1 MB/s"}
// gives "3 MB - 1 MB/s". Extra arguments are dropped, and a "%@" with no argument left stays as it
// is.
QString replaceArgs(QString format, const QStringList &args)
{
    for (const QString &a : args) {
        const int at = format.indexOf(QLatin1String("%@"));
        if (at < 0)
            break;
        format.replace(at, 2, a);
    }
    return format;
}

// A neutral globe for sites without an icon of their own.
QImage plainWebIcon()
{
    // Drawn once on first use: a 32×32 circle with an inner ellipse and a middle line on a
    // transparent background. It is the last fallback when no other site icon loads.
    static const QImage icon = [] {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 160, 170), 2));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.drawEllipse(QRectF(10, 3, 12, 26));
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        return image;
    }();
    return icon;
}

// A null task counts as no match.
bool isYouTubeTask(const QVReelgrabTask *task) { return task && task->isSiteof(QStringLiteral("youtube")); }

} // namespace

// Nothing is built yet; view() or displayWithDownloadNode creates the widgets.
DLoadingItemViewCtr::DLoadingItemViewCtr(const DownloadNode::Ptr &node, QVReelgrabTask *task)
    : m_downloadTask(task)
    , m_downloadNode(node)
{
}

DLoadingItemViewCtr::~DLoadingItemViewCtr()
{
    // The row is deleted only while m_view still holds it.
    if (m_view)
        delete m_view.data();
}

QWidget *DLoadingItemViewCtr::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

// Builds every child of the row. Most of them start hidden, and the buttons also start disabled,
// until a callback or setButtonStateWithTaskState shows them. It ends by drawing the current task
// and laying the row out.
void DLoadingItemViewCtr::loadView()
{
    auto *row = new ListRowView;
    m_view = row;
    row->resize(900, RowHeight);
    // Every resize of the row lays the children out again.
    row->setOnResize([this] { layoutRow(); });

    m_thumbnailView = new MTImageView(row);
    m_webIconView = new QLabel(row);
    m_webIconView->setScaledContents(true);
    m_subtitleView = new QLabel(QStringLiteral("CC"), row);
    m_subtitleView->setStyleSheet(QStringLiteral("color:#5F6B7A;border:1px solid #A7B1BC;border-radius:2px;font-size:9px;padding:0 2px;"));
    m_subtitleView->hide();
    // A title, a play list's name and an address are what the page gave: text, never markup.
    m_titleField = new QLabel(row);
    m_titleField->setTextFormat(Qt::PlainText);
    QFont titleFont = m_titleField->font();
    titleFont.setPixelSize(14);
    m_titleField->setFont(titleFont);
    m_titleField->setStyleSheet(QStringLiteral("color:#222;"));
    m_downloadStatusField = new QVUrlLabel(row);
    QFont small = m_downloadStatusField->font();
    small.setPixelSize(12);
    m_downloadStatusField->setFont(small);
    m_progressField = new QLabel(row);
    m_progressField->setFont(small);
    m_progressField->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    m_progressField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_warningField = new ElidedLabel(row);
    m_warningField->setFont(small);
    m_warningField->hide();
    m_resolutionTextField = new QLabel(row);
    m_resolutionTextField->setStyleSheet(QStringLiteral("color:#20C05B;border:1px solid #20C05B;border-radius:2px;font-size:10px;padding:0 2px;"));
    m_resolutionTextField->hide();
    m_turbroIco = new QLabel(row);
    m_turbroIco->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-145"))));
    m_turbroIco->setToolTip(tr1("Turbo Mode: 3X faster downloading speed"));
    m_turbroIco->hide();
    m_progressIndicator = new MGProgressIndicator(row);
    m_progressIndicator->setMinValue(0);
    m_progressIndicator->setMaxValue(100);

    // Row buttons begin hidden and disabled; setButtonStateWithTaskState decides which appear.
    auto makeButton = [row](const QString &theme, const QString &tip) {
        auto *b = new MGHoverButton(row);
        UIManager::setupHoverButtonThemeInMain(b, theme);
        b->setToolTip(tip);
        b->resize(28, 28);
        b->hide();
        b->setEnabled(false);
        return b;
    };
    m_pauseButton = makeButton(QStringLiteral("mainform-761,mainform-762,mainform-763,mainform-764"), tr1("Pause"));
    m_resumeButton = makeButton(QStringLiteral("mainform-769,mainform-770,mainform-771,mainform-772"), tr1("Resume"));
    m_retryButton = makeButton(QStringLiteral("mainform-753,mainform-754,mainform-755,mainform-756"), tr1("Retry"));
    m_stopButton = makeButton(QStringLiteral("mainform-745,mainform-746,mainform-747,mainform-748"), tr1("Stop"));
    m_deleteButton = makeButton(QStringLiteral("mainform-577,mainform-578,mainform-579,mainform-580"), tr1("Delete"));
    connect(m_pauseButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickPause);
    connect(m_resumeButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickResume);
    connect(m_retryButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickRetry);
    connect(m_stopButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickStop);
    connect(m_deleteButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickDelete);
    m_startRecordButton = new MGHoverButton(row);
    m_startRecordButton->setObjectName(QStringLiteral("startRecordButton"));
    m_startRecordButton->setIconSliceName(QStringLiteral("mainform-171"));
    m_startRecordButton->setToolTip(tr1("Record"));
    m_startRecordButton->resize(28, 28);
    m_startRecordButton->hide();
    connect(m_startRecordButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickStartRecord);

    // Play-list header, hidden on plain rows.
    m_playlistbox = new QWidget(row);
    m_playlistbox->hide();
    m_disclosureButton = new MGHoverButton(m_playlistbox);
    m_disclosureButton->setTitle(QStringLiteral("\u25B8"));
    m_disclosureButton->resize(20, 20);
    // The disclosure button opens or folds the group this row heads.
    connect(m_disclosureButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickDisclosure);
    // A long name ends in "…", whole in its tip.
    m_playlistNameTxtField = new ElidedLabel(m_playlistbox);
    QFont bold = titleFont;
    bold.setBold(true);
    m_playlistNameTxtField->setFont(bold);
    m_playlistCountLable = new QLabel(m_playlistbox);
    m_playlistCountLable->setAlignment(Qt::AlignCenter);
    m_playlistCountLable->setStyleSheet(QStringLiteral("background:rgb(32,192,91);color:white;border-radius:8px;font-size:10px;"));
    m_taskInfoField = new QLabel(m_playlistbox);
    m_taskInfoField->setFont(small);
    m_taskInfoField->setTextFormat(Qt::RichText);
    m_secondTitleField = new ElidedLabel(row);
    m_secondTitleField->setFont(small);
    m_secondTitleField->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    m_secondTitleField->hide();
    m_pausePlaylistButton = new MGHoverButton(m_playlistbox);
    UIManager::setupHoverButtonThemeInMain(m_pausePlaylistButton, QStringLiteral("mainform-761,mainform-762,mainform-763,mainform-764"));
    m_resumePlaylistButton = new MGHoverButton(m_playlistbox);
    UIManager::setupHoverButtonThemeInMain(m_resumePlaylistButton, QStringLiteral("mainform-769,mainform-770,mainform-771,mainform-772"));
    m_retryPlaylistButton = new MGHoverButton(m_playlistbox);
    UIManager::setupHoverButtonThemeInMain(m_retryPlaylistButton, QStringLiteral("mainform-753,mainform-754,mainform-755,mainform-756"));
    for (MGHoverButton *b : {m_pausePlaylistButton, m_resumePlaylistButton, m_retryPlaylistButton})
        b->resize(28, 28);
    connect(m_pausePlaylistButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickPlaylistPause);
    connect(m_resumePlaylistButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickPlaylistResume);
    // Retry on a play list sends the same resume request as Resume does.
    connect(m_retryPlaylistButton, &MGHoverButton::clicked, this, &DLoadingItemViewCtr::clickPlaylistResume);

    // Both flags say only a default picture is shown, so updateImagesByReelgrabTask tries the
    // task's own thumbnail and icon.
    m_isDefautThum = true;
    m_isDefautIcon = true;
    displayWithReelgrabTask(m_downloadTask);
    layoutRow();
}

void DLoadingItemViewCtr::layoutRow()
{
    if (!m_view)
        return;
    const int w = m_view->width();
    // A play-list header takes the extra height of a header row, and all other children move down
    // by it.
    const int top = m_playlistHeader ? PlaylistRowHeight - RowHeight : 0;
    m_playlistbox->setGeometry(0, 0, w, top);
    if (m_playlistHeader) {
        m_disclosureButton->move(8, 8);
        // The name field is at most 600 px or half the row wide. The count badge follows the drawn
        // width of the name rather than the field's width.
        m_playlistNameTxtField->setGeometry(34, 8, qMin(600, w / 2), 20);
        const int nameWidth = qMin(m_playlistNameTxtField->fontMetrics().horizontalAdvance(m_playlistNameTxtField->text()),
                                   m_playlistNameTxtField->width());
        m_playlistCountLable->setGeometry(40 + nameWidth, 10, 22, 16);
        m_taskInfoField->setGeometry(72 + nameWidth, 8, qMax(0, w - 72 - nameWidth - 120), 20);
        // Header buttons go right to left. A hidden one is still moved, but takes no room, so the
        // next button lands where it stood.
        int x = w - 24 - 28;
        for (MGHoverButton *b : {m_retryPlaylistButton, m_resumePlaylistButton, m_pausePlaylistButton}) {
            b->move(x, 4);
            if (!b->isHidden())
                x -= 36;
        }
    }
    // A member of an expanded group, other than the play-list node itself, gets a smaller,
    // indented thumbnail.
    const bool child = [&] {
        const DownloadNode::Ptr node = m_downloadNode.lock();
        return node && node->parentNode() && node->parentNode()->isExtend() && !node->isPlaylistNode();
    }();
    if (child)
        m_thumbnailView->setGeometry(44, top + 10, 110, 60);
    else
        m_thumbnailView->setGeometry(28, top + 5, 126, 70);
    m_thumbnailView->setIsChildrenNode(child);
    const int textX = 172;
    // The text area stops where the action view begins at the row's right end.
    const int right = w - DownloadingActionViewCtrl::Width;
    m_webIconView->setGeometry(textX, top + 12, 16, 16);
    int titleX = textX + 22;
    // The title is narrowed by the resolution badge's width plus a 6 px gap when the badge is
    // shown.
    int resolutionWidth = m_resolutionTextField->isHidden() ? 0 : m_resolutionTextField->sizeHint().width() + 6;
    m_titleField->setGeometry(titleX, top + 8, qMax(40, right - titleX - resolutionWidth - 30), 22);
    // A page's title may hold a sign no desktop font draws ("？"): its plain form is shown.
    const QString drawn = PlainGlyphs::drawable(titleText(), m_titleField->font());
    const QString elided = m_titleField->fontMetrics().elidedText(drawn, Qt::ElideMiddle, m_titleField->width());
    if (m_titleField->text() != elided)
        m_titleField->setText(elided);
    // Badges follow the end of the drawn title, not the end of the label, so a short title keeps
    // them close to it.
    const int titleEnd = titleX + qMin(m_titleField->width(), m_titleField->fontMetrics().horizontalAdvance(elided));
    m_resolutionTextField->move(titleEnd + 6, top + 11);
    m_subtitleView->move(titleEnd + 6 + resolutionWidth, top + 11);
    if (m_playlistHeader && !m_secondTitleField->isHidden())
        m_secondTitleField->setGeometry(titleX, top + 30, right - titleX, 16);
    m_downloadStatusField->setGeometry(textX, top + 32, qMax(40, right - textX), 18);
    const int statusWidth = m_downloadStatusField->fontMetrics().horizontalAdvance(m_downloadStatusField->text());
    // The turbo icon sits 6 px after the drawn status text.
    m_turbroIco->move(textX + statusWidth + 6, top + 33);
    m_progressIndicator->setGeometry(textX, top + 56, qMax(40, right - textX - 70), 10);
    m_progressField->setGeometry(m_progressIndicator->geometry().right() + 6, top + 51, 62, 18);
    // Row buttons are laid out like the header's: with w 900 the first goes at x 848, and each
    // visible one moves the next 40 px left. After two visible buttons x is 768, so x + 40 is the
    // left edge of the last visible one.
    int x = w - 24 - 28;
    for (MGHoverButton *b : {m_deleteButton, m_stopButton, m_resumeButton, m_retryButton, m_pauseButton}) {
        b->move(x, top + (RowHeight - 28) / 2);
        if (!b->isHidden())
            x -= 40;
    }
    // A reason is read whole where it fits: the bar it replaces stops short of the percent, the
    // reason only at the row's own buttons; what is still too long ends in "…" and is whole in
    // its tool tip.
    m_warningField->setGeometry(textX, top + 56, qMax(40, x + 40 - 8 - textX), 18);
}

QString DLoadingItemViewCtr::titleText() const
{
    // The title falls back to the page address when the task has no media title.
    if (!m_downloadTask)
        return QString();
    // A picture of the row travels in feedback reports: an address shows without its password.
    const QString title = m_downloadTask->mediaTitle();
    return AddressMask::masked(title.isEmpty() ? m_downloadTask->pageUrl() : title);
}

// Every callback starts here. The pictures are refreshed, and the status line goes back to grey,
// not clickable and without a link, so only the failure callbacks that follow make it red and
// clickable.
void DLoadingItemViewCtr::redrawCommon()
{
    if (!m_view)
        return;
    updateImagesByReelgrabTask();
    m_titleField->setToolTip(titleText());
    m_downloadStatusField->setEnableClick(false);
    m_downloadStatusField->setUrl(QString());
    m_downloadStatusField->setNormalForegroundColor(StatusGrey);
    m_downloadStatusField->setMoveOverForegroundColor(std::nullopt);
    m_downloadStatusField->show();
}

void DLoadingItemViewCtr::setStatus(const QString &text, const QColor &color)
{
    // Both the label's own colour and a style sheet are set.
    m_downloadStatusField->setNormalForegroundColor(color);
    // A style sheet on an enclosing view would override the palette alone.
    m_downloadStatusField->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    m_downloadStatusField->setStringValue(text);
    m_downloadStatusField->show();
}

// The status line turns red and clickable. With a link the label carries that address and no
// action. Without a link a click calls goToRecodView, which posts the go-to-record notification.
void DLoadingItemViewCtr::setFailureStatus(const QString &text, const QString &link)
{
    m_downloadStatusField->setNormalForegroundColor(FailureRed);
    m_downloadStatusField->setStyleSheet(QStringLiteral("color:%1;").arg(FailureRed.name()));
    m_downloadStatusField->setMoveOverForegroundColor(FailureRed.darker(130));
    m_downloadStatusField->setStringValue(text);
    m_downloadStatusField->setEnableClick(true);
    m_downloadStatusField->setUrl(link);
    if (link.isEmpty())
        m_downloadStatusField->setClickURLAction(this, "goToRecodView");
    else
        m_downloadStatusField->setClickURLAction(nullptr, "");
    m_downloadStatusField->show();
}

// Only a bar that is animating is stopped, so calling this on a plain bar does nothing.
void DLoadingItemViewCtr::stopIndeterminate()
{
    if (m_progressIndicator->isIndeterminate()) {
        m_progressIndicator->stopAnimation();
        m_progressIndicator->setIndeterminate(false);
    }
}

// percent decides only whether the percent label shows; its text is always recomputed from the
// bar.
void DLoadingItemViewCtr::showProgress(bool indeterminate, double value, bool percent)
{
    m_progressIndicator->show();
    if (indeterminate) {
        m_progressIndicator->setIndeterminate(true);
        m_progressIndicator->startAnimation();
    } else {
        stopIndeterminate();
        m_progressIndicator->setDoubleValue(value);
    }
    m_progressField->setVisible(percent);
    updatePercent();
}

void DLoadingItemViewCtr::hideProgress()
{
    stopIndeterminate();
    m_progressIndicator->hide();
    m_progressField->hide();
}

// For example, a value of 42.5 with maximum 100 gives "42.50%". A maximum of 0 or less gives
// "0.00%".
void DLoadingItemViewCtr::updatePercent()
{
    const double max = m_progressIndicator->maxValue();
    const double percent = max > 0 ? m_progressIndicator->doubleValue() * 100.0 / max : 0.0;
    m_progressField->setText(QString::asprintf("%.2f%%", percent));
}

// The status tool tip holds a failure reason and goes with it.
void DLoadingItemViewCtr::hideWarning()
{
    m_warningField->hide();
    m_downloadStatusField->setToolTip(QString());
}

// An empty reason hides the line; any address in it is masked before it is shown.
void DLoadingItemViewCtr::showFailureReason(const QString &reason)
{
    // The row's own text stays; why it failed sits on the line below it and in its tool tip.
    const QString shown = AddressMask::masked(reason);
    m_downloadStatusField->setToolTip(shown);
    m_warningField->setText(shown);
    m_warningField->setStyleSheet(QStringLiteral("color:%1;").arg(FailureRed.name()));
    m_warningField->setVisible(!reason.isEmpty());
}

// Task callbacks ------------------------------------------------------------------------------

void DLoadingItemViewCtr::reelgrabDownloadDidReset(QVReelgrabTask *task)
{
    // A queued task waits for download with an empty bar. Any other reset task waits for analysis
    // and shows the part already downloaded when the media size is known.
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    if (task->downloadStatus() == QVReelgrabTaskStatusQueued) {
        setStatus(tr1("Waiting for download..."));
        showProgress(false, 0, false);
    } else {
        setStatus(tr1("Waiting for analysis..."));
        if (task->mediaSize() > 0)
            showProgress(false, ReelgrabingUI::percentOf(task->downloadedSize(), task->mediaSize()), true);
        else
            m_progressField->hide();
    }
    setButtonStateWithTaskState(0);
}

// Analysis has no measure yet, so the bar animates without a percent.
void DLoadingItemViewCtr::reelgrabSniffingDidStarted(QVReelgrabTask *)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(tr1("Analyzing..."));
    showProgress(true, 0, false);
    setButtonStateWithTaskState(1);
}

// The analysis progress goes straight to the bar as its value.
void DLoadingItemViewCtr::reelgrabSniffingInProgress(QVReelgrabTask *, double progress)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(tr1("Analyzing..."));
    showProgress(false, progress, true);
    setButtonStateWithTaskState(1);
}

// A cancelled analysis reads "Paused" and shows no bar.
void DLoadingItemViewCtr::reelgrabSniffingDidCanceled(QVReelgrabTask *)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(tr1("Paused"));
    hideProgress();
    setButtonStateWithTaskState(2);
}

// Analysis done: an empty bar with its percent while the download waits to begin.
void DLoadingItemViewCtr::reelgrabSniffingDidCompleted(QVReelgrabTask *)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(tr1("Waiting for download..."));
    showProgress(false, 0, true);
    setButtonStateWithTaskState(4);
}

// The link goes to the task's page only for the listed sites; any other site offers recording. A
// null error, as displayWithReelgrabTask passes, falls back to the reason stored on the task.
void DLoadingItemViewCtr::reelgrabSniffingDidFailed(QVReelgrabTask *task, const QVReelgrabError &error)
{
    if (!m_view)
        return;
    redrawCommon();
    QString link;
    for (const QString &site : loginSites()) {
        if (task->isSiteof(site)) {
            link = task->pageUrl();
            break;
        }
    }
    if (!link.isEmpty())
        setFailureStatus(tr1("Failed to download. Play the video on your broswer and try again."), link);
    else
        setFailureStatus(tr1("Failed to download. Click to record it."), QString());
    task->setBrowser(QStringLiteral("safari"));
    showFailureReason(error.isNull() ? task->failureReason() : error.reason());
    hideProgress();
    setButtonStateWithTaskState(3);
}

// With no known media size the bar animates; otherwise it shows the share already downloaded.
void DLoadingItemViewCtr::reelgrabDownloadDidStarted(QVReelgrabTask *task)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(tr1("Waiting for download..."));
    if (task->mediaSize() <= 0)
        showProgress(true, 0, true);
    else
        showProgress(false, ReelgrabingUI::percentOf(task->downloadedSize(), task->mediaSize()), true);
    setButtonStateWithTaskState(5);
}

void DLoadingItemViewCtr::reelgrabDownloadingWithSpeed(QVReelgrabTask *task, qint64 bytesPerSecond)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    // A download that started over says why on the line below, while it goes on.
    if (const QString note = task->downloadNote(); !note.isEmpty()) {
        m_warningField->setText(AddressMask::masked(note));
        m_warningField->setStyleSheet(QString());
        m_warningField->show();
        if (note != std::exchange(m_noteTold, note))
            ScribletLogInfo(QStringLiteral("row of download %1 says: %2").arg(task->taskId()).arg(note));
    }
    const QString sizes = ReelgrabingUI::downloadedSizeOfMediaSize(*task);
    const QString speed = NSStringHumanReadable::stringWithSpeed(bytesPerSecond);
    const QString remain = ReelgrabingUI::remainTimeWithSpeed(task->downloadedSize(), task->mediaSize(), bytesPerSecond);
    // With no time estimate the status shows only sizes and speed.
    if (remain.isEmpty())
        setStatus(replaceArgs(tr1("%@ - %@"), {sizes, speed}));
    else
        setStatus(replaceArgs(tr1("%@ - %@, %@ remaining"), {sizes, speed, remain}));
    if (task->mediaSize() <= 0) {
        m_progressField->hide();
    } else {
        showProgress(false, ReelgrabingUI::percentOf(task->downloadedSize(), task->mediaSize()), true);
    }
    setButtonStateWithTaskState(5);
    // The status text's width moves the turbo icon, so the row is laid out again.
    layoutRow();
}

// Only the status text changes here; the bar and buttons keep their state until the pause is done.
void DLoadingItemViewCtr::reelgrabDownloadWillPause(QVReelgrabTask *task)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(replaceArgs(tr1("%@ - paused"), {ReelgrabingUI::downloadedSizeOfMediaSize(*task)}));
}

void DLoadingItemViewCtr::reelgrabDownloadDidPaused(QVReelgrabTask *task)
{
    if (!m_view)
        return;
    redrawCommon();
    hideWarning();
    setStatus(replaceArgs(tr1("%@ - paused"), {ReelgrabingUI::downloadedSizeOfMediaSize(*task)}));
    if (task->mediaSize() <= 0)
        m_progressField->hide();
    else
        showProgress(false, ReelgrabingUI::percentOf(task->downloadedSize(), task->mediaSize()), true);
    setButtonStateWithTaskState(6);
    layoutRow();
}

void DLoadingItemViewCtr::reelgrabDownloadDidFailed(QVReelgrabTask *task, const QVReelgrabError &error)
{
    if (!m_view)
        return;
    redrawCommon();
    // A folder that takes no file is named with why, whatever tool first met it.
    const QString reason = error.isNull() || task->waitsForWrites() ? task->failureReason() : error.reason();
    // A task that waits for room gets a grey, not clickable status, and that text is logged. Any
    // other failure is red and offers recording.
    if (task->waitsForRoom()) {
        // Nothing for the user to do but make room: the queue starts it again by itself then.
        // Retry stays, for a user who made room elsewhere.
        const QString text = task->waitsForWrites()
                                 ? tr1("Waiting for the disk to take writes again. The download starts again by itself.")
                                 : tr1("Waiting for room on the disk. The download starts again by itself.");
        setStatus(text);
        ScribletLogInfo(QStringLiteral("row of download %1 says: %2").arg(task->taskId()).arg(text));
    } else {
        setFailureStatus(tr1("Failed to download. Click to record it."), QString());
    }
    showFailureReason(reason);
    hideProgress();
    setButtonStateWithTaskState(7);
}

// The status line is hidden and the bar animates without a percent.
void DLoadingItemViewCtr::reelgrabDownloadDidCompleted(QVReelgrabTask *task)
{
    if (!m_view)
        return;
    redrawCommon();
    ScribletLogInfo(QStringLiteral("task did Completed:%1").arg(task->pageUrl()));
    m_downloadStatusField->hide();
    hideWarning();
    showProgress(true, 0, false);
    setButtonStateWithTaskState(8);
}

void DLoadingItemViewCtr::reelgrabDownloadDidFinished(QVReelgrabTask *task)
{
    if (!m_view)
        return;
    redrawCommon();
    ScribletLogInfo(QStringLiteral("task did Finished:%1").arg(task->pageUrl()));
    const QFileInfo target(task->storedTargetFileName());
    // A target that exists but is under 1024 bytes is logged as a failed merge.
    if (target.exists() && target.size() < 1024)
        ScribletLogInfo(QStringLiteral("error merger failed"));
    m_downloadStatusField->hide();
    hideWarning();
    hideProgress();
    setButtonStateWithTaskState(9);
}

// Buttons -------------------------------------------------------------------------------------

void DLoadingItemViewCtr::setButtonStateWithTaskState(int status)
{
    // The action view is updated even when the row has no widget. The row's own buttons then
    // follow the table from rowButtonsForStatus, except Delete, which is always hidden. The row is
    // laid out again because the visible buttons decide where the others go.
    if (m_actionCtrl)
        m_actionCtrl->setButtonStateWithTaskState(status);
    if (!m_view)
        return;
    const ReelgrabingUI::ButtonStates s = ReelgrabingUI::rowButtonsForStatus(status);
    ReelgrabingUI::applyButtonStates(s, {m_deleteButton, m_pauseButton, m_retryButton, m_resumeButton, m_stopButton});
    // Deleting goes through the action view and the menus.
    m_deleteButton->hide();
    m_deleteButton->setEnabled(false);
    setShowTurbroIco();
    layoutRow();
}

void DLoadingItemViewCtr::setShowTurbroIco()
{
    if (!m_view || !m_downloadTask)
        return;
    const int status = m_downloadTask->downloadStatus();
    // The icon shows only for tasks isYouTubeTask accepts, with the AutoDownloadSpeedup setting on
    // and a status other than 2, 3, 6 or 7.
    const bool show = isYouTubeTask(m_downloadTask) && UserDefaults::standard().boolForKey(QStringLiteral("AutoDownloadSpeedup"))
        && status != 2 && status != 3 && status != 6 && status != 7;
    m_turbroIco->setVisible(show);
}

void DLoadingItemViewCtr::clickDelete()
{
    if (m_delegate)
        m_delegate->downloadingTaskWillDelete(m_downloadNode.lock());
}

void DLoadingItemViewCtr::clickPause()
{
    if (!m_downloadTask)
        return;
    const int status = m_downloadTask->downloadStatus();
    // A waiting or downloading task is paused; a task in any other status is cancelled.
    if (status == QVReelgrabTaskStatusWaiting || status == QVReelgrabTaskStatusDownloading)
        m_downloadTask->pause();
    else
        m_downloadTask->cancel();
}

void DLoadingItemViewCtr::clickRetry()
{
    if (m_downloadTask)
        m_downloadTask->retry();
}

void DLoadingItemViewCtr::clickResume()
{
    if (!m_downloadTask)
        return;
    // Only a downloading task is resumed; any other status is retried.
    if (m_downloadTask->downloadStatus() == QVReelgrabTaskStatusDownloading)
        m_downloadTask->resume();
    else
        m_downloadTask->retry();
}

void DLoadingItemViewCtr::clickStop()
{
    if (m_downloadTask)
        m_downloadTask->cancel();
}

void DLoadingItemViewCtr::clickPlaylistPause()
{
    if (m_delegate)
        m_delegate->downloadingTaskWillPausePlaylist(m_downloadNode.lock());
}

void DLoadingItemViewCtr::clickPlaylistResume()
{
    if (m_delegate)
        m_delegate->downloadingTaskWillResumePlaylist(m_downloadNode.lock());
}

void DLoadingItemViewCtr::clickStartRecord()
{
    const QWidget *window = m_view ? m_view->window() : nullptr;
    // The note is placed using the window's frame, or an empty rectangle when the row has no
    // widget.
    MGMessageBox::messageWithNote(tr1("Coming soon !"), QString(), QString(), tr1("OK"), QImage(),
                                  window ? window->frameGeometry() : QRect());
}

void DLoadingItemViewCtr::goToRecodView()
{
    NotificationCenter::defaultCenter().post(NotificationNames::GotoRecordViewNotification);
}

void DLoadingItemViewCtr::clickDisclosure()
{
    // Opens or folds the whole group. The action view is dropped, and a refresh is posted so the
    // list rebuilds its rows.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    if (!node || !node->parentNode())
        return;
    const DownloadNode::Ptr group = node->parentNode();
    group->setIsExtend(!group->isExtend());
    removeActionView();
    NotificationCenter::defaultCenter().post(NotificationNames::RefreshDownlodingDisplayData);
}

// Display -------------------------------------------------------------------------------------

void DLoadingItemViewCtr::displayWithReelgrabTask(QVReelgrabTask *task)
{
    // The task is stored even without a view, so a later loadView draws it. Header mode is cleared
    // first, so the play-list header must be applied again afterwards. A status outside 0 to 9
    // leaves the row as it was.
    m_downloadTask = task;
    if (!m_view || !task)
        return;
    m_playlistHeader = false;
    m_playlistbox->hide();
    m_secondTitleField->hide();
    m_isSupportTurbo = isYouTubeTask(task);
    switch (task->downloadStatus()) {
    case 0:
    case 4:
        reelgrabDownloadDidReset(task);
        break;
    case 1:
        reelgrabSniffingDidStarted(task);
        break;
    case 2:
        reelgrabSniffingDidCanceled(task);
        break;
    case 3:
        reelgrabSniffingDidFailed(task, QVReelgrabError());
        break;
    case 5:
        reelgrabDownloadingWithSpeed(task, 0);
        break;
    case 6:
        reelgrabDownloadDidPaused(task);
        break;
    case 7:
        reelgrabDownloadDidFailed(task, QVReelgrabError());
        break;
    case 8:
    case 9:
        reelgrabDownloadDidCompleted(task);
        break;
    default:
        break;
    }
    resetActionView();
}

void DLoadingItemViewCtr::displayWithDownloadNode(const DownloadNode::Ptr &node)
{
    // The view is built when missing. A row that headed a play list drops the header when its new
    // node is no longer a play-list node.
    m_downloadNode = node;
    if (!m_view)
        loadView();
    if (m_playlistHeader && !(node && node->isPlaylistNode())) {
        m_playlistHeader = false;
        m_playlistbox->hide();
        m_secondTitleField->hide();
    }
    displayWithReelgrabTask(m_downloadTask);
    layoutRow();
}

QList<QVReelgrabTask *> DLoadingItemViewCtr::playlistMemberTasks() const
{
    // Collects the tasks of every child of the parent node, this row's included. Children without
    // a task are skipped, and a node without a parent gives an empty list.
    QList<QVReelgrabTask *> tasks;
    const DownloadNode::Ptr node = m_downloadNode.lock();
    if (!node || !node->parentNode())
        return tasks;
    for (const DownloadNode::Ptr &child : node->parentNode()->childrenNode()) {
        if (auto t = child->reelgrabTask<QVReelgrabTask>())
            tasks << t.get();
    }
    return tasks;
}

bool DLoadingItemViewCtr::isHaveRuningTask() const
{
    for (QVReelgrabTask *t : playlistMemberTasks())
        if (ReelgrabingUI::isRuning(t->downloadStatus()))
            return true;
    return false;
}

void DLoadingItemViewCtr::setDisplayWithPlaylistNode()
{
    const DownloadNode::Ptr node = m_downloadNode.lock();
    // A folded group's header shows the title of the next child after this node on a second line.
    // For example, children [A, B, C] headed by A show B's title, while the last child shows
    // nothing. An expanded group fills its background and loses the action view.
    if (!m_view || !node || !node->parentNode())
        return;
    const DownloadNode::Ptr group = node->parentNode();
    m_playlistHeader = true;
    m_playlistbox->show();
    m_playlistNameTxtField->setText(node->playlistName());
    m_disclosureButton->setTitle(group->isExtend() ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    m_playlistbox->setAutoFillBackground(group->isExtend());
    if (!group->isExtend()) {
        const QList<DownloadNode::Ptr> &children = group->childrenNode();
        const int at = children.indexOf(node);
        QString next;
        if (at >= 0 && at + 1 < children.size()) {
            if (auto t = children[at + 1]->reelgrabTask<QVReelgrabTask>())
                next = AddressMask::masked(t->mediaTitle().isEmpty() ? t->pageUrl() : t->mediaTitle());
        }
        m_secondTitleField->setText(next);
        m_secondTitleField->setVisible(!next.isEmpty());
    } else {
        removeActionView();
        m_secondTitleField->hide();
    }
    setPlaylistInfo();
    layoutRow();
}

void DLoadingItemViewCtr::setPlaylistInfo()
{
    if (!m_view)
        return;
    const QList<QVReelgrabTask *> members = playlistMemberTasks();
    // n counts members that have not failed, f those that failed, and r those running. For
    // example, 5 members with 2 failed and 1 running give n 3, f 2 and r 1, so only Pause is
    // shown. Retry appears when n is 0, which includes an empty group.
    int n = 0, f = 0, r = 0;
    for (QVReelgrabTask *t : members) {
        if (ReelgrabingUI::isFailed(t->downloadStatus()))
            ++f;
        else
            ++n;
        if (ReelgrabingUI::isRuning(t->downloadStatus()))
            ++r;
    }
    m_playlistCountLable->setText(QString::number(members.size()));
    // The text is escaped before its spaces become &nbsp;, so page-given words stay text and the
    // gaps survive rich-text layout. The finished count comes from m_finishCount, not from this
    // loop.
    QString info = replaceArgs(tr1("%@: %@    %@: %@    "),
                               {tr1("Downloading"), tr1("%d Tasks").replace(QLatin1String("%d"), QString::number(n)),
                                tr1("Downloaded"),
                                tr1("%d Tasks").replace(QLatin1String("%d"), QString::number(m_finishCount))})
                       .toHtmlEscaped()
                       .replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
    if (f > 0)
        info += QStringLiteral("<span style=\"color:#DC322F\">%1</span>")
                    .arg(tr1("Failed: %dTasks").replace(QLatin1String("%d"), QString::number(f)).toHtmlEscaped());
    m_taskInfoField->setText(QStringLiteral("<span style=\"color:#9A9A9A\">%1</span>").arg(info));
    m_retryPlaylistButton->setVisible(n == 0);
    m_pausePlaylistButton->setVisible(n > 0 && r > 0);
    m_resumePlaylistButton->setVisible(n > 0 && r == 0);
}

QString DLoadingItemViewCtr::playlistInfoText() const
{
    return m_taskInfoField ? m_taskInfoField->text() : QString();
}

void DLoadingItemViewCtr::updateImagesByReelgrabTask()
{
    QVReelgrabTask *task = m_downloadTask;
    if (!task || !m_view)
        return;
    // An audio download always shows the audio picture while only a default is up. A video keeps
    // trying the task's thumbnail on each call until one loads; after that m_isDefautThum is false
    // and the picture stays.
    const bool audioOnly = task->downloadContent() & QVReelgrabContentAudio;
    if (audioOnly) {
        if (m_thumbnailView->image().isNull() || m_isDefautThum)
            m_thumbnailView->setImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-663")));
    } else if (m_isDefautThum) {
        if (m_thumbnailPath.isEmpty())
            m_thumbnailPath = task->mediaThumbnail();
        QImage image;
        if (!m_thumbnailPath.isEmpty() && QFileInfo::exists(m_thumbnailPath))
            image.load(m_thumbnailPath);
        if (!image.isNull()) {
            m_thumbnailView->setImage(image);
            m_isDefautThum = false;
        } else {
            m_thumbnailView->setImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-595")));
            // Sniffing may still bring a thumbnail: look again at the next callback.
            m_thumbnailPath.clear();
        }
    }
    if (!audioOnly && m_thumbnailView->image().isNull())
        m_thumbnailView->setImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-595")));

    // Once a real site icon loads, m_isDefautIcon turns false and the icon is kept. While only a
    // fallback is shown, the next call tries again.
    if (m_isDefautIcon) {
        m_webIconPath = task->mediaIcon();
        QImage icon;
        if (isYouTubeTask(task)) {
            icon = AppImages::named(QStringLiteral("youtubesite"));
            m_isDefautIcon = icon.isNull();
        } else if (!m_webIconPath.isEmpty() && QFileInfo::exists(m_webIconPath)) {
            icon.load(m_webIconPath);
            m_isDefautIcon = icon.isNull();
        }
        if (icon.isNull())
            icon = GolobFunDesktop::defaultWebIcon();
        if (icon.isNull())
            icon = plainWebIcon();
        m_webIconView->setPixmap(QPixmap::fromImage(icon));
    }
    // The resolution badge is set once, for a video on a site isYouTubeTask accepts, with a
    // quality above 0 and below HighestQuality; for example 720 gives "720P".
    if (isYouTubeTask(task) && !audioOnly && m_resolutionTextField->text().isEmpty() && task->mediaQuality() > 0
        && task->mediaQuality() < QVReelgrabTask::HighestQuality) {
        m_resolutionTextField->setText(QStringLiteral("%1P").arg(task->mediaQuality()));
        m_resolutionTextField->adjustSize();
        m_resolutionTextField->show();
    }
    m_subtitleView->setVisible(task->matchSubtitle());
}

void DLoadingItemViewCtr::setSelected(bool selected)
{
    m_selected = selected;
    // Only a row built as a ListRowView shows the selection.
    if (auto *row = dynamic_cast<ListRowView *>(m_view.data()))
        row->setSelected(selected);
}

// Action view ---------------------------------------------------------------------------------

void DLoadingItemViewCtr::addActionView(DownloadingActionViewCtrl *action)
{
    // The pointer is kept even without a view. The delegate routes the action view's buttons to
    // this row's click handlers. The action view then gets the task's own status number and is
    // moved over the row.
    m_actionCtrl = action;
    if (!action || !m_view)
        return;
    action->setDelegate([this](int type) {
        switch (type) {
        case DownloadingActionViewCtrl::Delete:
            clickDelete();
            break;
        case DownloadingActionViewCtrl::Pause:
            clickPause();
            break;
        case DownloadingActionViewCtrl::Retry:
            clickRetry();
            break;
        case DownloadingActionViewCtrl::Resume:
            clickResume();
            break;
        case DownloadingActionViewCtrl::Stop:
            clickStop();
            break;
        default:
            break;
        }
    });
    action->displayWithReelgrabTask();
    if (m_downloadTask)
        action->setButtonStateWithTaskState(m_downloadTask->downloadStatus());
    resetActionView();
}

void DLoadingItemViewCtr::resetActionView()
{
    if (!m_actionCtrl || !m_view)
        return;
    // The row's origin is mapped through the top-level window into the host's coordinates. The
    // view covers the row's right end at its fixed width and one row's height, lowered by the
    // header height when this row heads a folded group.
    const QWidget *host = m_actionCtrl->parentWidget();
    const QPoint origin = host ? m_view->mapTo(host->window(), QPoint(0, 0)) : QPoint();
    const QPoint inHost = host ? host->mapFrom(host->window(), origin) : QPoint();
    const DownloadNode::Ptr node = m_downloadNode.lock();
    const bool tall = m_playlistHeader && node && node->parentNode() && !node->parentNode()->isExtend();
    m_actionCtrl->setGeometry(inHost.x() + m_view->width() - DownloadingActionViewCtrl::Width,
                              inHost.y() + (tall ? PlaylistRowHeight - RowHeight : 0), DownloadingActionViewCtrl::Width,
                              RowHeight);
    m_actionCtrl->show();
    m_actionCtrl->raise();
}

void DLoadingItemViewCtr::removeActionView()
{
    // The delegate is cleared so the lambda holding this row is no longer called from the action
    // view.
    if (!m_actionCtrl)
        return;
    m_actionCtrl->hide();
    m_actionCtrl->setDelegate(nullptr);
    m_actionCtrl = nullptr;
}

// Read-outs -----------------------------------------------------------------------------------

QImage DLoadingItemViewCtr::siteIcon() const
{
    // Empty when the row has no widget.
    return m_webIconView ? m_webIconView->pixmap().toImage() : QImage();
}

QString DLoadingItemViewCtr::statusText() const
{
    // An empty string when the status line is hidden or was never built.
    return m_downloadStatusField && !m_downloadStatusField->isHidden() ? m_downloadStatusField->text() : QString();
}

QString DLoadingItemViewCtr::failureReasonText() const
{
    return m_warningField && !m_warningField->isHidden() ? m_warningField->text() : QString();
}

QString DLoadingItemViewCtr::statusToolTip() const
{
    return m_downloadStatusField ? m_downloadStatusField->toolTip() : QString();
}

QColor DLoadingItemViewCtr::statusColor() const
{
    return m_downloadStatusField ? m_downloadStatusField->normalForegroundColor().value_or(QColor()) : QColor();
}

bool DLoadingItemViewCtr::isStatusClickable() const
{
    return m_downloadStatusField && m_downloadStatusField->enableClick();
}

QString DLoadingItemViewCtr::statusLink() const
{
    return m_downloadStatusField ? m_downloadStatusField->url() : QString();
}

bool DLoadingItemViewCtr::isProgressVisible() const { return m_progressIndicator && !m_progressIndicator->isHidden(); }
bool DLoadingItemViewCtr::isProgressIndeterminate() const
{
    return m_progressIndicator && m_progressIndicator->isIndeterminate();
}
double DLoadingItemViewCtr::progressValue() const { return m_progressIndicator ? m_progressIndicator->doubleValue() : 0; }
bool DLoadingItemViewCtr::isPercentVisible() const { return m_progressField && !m_progressField->isHidden(); }
QString DLoadingItemViewCtr::percentText() const { return m_progressField ? m_progressField->text() : QString(); }
