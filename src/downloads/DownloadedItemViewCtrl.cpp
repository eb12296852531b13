/*
 * Builds and drives one row of the downloaded-items list. The widget tree is created on first use
 * and holds a thumbnail, a title, an information face (time, size, type, resolution and the last
 * job's result), a task face (status texts, progress bar, pause and cancel) and, for a play-list
 * header, a strip on top. The row holds its node weakly and reaches the item through it; the
 * display type, the item's task status and whether its file exists decide which face and which
 * buttons show. Most state changes end in displayViewCtroller or layoutRow, which place everything
 * again from the row's current width. A shared action bar is borrowed into the row by
 * addActionView and handed back to its former parent by removeActionView or the destructor, and
 * user actions go to the delegate together with the node.
 */
#include "downloads/DownloadedItemViewCtrl.h"

#include "controls/ElidedLabel.h"
#include "controls/FNClickTextField.h"
#include "controls/MGHoverButton.h"
#include "controls/MGProgressIndicator.h"
#include "controls/ControlGeometry.h"
#include "controls/ControlSlices.h"
#include "controls/MTImageView.h"
#include "controls/PlainGlyphsLineEdit.h"
#include "controls/TableGeometry.h"
#include "downloads/ConvertJob.h"
#include "downloads/ListRowView.h"
#include "controls/slices/SlicesManager.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/SafeFileReader.h"
#include "shell/CommonFun.h"
#include "shell/CommonFunDesktop.h"
#include "shell/GolobFun.h"
#include "shell/UIManager.h"

#include <QFileInfo>
#include <QIcon>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// ResultGrey colours a finished job's text and FailureRed a failed one's, also in the play-list
// summary. BadgeGreen fills the count badge, the busy dots and the drawn present mark.
// ExpandedBlue is the disclosure button's background while its group is open.
const QColor ResultGrey = QColor::fromRgbF(0.604f, 0.604f, 0.604f);
const QColor FailureRed(220, 50, 47);
const QColor BadgeGreen = QColor::fromRgbF(0.125f, 0.753f, 0.357f);
const QColor ExpandedBlue(52, 152, 219);

// Row metrics in pixels. TextX is the left edge of the title and of both faces, just right of the
// thumbnail, which ends at x 154 in either frame. ButtonSlot is the step between buttons laid out
// leftwards from the right edge, and RightMargin the gap to that edge.
constexpr int TextX = 172;
constexpr int ButtonSize = 28;
constexpr int ButtonSlot = 40;
constexpr int RightMargin = 24;

// Looks up the localized text through the main bundle, with the English text as the key.
QString tr1(const char *english) { return MainBundle::localizedString(english); }

QString themeOf(int first) // "mainform-N,...,N+3" for the four states
{
    // For 577 this gives "mainform-577,mainform-578,mainform-579,mainform-580", the
    // comma-separated form that setupHoverButtonThemeInMain takes.
    return QStringLiteral("mainform-%1,mainform-%2,mainform-%3,mainform-%4")
        .arg(first)
        .arg(first + 1)
        .arg(first + 2)
        .arg(first + 3);
}

// Library and LibraryAlike get the same buttons, action modes and start rules everywhere in this
// row, so every such check goes through this test.
bool isLibraryType(quint32 type) { return type == DownloadedItemViewCtrl::Library || type == DownloadedItemViewCtrl::LibraryAlike; }

// A small round mark: green with a tick for a file that is there, grey with a cross for one
// that is gone.
QImage fileStateIcon(bool present)
{
    // 32 x 32 pixels at a device pixel ratio of 2 make a 16 x 16 point image, so all drawing below
    // uses point coordinates from 0 to 16.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(present ? BadgeGreen : QColor(190, 196, 202));
    // A 14-point circle inside the 16-point image leaves a 1-point margin, so the antialiased edge
    // is not clipped.
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (present) {
        p.drawLine(QPointF(4.5, 8.2), QPointF(7, 10.6));
        p.drawLine(QPointF(7, 10.6), QPointF(11.5, 5.6));
    } else {
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return image;
}

QImage namedOrDrawn(const QString &name, bool present)
{
    // An empty path, or a file that does not decode, leaves the image null, and the caller then
    // gets the drawn mark.
    const QString path = MainBundle::pathForResource(name, QStringLiteral("png"));
    QImage image;
    if (!path.isEmpty())
        image.load(path);
    return image.isNull() ? fileStateIcon(present) : image;
}

// A thumbnail file, decoded no larger than a few times the thumbnail: a huge or hostile picture
// never becomes a huge allocation.
QImage loadThumbnailFile(const QString &path)
{
    // Only an existing regular file is read. An empty path, a directory or a missing file returns
    // a null image, and every caller keeps its current picture on null.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QFile file(path);
    // If the open fails, the result is null and nothing is decoded.
    if (!SafeFileReader::open(file))
        return QImage();
    QImageReader reader(&file);
    // QImageReader::size comes from the image header, so the dimensions are known before any pixel
    // is decoded. An unknown or zero size gives a null image.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    // The cap is four times the 126 x 70 thumbnail. Scaling by expanding covers the cap while
    // keeping the aspect ratio. A 4000 x 2000 picture is decoded at 560 x 280, because height 280
    // needs width 560, and 504 wide would be only 252 high.
    const QSize cap(504, 280);
    // The pixel-count limit below is checked only for pictures that fit inside the cap; larger
    // ones are already bounded by the scaled decode.
    if (size.width() > cap.width() || size.height() > cap.height())
        reader.setScaledSize(size.scaled(cap, Qt::KeepAspectRatioByExpanding));
    else if (qint64(size.width()) * size.height() > CommonFunDesktop::MaxImagePixels)
        return QImage();
    // A decode error gives a null image, just as a rejected size does.
    return reader.read();
}

// A play mark over the thumbnail.
QImage playImage()
{
    // 64 pixels at ratio 2 make 32 points, which matches the 32 x 32 play button, so the mark
    // fills it with no scaling.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    // A right-pointing triangle centred on y 16, inside the 30-point circle drawn at 1,1.
    QPainterPath tri;
    tri.moveTo(13, 9.5);
    tri.lineTo(22.5, 16);
    tri.lineTo(13, 22.5);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(tri, Qt::white);
    return image;
}

// The thumbnail drawn to the view's own size: members of a play list get a smaller one than
// the 126 x 70 of a plain row, with its rounded corners and child mark intact.
class RowThumbnailView : public MTImageView
{
public:
    using MTImageView::MTImageView;

protected:
    // The image is stretched over the whole view rather than fitted by aspect ratio, so both the
    // 110 x 60 member frame and the 126 x 70 plain frame are filled edge to edge.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage drawn = image();
        if (!drawn.isNull())
            p.drawImage(QRectF(rect()), drawn);
        // The child mark comes from the slice sheet at the device's pixel ratio. Its rectangle is
        // worked out by TableGeometry from the view and mark sizes, then converted by
        // ControlGeometry::toQt against the view's height.
        if (isChildrenNode()) {
            const QImage mark = SlicesManager::defaultManager().sliceNamed(
                QStringLiteral("mainform-134"), QStringLiteral("mainform"), p.device()->devicePixelRatioF());
            if (!mark.isNull())
                p.drawImage(ControlGeometry::toQt(TableGeometry::childMarkRect(QSizeF(size()), ControlSlices::pointSize(mark)),
                                                  height()),
                            mark);
        }
    }
};

// The play mark over the thumbnail, drawn whole in place of slices.
class PlayButton : public MGHoverButton
{
public:
    using MGHoverButton::MGHoverButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The mark is drawn once and shared by every play button. Each paint only stretches it
        // over the button.
        static const QImage mark = playImage();
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A pressed button is drawn at 0.8 opacity; that is its only pressed feedback.
        p.setOpacity(isDown() ? 0.8 : 1.0);
        p.drawImage(QRectF(rect()), mark);
    }
};

// Expanded: white arrow down on blue; collapsed: grey arrow right on nothing.
void setDisclosureLook(MGHoverButton *button, bool extended)
{
    button->setTitle(extended ? QStringLiteral("\u25BC") : QStringLiteral("\u25B6"));
    button->setTextColor(extended ? QColor(Qt::white) : QColor(0x5F, 0x6B, 0x7A));
    // Without a background colour the collapsed button shows only its grey arrow on the strip.
    button->setBgColor(extended ? std::optional<QColor>(ExpandedBlue) : std::nullopt);
    button->update();
}

// Play lists are animated while their jobs run: a ring of dots turning.
class BusyLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // The dots lie on a circle 2 pixels inside half the shorter side, so a 16 x 16 view gives
        // a radius of 6.
        const qreal r = std::min(width(), height()) / 2.0 - 2;
        // Eight dots, one every 45 degrees, starting at angle 0 on the right.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            QColor dot = BadgeGreen;
            // Opacity rises from 0.25 on the first dot to 1.0 on the eighth, which draws the
            // fading trail.
            dot.setAlphaF(0.25 + 0.75 * i / 7.0);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(c + QPointF(std::cos(a) * r, std::sin(a) * r), 1.6, 1.6);
        }
    }
};

} // namespace

