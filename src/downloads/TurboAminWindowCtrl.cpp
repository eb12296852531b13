/*
 * A modal dialog with a title strip, an image label and a "Turn on" button. showTurboWindow places
 * it, starts a 50 ms timer that shows frame images from FirstFrame to LastFrame, then runs it
 * modally. The button stays disabled until the last frame has been shown; then the timer stops and
 * the button is enabled. Pressing it, or Return/Enter, ends the dialog with 1, but only while it
 * is enabled. Finishing the dialog in any way stops the timer.
 */
#include "downloads/TurboAminWindowCtrl.h"

#include "controls/MGHoverButton.h"
#include "platform/MainBundle.h"
#include "shell/UIManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TurboAminWindowCtrl::TurboAminWindowCtrl(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(MainBundle::localizedString("Turbo mode"));
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    resize(520, 360);
    auto *layout = new QVBoxLayout(this);
    m_lblWindowTitle = new QLabel(MainBundle::localizedString("Turbo mode"), this);
    m_lblWindowTitle->setStyleSheet(QStringLiteral("background:rgb(251,254,255);border-bottom:1px solid rgb(223,225,226);padding:6px;"));
    layout->addWidget(m_lblWindowTitle);
    m_aminImageView = new QLabel(this);
    m_aminImageView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_aminImageView, 1);
    m_turnonBtn = new MGHoverButton(this);
    m_turnonBtn->setButtonDisplayType(MGHoverButton::DisplayAccentText);
    m_turnonBtn->setTitle(MainBundle::localizedString("Turn on"));
    m_turnonBtn->setMinimumSize(120, 34);
    layout->addWidget(m_turnonBtn, 0, Qt::AlignHCenter);
    connect(m_turnonBtn, &MGHoverButton::clicked, this, &TurboAminWindowCtrl::clickTurbo);
    // finished is emitted for done() and reject() alike, so the timer never keeps ticking behind a
    // closed window.
    connect(this, &QDialog::finished, this, [this] {
        if (m_connectTimer)
            m_connectTimer->stop();
    });
}

void TurboAminWindowCtrl::startAnimation(const QRect &around)
{
    m_imageIndex = FirstFrame;
    m_turnonBtn->setEnabled(false);
    // The timer is made once and reused, so each call restarts the animation at FirstFrame without
    // adding another timeout connection.
    if (!m_connectTimer) {
        m_connectTimer = new QTimer(this);
        m_connectTimer->setInterval(50);
        connect(m_connectTimer, &QTimer::timeout, this, &TurboAminWindowCtrl::updateConnectingImage);
    }
    m_connectTimer->start();
    if (!around.isNull()) {
        // Centres with the current size: a rect at x=100, width 800 and a 520-wide dialog gives x
        // = 100 + 140 = 240.
        move(around.x() + (around.width() - width()) / 2, around.y() + (around.height() - height()) / 2);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

int TurboAminWindowCtrl::showTurboWindow(const QRect &around)
{
    startAnimation(around);
    raise();
    return exec();
}

void TurboAminWindowCtrl::updateConnectingImage()
{
    // Frames 2 to 43 are shown first. After 43 the index is 44, so the next tick shows 43 again,
    // enables the button and stops the timer. The index is left at 44.
    if (m_imageIndex >= LastFrame + 1) {
        m_imageIndex = LastFrame;
        m_turnonBtn->setEnabled(true);
        if (m_connectTimer)
            m_connectTimer->stop();
    }
    // %02d keeps two digits, so index 2 asks for "id1-02002_". A frame that does not load leaves
    // the previous image.
    const QImage frame = UIManager::sliceNamedInAnimation(QString::asprintf("id1-020%02d_", m_imageIndex));
    if (!frame.isNull())
        m_aminImageView->setPixmap(QPixmap::fromImage(frame));
    ++m_imageIndex;
}

bool TurboAminWindowCtrl::isTurnOnEnabled() const
{
    return m_turnonBtn->isEnabled();
}

bool TurboAminWindowCtrl::isAnimating() const
{
    return m_connectTimer && m_connectTimer->isActive();
}

void TurboAminWindowCtrl::keyPressEvent(QKeyEvent *event)
{
    // "Turn on" is the window's one answer: Return gives it once it is offered. The button is
    // drawn, not a push button, so the dialog has no default of its own.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        clickTurbo();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TurboAminWindowCtrl::clickTurbo()
{
    // Return arrives here too, so this guard keeps the dialog open until the animation has
    // finished.
    if (!m_turnonBtn->isEnabled())
        return;
    done(1);
    hide();
}
