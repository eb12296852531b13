/*
 * A preview player widget for downloaded library items. It keeps a list of items with a current
 * index, opens the chosen file in a QVUltraPlayer it owns, and reflects the player's callbacks in
 * the play button, slider, time labels and a message box over the picture. Each new file goes
 * through initPlayerWithFilePath, which first releases the previous player. Deferred work checks,
 * by QPointer or ticket, that it still belongs to the current player. When an item ends, the play
 * mode (0 once, 1 repeat, 2 list) picks what follows. Subtitles are checked off the main thread
 * before the player receives them.
 */
#include "library/MTPreviewPlayerViewCtl.h"

#include "controls/ControlTimer.h"
#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "downloads/DownloadedItem.h"
#include "library/ImageView.h"
#include "library/PlayerImages.h"
#include "library/SubtitleFileCheck.h"
#include "platform/log/ScribletLogger.h"
#include "media/QVSubtitleTrackTimes.h"
#include "media/QVUltraPlayer.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/GolobFun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {
// Shared by every instance. snapshotFolder uses it only when it names a writable folder.
QString g_snapshotFolder;

struct ModeLook
{
    const char *tip;
    const char *base;
};
// Indexed by play mode 0..2. Each entry holds a tooltip key and a base slice name, and every
// reader clamps the index first.
constexpr ModeLook kModes[3] = {{"Play item once", "player_Singles"},
                                {"Repeat item", "player_Circulation"},
                                {"Play list once", "player_order"}};

// All four states come from one base name; hover and pressed share the "_down" slice.
MGHoverButton *playerButton(QWidget *parent, const QString &base, int size = 32)
{
    auto *b = new MGHoverButton(parent);
    b->setImageName(PlayerImages::Sheet);
    b->setFixedSize(size, size);
    b->setCursor(Qt::PointingHandCursor);
    b->setNormalSliceName(base + QStringLiteral("_normal"));
    b->setHoverSliceName(base + QStringLiteral("_down"));
    b->setDownSliceName(base + QStringLiteral("_down"));
    b->setDisableSliceName(base + QStringLiteral("_disabled"));
    return b;
}

// Only the normal, hover and pressed slices change; the disabled slice stays as it was.
void setButtonLook(MGHoverButton *b, const QString &normal, const QString &down)
{
    b->setNormalSliceName(normal);
    b->setHoverSliceName(down);
    b->setDownSliceName(down);
    b->update();
}

QLabel *whiteLabel(QWidget *parent, int pointSize)
{
    auto *l = new QLabel(parent);
    QFont f = l->font();
    // The pixel size is pointSize + 1, so 12 gives a 13-pixel font.
    f.setPixelSize(pointSize + 1);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}
} // namespace

// Build order matters: the sound slider and the slider-bar place must exist before
// creatPlayerSliderBar sets them up, and layoutControls runs only once every widget exists.
MTPreviewPlayerViewCtl::MTPreviewPlayerViewCtl(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(580, TitleHeight + BarHeight + 60);
    m_viewMediaTitle = new ImageView(this);
    // The last frame of an item that played to its end, where its picture was.
    m_lastFrameView = new ImageView(this);
    m_lastFrameView->setBgColor(QColor(Qt::black));
    m_lastFrameView->hide();
    m_lblMediaTitle = whiteLabel(m_viewMediaTitle, 12);
    m_lblMediaTitle->setAlignment(Qt::AlignCenter);
    // Over the picture's place: why nothing plays, instead of a silent black screen.
    m_lblPlayMessage = whiteLabel(this, 13);
    m_lblPlayMessage->setObjectName(QStringLiteral("playMessage"));
    m_lblPlayMessage->setAlignment(Qt::AlignCenter);
    m_lblPlayMessage->setWordWrap(true);
    m_lblPlayMessage->setTextFormat(Qt::PlainText);
    m_lblPlayMessage->setContentsMargins(14, 10, 14, 10);
    m_lblPlayMessage->setAutoFillBackground(true);
    QPalette backing = m_lblPlayMessage->palette();
    backing.setColor(QPalette::Window, QColor(0, 0, 0, 215));
    m_lblPlayMessage->setPalette(backing);
    m_lblPlayMessage->hide();
    m_viewPlayerCtlPlace = new MTPlayerImageView(this);
    m_viewPlayerCtlPlace->setDelegate(this);
    m_viewSliderBarPlace = new QWidget(m_viewPlayerCtlPlace);
    m_txtPlayedTime = whiteLabel(m_viewPlayerCtlPlace, 10);
    m_txtPlayedTime->setAlignment(Qt::AlignCenter);
    m_txtRemainedTime = whiteLabel(m_viewPlayerCtlPlace, 10);
    m_txtRemainedTime->setAlignment(Qt::AlignCenter);

    m_btnPlayPreviousAndRewind = new MTPlayerButton(m_viewPlayerCtlPlace);
    m_btnPlayNextAndFastForward = new MTPlayerButton(m_viewPlayerCtlPlace);
    m_btnPlayAndPauseMedia = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_play"), 40);
    m_btnPlayMode = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_Singles"));
    m_btnScreenShot = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_snapshot"));
    m_btnFullScreen = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_fullscreen"));
    m_btnSubtitle = playerButton(m_viewPlayerCtlPlace, QStringLiteral("CC_off"));
    m_minVolumeBtn = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_volume_min"));
    m_maxVolumeBtn = playerButton(m_viewPlayerCtlPlace, QStringLiteral("player_volume_max"));
    m_soundSlider = new SoundSlider(m_viewPlayerCtlPlace);
    m_btnSubtitle->setToolTip(MainBundle::localizedString("Subtitles"));
    // The controls take no keyboard focus: Space is the window's play/pause, not a press of
    // whichever button was clicked last.
    for (QAbstractButton *b : m_viewPlayerCtlPlace->findChildren<QAbstractButton *>())
        b->setFocusPolicy(Qt::NoFocus);

    connect(m_btnPlayAndPauseMedia, &QAbstractButton::clicked, this, [this] { clickPlayAndPauseMediaBtn(); });
    connect(m_btnPlayMode, &QAbstractButton::clicked, this, [this] { clickPlayModeBtn(); });
    connect(m_btnScreenShot, &QAbstractButton::clicked, this, [this] { clickScreenShotBtn(); });
    connect(m_btnFullScreen, &QAbstractButton::clicked, this, [this] { clickFullScreenBtn(); });
    connect(m_btnSubtitle, &QAbstractButton::clicked, this, [this] { clickSubtitleSettingBtn(); });
    connect(m_minVolumeBtn, &QAbstractButton::clicked, this, [this] { clickMinVolumeBtn(); });
    connect(m_maxVolumeBtn, &QAbstractButton::clicked, this, [this] { clickMaxVolumeBtn(); });

    m_hidePlayerControlTimer = new QTimer(this);
    m_hidePlayerControlTimer->setSingleShot(true);
    // Fires 3 s after the last restart. hidePlayerControl acts on it only in full screen.
    m_hidePlayerControlTimer->setInterval(3000);
    connect(m_hidePlayerControlTimer, &QTimer::timeout, this, &MTPreviewPlayerViewCtl::hidePlayerControl);
    m_playerBtnPressTimer = ControlTimer::make();

    loadImages();
    creatPlayerSliderBar();
    initStatus();
    layoutControls();
    synchronousFullScreenButton();
}