// The node is stored weakly and locked before each use, so a row never keeps its node alive.
// Everything else waits for create and loadView.
DownloadedItemViewCtrl::DownloadedItemViewCtrl(const DownloadNode::Ptr &node)
    : m_downloadNode(node)
{
}

// Two paths, chosen by thread. On the main thread the bar is handed back and the view deleted at
// once. On any other thread only the bar's delegate link is cut here, and the widget work is
// queued for the main thread.
DownloadedItemViewCtrl::~DownloadedItemViewCtrl()
{
    // The shared bar outlives the rows: it must neither call this row again nor go down with
    // this row's view.
    if (dispatch::isMainThread()) {
        // The bar must leave this view before the view is deleted, or it would be destroyed with
        // its child widgets.
        removeActionView();
        if (m_view)
            delete m_view.data();
        return;
    }
    // The last owner let go on another thread (an item callback in flight): the widgets are
    // only touched on the main thread.
    if (m_actionCtrl && m_actionCtrl->delegate() == this)
        m_actionCtrl->setDelegate(nullptr);
    // The lambda copies the view, bar and home pointers and never uses this, because the object
    // may already be gone when it runs.
    dispatch::async_main([view = m_view, action = m_actionCtrl, home = m_actionHome] {
        // Only a bar still parented to this view goes back to its former parent; one that another
        // row has since taken is left alone.
        if (action && view && action->parentWidget() == view) {
            action->hide();
            action->setParent(home);
        }
        if (view)
            delete view.data();
    });
}

std::shared_ptr<DownloadedItemViewCtrl> DownloadedItemViewCtrl::create(const DownloadNode::Ptr &node,
                                                                      DownloadedItemViewCtrlDelegate *delegate,
                                                                      quint32 displayType)
{
    // The row is built through make_shared so it can be passed as a shared pointer to the node and
    // the item below. Setting the type before any view exists only stores it.
    auto row = std::make_shared<DownloadedItemViewCtrl>(node);
    row->setDelegate(delegate);
    row->setDisplayType(displayType);
    if (node) {
        // The node keeps the row, and the item takes it as a delegate, so the item's news
        // (fileInfoItemDataChange) reaches this row.
        node->setDownloadViewCtrl(row);
        if (const auto item = node->downloadItem())
            item->addDelegate(row);
    }
    return row;
}

std::shared_ptr<DownloadedItem> DownloadedItemViewCtrl::item() const
{
    // Null when the node is gone or holds no item; every caller checks for it.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    return node ? node->downloadItem() : nullptr;
}

QWidget *DownloadedItemViewCtrl::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

int DownloadedItemViewCtrl::rowHeight() const
{
    const DownloadNode::Ptr node = m_downloadNode.lock();
    // A row is a header when it is set to draw the play-list strip or its node is a play-list node
    // inside a group. Headers are taller by the strip.
    const bool header = m_isDisplayParentNode || (node && node->isPlaylistNode() && node->parentNode());
    return header ? PlaylistRowHeight : RowHeight;
}

bool DownloadedItemViewCtrl::isDisplayTaskView(quint32 taskStatus)
{
    // Waiting, running and paused jobs count as live and get the task face. Any other status,
    // including none, finished and failed, gets the information face.
    return taskStatus == DownloadedItem::TaskWaiting || taskStatus == DownloadedItem::TaskRunning
        || taskStatus == DownloadedItem::TaskPaused;
}

// View -----------------------------------------------------------------------------------------

void DownloadedItemViewCtrl::loadView()
{
    // Builds the whole widget tree at once. m_view and m_contenView both point at the same row
    // widget. The 900-pixel width only holds until the list sizes the row; every resize after that
    // lays the row out again through layoutRow.
    auto *row = new ListRowView;
    m_view = row;
    m_contenView = row;
    row->setObjectName(QStringLiteral("DownloadedItemViewCtrl"));
    row->resize(900, RowHeight);
    // Geometry is computed from the width, so layoutRow has to run on every resize.
    row->setOnResize([this] { layoutRow(); });

    QFont small = row->font();
    small.setPixelSize(12);
    QFont titleFont = row->font();
    titleFont.setPixelSize(14);

    // The thumbnail reports pointer enter and exit, and that is what shows and hides the play
    // button.
    m_picture = new RowThumbnailView(row);
    m_picture->addTrackingArea();
    connect(m_picture, &MTImageView::mtImageViewMouseEntered, this, &DownloadedItemViewCtrl::mtImageViewMouseEntered);
    connect(m_picture, &MTImageView::mtImageViewMouseExited, this, &DownloadedItemViewCtrl::mtImageViewMouseExited);
    // The play button is a child of the thumbnail, so it moves with it and is centred in the
    // thumbnail's own coordinates.
    m_playButton = new PlayButton(m_picture);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->resize(32, 32);
    m_playButton->setToolTip(tr1("Play"));
    m_playButton->hide();
    connect(m_playButton, &QAbstractButton::clicked, this, &DownloadedItemViewCtrl::playVideo);

    // A plain label with scaled contents, so the present or missing mark is fitted to its 16 x 16
    // box.
    m_localFileExistsBtn = new QLabel(row);
    m_localFileExistsBtn->setScaledContents(true);
    // A name's characters no desktop font has show in their plain form; a rename keeps them.
    m_titleTxtField = new PlainGlyphsLineEdit(row);
    m_titleTxtField->setObjectName(QStringLiteral("titleTxtField"));
    m_titleTxtField->setFont(titleFont);
    m_titleTxtField->setFrame(false);
    m_titleTxtField->setReadOnly(true);
    m_titleTxtField->setFocusPolicy(Qt::NoFocus);
    m_titleTxtField->setStyleSheet(QStringLiteral("QLineEdit{color:#222;background:transparent;border:none;}"));
    // The filter sends right clicks on the title to the list, and Escape to cancel a rename; see
    // eventFilter.
    m_titleTxtField->installEventFilter(this);
    m_titleTxtField->hide();
    // editingFinished also fires when the editor loses focus. Ending a rename clears the editing
    // flag before it clears focus, so a second signal from that finds nothing to do.
    connect(m_titleTxtField, &QLineEdit::editingFinished, this, [this] { endTitleEditing(true); });
    // A line edit would cut a long title mid-letter with no sign of it.
    m_titleLabel = new ElidedLabel(row);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("color:#222;"));
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleLabel->setIndent(2);

    m_deleteButton = new MGHoverButton(row);
    UIManager::setupHoverButtonThemeInMain(m_deleteButton, themeOf(577));
    m_deleteButton->setToolTip(tr1("Delete"));
    m_deleteButton->resize(ButtonSize, ButtonSize);
    m_deleteButton->hide(); // deleting goes through the action bar and the menus
    connect(m_deleteButton, &QAbstractButton::clicked, this, &DownloadedItemViewCtrl::deleteItem);

    // Play-list strip.
    m_playlistbox = new QWidget(row);
    m_playlistbox->setObjectName(QStringLiteral("playlistbox"));
    m_playlistbox->hide();
    m_disclosureButton = new MGHoverButton(m_playlistbox);
    m_disclosureButton->setObjectName(QStringLiteral("disclosureButton"));
    m_disclosureButton->resize(20, 20);
    QFont arrow = m_disclosureButton->font();
    arrow.setPixelSize(10);
    m_disclosureButton->setFont(arrow);
    connect(m_disclosureButton, &QAbstractButton::clicked, this, &DownloadedItemViewCtrl::clickDisclosure);
    // Clicking the play-list name does the same as the disclosure arrow. The target method is
    // named by a string, so renaming clickDisclosure means changing it here as well.
    m_playlistNameTxtField = new FNClickTextField(m_playlistbox);
    QFont bold = titleFont;
    bold.setBold(true);
    m_playlistNameTxtField->setFont(bold);
    m_playlistNameTxtField->setStyleSheet(QStringLiteral("color:#222;"));
    m_playlistNameTxtField->setCursor(Qt::PointingHandCursor);
    m_playlistNameTxtField->setClickTarget(this, "clickDisclosure");
    m_playlistCountLable = new QLabel(m_playlistbox);
    m_playlistCountLable->setAlignment(Qt::AlignCenter);
    // A border radius of 8 on a label 16 high gives the badge round ends.
    m_playlistCountLable->setStyleSheet(
        QStringLiteral("background:%1;color:white;border-radius:8px;font-size:10px;").arg(BadgeGreen.name()));
    m_playlistCountLable->hide();
    m_animationView = new BusyLabel(m_playlistbox);
    m_animationView->resize(16, 16);
    m_animationView->hide();
    // Rich text, because setPlaylistInfo builds its summary from HTML spans.
    m_taskInfoField = new QLabel(m_playlistbox);
    m_taskInfoField->setFont(small);
    m_taskInfoField->setTextFormat(Qt::RichText);
    m_taskInfoField->hide();

    // Information face.
    m_videoInformationView = new QWidget(row);
    m_videoInformationView->setObjectName(QStringLiteral("videoInformationView"));
    // The information face is built as icon and label pairs in time, size, type and resolution
    // order. layoutRow places them in that order, and a hidden pair takes no space.
    auto infoLabel = [&](QWidget *parent) {
        auto *l = new QLabel(parent);
        l->setFont(small);
        l->setStyleSheet(QStringLiteral("color:#7D858C;"));
        return l;
    };
    auto icon = [&](QWidget *parent) {
        auto *l = new QLabel(parent);
        l->setFixedSize(14, 14);
        l->setScaledContents(true);
        return l;
    };
    m_timeView = icon(m_videoInformationView);
    m_lblTime = infoLabel(m_videoInformationView);
    m_sizeView = icon(m_videoInformationView);
    m_lblSize = infoLabel(m_videoInformationView);
    m_fileTypeView = icon(m_videoInformationView);
    m_lblFiletype = infoLabel(m_videoInformationView);
    m_resolutionView = icon(m_videoInformationView);
    m_lblResolution = infoLabel(m_videoInformationView);
    m_imageTaskResult = icon(m_videoInformationView);
    m_lblTaskResult = new ElidedLabel(m_videoInformationView);
    m_lblTaskResult->setObjectName(QStringLiteral("lblTaskResult"));
    m_lblTaskResult->setFont(small);
    m_imageTaskResult->hide();
    m_lblTaskResult->hide();
    // This button's delegate is the row, which gets its hover callbacks
    // (converterBtnHadChangedStatus, convertedBtnWillRestore).
    auto *convertButton = new ConverterButton(row);
    convertButton->setDelegate(this);
    m_satrtTaskButton = convertButton;
    m_satrtTaskButton->setObjectName(QStringLiteral("satrtTaskButton"));
    m_satrtTaskButton->resize(ButtonSize, ButtonSize);
    m_satrtTaskButton->hide();
    // One button serves both jobs: on the Transfer type it starts a transfer, and on any other
    // type, library ones included, startConverter handles it.
    connect(m_satrtTaskButton, &QAbstractButton::clicked, this, [this] {
        if (m_displayType == Transfer)
            startTransfer();
        else
            startConverter();
    });

    // Task face.
    m_converterView = new QWidget(row);
    m_converterView->setObjectName(QStringLiteral("converterView"));
    m_converterView->hide();
    m_lblStatus = new ElidedLabel(m_converterView);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setFont(small);
    m_lblStatus->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    m_lbl2Status = new ElidedLabel(m_converterView);
    m_lbl2Status->setObjectName(QStringLiteral("lbl2Status"));
    m_lbl2Status->setFont(small);
    m_lbl2Status->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    m_progress = new MGProgressIndicator(m_converterView);
    m_progress->setMinValue(0);
    m_progress->setMaxValue(100);
    m_lblPercent = new QLabel(m_converterView);
    m_lblPercent->setFont(small);
    m_lblPercent->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
    m_lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pauseButton = new MGHoverButton(row);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pauseButton->resize(ButtonSize, ButtonSize);
    m_pauseButton->hide();
    // m_pauseButtonPausing true means the button currently offers to pause.
    connect(m_pauseButton, &QAbstractButton::clicked, this, [this] {
        if (m_pauseButtonPausing)
            pauseConverter();
        else
            resumeConverter();
    });
    m_cancelButton = new MGHoverButton(row);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    UIManager::setupHoverButtonThemeInMain(m_cancelButton, themeOf(745));
    m_cancelButton->setToolTip(tr1("Cancel"));
    m_cancelButton->resize(ButtonSize, ButtonSize);
    m_cancelButton->hide();
    connect(m_cancelButton, &QAbstractButton::clicked, this, &DownloadedItemViewCtrl::delConverter);

    // A new view starts on the information face with its icons, the pause look and the type.
    setInfomationPicture();
    // The default-thumbnail flag makes the first display try the item's thumbnail file.
    m_isDefautThum = true;
    m_taskFaceShown = false;
    // State set before the view existed (pause look, selection) is applied to the new widgets
    // here.
    setPauseButtonPausing(m_pauseButtonPausing);
    refreshWithDisplayType();
    setSelected(m_selected);
    // With an item the row is filled in full; without one only the geometry is set.
    if (const auto shown = item()) {
        resetThumbnailFrame();
        displayViewCtroller(shown);
    } else {
        layoutRow();
    }
}

