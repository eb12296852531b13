/*
 * Builds the recorder's window: REC, the clock and Stop in a row, with a wrapping note below.
 * setState drives which buttons are enabled, the note, the 250 ms tick and the red frame that
 * paintEvent draws while Recording. The clock is kept as a start time in ms since the epoch plus a
 * frozen duration, both -1 while unset; recordedMs derives the elapsed time from them, and tick
 * formats it. Closing the window and pressing Escape never close it here; they emit closeRequested
 * so the owner decides.
 */
#include "tools/capvane/CapvaneWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These rules are chosen by the object names set in the constructor ("rec", "stop", "clock",
// "note"); a name changed on either side drops its style.
const char *kStyle = R"(
QPushButton#rec { background: #e0312d; color: white; border: 2px solid #ffffff; border-radius: 22px;
                  font-weight: bold; font-size: 13px; min-width: 44px; max-width: 44px; min-height: 44px; max-height: 44px; }
QPushButton#rec:hover { background: #f04a46; }
QPushButton#rec:disabled { background: #7a3331; color: #d0b0b0; border-color: #8a8a8a; }
QPushButton#stop { background: #3a3f44; color: white; border: 1px solid #70767c; border-radius: 6px;
                   font-size: 13px; padding: 6px 14px; }
QPushButton#stop:hover { background: #4a5056; }
QPushButton#stop:disabled { color: #80868c; border-color: #50565c; }
QLabel#clock { color: white; font-size: 22px; font-family: monospace; }
QLabel#note { color: #c8ccd0; font-size: 11px; }
)";

} // namespace

CapvaneWindow::CapvaneWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(tr("Screen Recorder"));
    setObjectName(QStringLiteral("capvaneWindow"));
    // The background is filled by paintEvent itself, over the whole rectangle.
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QLatin1String(kStyle));

    m_rec = new QPushButton(tr("REC"), this);
    m_rec->setObjectName(QStringLiteral("rec"));
    m_rec->setToolTip(tr("Start recording the screen"));
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setToolTip(tr("Stop and save the recording"));
    m_clock = new QLabel(QStringLiteral("00:00:00"), this);
    m_clock->setObjectName(QStringLiteral("clock"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(m_rec);
    row->addWidget(m_clock, 1);
    row->addWidget(m_stop);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(6);
    column->addLayout(row);
    column->addWidget(m_note);
    // Only the width is fixed; the height follows the wrapped note through the adjustSize call in
    // setState.
    setFixedWidth(300);

    connect(m_rec, &QPushButton::clicked, this, &CapvaneWindow::recClicked);
    connect(m_stop, &QPushButton::clicked, this, &CapvaneWindow::stopClicked);
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &CapvaneWindow::tick);
    // Sets the initial button enablement and the default note.
    setState(Ready);
}

void CapvaneWindow::setState(State state, const QString &note)
{
    // Leaving Recording freezes the clock now, unless stopClock already froze it; stopClock keeps
    // its first moment, so a stop time given earlier wins.
    if (m_state == Recording && state != Recording)
        stopClock(QDateTime::currentMSecsSinceEpoch());
    m_state = state;
    // REC is only usable in Ready; Stop is usable in Starting and Recording.
    m_rec->setEnabled(state == Ready);
    m_stop->setEnabled(state == Starting || state == Recording);
    if (state == Recording) {
        // Without a startClock call, the clock counts from entering Recording.
        if (m_clockStartMs < 0)
            m_clockStartMs = QDateTime::currentMSecsSinceEpoch();
        m_tick.start();
        // Updates the label at once instead of a quarter second later.
        tick();
    } else {
        m_tick.stop();
    }
    QString text = note;
    if (text.isEmpty()) {
        switch (state) {
        case Ready: text = tr("Click REC to start recording the screen."); break;
        case Starting: text = tr("Starting…"); break;
        case Recording: text = tr("Recording. Click Stop to save."); break;
        case Saving: text = tr("Saving the recording…"); break;
        case Failed: text = tr("The recording failed."); break;
        }
    }
    m_note->setText(text);
    // The note's length changes the wrapped height at the fixed width.
    adjustSize();
    update();
}

QString CapvaneWindow::clockText() const { return m_clock->text(); }

void CapvaneWindow::startClock(qint64 sinceEpochMs)
{
    m_clockStartMs = sinceEpochMs;
    // A new start clears any earlier stop, so the clock counts again.
    m_stoppedAtMs = -1;
}

void CapvaneWindow::stopClock(qint64 atEpochMs)
{
    // With no start there is nothing to freeze, and an already frozen clock keeps its first stop.
    if (m_clockStartMs < 0 || m_stoppedAtMs >= 0)
        return;
    // Stores a duration, not an epoch time, clamped at 0 when the stop precedes the start: start
    // 1000, stop 62500 gives 61500.
    m_stoppedAtMs = std::max<qint64>(0, atEpochMs - m_clockStartMs);
    tick();
}

qint64 CapvaneWindow::recordedMs() const
{
    if (m_stoppedAtMs >= 0)
        return m_stoppedAtMs;
    // Before any start the clock reads 0; a running clock reads the time from its start to now.
    return m_clockStartMs < 0 ? 0 : std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - m_clockStartMs);
}

QString CapvaneWindow::noteText() const { return m_note->text(); }

void CapvaneWindow::tick()
{
    // For example, 3723999 ms gives s = 3723, which shows as 01:02:03; hours are not capped at two
    // digits.
    const qint64 s = recordedMs() / 1000;
    m_clock->setText(QStringLiteral("%1:%2:%3")
                         .arg(s / 3600, 2, 10, QLatin1Char('0'))
                         .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                         .arg(s % 60, 2, 10, QLatin1Char('0')));
}

void CapvaneWindow::closeEvent(QCloseEvent *event)
{
    // The owner decides when the window may go (a recording is saved first).
    event->ignore();
    emit closeRequested();
}

void CapvaneWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a recorder that has nothing running, as its close button does; a take that
    // counts or runs is ended by Stop alone, so a stray key never cuts it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // In Starting, Recording and Saving, Escape is swallowed, but it is still accepted so it
        // goes no further.
        if (m_state == Ready || m_state == Failed)
            emit closeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CapvaneWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x24, 0x28, 0x2c));
    if (m_state == Recording) {
        // A red frame says the screen is being recorded.
        p.setPen(QPen(QColor(0xe0, 0x31, 0x2d), 3));
        // Draws the frame just inside the window's edge.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}