MTPreviewPlayerViewCtl::~MTPreviewPlayerViewCtl()
{
    releaseCurrentPlayer();
    delete m_subtitleWndCtr;
}

void MTPreviewPlayerViewCtl::loadImages()
{
    m_viewPlayerCtlPlace->setImage(PlayerImages::named(QStringLiteral("btnCtrlViewImage")));
    m_viewPlayerCtlPlace->setScaleImage(true);
    m_viewPlayerCtlPlace->setBgColor(std::nullopt);
    m_viewMediaTitle->setBgColor(QColor(Qt::black));
    m_viewMediaTitle->setScaleImage(true);
}

void MTPreviewPlayerViewCtl::creatPlayerSliderBar()
{
    m_sliderBar = new PlaySliderBar(m_viewPlayerCtlPlace);
    m_sliderBar->setGeometry(m_viewSliderBarPlace->geometry());
    m_sliderBar->setDelegate(this);
    m_sliderBar->setSliderLeftDistance(75);
    m_sliderBar->setSliderRightDistance(75);
    m_sliderBar->setSliderHeight(9);
    m_sliderBar->setSliderBottomDistance(9);
    m_sliderBar->setKnobBottomDistance(2);
    m_sliderBar->setKnobSize(QSizeF(24, 24));
    m_sliderBar->setMaxValue(0);  // ignored: stays 100 until a duration arrives
    m_sliderBar->setValue(0);
    m_sliderBar->setPlayedSectionImage(PlayerImages::named(QStringLiteral("playerSliderPlayingImage")));
    m_sliderBar->setSliderImage(PlayerImages::named(QStringLiteral("playerSliderImage")));
    m_sliderBar->setKnobImage(PlayerImages::named(QStringLiteral("playerSliderBallImage")));

    m_soundSlider->setIsEnable(true);
    m_soundSlider->setSoundSliderBackImg(PlayerImages::named(QStringLiteral("soundSliderImage.png")));
    m_soundSlider->setSoundSliderImg(PlayerImages::named(QStringLiteral("soundSliderFillImage.png")));
    m_soundSlider->setSoundSliderBtn(PlayerImages::named(QStringLiteral("soundBtn.png")));
    const float volume = initialVolume(UserDefaults::standard().objectForKey(QStringLiteral("DefaultVolume")));
    // Written back at once, so a missing or out-of-range stored volume becomes the default of 50
    // in the settings as well.
    storeVolume(volume);
    m_soundSlider->setMaxVolume(100);
    m_soundSlider->setVolume(volume);
    m_soundSlider->setDelegate(this);
}

void MTPreviewPlayerViewCtl::initStatus()
{
    m_btnPlayPreviousAndRewind->setToolTip(MainBundle::localizedString("Previous"));
    m_btnPlayAndPauseMedia->setToolTip(MainBundle::localizedString("Play"));
    m_btnPlayNextAndFastForward->setToolTip(MainBundle::localizedString("Next"));
    m_btnScreenShot->setToolTip(MainBundle::localizedString("Snapshot"));
    m_btnFullScreen->setToolTip(MainBundle::localizedString("Full Screen"));
    m_btnScreenShot->setEnabled(false);
    const QVariant mode = GolobFun::infoValueForKey(QStringLiteral("MTPlayerPlayMode"));
    m_mtPreviewPlayerPlayMode = int(UserDefaults::toInteger(mode));
    // A stored mode outside 0..2 is kept in m_mtPreviewPlayerPlayMode, but the button shows mode
    // 0. The next click of the mode button moves it to 0.
    const int shown = m_mtPreviewPlayerPlayMode >= 0 && m_mtPreviewPlayerPlayMode <= 2 ? m_mtPreviewPlayerPlayMode : 0;
    setButtonLook(m_btnPlayMode, QString::fromLatin1(kModes[shown].base) + "_normal",
                  QString::fromLatin1(kModes[shown].base) + "_down");
    m_btnPlayMode->setToolTip(MainBundle::localizedString(kModes[shown].tip));
    m_lblMediaTitle->setTextFormat(Qt::PlainText);
    // Previous and next are long-press buttons. Their delegate is this widget, which decides
    // between stepping and skipping.
    for (auto [button, base] : {std::pair{m_btnPlayPreviousAndRewind, "player_prev"},
                                std::pair{m_btnPlayNextAndFastForward, "player_next"}}) {
        button->setDelegate(this);
        button->setMtImage(PlayerImages::named(QString::fromLatin1(base) + "_normal"));
        button->setMtAlternateImage(PlayerImages::named(QString::fromLatin1(base) + "_down"));
        button->setFixedSize(32, 32);
    }
    m_mousePoint = QCursor::pos();
    m_isInFullScreen = false;
    synchronousStatusUI();
    synchronousTimeText();
}

void MTPreviewPlayerViewCtl::layoutControls()
{
    // Bar layout: a 30-pixel slider strip on top, then a row of buttons. For W = 580, play sits at
    // x 270, previous at 226 and next at 322. From the right: max volume at 534, slider at 450,
    // min volume at 418, full screen at 378 and subtitles at 342.
    const int W = width(), H = height();
    m_viewMediaTitle->setGeometry(0, 0, W, H);
    m_lblMediaTitle->setGeometry(12, 0, W - 24, TitleHeight);
    synchronousTitleText();
    m_viewPlayerCtlPlace->setGeometry(0, H - BarHeight, W, BarHeight);
    m_viewSliderBarPlace->setGeometry(0, 0, W, 30);
    m_sliderBar->setGeometry(m_viewSliderBarPlace->geometry());
    m_txtPlayedTime->setGeometry(8, 4, 62, 22);
    m_txtRemainedTime->setGeometry(W - 70, 4, 62, 22);
    const int row = 30, rowH = BarHeight - row;
    // Centres a widget vertically in the button row, 2 pixels above centre.
    auto place = [&](QWidget *w, int x) { w->move(x, row + (rowH - w->height()) / 2 - 2); };
    place(m_btnPlayMode, 14);
    place(m_btnScreenShot, 50);
    const int cx = W / 2;
    place(m_btnPlayAndPauseMedia, cx - 20);
    place(m_btnPlayPreviousAndRewind, cx - 20 - 12 - 32);
    place(m_btnPlayNextAndFastForward, cx + 20 + 12);
    place(m_maxVolumeBtn, W - 14 - 32);
    m_soundSlider->resize(84, 16);
    place(m_soundSlider, W - 14 - 32 - 84);
    place(m_minVolumeBtn, W - 14 - 32 - 84 - 32);
    place(m_btnFullScreen, W - 14 - 32 - 84 - 32 - 40);
    place(m_btnSubtitle, W - 14 - 32 - 84 - 32 - 40 - 36);
    // The player's view can be missing before a file opens.
    if (m_player && m_player->playView())
        m_player->playView()->setGeometry(pictureRect());
    m_lastFrameView->setGeometry(pictureRect());
    placePlayMessage();
    // Raised last so the bar stays above the picture.
    m_viewPlayerCtlPlace->raise();
}