void DownloadedItemViewCtrl::setInfomationPicture()
{
    if (!m_view)
        return;
    // The four information icons, one slice each from the main sheet.
    m_timeView->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-279"))));
    m_sizeView->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-281"))));
    m_fileTypeView->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-283"))));
    m_resolutionView->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-285"))));
}

void DownloadedItemViewCtrl::setLocalFileExistsPicture()
{
    // The flag is kept even before the view exists, so it always reflects the last known state.
    m_fileMissingShown = false;
    if (m_view)
        m_localFileExistsBtn->setPixmap(QPixmap::fromImage(namedOrDrawn(QStringLiteral("smallList_icon_able"), true)));
}

void DownloadedItemViewCtrl::setLocalFileUnExistsPicture()
{
    // The tooltip is set only on the missing path.
    m_fileMissingShown = true;
    if (m_view) {
        m_localFileExistsBtn->setPixmap(QPixmap::fromImage(namedOrDrawn(QStringLiteral("smallList_icon_disable"), false)));
        m_localFileExistsBtn->setToolTip(tr1("The file does not exist."));
    }
}

void DownloadedItemViewCtrl::setVideoSource()
{
    // Resets the row to the present mark only; the item's file is not checked here.
    setLocalFileExistsPicture();
}

void DownloadedItemViewCtrl::setThumbnail(const QImage &image)
{
    if (!m_view)
        return;
    // Clearing the default flag stops displayDownloadedView from loading the thumbnail file over
    // this image. An audio item still gets its fixed slice.
    m_picture->setImage(image);
    m_isDefautThum = false;
}

QImage DownloadedItemViewCtrl::thumbnailImage() const
{
    return m_picture ? m_picture->image() : QImage();
}

void DownloadedItemViewCtrl::fileThumbnailChanged(const std::shared_ptr<DownloadedItem> &shown)
{
    // Unlike displayDownloadedView, this reloads the file even when a thumbnail is already shown.
    // A file that does not load leaves the current picture.
    if (!m_view || !shown)
        return;
    const QImage image = loadThumbnailFile(shown->thumbnailPath());
    if (image.isNull())
        return;
    m_picture->setImage(image);
    m_isDefautThum = false;
}

void DownloadedItemViewCtrl::setSelected(bool selected)
{
    m_selected = selected;
    // Kept in m_selected so loadView can apply it later. The cast is needed because m_view is held
    // as a plain widget.
    if (auto *row = dynamic_cast<ListRowView *>(m_view.data()))
        row->setSelected(selected);
}

// Display type and faces ----------------------------------------------------------------------

void DownloadedItemViewCtrl::setDisplayType(quint32 type)
{
    // The buttons follow the type first, then the whole row is shown again for the new type, if
    // the view and the item exist.
    m_displayType = type;
    refreshWithDisplayType();
    if (m_view)
        if (const auto shown = item())
            displayViewCtroller(shown);
}

void DownloadedItemViewCtrl::setIsTaskNeedCancle(bool offered)
{
    // Only the Transfer type reads this flag, to decide whether cancel is shown.
    m_isTaskNeedCancle = offered;
    refreshWithDisplayType();
    if (m_view)
        if (const auto shown = item())
            displayViewCtroller(shown);
}

// Sets the start button's theme and tooltip and which task buttons show for the display type, then
// lets the current face override that. Converter on the task face: the case shows start and pause
// and hides cancel, then the override hides start. An unknown type leaves visibility as it was
// apart from the override. displayDownloadedView and displayTaskRuningView adjust these buttons
// again afterwards.
void DownloadedItemViewCtrl::refreshWithDisplayType()
{
    if (!m_view)
        return;
    switch (m_displayType) {
    case Library:
    case LibraryAlike:
        UIManager::setupHoverButtonThemeInMain(m_satrtTaskButton, themeOf(745));
        m_satrtTaskButton->hide();
        m_pauseButton->hide();
        m_cancelButton->show();
        break;
    case Converter:
        UIManager::setupHoverButtonThemeInMain(
            m_satrtTaskButton, QStringLiteral("mainform-712,mainform-714,mainform-716,mainform-718"));
        m_satrtTaskButton->setToolTip(tr1("Convert"));
        m_satrtTaskButton->show();
        m_pauseButton->show();
        m_cancelButton->hide();
        break;
    case Transfer:
        UIManager::setupHoverButtonThemeInMain(m_satrtTaskButton, themeOf(728));
        m_satrtTaskButton->setToolTip(tr1("Transfer"));
        m_satrtTaskButton->show();
        m_pauseButton->hide();
        m_cancelButton->setVisible(m_isTaskNeedCancle);
        break;
    default:
        break;
    }
    // The task buttons belong to the task face.
    if (!m_taskFaceShown) {
        // Pause and cancel act on a running job, so the information face never shows them.
        m_pauseButton->hide();
        m_cancelButton->hide();
    } else {
        m_satrtTaskButton->hide();
    }
    // Button visibility changed, and the pause button's place depends on whether cancel is shown.
    layoutRow();
}

