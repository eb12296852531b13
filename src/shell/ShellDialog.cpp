/*
 * A frameless dialog base that draws its own title strip and lets the user drag it around. The
 * constructor builds the strip, title label and close button; resizeEvent() places them;
 * paintEvent() fills the white body and its border. The three mouse handlers share m_dragging and
 * m_dragOffset to move the window while the left button is held. A process-wide quitting flag
 * makes exec() return at once for every such dialog.
 */
#include "shell/ShellDialog.h"

#include "controls/BackgroundView.h"
#include "controls/PlainGlyphs.h"
#include "platform/MainBundle.h"
#include "shell/NSWindowCommon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <atomic>

ShellDialog::ShellDialog(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAutoFillBackground(false);
    // The top margin equals the strip's height, so subclass layouts start below the strip instead
    // of under it.
    setContentsMargins(0, TitleStripHeight, 0, 0);
    m_titleView = new BackgroundView(this);
    m_titleView->setBackgroundColor(QColor(Qt::white), false);
    m_titleView->setBottomLineColor(QColor::fromRgbF(0.876f, 0.884f, 0.888f), false);
    m_titleView->setBoundsToMask(1);
    NSWindowCommon::addViewToTitleBar(this, m_titleView, 0);

    m_titleTextField = new QLabel(m_titleView);
    m_titleTextField->setAlignment(Qt::AlignCenter);
    // Plain text, so a title holding "<" or "&" shows as typed and is never read as markup.
    m_titleTextField->setTextFormat(Qt::PlainText);
    QFont f = m_titleTextField->font();
    f.setPixelSize(13);
    m_titleTextField->setFont(f);
    m_titleTextField->setStyleSheet(QStringLiteral("color: #3a4046;"));
    m_titleTextField->setText(MainBundle::localizedString("Fennix Pro"));
    setWindowTitle(m_titleTextField->text());

    m_closeButton = new QToolButton(m_titleView);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("\u2715"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral(
        "QToolButton { color: #8a939b; border: none; font-size: 12px; }"
        "QToolButton:hover { color: #20c05b; }"));
    // The close button ends the run with result 0 through done(), without calling reject().
    connect(m_closeButton, &QToolButton::clicked, this, [this] { done(0); });
}

void ShellDialog::setTitleText(const QString &title)
{
    // A null title keeps the current one, while an empty non-null title clears it.
    if (title.isNull())
        return;
    // The label and the window title both get the text as PlainGlyphs::drawable() renders it for
    // the label's font.
    const QString drawn = PlainGlyphs::drawable(title, m_titleTextField->font());
    m_titleTextField->setText(drawn);
    // The name task bars and window lists give the window.
    setWindowTitle(drawn);
}

QString ShellDialog::titleText() const
{
    return m_titleTextField->text();
}

// A parent at (100, 50) sized 800 by 600 with a 400 by 300 window gives dx 400 and dy 300, so the
// origin is (300, 200). A 400-wide window over a 300-wide parent gives dx -100, so x moves 50 left
// of the parent.
QPoint ShellDialog::originForParentRect(const QRect &parentRect, const QSize &windowSize)
{
    const int dx = parentRect.width() - windowSize.width();
    const int dy = parentRect.height() - windowSize.height();
    return QPoint(parentRect.x() + dx / 2, parentRect.y() + dy / 2);
}

void ShellDialog::setFrameOriginWithParentRect(const QRect &parentRect)
{
    // With no usable parent frame the window centres on the primary screen's free area. With no
    // screen at all it stays where it is.
    if (parentRect.isNull() || parentRect.isEmpty()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            move(originForParentRect(screen->availableGeometry(), size()));
        return;
    }
    move(originForParentRect(parentRect, size()));
}

void ShellDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The label leaves 40 on each side so long titles never run under the close button, which sits
    // 32 in from the right edge.
    m_titleView->setGeometry(0, 0, width(), TitleStripHeight);
    m_titleTextField->setGeometry(40, 0, std::max(0, width() - 80), TitleStripHeight - 1);
    m_closeButton->setGeometry(width() - 32, 4, 24, 24);
}

void ShellDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The body is painted here because autoFillBackground is off.
    p.fillRect(rect(), Qt::white);
    // A hairline border: without a system frame the window would melt into white pages.
    p.setPen(QColor(0xc8, 0xcf, 0xd4));
    // Pulled in by one pixel, so the right and bottom lines fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShellDialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        // The offset from the grab point to the frame's corner stays fixed, so the window follows
        // the cursor without jumping. Only presses that no child takes reach this handler.
        m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(e);
}

void ShellDialog::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(e);
}

void ShellDialog::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(e);
}

namespace {
// One flag for all these dialogs in the process; atomic, so it can be set and read from any
// thread.
std::atomic<bool> g_quitting{false};
} // namespace

void ShellDialog::setApplicationQuitting()
{
    g_quitting = true;
}

bool ShellDialog::applicationQuitting()
{
    return g_quitting;
}

void ShellDialog::resetApplicationQuittingForTesting()
{
    g_quitting = false;
}

// While quitting, the dialog hides and reports Rejected without entering an event loop, so no box
// can hold up the exit.
int ShellDialog::exec()
{
    if (g_quitting) {
        hide();
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}