QRect MTPreviewPlayerViewCtl::pictureRect() const
{
    // The strip between the title and the control bar.
    return QRect(0, TitleHeight, width(), height() - TitleHeight - BarHeight);
}

void MTPreviewPlayerViewCtl::placePlayView()
{
    QWidget *view = m_player ? m_player->playView() : nullptr;
    if (!view)
        return;
    // The player's view is adopted into this widget. The order of raising is view, then message,
    // then bar, so the message and bar stay on top.
    if (view->parentWidget() != this)
        view->setParent(this);
    view->setGeometry(pictureRect());
    view->show();
    view->raise();
    m_lblPlayMessage->raise();
    m_viewPlayerCtlPlace->raise();
}

QString MTPreviewPlayerViewCtl::playMessageText() const
{
    // A hidden message reads as empty. Callers compare against this before clearing, so they never
    // wipe another message.
    return m_lblPlayMessage->isHidden() ? QString() : m_lblPlayMessage->text();
}

void MTPreviewPlayerViewCtl::showPlayMessage(const QString &text)
{
    m_lblPlayMessage->setText(text);
    // An empty text hides the box; any other text shows it, sized and placed.
    m_lblPlayMessage->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        placePlayMessage();
        m_lblPlayMessage->raise();
    }
}

void MTPreviewPlayerViewCtl::placePlayMessage()
{
    // A box around the text only, centred on the picture: the dark backing keeps white text
    // readable over a bright frame without hiding the whole picture.
    const QRect area(24, TitleHeight, width() - 48, height() - TitleHeight - BarHeight);
    const QMargins pad = m_lblPlayMessage->contentsMargins();
    const int textWidth = qMax(1, area.width() - pad.left() - pad.right());
    // Measured with a very tall box, so wrapping depends on the width alone. The 2 spare pixels
    // and the clamp to the area keep the box inside the picture.
    const QRect text = m_lblPlayMessage->fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000),
                                                                    Qt::AlignCenter | Qt::TextWordWrap, m_lblPlayMessage->text());
    const QSize box(qMin(area.width(), text.width() + pad.left() + pad.right() + 2),
                    qMin(area.height(), text.height() + pad.top() + pad.bottom() + 2));
    m_lblPlayMessage->setGeometry(QRect(QPoint(0, 0), box).translated(area.center() - QPoint(box.width() / 2, box.height() / 2)));
}

void MTPreviewPlayerViewCtl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// ---- list and opening

void MTPreviewPlayerViewCtl::setMediaListWithDownloadedItems(const ItemList &items, int index)
{
    // An empty list or a negative index is ignored, leaving the previous list in place.
    if (items.isEmpty() || index < 0)
        return;
    m_mediaList = items;
    m_mediaIndex = index;
    m_mtPlayStatus = Stopped;
    synchronousStatusUI();
    synchronousTitleText();
}

void MTPreviewPlayerViewCtl::changedMediaListWithNewSortDownloadedItems(const ItemList &items)
{
    if (items.isEmpty() || m_mediaList.isEmpty())
        return;
    // The item now playing is found in the new order, and the index moves with it. If the item is
    // missing, both the list and the index stay as they were.
    const auto current = m_mediaIndex >= 0 && m_mediaIndex < m_mediaList.size() ? m_mediaList.at(m_mediaIndex) : nullptr;
    const int pos = current ? int(items.indexOf(current)) : -1;
    if (pos < 0) {
        ScribletLogInfo(QStringLiteral("change medialist error"));
        return;
    }
    m_mediaIndex = pos;
    m_mediaList = items;
}

void MTPreviewPlayerViewCtl::forgetSubtitleCheck()
{
    // Bumping the ticket makes any check in flight drop its result, and the stop flag cuts a
    // running file read short.
    ++m_subtitleTicket;
    m_checkingSubtitle = false;
    if (m_subtitleCheckStop)
        *m_subtitleCheckStop = true;
}

void MTPreviewPlayerViewCtl::releaseCurrentPlayer()
{
    forgetSubtitleCheck();
    if (!m_player)
        return;
    QVUltraPlayer *p = m_player;
    // Cleared before anything else, and the delegate removed, so calls from the player being
    // released no longer reach this widget.
    m_player = nullptr;
    p->setDelegate(nullptr);
    if (p->playView())
        p->playView()->hide();
    // Neither waits for the core: it ends off this thread.
    p->stop();
    p->close();
    // Deleted later instead of now, so a callback still on the stack is not left with a dead
    // player.
    p->deleteLater();
    m_stallMessage.clear();
}

void MTPreviewPlayerViewCtl::initPlayParam()
{
    m_dCurrentTime = 0;
    m_dCurlength = 0;
    m_startAt = 0;
    m_mtPlayStatus = Stopped;
    m_restoreStatusIsPlaying = false;
    // Nothing of the previous file: its length as the slider's range, its last picture, its
    // subtitle state.
    m_sliderBar->setMaxValue(100);
    m_lastFrameView->hide();
    m_lastFrameView->setImage(QImage());
    // Also sets the button to off. applySubtitles turns it on again only when the new file has
    // subtitles and the stored choice is on.
    setSubtitleBtnState(false);
    synchronousStatusUI();
    synchronousSlider();
    synchronousTimeText();
}

void MTPreviewPlayerViewCtl::initPlayerWithFilePath(const QString &path)
{
    releaseCurrentPlayer();
    initPlayParam();
    // Reset for every file, so the video size is reported once per file.
    m_opened = false;
    m_sizeTold = false;
    // An empty path leaves no player; the previous player is already released and the display
    // reset.
    if (path.isEmpty())
        return;
    synchronousTitleText();
    m_player = new QVUltraPlayer(this);
    m_player->setDelegate(this);
    // The software path took over from OpenGL: the controls stay above the new picture.
    connect(m_player, &QVUltraPlayer::playViewChanged, this, [this](QWidget *) { layoutControls(); });
    QPointer<QVUltraPlayer> opened = m_player;
    emit fileOpened(path);
    // The completion runs only if this same player is still current; a newer file opened meanwhile
    // makes it do nothing.
    if (m_player->open(path, -1, 1, 1, [this, opened] {
            if (opened && opened == m_player)
                playerDidOpen();
        })) {
        // Shown at once: the OpenGL picture path loads the file only once its view is up.
        placePlayView();
    } else {
        // Could not even start: the same road as a file that fails to play.
        showPlayMessage(MainBundle::localizedString("The player could not start, so nothing can be played here."));
        // Deferred, so endOfItem runs outside open. It then skips to the next item as for a file
        // that fails to play.
        QTimer::singleShot(0, this, [this, opened] {
            if (opened && opened == m_player)
                endOfItem(true);
        });
    }
}