void DownloadedItemViewCtrl::displayViewCtroller(const std::shared_ptr<DownloadedItem> &shown)
{
    if (!m_view || !shown)
        return;
    const DownloadNode::Ptr node = m_downloadNode.lock();
    // Decides the strip again on every display. A row that was a header but whose node is no
    // longer a play-list member goes back to the plain layout.
    const bool header = node && node->isPlaylistNode() && node->parentNode();
    if (header)
        displayWithPlaylistNode();
    else if (m_isDisplayParentNode)
        displayViewNormalNode();
    // The frame comes before the faces, since the strip's presence moves everything down.
    resetThumbnailFrame();
    changeView(shown);
    layoutRow();
}

void DownloadedItemViewCtrl::changeView(const std::shared_ptr<DownloadedItem> &shown)
{
    // One status decides the face, the play button and the action bar mode.
    const bool task = isDisplayTaskView(shown->taskStatus());
    // The play button is offered only on the information face, except on Transfer, where
    // mtImageViewMouseEntered shows it anyway.
    m_showPlayButton = !task;
    if (task && m_playButton)
        m_playButton->hide();
    // The face has to change before displayDownloadedView, because that reads m_taskFaceShown to
    // decide on the start button.
    showTaskFace(task);
    // The title and thumbnail are on both faces.
    displayDownloadedView(shown);
    if (task)
        displayTaskRuningView(shown);
    // The bar is set last, from the same status and file check, so it matches the face just shown.
    setActionMode(actionModeForItem(shown));
}

void DownloadedItemViewCtrl::showTaskFace(bool task)
{
    // The flag is stored even without a view, so isShowingTaskFace and the button rules see it
    // later.
    m_taskFaceShown = task;
    if (!m_view)
        return;
    m_videoInformationView->setVisible(!task);
    m_converterView->setVisible(task);
    refreshWithDisplayType();
}

bool DownloadedItemViewCtrl::isShowingTaskFace() const
{
    return m_taskFaceShown;
}

void DownloadedItemViewCtrl::displayDownloadedView(const std::shared_ptr<DownloadedItem> &shown)
{
    // 1. Values.
    if (!m_titleEditing) {
        // While a rename is in progress the typed text is left alone; the path tooltips are still
        // refreshed.
        m_titleTxtField->setRealText(shown->fileName());
        m_titleTxtField->setCursorPosition(0);
        m_titleLabel->setText(shown->fileName());
    }
    m_titleTxtField->setToolTip(shown->filePath());
    m_titleLabel->setWholeToolTip(shown->filePath());
    m_lblTime->setText(shown->timeString());
    // Size, time and type are refreshed on every display, so they show on whichever face comes
    // next.
    m_lblSize->setText(GolobFun::convertSizeToString(shown->videoSize()));
    m_lblFiletype->setText(shown->fileSuffix().toUpper());
    // A resolution of 0 or less hides both the value and its icon, so place in layoutRow leaves no
    // gap. 1080 shows as 1080 followed by the localized "p".
    const bool hasResolution = shown->resolution() > 0;
    m_lblResolution->setText(hasResolution ? QString::number(shown->resolution()) + tr1("p") : QString());
    m_lblResolution->setVisible(hasResolution);
    m_resolutionView->setVisible(hasResolution);

    // 2. Thumbnail.
    if (CommonFun::isAudiofile(shown->fileSuffix().toLower())) {
        // Audio files always show the fixed slice, and the default flag is left as it was.
        m_picture->setImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-663")));
    } else {
        // The thumbnail file is read only while the default picture is shown, so a loaded or
        // pushed picture is not decoded again on each update.
        if (m_isDefautThum) {
            const QImage image = loadThumbnailFile(shown->thumbnailPath());
            if (!image.isNull()) {
                m_picture->setImage(image);
                m_isDefautThum = false;
            }
        }
        // With no picture at all the default slice goes in and the flag is set again, so the next
        // display tries the file once more.
        if (m_picture->image().isNull()) {
            m_picture->setImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-595")));
            m_isDefautThum = true;
        }
    }

    // 3. File present or missing.
    const bool exists = !shown->filePath().isEmpty() && QFileInfo::exists(shown->filePath());
    // An empty path counts as missing. The start button and the action bar use the same test.
    if (exists)
        setLocalFileExistsPicture();
    else
        setLocalFileUnExistsPicture();

    // 4. Result of the last job, and whether the job can be started from here.
    const quint32 status = shown->taskStatus();
    // The start button's rule. Converter and Transfer start as offered. A finished job turns it
    // off. A failed job leaves it only for Converter. Library types with no result offer it only
    // after startConverter asked for it. A missing file always turns it off, and the task face
    // never shows it.
    bool start = false;
    if (m_displayType == Converter || m_displayType == Transfer)
        start = true;
    // A finished job shows the success icon and a grey line worded for the type. Library types get
    // the converter wording.
    if (status == DownloadedItem::TaskFinished) {
        m_imageTaskResult->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-461"))));
        m_lblTaskResult->setStyleSheet(QStringLiteral("color:%1;").arg(ResultGrey.name()));
        if (m_displayType == Transfer) {
            m_lblTaskResult->setText(tr1("Transfer successfully"));
        } else {
            m_lblTaskResult->setText(tr1("Converter successfully"));
            // Converter rows show the converted file's suffix instead of the source's once the job
            // is done.
            if (m_displayType == Converter && !shown->covertedFilePath().isEmpty())
                m_lblFiletype->setText(QFileInfo(shown->covertedFilePath()).suffix().toUpper());
        }
        m_lblTaskResult->show();
        m_imageTaskResult->show();
        start = false;
    } else if (status == DownloadedItem::TaskFailed) {
        // The test on the trailing period is made on the localized text. "Failed to transfer
        // file." followed by a reason R becomes "Failed to transfer file. R", and "Convert Failed"
        // becomes "Convert Failed: R". With no reason the bare text shows.
        m_imageTaskResult->setPixmap(QPixmap::fromImage(UIManager::sliceNamedInMain(QStringLiteral("mainform-462"))));
        m_lblTaskResult->setStyleSheet(QStringLiteral("color:%1;").arg(FailureRed.name()));
        const QString failed = m_displayType == Transfer ? tr1("Failed to transfer file.") : tr1("Convert Failed");
        // The row says why the job failed, when it knows.
        const QString joint = failed.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(": ");
        m_lblTaskResult->setText(shown->taskFinishStr().isEmpty() ? failed : failed + joint + shown->taskFinishStr());
        m_lblTaskResult->show();
        m_imageTaskResult->show();
        // Only a converter can run a failed job again from the row.
        start = m_displayType == Converter;
    } else {
        // No result: the line and its icon are hidden and the text cleared, so taskResultText and
        // isTaskResultVisible report nothing.
        m_lblTaskResult->hide();
        m_imageTaskResult->hide();
        m_lblTaskResult->setText(QString());
        // Library rows offer start only after startConverter set m_startRequested; Converter and
        // Transfer keep the start value set above.
        if (isLibraryType(m_displayType))
            start = m_startRequested;
    }
    // A job can never start on a file that is gone.
    if (!exists)
        start = false;
    // Start and the task buttons never show together: the task face hides start.
    m_satrtTaskButton->setVisible(start && !m_taskFaceShown);
}

void DownloadedItemViewCtrl::displayTaskRuningView(const std::shared_ptr<DownloadedItem> &shown)
{
    // Fills the task face from the status, chooses cancel by type, and sets the pause button's
    // look.
    const quint32 status = shown->taskStatus();
    // Only the Converter type can pause; Transfer and library rows never show this button here.
    m_pauseButton->setVisible(m_displayType == Converter);
    // A job not yet started reads 0% and a waiting text worded for the type. Library rows can
    // cancel it, and Transfer rows only when m_isTaskNeedCancle is set.
    if (status == DownloadedItem::TaskNone || status == DownloadedItem::TaskWaiting) {
        m_lblPercent->setText(QStringLiteral("0%"));
        m_progress->setDoubleValue(0);
        m_lblStatus->setText(m_displayType == Transfer ? tr1("Waiting for transfer...") : tr1("Waiting for convert..."));
        if (isLibraryType(m_displayType))
            m_cancelButton->show();
        else if (m_displayType == Transfer)
            m_cancelButton->setVisible(m_isTaskNeedCancle);
    } else {
        // The reported percent is clamped to 0..100 for both the label and the bar: 130 shows as
        // 100% and -5 as 0%.
        const int percent = std::clamp(shown->percent(), 0, 100);
        m_lblPercent->setText(QString::asprintf("%d%%", percent));
        m_progress->setDoubleValue(percent);
        m_lblStatus->setText(shown->taskStateStr());
        if (isLibraryType(m_displayType))
            m_cancelButton->show();
        else if (m_displayType == Transfer)
            m_cancelButton->hide();
        // A paused job shows "Paused" in place of the job's own state text.
        if (status == DownloadedItem::TaskPaused)
            m_lblStatus->setText(tr1("Paused"));
    }
    // A paused job offers resume, any other offers pause.
    setPauseButtonPausing(status != DownloadedItem::TaskPaused);
    // A second state text shorter than two characters is treated as empty and clears the label.
    const QString second = shown->task2StateStr();
    // The two state texts are placed side by side through placeStateTexts, which layoutRow calls.
    m_lbl2Status->setText(second.size() >= 2 ? second : QString());
    layoutRow();
}