void MTPreviewPlayerViewCtl::playerDidOpen()
{
    // Clears any message unless it is the subtitle refusal made for this same player, which must
    // stay until its own timer hides it.
    if (!m_player || m_subtitleNoteFor != m_player || playMessageText() != m_subtitleNote)
        showPlayMessage(QString());
    m_player->setHostWnd(nullptr);
    placePlayView();
    const double d = m_player->duration();
    if (d > 0) {
        m_dCurlength = d;
        m_dCurrentTime = 0;
    }
    // m_startAt is honoured only inside the known length; it is cleared either way.
    if (m_startAt > 0 && m_startAt < m_dCurlength) {
        m_player->seek(m_startAt);
        m_dCurrentTime = m_startAt;
    }
    m_startAt = 0;
    synchronousSlider();
    synchronousTimeText();
    m_opened = true;
    tellVideoSize();
    applySubtitles();
    // Volume is set before play so the first sound is at the slider's level.
    m_player->setVolume(int(m_soundSlider->volume()));
    m_player->play();
}

QString MTPreviewPlayerViewCtl::validSubtitlePath() const
{
    // An index outside the list, or a null item, means no subtitle file.
    if (m_mediaIndex < 0 || m_mediaIndex >= m_mediaList.size() || !m_mediaList.at(m_mediaIndex))
        return {};
    const QString path = m_mediaList.at(m_mediaIndex)->subtitlePath();
    // Whatever stands there goes to the check, which names a FIFO or a device instead of
    // passing it over in silence; only a name with nothing behind it means no subtitles.
    const QFileInfo info(path);
    return !path.isEmpty() && (info.exists() || info.isSymLink()) ? path : QString();
}

void MTPreviewPlayerViewCtl::applySubtitles()
{
    if (!m_player)
        return;
    const QString sub = validSubtitlePath();
    // Without a file of its own, the item's video may hold subtitle tracks.
    if (sub.isEmpty() && !embeddedSubtitleTrack())
        return;
    // The stored choice decides both the button and whether anything is loaded.
    const bool on = UserDefaults::standard().boolForKey(QStringLiteral("SubtitleIsOnState"));
    setSubtitleBtnState(on);
    if (!on)
        return;
    if (!sub.isEmpty())
        loadSubtitle(sub);
    else
        loadEmbeddedSubtitle();
}

std::optional<QVUltraPlayer::Track> MTPreviewPlayerViewCtl::embeddedSubtitleTrack() const
{
    if (!m_player)
        return std::nullopt;
    // The first track that is not external and has a stream index.
    for (const QVUltraPlayer::Track &t : m_player->subtitleTracks())
        if (!t.external && t.ffIndex >= 0)
            return t;
    return std::nullopt;
}

void MTPreviewPlayerViewCtl::loadEmbeddedSubtitle()
{
    const std::optional<QVUltraPlayer::Track> track = embeddedSubtitleTrack();
    if (!track || !m_player)
        return;
    // The track's cues are judged by their packets' times before the player is asked to show
    // it: the whole file is read, off this thread.
    const quint64 ticket = ++m_subtitleTicket;
    m_checkingSubtitle = true;
    QPointer<MTPreviewPlayerViewCtl> self(this);
    QPointer<QVUltraPlayer> player(m_player);
    const QString path = m_player->path();
    const QList<QVUltraPlayer::Track> all = m_player->subtitleTracks();
    qsizetype number = 0;
    // The track's 1-based position in the player's list names it; for example, the third track of
    // "movie.mkv" becomes "movie.mkv, track 3".
    while (number < all.size() && all.at(number).id != track->id)
        ++number;
    const QString name = MainBundle::localizedString("%1, track %2").arg(QFileInfo(path).fileName()).arg(number + 1);
    const qint64 id = track->id;
    const int ffIndex = track->ffIndex;
    dispatch::global(dispatch::Priority::High, [self, player, path, name, id, ffIndex, ticket] {
        // One cue more than the limit is read, so that a track over the limit can be told apart.
        const QVSubtitleTrackTimes::Track read = QVSubtitleTrackTimes::read(path, ffIndex, SubtitleFileCheck::MaxCues + 1);
        SubtitleFileCheck::Result checked = SubtitleFileCheck::checkCues(name, read.cues, read.total, read.text);
        // A track whose cues looked fine but whose read reported an error is still refused, with
        // the error in the reason.
        if (checked.ok() && !read.error.isEmpty()) {
            checked.verdict = SubtitleFileCheck::Verdict::Unreadable;
            checked.why = MainBundle::localizedString("the track cannot be read (%1)").arg(read.error);
            checked.reason = MainBundle::localizedString("The subtitles \"%1\" are not shown: %2.").arg(name, checked.why);
        }
        dispatch::async_main([self, player, id, ticket, checked] {
            // Dropped if the widget is gone or a newer check started. Only a current check clears
            // the loading flag.
            if (!self || ticket != self->m_subtitleTicket)
                return;
            self->m_checkingSubtitle = false;
            // Dropped as well if the player changed while the track was read.
            if (!player || player != self->m_player)
                return;
            if (!checked.ok()) {
                self->refuseSubtitles(checked.reason);
                return;
            }
            player->selectSubtitleTrack(id);
            self->applySubtitleStyle();
        });
    });
}

void MTPreviewPlayerViewCtl::refuseSubtitles(const QString &reason)
{
    ScribletLogError(QStringLiteral("player: subtitles refused: %1").arg(reason));
    // The button shows what plays: no subtitles. The stored choice stays for other items.
    setSubtitleBtnState(false);
    // The note is tied to this player, so playerDidOpen does not clear a refusal that came before
    // the open finished.
    m_subtitleNote = reason;
    m_subtitleNoteFor = m_player;
    showPlayMessage(reason);
    // Hidden after SubtitleNoteMs, but only if the same message is still shown.
    QTimer::singleShot(SubtitleNoteMs, this, [this, reason] {
        if (playMessageText() == reason)
            showPlayMessage(QString());
    });
}

void MTPreviewPlayerViewCtl::loadSubtitle(const QString &path)
{
    if (!m_player)
        return;
    // The check reads all of a file of up to 16 MB and the player then parses it: both happen
    // off this thread, and only the newest choice for the player still shown is applied.
    forgetSubtitleCheck();
    const quint64 ticket = ++m_subtitleTicket;
    m_checkingSubtitle = true;
    // The stop flag is shared with the check. A later forgetSubtitleCheck sets it and stops a
    // check that is no longer wanted.
    const auto stop = m_subtitleCheckStop = std::make_shared<std::atomic<bool>>(false);
    QPointer<MTPreviewPlayerViewCtl> self(this);
    QPointer<QVUltraPlayer> player(m_player);
    dispatch::global(dispatch::Priority::High, [self, player, path, ticket, stop] {
        QByteArray judged;
        const SubtitleFileCheck::Result checked = SubtitleFileCheck::check(path, &judged, stop.get());
        dispatch::async_main([self, player, path, ticket, checked, judged] {
            if (!self || ticket != self->m_subtitleTicket)
                return;
            self->m_checkingSubtitle = false;
            if (player && player == self->m_player)
                self->subtitleDidCheck(path, checked, judged);
        });
    });
}