void DownloadedItemViewCtrl::taskProgressChanged(const std::shared_ptr<DownloadedItem> &shown)
{
    if (!m_view || !shown)
        return;
    // The light path for progress reports: it updates the texts and the bar but neither the face
    // nor the buttons.
    const int percent = std::clamp(shown->percent(), 0, 100);
    m_lblPercent->setText(QString::asprintf("%d%%", percent));
    // An empty state text keeps the previous one instead of blanking the line.
    if (!shown->taskStateStr().isEmpty())
        m_lblStatus->setText(shown->taskStateStr());
    m_progress->setDoubleValue(percent);
    // Transfer jobs never show pause, even if something showed it in between.
    if (m_displayType == Transfer)
        m_pauseButton->hide();
    placeStateTexts();
}

void DownloadedItemViewCtrl::updateProgress(const std::shared_ptr<DownloadedItem> &shown)
{
    if (!m_view || !shown)
        return;
    taskProgressChanged(shown);
    // A report with no state text at all shows the converter waiting line.
    if (shown->taskStateStr().isEmpty()) {
        m_lblStatus->setText(tr1("Waiting for convert..."));
        placeStateTexts();
    }
}

// The state text changes with every progress report ("18.0 minutes remaining" after "1 hour
// remaining"): sized to each text, the second text after it.
void DownloadedItemViewCtrl::placeStateTexts()
{
    // Each text is 2 pixels wider than its measured advance and no wider than the face. On a
    // 400-pixel face with a 150-pixel status, the status takes 152 and the second text starts at
    // 164 with 236 left.
    const int faceWidth = m_converterView->width();
    const int statusWidth = m_lblStatus->fontMetrics().horizontalAdvance(m_lblStatus->text()) + 2;
    m_lblStatus->setGeometry(0, 0, std::min(statusWidth, faceWidth), 18);
    // The second text's width never goes below 0 when the first text fills the face.
    m_lbl2Status->setGeometry(m_lblStatus->width() + 12, 0, std::max(0, faceWidth - m_lblStatus->width() - 12), 18);
}

void DownloadedItemViewCtrl::setPauseButtonPausing(bool pausing)
{
    // Stored even before the view exists; loadView applies it once the button is built.
    m_pauseButtonPausing = pausing;
    if (!m_pauseButton)
        return;
    // The pausing look offers Pause, and the other look offers Resume. Each is a four-state slice
    // theme.
    if (pausing) {
        UIManager::setupHoverButtonThemeInMain(m_pauseButton, themeOf(761));
        m_pauseButton->setToolTip(tr1("Pause"));
    } else {
        UIManager::setupHoverButtonThemeInMain(m_pauseButton, themeOf(769));
        m_pauseButton->setToolTip(tr1("Resume"));
    }
    m_pauseButton->update();
}

// Play-list header ----------------------------------------------------------------------------

bool DownloadedItemViewCtrl::isCollapsedHeader() const
{
    // Collapsed header: the row draws the strip and its group exists and is closed. Without a
    // group a row is never a collapsed header.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    const DownloadNode::Ptr group = node ? node->parentNode() : nullptr;
    return m_isDisplayParentNode && group && !group->isExtend();
}

bool DownloadedItemViewCtrl::isChildLayout() const
{
    // Rows outside any group always use the full frame.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    if (!node || !node->parentNode())
        return false;
    // Group members, and an open group's header too, use the indented member frame; only a closed
    // header keeps the full one.
    return !isCollapsedHeader();
}

void DownloadedItemViewCtrl::resetThumbnailFrame()
{
    if (!m_view)
        return;
    // The strip shows the node's own play-list name, or its group's when the node has none.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    if (node && node->parentNode())
        m_playlistNameTxtField->setText(node->playlistName().isEmpty() ? node->parentNode()->playlistName()
                                                                        : node->playlistName());
    // Both frames sit below the strip when it is shown. The member frame starts at x 44, 110 x 60,
    // and the plain one at x 28, 126 x 70; both end at x 154, just before TextX.
    const int top = m_isDisplayParentNode ? PlaylistStripHeight : 0;
    if (isChildLayout()) {
        m_picture->setGeometry(44, top + 10, 110, 60);
        m_picture->setIsChildrenNode(true);
    } else {
        m_picture->setGeometry(28, top + 5, 126, 70);
        m_picture->setIsChildrenNode(false);
    }
    m_picture->update();
    // Whether the header is collapsed changes the bar's height, so the bar is placed again.
    resetActionView();
}

void DownloadedItemViewCtrl::displayWithPlaylistNode()
{
    // The flag is set before the view check, so rowHeight and a later loadView see it.
    m_isDisplayParentNode = true;
    if (!m_view)
        return;
    const DownloadNode::Ptr node = m_downloadNode.lock();
    const DownloadNode::Ptr group = node ? node->parentNode() : nullptr;
    m_playlistbox->show();
    // The arrow shows the group's open state; a header with no group shows it closed.
    setDisclosureLook(m_disclosureButton, group && group->isExtend());
    m_playlistCountLable->show();
    setPlaylistInfo();
    resetThumbnailFrame();
    layoutRow();
}

void DownloadedItemViewCtrl::displayViewNormalNode()
{
    m_isDisplayParentNode = false;
    if (!m_view)
        return;
    // A plain row hides the strip and moves everything back to the top.
    m_playlistbox->hide();
    resetThumbnailFrame();
    layoutRow();
}

void DownloadedItemViewCtrl::setPlaylistInfo()
{
    if (!m_view)
        return;
    // Counts the group's members by job state and writes the badge, the summary line and the busy
    // mark.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    const DownloadNode::Ptr group = node ? node->parentNode() : nullptr;
    // The header is one of the displayed members whether or not the page keeps it in the
    // group's display list: every member counts once.
    QList<DownloadNode::Ptr> members;
    // The header is added first, and group members are added only when not already in the list, so
    // the badge counts each node once.
    if (node)
        members << node;
    if (group)
        for (const DownloadNode::Ptr &member : group->displayNodeArray())
            if (member && !members.contains(member))
                members << member;
    // Waiting and converting count as running, stopped by failure as failed, and paused or stopped
    // by the user as other. Members with no job, or any other job state, count only toward the
    // badge.
    int running = 0, failed = 0, other = 0;
    for (const DownloadNode::Ptr &member : std::as_const(members)) {
        const auto memberItem = member->downloadItem();
        const auto job = memberItem ? memberItem->converterItem() : nullptr;
        // A member whose item or job is gone is skipped here but still counted in the badge.
        if (!job)
            continue;
        switch (job->taskStatus()) {
        case ConvertJob::Waiting:
        case ConvertJob::Converting:
            ++running;
            break;
        case ConvertJob::StoppedByFailure:
            ++failed;
            break;
        case ConvertJob::Paused:
        case ConvertJob::StoppedByUser:
            ++other;
            break;
        default:
            break;
        }
    }
    // The badge shows every member, with or without a job.
    const int count = int(members.size());
    m_playlistCountLable->setText(QString::number(count));
    // The localized text carries a literal %d that is replaced as text, then HTML-escaped, because
    // the result goes into a rich-text label.
    auto total = [](int n) {
        return tr1("Total: %dTasks").replace(QLatin1String("%d"), QString::number(n)).toHtmlEscaped();
    };
    const QString failedText =
        failed > 0 ? QStringLiteral("<span style=\"color:%1\">%2</span>")
                         .arg(FailureRed.name(),
                              tr1("Failed: %dTasks").replace(QLatin1String("%d"), QString::number(failed)).toHtmlEscaped())
                   : QString();
    QString text;
    // While any job is running or held, the total counts only the running jobs. Five members with
    // two converting and one failed read "Total: 2Tasks" and then the red "Failed: 1Tasks", with
    // the busy mark shown.
    if (running > 0 || other > 0) {
        text = total(running) + QStringLiteral("&nbsp;") + failedText;
        m_animationView->setVisible(running > 0);
    } else {
        text = total(count) + (failed > 0 ? QStringLiteral("&nbsp;&nbsp;") + failedText : QString());
        m_animationView->hide();
    }
    m_taskInfoField->setText(QStringLiteral("<span style=\"color:#9A9A9A\">%1</span>").arg(text));
    // The summary shows only when something is running or failed; a group whose jobs are only
    // paused shows none.
    m_taskInfoField->setVisible(running > 0 || failed > 0);
    // A collapsed library header stands for the whole group, so its bar is put back to the
    // downloaded mode after a summary change.
    if (m_actionCtrl && isLibraryType(m_displayType) && !m_taskFaceShown && isCollapsedHeader())
        setActionMode(DownloadedActionViewCtrl::ModeDownloaded);
    layoutRow();
}