void MTPreviewPlayerViewCtl::subtitleDidCheck(const QString &path, const SubtitleFileCheck::Result &checked, const QByteArray &judged)
{
    // The player would hold all of an oversized file and lay it out on this thread.
    if (!checked.ok()) {
        refuseSubtitles(checked.reason);
        return;
    }
    // The bytes judged, never the file again: it may have changed since.
    m_player->setSubtitleBytes(judged, QFileInfo(path).fileName());
    applySubtitleStyle();
}

bool MTPreviewPlayerViewCtl::isLoadingSubtitle() const
{
    // True while the widget's own check runs or while the player is still parsing subtitles.
    return m_checkingSubtitle || (m_player && m_player->isLoadingSubtitle());
}

void MTPreviewPlayerViewCtl::applySubtitleStyle()
{
    if (!m_player)
        return;
    UserDefaults &d = UserDefaults::standard();
    QVSubtitleStyle style = m_player->getExternalSubtitleStyle();
    const QString font = d.stringForKey(QStringLiteral("PlayerSubtitleFont"));
    const int size = int(d.integerForKey(QStringLiteral("PlayerSubtitleSize")));
    // Unset settings fall back to the default font and to size 28; a stored size of 0 also counts
    // as unset.
    style.setFontName(font.isEmpty() ? QStringLiteral("Arial Unicode MS") : font);
    style.setFontSize(size == 0 ? 28 : size);
    m_player->setExternalSubtltleStyle(style);
}

void MTPreviewPlayerViewCtl::settingWndCtrDidChangeStatus(SubtitleSettingWndCtr *, bool on)
{
    if (on) {
        const QString sub = validSubtitlePath();
        if (!sub.isEmpty() && m_player)
            loadSubtitle(sub);
        else if (m_player)
            loadEmbeddedSubtitle();
    } else {
        forgetSubtitleCheck();
        if (m_player)
            m_player->setSubtitleStream(-1, QString());
    }
    // The button follows the choice even when no player exists yet.
    setSubtitleBtnState(on);
}

void MTPreviewPlayerViewCtl::settingWndCtrDidModified(SubtitleSettingWndCtr *)
{
    applySubtitleStyle();
}

void MTPreviewPlayerViewCtl::setSubtitleBtnState(bool on)
{
    // Only a record of the shown state; it loads and unloads nothing.
    m_subtitleOn = on;
    setButtonLook(m_btnSubtitle, on ? QStringLiteral("CC_on_normal") : QStringLiteral("CC_off_normal"),
                  on ? QStringLiteral("CC_on_down") : QStringLiteral("CC_off_down"));
}

// ---- player callbacks (main thread)

void MTPreviewPlayerViewCtl::mediaPlayDidStarted()
{
    m_mtPlayStatus = Playing;
    synchronousStatusUI();
}

void MTPreviewPlayerViewCtl::mediaPlayDidPause()
{
    m_mtPlayStatus = Paused;
    synchronousStatusUI();
}

void MTPreviewPlayerViewCtl::mediaPlayDidResume()
{
    // A resume looks the same as a start: the status becomes Playing.
    mediaPlayDidStarted();
}

void MTPreviewPlayerViewCtl::mediaPlayDidProgress(double seconds)
{
    m_dCurrentTime = seconds;
    // A length that was not known when the file opened (or was estimated) is taken as soon as
    // the player knows it; seeking and the remaining time depend on it.
    if (m_player) {
        const double d = m_player->duration();
        if (d > 0 && std::abs(d - m_dCurlength) > 1e-3)
            m_dCurlength = d;
    }
    // The slider and times are left alone while the user drags, so the knob does not jump under
    // the pointer.
    if (!m_sliderBar->isDragging()) {
        synchronousSlider();
        synchronousTimeText();
    }
}

void MTPreviewPlayerViewCtl::mediaPlayDidRefuseSubtitle(const QString &file, const QString &why)
{
    refuseSubtitles(MainBundle::localizedString("The subtitles \"%1\" are not shown: the player cannot read them (%2).")
                        .arg(QFileInfo(file).fileName(), why));
}

void MTPreviewPlayerViewCtl::mediaPlayDidStopAnswering(bool soundDevice)
{
    // The message names the sound device or the player, depending on which one stopped answering.
    m_stallMessage = MainBundle::localizedString(soundDevice ? "The sound device does not answer" : "The player does not answer");
    showPlayMessage(m_stallMessage);
}

void MTPreviewPlayerViewCtl::mediaPlayDidAnswerAgain()
{
    // Cleared only if the stall message is still the one shown; a newer message stays.
    if (!m_stallMessage.isEmpty() && playMessageText() == m_stallMessage)
        showPlayMessage(QString());
    m_stallMessage.clear();
}

void MTPreviewPlayerViewCtl::mediaPlayDidStoped()
{
    m_mtPlayStatus = Stopped;
    synchronousStatusUI();
}

void MTPreviewPlayerViewCtl::mediaPlayDidEnd()
{
    // Not inside the player's own callback: the player is released here. Only for the player
    // that ended: another file may have been opened meanwhile.
    QPointer<QVUltraPlayer> ended = m_player;
    QTimer::singleShot(0, this, [this, ended] {
        if (ended && ended == m_player)
            endOfItem(false);
    });
}

void MTPreviewPlayerViewCtl::mediaPlayDidError(const QString &error)
{
    ScribletLogError(QStringLiteral("preview player: %1").arg(error));
    // The file name comes from the failing player, before it is released.
    const QString name = m_player ? QFileInfo(m_player->path()).fileName() : QString();
    showPlayMessage(MainBundle::localizedString("\"%1\" cannot be played: %2").arg(name, error));
    QPointer<QVUltraPlayer> failed = m_player;
    QTimer::singleShot(0, this, [this, failed] {
        if (failed && failed == m_player)
            endOfItem(true);
    });
}

void MTPreviewPlayerViewCtl::endOfItem(bool failed)
{
    closeSubtitleWindow();
    // The picture stays where it was (no black screen) until another file opens.
    const QImage last = !failed && m_player ? m_player->currentPicture() : QImage();
    releaseCurrentPlayer();
    if (!last.isNull()) {
        m_lastFrameView->setImage(last);
        m_lastFrameView->setGeometry(pictureRect());
        m_lastFrameView->show();
        m_lastFrameView->raise();
        m_lblPlayMessage->raise();
        m_viewPlayerCtlPlace->raise();
    }
    m_mtPlayStatus = Stopped;
    if (!failed) {
        // The slider's value becomes both the length and the played time, so synchronousSlider
        // leaves the bar full.
        m_dCurlength = m_sliderBar->value();
        m_dCurrentTime = m_dCurlength;
    }
    synchronousSlider();
    synchronousTimeText();
    synchronousStatusUI();
    auto leaveFullScreen = [this] {
        if (m_isInFullScreen)
            clickFullScreenBtn();
    };
    if (failed) {
        // A file that cannot be played is skipped in list order whatever the mode, so that
        // "Repeat item" never reopens it for ever; past the end playback stops.
        const QString next = getNextForOrderMode();
        if (!next.isEmpty())
            initPlayerWithFilePath(next);
        else
            leaveFullScreen();
        return;
    }
    switch (m_mtPreviewPlayerPlayMode) {
    case 2: {
        const QString next = getNextForOrderMode();
        if (!next.isEmpty())
            initPlayerWithFilePath(next);
        else
            leaveFullScreen();
        break;
    }
    case 1:
        // Repeat reopens the same item from the start.
        initPlayerWithFilePath(getPlayPathForCurrentIndex());
        break;
    case 0:
        leaveFullScreen();
        break;
    default:
        break;
    }
}

// ---- controls

void MTPreviewPlayerViewCtl::clickPlayAndPauseMediaBtn()
{
    // Undoes a blank cursor set while the bar was hidden.
    QApplication::restoreOverrideCursor();
    switch (m_mtPlayStatus) {
    case Playing:
        pause();
        break;
    case Paused:
        resume();
        break;
    default: {
        // Stopped: the bar may have been moved since the end; play from where it stands. From
        // the very end there is nothing left to play, so that starts over.
        const double at = m_sliderBar->value();
        const double length = m_dCurlength;
        initPlayerWithFilePath(getPlayPathForCurrentIndex());
        // m_startAt is set after the reset. For example, with a length of 120 and the bar at 60,
        // playback starts at 60; at 119.7, past 119.5, it starts from 0. playerDidOpen uses the
        // value when the file is open.
        if (m_player && at > 0 && at < length - 0.5)
            m_startAt = at;
        break;
    }
    }
}

void MTPreviewPlayerViewCtl::clickPreviousAndRewindBtn()
{
    playPreview();
}

void MTPreviewPlayerViewCtl::clickNextAndFastForwardBtn()
{
    playNext();
}

void MTPreviewPlayerViewCtl::playNext()
{
    if (m_mediaList.isEmpty())
        return;
    // The next path comes from the list; an empty answer is only logged.
    const QString path = getNextPlayPath();
    if (path.isEmpty()) {
        ScribletLogInfo(QStringLiteral(">>>>>>>>> file path is nil"));
        return;
    }
    initPlayerWithFilePath(path);
    synchronousTitleText();
}

void MTPreviewPlayerViewCtl::playPreview()
{
    if (m_mediaList.isEmpty())
        return;
    const QString path = getPreviewPlayPath();
    if (path.isEmpty()) {
        ScribletLogInfo(QStringLiteral(">>>>>>>>> file path is nil"));
        return;
    }
    initPlayerWithFilePath(path);
    synchronousTitleText();
}

void MTPreviewPlayerViewCtl::clickPlayModeBtn()
{
    // Cycles 0, 1, 2 and back to 0; an out-of-range stored mode goes to 0.
    const int mode = m_mtPreviewPlayerPlayMode >= 0 && m_mtPreviewPlayerPlayMode < 2 ? m_mtPreviewPlayerPlayMode + 1 : 0;
    setPlayMode(mode);
}

void MTPreviewPlayerViewCtl::setPlayMode(int mode)
{
    // Any value other than 1 or 2 becomes 0, so kModes is never indexed out of range.
    if (mode != 1 && mode != 2)
        mode = 0;
    m_mtPreviewPlayerPlayMode = mode;
    setButtonLook(m_btnPlayMode, QString::fromLatin1(kModes[mode].base) + "_normal",
                  QString::fromLatin1(kModes[mode].base) + "_down");
    m_btnPlayMode->setToolTip(MainBundle::localizedString(kModes[mode].tip));
    // Stored, so the next widget starts in the same mode.
    GolobFun::setInfoValue(mode, QStringLiteral("MTPlayerPlayMode"));
}

void MTPreviewPlayerViewCtl::clickScreenShotBtn()
{
    screenShot();
}

void MTPreviewPlayerViewCtl::storeVolume(float volume)
{
    UserDefaults::standard().setDouble(QStringLiteral("DefaultVolume"), volume);
    // Saved to disk on every change; each drag step of the volume slider writes once.
    UserDefaults::standard().synchronize();
}

void MTPreviewPlayerViewCtl::clickMinVolumeBtn()
{
    m_soundSlider->setVolume(0);
    storeVolume(0);
    if (m_player)
        m_player->setVolume(0);
}

void MTPreviewPlayerViewCtl::clickMaxVolumeBtn()
{
    m_soundSlider->setVolume(100);
    storeVolume(100);
    if (m_player)
        m_player->setVolume(100);
}

void MTPreviewPlayerViewCtl::volumeDidChanged(float volume)
{
    // Clamped to 0..100. The player receives the value truncated: 37.8 becomes 37.
    volume = qBound(0.0f, volume, 100.0f);
    m_soundSlider->setVolume(volume);
    storeVolume(volume);
    if (m_player)
        m_player->setVolume(int(volume));
}

void MTPreviewPlayerViewCtl::clickSubtitleSettingBtn()
{
    if (!m_subtitleWndCtr) {
        // Created on the first click, then reused. The destructor deletes it.
        m_subtitleWndCtr = new SubtitleSettingWndCtr;
        m_subtitleWndCtr->setDelegate(this);
    }
    // Centred over the button, its bottom edge on the control bar's top edge.
    const QSize pop = m_subtitleWndCtr->windowSize();
    const QPoint buttonTopLeft = m_btnSubtitle->mapToGlobal(QPoint(0, 0));
    const QPoint barTop = m_viewPlayerCtlPlace->mapToGlobal(QPoint(0, 0));
    // For example, a 32-pixel button at screen x 342 and a 200-pixel window give a left edge of
    // 342 - (100 - 16) = 258.
    const QPoint topLeft(buttonTopLeft.x() - (pop.width() / 2 - m_btnSubtitle->width() / 2), barTop.y() - pop.height());
    m_subtitleWndCtr->showWindowAtLocation(topLeft, window());
}

void MTPreviewPlayerViewCtl::closeSubtitleWindow()
{
    if (m_subtitleWndCtr)
        m_subtitleWndCtr->closeWindow(nullptr);
}

void MTPreviewPlayerViewCtl::play()
{
    if (m_player)
        m_player->play();
}

void MTPreviewPlayerViewCtl::pause()
{
    if (m_player)
        m_player->pause();
}

void MTPreviewPlayerViewCtl::resume()
{
    if (m_player)
        m_player->resume();
}

void MTPreviewPlayerViewCtl::seek(double seconds)
{
    if (!m_player)
        return;
    // A position outside 0..length starts from 0; with a length of 90, seeking to 95 goes to 0.
    if (seconds < 0 || seconds >= m_dCurlength)
        seconds = 0;
    m_player->seek(seconds);
}

void MTPreviewPlayerViewCtl::stop()
{
    if (!m_player)
        return;
    // With no player the status is left as it is.
    m_mtPlayStatus = Stopped;
    releaseCurrentPlayer();
    synchronousStatusUI();
}

// ---- seeking and stepping