void DownloadedItemViewCtrl::clickDisclosure()
{
    // A row outside any group ignores the click.
    const DownloadNode::Ptr node = m_downloadNode.lock();
    const DownloadNode::Ptr group = node ? node->parentNode() : nullptr;
    if (!group)
        return;
    // The open or closed state lives on the group node, so every row of that group sees the same
    // value.
    group->setIsExtend(!group->isExtend());
    if (m_view)
        setDisclosureLook(m_disclosureButton, group->isExtend());
    resetThumbnailFrame();
    // The notification makes the list rebuild its rows, so members appear or disappear.
    NotificationCenter::defaultCenter().post(NotificationNames::RefreshDownlodedDisplayData);
}

QString DownloadedItemViewCtrl::playlistNameText() const
{
    // Non-header rows report an empty name and count even though the widgets keep old text.
    return m_playlistNameTxtField && m_isDisplayParentNode ? m_playlistNameTxtField->text() : QString();
}

QString DownloadedItemViewCtrl::playlistCountText() const
{
    return m_playlistCountLable && m_isDisplayParentNode ? m_playlistCountLable->text() : QString();
}

QString DownloadedItemViewCtrl::playlistSummaryText() const
{
    // Empty unless the row is a header and the summary is shown.
    if (!m_taskInfoField || !m_isDisplayParentNode || m_taskInfoField->isHidden())
        return QString();
    // The summary is rich text. Reading it through a text document drops the tags and entities,
    // and the non-breaking spaces become plain spaces, so the example above reads "Total: 2Tasks
    // Failed: 1Tasks".
    QTextDocument doc;
    doc.setHtml(m_taskInfoField->text());
    return doc.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')).trimmed();
}

bool DownloadedItemViewCtrl::isPlaylistSummaryVisible() const
{
    return m_taskInfoField && m_isDisplayParentNode && !m_taskInfoField->isHidden();
}

bool DownloadedItemViewCtrl::isPlaylistAnimationVisible() const
{
    return m_animationView && m_isDisplayParentNode && !m_animationView->isHidden();
}

// Action bar ----------------------------------------------------------------------------------

DownloadedActionViewCtrl::DisplayMode
DownloadedItemViewCtrl::actionModeForItem(const std::shared_ptr<DownloadedItem> &shown) const
{
    // With no item, the bar only offers delete.
    if (!shown)
        return DownloadedActionViewCtrl::ModeOnlyDelete;
    // A live job gets the converting mode on every display type.
    if (isDisplayTaskView(shown->taskStatus()))
        return DownloadedActionViewCtrl::ModeConvertering;
    // The same presence test as displayDownloadedView; a missing file only ever offers delete.
    const bool exists = !shown->filePath().isEmpty() && QFileInfo::exists(shown->filePath());
    switch (m_displayType) {
    case Transfer:
        // Transfer rows with the file present get the converter mode.
        return exists ? DownloadedActionViewCtrl::ModeConverter : DownloadedActionViewCtrl::ModeOnlyDelete;
    case Converter:
        if (!exists)
            return DownloadedActionViewCtrl::ModeOnlyDelete;
        // A converter row with a finished job gets the finished mode.
        return shown->taskStatus() == DownloadedItem::TaskFinished ? DownloadedActionViewCtrl::ModeConverterFinish
                                                                   : DownloadedActionViewCtrl::ModeConverter;
    case Library:
    case LibraryAlike:
        // A collapsed header stands for its whole play list.
        if (isCollapsedHeader())
            return DownloadedActionViewCtrl::ModeDownloaded;
        // Library rows offer the downloaded actions only for a present file whose last job did not
        // fail.
        return exists && shown->taskStatus() != DownloadedItem::TaskFailed ? DownloadedActionViewCtrl::ModeDownloaded
                                                                           : DownloadedActionViewCtrl::ModeOnlyDelete;
    default:
        return DownloadedActionViewCtrl::ModeOnlyDelete;
    }
}

void DownloadedItemViewCtrl::setActionMode(DownloadedActionViewCtrl::DisplayMode mode)
{
    // Without a bar the mode is dropped, and addActionView works it out again when a bar is
    // attached.
    if (!m_actionCtrl)
        return;
    switch (mode) {
    case DownloadedActionViewCtrl::ModeDownloaded:
        m_actionCtrl->displayWithDownloaed();
        break;
    case DownloadedActionViewCtrl::ModeOnlyDelete:
        m_actionCtrl->displayWithOnlyDelete();
        break;
    case DownloadedActionViewCtrl::ModeConverter:
        m_actionCtrl->displayWithConverter();
        break;
    case DownloadedActionViewCtrl::ModeConverterFinish:
        m_actionCtrl->displayWithConverterFinish();
        break;
    case DownloadedActionViewCtrl::ModeConvertering:
        m_actionCtrl->displayWithConvertering();
        break;
    // ModeNone leaves the bar as it is.
    case DownloadedActionViewCtrl::ModeNone:
        break;
    }
}

void DownloadedItemViewCtrl::addActionView(DownloadedActionViewCtrl *action)
{
    // Taking a different bar first returns the old one to its home.
    if (m_actionCtrl && m_actionCtrl != action)
        removeActionView();
    m_actionCtrl = action;
    // A null bar only clears the link.
    if (!action)
        return;
    action->setDelegate(this);
    if (!m_view)
        loadView();
    // Home is recorded only when the bar comes from elsewhere. Adding the same bar again would
    // otherwise record this row's own view as home.
    if (action->parentWidget() != m_view) {
        m_actionHome = action->parentWidget();
        action->setParent(m_view);
    }
    // Placement and mode are set before the bar is shown. raise keeps it above the row's own
    // buttons.
    resetActionView();
    setActionMode(actionModeForItem(item()));
    action->show();
    action->raise();
}

void DownloadedItemViewCtrl::resetActionView()
{
    // Only a bar that currently lives in this row is moved.
    if (!m_actionCtrl || !m_view || m_actionCtrl->parentWidget() != m_view)
        return;
    const int w = m_view->width();
    // The bar is right-aligned with its fixed width. On a collapsed header it starts at the top
    // with its own height; on any other row it starts below the strip, if there is one.
    if (isCollapsedHeader())
        m_actionCtrl->setGeometry(w - DownloadedActionViewCtrl::Width, 0, DownloadedActionViewCtrl::Width,
                                  DownloadedActionViewCtrl::CollapsedHeaderHeight);
    else
        m_actionCtrl->setGeometry(w - DownloadedActionViewCtrl::Width, m_isDisplayParentNode ? PlaylistStripHeight : 0,
                                  DownloadedActionViewCtrl::Width, DownloadedActionViewCtrl::Height);
    // Raised again because widgets created or shown later would otherwise cover it.
    m_actionCtrl->raise();
}

void DownloadedItemViewCtrl::removeActionView()
{
    if (!m_actionCtrl)
        return;
    // The link is cleared before the bar is touched.
    DownloadedActionViewCtrl *action = m_actionCtrl;
    m_actionCtrl = nullptr;
    // The delegate is cleared only if it is still this row, so a bar another row has taken keeps
    // its new delegate.
    if (action->delegate() == this)
        action->setDelegate(nullptr);
    // Back to the widget that held it before (the list's), so its owner keeps owning it.
    if (m_view && action->parentWidget() == m_view) {
        action->hide();
        action->setParent(m_actionHome);
    }
    // Cleared so the next bar records its own home.
    m_actionHome = nullptr;
}

void DownloadedItemViewCtrl::downloadedActionChangedWithType(int type)
{
    // Bar actions map one to one to the row's actions; other types are ignored.
    switch (type) {
    case DownloadedActionViewCtrl::Delete:
        deleteItem();
        break;
    case DownloadedActionViewCtrl::Convert:
        addToConverter();
        break;
    case DownloadedActionViewCtrl::Transfer:
        addToTransfer();
        break;
    default:
        break;
    }
}

QRect DownloadedItemViewCtrl::getAminStartFrame() const
{
    if (!m_view)
        return QRect();
    // A 40 x 40 rectangle 210 pixels left of the row's right edge, in window coordinates.
    const int w = m_view->width(), h = m_view->height();
    // The y centres a 50-pixel box on the row height: a 900 x 80 row gives the point 690, 15.
    const QPoint inRow(w - 210, (h - 50) / 2);
    // Mapped to the top-level window so an animation drawn over the window starts there.
    const QPoint inWindow = m_view->mapTo(m_view->window(), inRow);
    return QRect(inWindow, QSize(40, 40));
}

// Actions -------------------------------------------------------------------------------------