void MTPreviewPlayerViewCtl::playSliderBarDidStartDragging(PlaySliderBar *slider)
{
    if (slider != m_sliderBar)
        return;
    // Remembered so that the end of the drag resumes only if playback ran before.
    m_restoreStatusIsPlaying = m_mtPlayStatus == Playing;
    if (m_player) {
        if (m_mtPlayStatus == Stopped) {
            // A stopped player is started and paused at once, so it is paused during the drag like
            // a playing one.
            m_player->play();
            m_player->pause();
        } else if (m_mtPlayStatus == Playing) {
            m_player->pause();
        }
    }
    synchronousTimeText();
}

void MTPreviewPlayerViewCtl::playSliderBarDidChangeValue(PlaySliderBar *slider, float value)
{
    if (slider != m_sliderBar)
        return;
    m_mousePoint = QCursor::pos();
    showPlayerControl();
    if (m_player) {
        // Each move seeks at once and shows rounded times without waiting for the player's
        // progress.
        seek(value);
        setImmediateTimes(value);
    }
    synchronousTimeText();
}

void MTPreviewPlayerViewCtl::playSliderBarDidStopDragging(PlaySliderBar *slider)
{
    if (slider != m_sliderBar)
        return;
    synchronousTimeText();
    if (m_player && m_restoreStatusIsPlaying)
        m_player->resume();
}

void MTPreviewPlayerViewCtl::playRewind()
{
    m_mousePoint = QCursor::pos();
    showPlayerControl();
    if (!m_player)
        return;
    // Steps one second back, floored at 0.
    const float v = qMax(0.0f, m_sliderBar->value() - 1.0f);
    m_sliderBar->setValue(v);
    seek(m_sliderBar->value());
    setImmediateTimes(m_sliderBar->value());
}

void MTPreviewPlayerViewCtl::playForward()
{
    m_mousePoint = QCursor::pos();
    showPlayerControl();
    if (!m_player)
        return;
    float v = m_sliderBar->value() + 1.0f;
    // A step past the end stops 0.4 s short of it. With a length of 60 and the bar at 59.5, the
    // bar goes to 59.6.
    if (v >= m_dCurlength)
        v = float(qMax(0.0, m_dCurlength - 0.4));
    m_sliderBar->setValue(v);
    seek(m_sliderBar->value());
    setImmediateTimes(m_sliderBar->value());
}

void MTPreviewPlayerViewCtl::mtPlayerBtnStartLongPress(MTPlayerButton *button)
{
    if (!m_player)
        return;
    if (button != m_btnPlayPreviousAndRewind && button != m_btnPlayNextAndFastForward)
        return;
    m_playerBtnPressTimer->stop();
    m_pressForward = button == m_btnPlayNextAndFastForward;
    startPressStep();
}

void MTPreviewPlayerViewCtl::startPressStep()
{
    // One shot per step, started again after each: a repeating timer.
    m_playerBtnPressTimer->start(PressStepMs, [this] {
        // Re-armed before stepping, so steps repeat every PressStepMs until the button is
        // released.
        startPressStep();
        if (m_pressForward)
            playForward();
        else
            playRewind();
    });
}

void MTPreviewPlayerViewCtl::mtPlayerBtnStopLongPress(MTPlayerButton *button)
{
    // A running timer means a long press took place: releasing only ends the stepping. Otherwise
    // the release counts as a plain click, which skips to the previous or next item.
    if (m_playerBtnPressTimer->isActive()) {
        m_playerBtnPressTimer->stop();
        return;
    }
    if (button == m_btnPlayPreviousAndRewind)
        clickPreviousAndRewindBtn();
    else if (button == m_btnPlayNextAndFastForward)
        clickNextAndFastForwardBtn();
}

// ---- snapshot

void MTPreviewPlayerViewCtl::setSnapshotFolder(const QString &folder)
{
    g_snapshotFolder = folder;
}

QString MTPreviewPlayerViewCtl::snapshotFolder()
{
    const QFileInfo info(g_snapshotFolder);
    if (!g_snapshotFolder.isEmpty() && info.isDir() && info.isWritable())
        return g_snapshotFolder;
    return QDir::homePath() + QStringLiteral("/Desktop");
}

QString MTPreviewPlayerViewCtl::snapshotPath(const QString &folder, const QString &name)
{
    QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    // A bound keeps a folder full of snapshots from spinning for ever.
    for (int n = 1; QFileInfo::exists(path) && n <= 100000; ++n)
        path = QStringLiteral("%1/%2(%3).png").arg(folder, name).arg(n);
    return QFileInfo::exists(path) ? QString() : path;
}

QString MTPreviewPlayerViewCtl::screenShot()
{
    if (!m_player)
        return {};
    // The snapshot is named after the current item's file, without its extension.
    const QString file = getPlayPathForCurrentIndex();
    if (file.isEmpty())
        return {};
    const QString folder = snapshotFolder();
    QDir().mkpath(folder);
    const QString path = snapshotPath(folder, QFileInfo(file).completeBaseName());
    if (path.isEmpty())
        return {};
    // Answers the saved path, or empty when the capture failed.
    return m_player->captureImage2File(path) ? path : QString();
}

// ---- full screen and the control bar

void MTPreviewPlayerViewCtl::clickFullScreenBtn()
{
    setIsInFullScreen(!m_isInFullScreen);
    synchronousFullScreenButton();
}

void MTPreviewPlayerViewCtl::setIsInFullScreen(bool on)
{
    m_hidePlayerControlTimer->stop();
    QWidget *wnd = window();
    m_isInFullScreen = on;
    if (on) {
        m_hidePlayerControlTimer->start();
        // The window's geometry is saved before full screen, so leaving full screen restores it.
        m_oldRect = wnd->geometry();
        wnd->showFullScreen();
    } else {
        showPlayerControl();
        wnd->showNormal();
        if (m_oldRect.isValid())
            wnd->setGeometry(m_oldRect);
        // The window title is set again after returning from full screen.
        updateWindowTiltle();
    }
}

void MTPreviewPlayerViewCtl::updateWindowTiltle()
{
    window()->setWindowTitle(GolobFun::windowTitle());
}

void MTPreviewPlayerViewCtl::upDataFrameSizeWithRect(const QRect &)
{
    // Qt tracks the pointer over the whole view; nothing to renew.
}

void MTPreviewPlayerViewCtl::setMediaSizeWithWidth(qreal width, qreal height)
{
    m_mediaSize = QSizeF(width, height);
}

void MTPreviewPlayerViewCtl::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    m_mousePoint = event->globalPosition().toPoint();
    // Each move restarts the 3 s countdown and shows the bar again.
    restartHideTimer();
    showPlayerControl();
}

void MTPreviewPlayerViewCtl::restartHideTimer()
{
    m_hidePlayerControlTimer->start();
}

void MTPreviewPlayerViewCtl::showPlayerControl()
{
    m_viewPlayerCtlPlace->setVisible(true);
    m_viewPlayerCtlPlace->setWindowOpacity(1.0);
    // The override cursor is restored only if it was set, so the cursor stack stays balanced.
    if (m_bHidePlayerControl)
        QApplication::restoreOverrideCursor();
    m_bHidePlayerControl = false;
}