void DownloadedItemViewCtrl::deleteItem()
{
    // When the node is gone the delegate receives a null pointer; this holds for every action
    // below.
    if (m_delegate)
        m_delegate->downloadedItemWillDelete(m_downloadNode.lock());
}

void DownloadedItemViewCtrl::addToConverter()
{
    if (m_delegate)
        m_delegate->downloadedItemAddToConverter(m_downloadNode.lock());
}

void DownloadedItemViewCtrl::addToTransfer()
{
    if (m_delegate)
        m_delegate->downloadedItemAddToTransfer(m_downloadNode.lock());
}

void DownloadedItemViewCtrl::startConverter()
{
    // Converter and Transfer rows hand the start to the delegate. Library rows instead mark the
    // item as having no job and flag the start, so displayDownloadedView offers the start button.
    if (!isLibraryType(m_displayType)) {
        if (m_delegate)
            m_delegate->downloadedItemStartConverter(m_downloadNode.lock());
        setActionMode(DownloadedActionViewCtrl::ModeConverter);
        return;
    }
    // Without an item only the flag and the bar change.
    const auto shown = item();
    if (shown)
        shown->setTaskStatus(DownloadedItem::TaskNone);
    // From here displayDownloadedView offers start on library rows while the item has no result
    // and its file exists.
    m_startRequested = true;
    setActionMode(DownloadedActionViewCtrl::ModeConverter);
    // Only the information face is redrawn; the task face and the thumbnail frame stay as they
    // are.
    if (m_view && shown)
        displayDownloadedView(shown);
}

void DownloadedItemViewCtrl::startTransfer()
{
    if (m_delegate)
        m_delegate->downloadedItemStartTransfer(m_downloadNode.lock());
    // The bar is set to the converter mode at once, before any status news arrives.
    setActionMode(DownloadedActionViewCtrl::ModeConverter);
}

void DownloadedItemViewCtrl::pauseConverter()
{
    if (m_delegate)
        m_delegate->taskItemWillPause(m_downloadNode.lock());
    // The look changes at once. The next displayTaskRuningView sets it again from the job's real
    // status.
    setPauseButtonPausing(false);
}

void DownloadedItemViewCtrl::resumeConverter()
{
    if (m_delegate)
        m_delegate->taskItemWillResume(m_downloadNode.lock());
    // Same for resume: the button offers pause again.
    setPauseButtonPausing(true);
}

void DownloadedItemViewCtrl::delConverter()
{
    if (m_delegate)
        m_delegate->taskItemWillDelete(m_downloadNode.lock());
    // After a cancel, library rows go back to the downloaded actions, Converter rows to convert,
    // and Transfer rows to delete only.
    if (isLibraryType(m_displayType))
        setActionMode(DownloadedActionViewCtrl::ModeDownloaded);
    else if (m_displayType == Converter)
        setActionMode(DownloadedActionViewCtrl::ModeConverter);
    else if (m_displayType == Transfer)
        setActionMode(DownloadedActionViewCtrl::ModeOnlyDelete);
}

void DownloadedItemViewCtrl::playVideo()
{
    if (m_delegate)
        m_delegate->playWillStart(m_downloadNode.lock());
}

void DownloadedItemViewCtrl::mtImageViewMouseEntered()
{
    if (!m_view)
        return;
    // Transfer rows show the play button on either face; other rows only on the information face.
    const bool show = m_displayType == Transfer || m_showPlayButton;
    if (show) {
        // Centred in the thumbnail: a 126 x 70 frame puts the 32 x 32 button at 47, 19, and a 110
        // x 60 frame at 39, 14.
        m_playButton->move((m_picture->width() - m_playButton->width()) / 2,
                           (m_picture->height() - m_playButton->height()) / 2);
        m_playButton->show();
        m_playButton->raise();
    }
}

void DownloadedItemViewCtrl::mtImageViewMouseExited()
{
    if (!m_view)
        return;
    // The pointer moving onto the play button itself is still over the thumbnail.
    if (m_playButton->underMouse())
        return;
    m_playButton->hide();
}

bool DownloadedItemViewCtrl::isPlayButtonVisible() const
{
    // isHidden reflects an explicit hide, so this answers correctly even when the row is not on
    // screen.
    return m_playButton && !m_playButton->isHidden();
}

// Renaming ------------------------------------------------------------------------------------

void DownloadedItemViewCtrl::beginTitleEditing()
{
    // The view is built if needed, so a rename can start before the row was ever shown. A second
    // call while editing does nothing.
    if (!m_view)
        loadView();
    if (m_titleEditing)
        return;
    m_titleEditing = true;
    // The real text is saved so Escape can put it back unchanged.
    m_titleBeforeEditing = m_titleTxtField->realText();
    m_titleLabel->hide();
    m_titleTxtField->show();
    m_titleTxtField->raise();
    m_titleTxtField->setReadOnly(false);
    m_titleTxtField->setFocusPolicy(Qt::StrongFocus);
    // The editor takes focus, a white box and a green border, and its whole text is selected for
    // typing over.
    m_titleTxtField->setStyleSheet(QStringLiteral("QLineEdit{color:#222;background:white;border:1px solid #20C05B;}"));
    m_titleTxtField->setFocus();
    m_titleTxtField->selectAll();
}

void DownloadedItemViewCtrl::endTitleEditing(bool commit)
{
    // Works only on a rename in progress, which also absorbs the editingFinished that clearing
    // focus can emit.
    if (!m_titleEditing || !m_titleTxtField)
        return;
    // The read-only look and NoFocus policy come back first, whether the rename is kept or not.
    m_titleEditing = false;
    m_titleTxtField->setReadOnly(true);
    m_titleTxtField->setFocusPolicy(Qt::NoFocus);
    m_titleTxtField->setStyleSheet(QStringLiteral("QLineEdit{color:#222;background:transparent;border:none;}"));
    m_titleTxtField->deselect();
    m_titleTxtField->clearFocus();
    m_titleTxtField->hide();
    m_titleLabel->show();
    // The text is read before any reset, since the cancel path overwrites the editor.
    const QString text = m_titleTxtField->realText();
    // A cancel restores both the editor and the label to the saved text and tells the delegate
    // nothing.
    if (!commit) {
        m_titleTxtField->setRealText(m_titleBeforeEditing);
        m_titleTxtField->setCursorPosition(0);
        m_titleLabel->setText(m_titleBeforeEditing);
        return;
    }
    // A commit passes the typed text to the delegate even when it is unchanged. The label shows it
    // before the delegate acts on it.
    m_titleTxtField->setCursorPosition(0);
    m_titleLabel->setText(text);
    if (m_delegate)
        m_delegate->changeDidEnd(m_downloadNode.lock(), text);
}

bool DownloadedItemViewCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // Outside a rename the title is treated as part of the row, not as an editor.
    if (watched == m_titleTxtField && !m_titleEditing) {
        // A context menu event, or any right-button press, release or double click, counts as a
        // request for the list's menu.
        bool listMenu = event->type() == QEvent::ContextMenu;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)
            listMenu = static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
        // ignore() leaves the event unaccepted, and returning true keeps it from the line edit, so
        // Qt passes it on to the parent widgets.
        if (listMenu) {
            // Not being renamed, the title is part of the row: a right click goes on to the
            // list (the row's menu), never to the editor's cut/copy/paste menu.
            event->ignore();
            return true;
        }
    }
    // During a rename only Escape is taken, to cancel; Return and focus loss end the rename
    // through editingFinished.
    if (watched == m_titleTxtField && m_titleEditing && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endTitleEditing(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Item news -----------------------------------------------------------------------------------

void DownloadedItemViewCtrl::fileInfoItemDataChange(DownloadedItem &changed)
{
    // The item is held weakly, so news about an item deleted before the step runs is dropped.
    std::weak_ptr<DownloadedItem> weakItem = changed.weak_from_this();
    // Reloads the thumbnail file and then shows the whole row again from the item.
    auto step = [this, weakItem] {
        const auto shown = weakItem.lock();
        if (!shown || !m_view)
            return;
        fileThumbnailChanged(shown);
        displayViewCtroller(shown);
    };
    // News can come from another thread. The queued call runs in this object's thread, and Qt
    // drops it if the object is destroyed first.
    if (dispatch::isMainThread())
        step();
    else
        QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void DownloadedItemViewCtrl::converterBtnHadChangedStatus(MGHoverButton *button)
{
    // The hover look: a black Convert title, plus the bundled icon when that file is found.
    if (!button)
        return;
    button->setTitle(tr1("Convert"));
    button->setTextColor(QColor(Qt::black));
    // A missing resource leaves the button's current icon.
    const QString path = MainBundle::pathForResource(QStringLiteral("comverted_normal_"), QStringLiteral("png"));
    if (!path.isEmpty())
        button->setIcon(QIcon(path));
}

void DownloadedItemViewCtrl::converterBtnHadChangedStatus(ConverterButton *button)
{
    // Forwards to the general form; the converter button is a hover button.
    converterBtnHadChangedStatus(static_cast<MGHoverButton *>(button));
}

void DownloadedItemViewCtrl::convertedBtnWillRestore(ConverterButton *button)
{
    // Forwards to the general form.
    convertedBtnWillRestore(static_cast<QAbstractButton *>(button));
}

void DownloadedItemViewCtrl::convertedBtnWillRestore(QAbstractButton *button)
{
    // The delegate gets the item's download ID and the button. With no item it is not called, but
    // the clearing below still happens.
    const auto shown = item();
    if (m_delegate && shown)
        m_delegate->convertedButtonWillChange(shown->downloadID(), button);
    // The pages leave the button as it is; the hover's title would stay over the picture.
    if (button && button == m_satrtTaskButton) {
        m_satrtTaskButton->setTitle(QString());
        m_satrtTaskButton->setIcon(QIcon());
    }
}

bool DownloadedItemViewCtrl::deleteFileToTrash(const QString &path, QString *error)
{
    // Forwards to the item's static helper, so the result and the error text are that helper's.
    return DownloadedItem::deleteFileToTrash(path, error);
}

// Read-outs -----------------------------------------------------------------------------------

QLineEdit *DownloadedItemViewCtrl::getTitleTxtField() const { return m_titleTxtField; }

// Every read-out returns an empty value before the view exists.
QString DownloadedItemViewCtrl::titleText() const { return m_titleTxtField ? m_titleTxtField->realText() : QString(); }
QString DownloadedItemViewCtrl::timeText() const { return m_lblTime ? m_lblTime->text() : QString(); }
QString DownloadedItemViewCtrl::sizeText() const { return m_lblSize ? m_lblSize->text() : QString(); }
QString DownloadedItemViewCtrl::fileTypeText() const { return m_lblFiletype ? m_lblFiletype->text() : QString(); }
QString DownloadedItemViewCtrl::resolutionText() const
{
    return isResolutionVisible() ? m_lblResolution->text() : QString();
}
bool DownloadedItemViewCtrl::isResolutionVisible() const
{
    // isHidden is used rather than isVisible, so the answer does not depend on whether the row is
    // on screen.
    return m_lblResolution && !m_lblResolution->isHidden() && !m_resolutionView->isHidden();
}
QString DownloadedItemViewCtrl::taskResultText() const
{
    return isTaskResultVisible() ? m_lblTaskResult->text() : QString();
}
QColor DownloadedItemViewCtrl::taskResultColor() const
{
    if (!m_lblTaskResult)
        return QColor();
    // The colour is read back from the style sheet that displayDownloadedView writes as
    // color:#rrggbb.
    const QString sheet = m_lblTaskResult->styleSheet();
    // The first '#' plus six hex digits: "color:#dc322f;" gives FailureRed. A sheet without '#'
    // gives an invalid colour.
    const int at = sheet.indexOf(QLatin1Char('#'));
    return at >= 0 ? QColor(sheet.mid(at, 7)) : QColor();
}
bool DownloadedItemViewCtrl::isTaskResultVisible() const
{
    // Explicit-hide test again, so it agrees with taskResultText.
    return m_lblTaskResult && !m_lblTaskResult->isHidden();
}
QString DownloadedItemViewCtrl::stateText() const { return m_lblStatus ? m_lblStatus->text() : QString(); }
QString DownloadedItemViewCtrl::secondStateText() const { return m_lbl2Status ? m_lbl2Status->text() : QString(); }
QString DownloadedItemViewCtrl::percentText() const { return m_lblPercent ? m_lblPercent->text() : QString(); }
double DownloadedItemViewCtrl::progressValue() const { return m_progress ? m_progress->doubleValue() : 0.0; }

// Layout --------------------------------------------------------------------------------------

void DownloadedItemViewCtrl::layoutRow()
{
    // Places every widget from the row's current width. Calls refreshWithDisplayType, the display
    // methods and every resize end here.
    if (!m_view)
        return;
    // The strip, when shown, pushes the rest down by its height.
    const int w = m_view->width();
    const int top = m_isDisplayParentNode ? PlaylistStripHeight : 0;
    // Text areas stop at the action bar's left edge, whether or not a bar is attached.
    const int right = w - DownloadedActionViewCtrl::Width;

    // Kept in step with the flag here too, so a layout can never show a stale strip.
    m_playlistbox->setVisible(m_isDisplayParentNode);
    m_playlistbox->setGeometry(0, 0, w, PlaylistStripHeight);
    if (m_isDisplayParentNode) {
        m_disclosureButton->move(8, 9);
        // The name may take half the row, within 60..600 pixels: a 900-pixel row allows 450.
        const int nameMax = std::max(60, std::min(600, w / 2));
        const int nameWidth =
            std::min(m_playlistNameTxtField->fontMetrics().horizontalAdvance(m_playlistNameTxtField->text()) + 4, nameMax);
        m_playlistNameTxtField->setGeometry(34, 8, nameWidth, 22);
        // The badge is at least 22 wide, and 10 wider than its digits.
        const int badgeWidth = std::max(22, m_playlistCountLable->fontMetrics().horizontalAdvance(
                                                m_playlistCountLable->text()) + 10);
        m_playlistCountLable->setGeometry(40 + nameWidth, 11, badgeWidth, 16);
        // The busy mark follows the badge after a 12-pixel gap, and the summary moves 22 further
        // right only while the mark is shown.
        int x = 40 + nameWidth + badgeWidth + 12;
        m_animationView->move(x, 11);
        if (!m_animationView->isHidden())
            x += 22;
        // The summary runs to 24 pixels before the right edge, never below zero width.
        m_taskInfoField->setGeometry(x, 8, std::max(0, w - x - 24), 22);
    }

    // Title line: file state icon, then the name.
    m_localFileExistsBtn->setGeometry(TextX, top + 14, 16, 16);
    // The title starts 22 pixels past the state icon and stops 10 short of the bar, never narrower
    // than 40. The label takes the same rectangle so the two can swap during a rename.
    m_titleTxtField->setGeometry(TextX + 22, top + 8, std::max(40, right - TextX - 22 - 10), 26);
    // The label is given the editor's rectangle after the editor is placed.
    m_titleLabel->setGeometry(m_titleTxtField->geometry());

    // Information face: the four values on one line, the job result on the next.
    m_videoInformationView->setGeometry(TextX, top + 38, std::max(40, right - TextX), 40);
    // x runs along the information line as pairs are placed.
    int x = 0;
    // Each shown pair puts its icon at x and its label 18 further right, sized to its text, and
    // moves x past the label plus a 22-pixel gap. A 60-wide label moves x by 100.
    auto place = [&x](QLabel *icon, QLabel *label) {
        // A pair with both widgets hidden, such as resolution at 0, takes no room.
        if (icon->isHidden() && label->isHidden())
            return;
        icon->move(x, 3);
        label->adjustSize();
        label->move(x + 18, 0);
        label->resize(label->width(), 20);
        // The next pair starts after this label and the gap.
        x += 18 + label->width() + 22;
    };
    place(m_timeView, m_lblTime);
    place(m_sizeView, m_lblSize);
    place(m_fileTypeView, m_lblFiletype);
    place(m_resolutionView, m_lblResolution);
    // The result icon and text sit on the second line of the information face.
    m_imageTaskResult->move(0, 24);
    // The result text takes the face's full width after the icon, never less than 40.
    m_lblTaskResult->setGeometry(18, 21, std::max(40, m_videoInformationView->width() - 18), 18);

    // Task face: state texts, then the bar and percent.
    m_converterView->setGeometry(TextX, top + 36, std::max(40, right - TextX), 40);
    // The face width fixes both the state texts and the bar.
    const int faceWidth = m_converterView->width();
    placeStateTexts();
    // The bar leaves 60 pixels on its right for the percent.
    m_progress->setGeometry(0, 24, std::max(40, faceWidth - 60), 8);
    // The percent starts 6 pixels after the bar's right edge.
    m_lblPercent->setGeometry(m_progress->geometry().right() + 6, 18, 50, 18);

    // Buttons from the right edge leftwards; the bar's own delete takes the outermost place.
    const int by = top + (RowHeight - ButtonSize) / 2;
    // Cancel and start share the slot one step in from the outermost place. On a 900-pixel row
    // delete sits at 848 and that slot at 808.
    m_cancelButton->move(w - RightMargin - ButtonSize - ButtonSlot, by);
    // Pause moves one slot further in, to 768, while cancel is shown, and otherwise takes cancel's
    // slot at 808.
    m_pauseButton->move(w - RightMargin - ButtonSize - ButtonSlot * (m_cancelButton->isHidden() ? 1 : 2), by);
    // Start shares cancel's slot; the face rules never show the two together with pause.
    m_satrtTaskButton->move(w - RightMargin - ButtonSize - ButtonSlot, by);
    // The row's own delete takes the outermost slot, though it stays hidden.
    m_deleteButton->move(w - RightMargin - ButtonSize, by);
    // The bar is placed last so it sits over the buttons at the new width.
    resetActionView();
}