void MTPreviewPlayerViewCtl::hidePlayerControl()
{
    // The bar hides only in full screen and only while the pointer is not over the bar.
    if (!m_isInFullScreen || m_bMouseEnterPlayerImageView)
        return;
    m_viewPlayerCtlPlace->setVisible(false);
    // The cursor is blanked once per hide, matching the single restore in showPlayerControl.
    if (!m_bHidePlayerControl)
        QApplication::setOverrideCursor(Qt::BlankCursor);
    m_bHidePlayerControl = true;
}

void MTPreviewPlayerViewCtl::mtMouseEnteredPlayerImageView()
{
    showPlayerControl();
    m_bMouseEnterPlayerImageView = true;
}

void MTPreviewPlayerViewCtl::mtMouseExitedPlayerImageView()
{
    m_bMouseEnterPlayerImageView = false;
}

// ---- refreshes (main thread)

void MTPreviewPlayerViewCtl::synchronousStatusUI()
{
    const bool playing = m_mtPlayStatus == Playing;
    setButtonLook(m_btnPlayAndPauseMedia, playing ? QStringLiteral("player_stop_normal") : QStringLiteral("player_play_normal"),
                  playing ? QStringLiteral("player_stop_down") : QStringLiteral("player_play_down"));
    m_btnPlayAndPauseMedia->setToolTip(MainBundle::localizedString(playing ? "Pause" : "Play"));
    // A snapshot needs an open picture, so the button is enabled only while playing or paused.
    m_btnScreenShot->setEnabled(m_mtPlayStatus == Playing || m_mtPlayStatus == Paused);
    synchronousFullScreenButton();
}

void MTPreviewPlayerViewCtl::synchronousFullScreenButton()
{
    if (m_isInFullScreen) {
        setButtonLook(m_btnFullScreen, QStringLiteral("player_unfullscreen_normal"),
                      QStringLiteral("player_unfullscreen_down"));
        m_btnFullScreen->setToolTip(QString());
        m_btnFullScreen->setEnabled(true);
    } else {
        setButtonLook(m_btnFullScreen, QStringLiteral("player_fullscreen_normal"), QStringLiteral("player_fullscreen_down"));
        m_btnFullScreen->setToolTip(MainBundle::localizedString("Full Screen"));
        // Outside full screen the button works only when something is open. Inside full screen it
        // is always enabled, so full screen can be left.
        m_btnFullScreen->setEnabled(m_mtPlayStatus != Stopped);
    }
}

void MTPreviewPlayerViewCtl::synchronousSlider()
{
    if (m_dCurlength > 0)
        m_sliderBar->setMaxValue(float(m_dCurlength));
    m_sliderBar->setValue(float(m_dCurrentTime));
}

QString MTPreviewPlayerViewCtl::playedText(double v)
{
    // Truncates: 3725.9 s gives 01:02:05.
    const int s = int(v);
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

QString MTPreviewPlayerViewCtl::remainedText(double duration, double v)
{
    // Whole seconds left: a duration of 100 with 30.7 played gives 70, shown as -00:01:10; nothing
    // left shows 00:00:00.
    const int r = int(duration - int(v));
    if (r <= 0)
        return QStringLiteral("00:00:00");
    return QString::asprintf("-%02d:%02d:%02d", r / 3600, (r / 60) % 60, r % 60);
}

QString MTPreviewPlayerViewCtl::timeText(double t)
{
    // Zero, negative values and NaN all show 00:00:00.
    if (!(t > 0))
        return QStringLiteral("00:00:00");
    // Any time up to 1 s shows as one second: 0.3 gives 00:00:01.
    if (t <= 1)
        return QStringLiteral("00:00:01");
    // Above one second the value is rounded: 61.6 gives 00:01:02.
    const int s = int(t + 0.5);
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

void MTPreviewPlayerViewCtl::setImmediateTimes(double played)
{
    m_txtPlayedTime->setText(timeText(played));
    // The remaining time is computed from the same rounding, with a minus sign in front.
    m_txtRemainedTime->setText(QStringLiteral("-%1").arg(timeText(m_dCurlength - played)));
}

void MTPreviewPlayerViewCtl::synchronousTimeText()
{
    m_txtPlayedTime->setText(playedText(m_sliderBar->value()));
    m_txtRemainedTime->setText(remainedText(m_dCurlength, m_sliderBar->value()));
}

void MTPreviewPlayerViewCtl::synchronousTitleText()
{
    QString name;
    if (m_mediaIndex >= 0 && m_mediaIndex < m_mediaList.size() && m_mediaList.at(m_mediaIndex))
        name = QFileInfo(m_mediaList.at(m_mediaIndex)->filePath()).fileName();
    // A file's name may hold a character no desktop font draws: shown in its plain form.
    const QString drawn = PlainGlyphs::drawable(name, m_lblMediaTitle->font());
    // Elided in the middle to the label's width. The full name is kept in the tooltip, which
    // titleText answers.
    m_lblMediaTitle->setText(m_lblMediaTitle->fontMetrics().elidedText(drawn, Qt::ElideMiddle, m_lblMediaTitle->width()));
    m_lblMediaTitle->setToolTip(name);
}

QAbstractButton *MTPreviewPlayerViewCtl::playAndPauseButton() const
{
    return m_btnPlayAndPauseMedia;
}

QImage MTPreviewPlayerViewCtl::lastFrame() const
{
    return m_lastFrameView->isHidden() ? QImage() : m_lastFrameView->image();
}

QString MTPreviewPlayerViewCtl::playedTimeText() const
{
    return m_txtPlayedTime->text();
}

QString MTPreviewPlayerViewCtl::remainedTimeText() const
{
    return m_txtRemainedTime->text();
}

QString MTPreviewPlayerViewCtl::titleText() const
{
    return m_lblMediaTitle->toolTip();
}

float MTPreviewPlayerViewCtl::initialVolume(const QVariant &stored)
{
    bool ok = false;
    const float v = stored.toFloat(&ok);
    // Values outside 1..100, including a stored 0 and values that do not convert, give 50.
    return ok && v >= 1 && v <= 100 ? v : 50.0f;
}

void MTPreviewPlayerViewCtl::mediaVideoSizeDidChange()
{
    // The core often knows the picture's size only after the file has loaded: the window takes
    // it then, once a file.
    if (m_opened)
        tellVideoSize();
}

void MTPreviewPlayerViewCtl::tellVideoSize()
{
    const QSizeF res = m_player ? m_player->resolution() : QSizeF();
    const int w = int(res.width()), h = int(res.height());
    // Reported once per file, and only with a positive width and height.
    if (m_sizeTold || w <= 0 || h <= 0)
        return;
    m_sizeTold = true;
    // Posted later on the main thread, carrying the width and height in whole pixels.
    dispatch::async_main([w, h] {
        NotificationCenter::defaultCenter().post(QStringLiteral("VideoRealSizeHDidReturn"), QVariant(),
                                                 {{QStringLiteral("VideoSizeWidth"), w}, {QStringLiteral("VideoSizeHeight"), h}});
    });
}
