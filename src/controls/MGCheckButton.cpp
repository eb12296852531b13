/*
 * A checkable button that paints through its MGCheckBoxCell. Its enter, leave, press and release
 * handlers set the cell's mouse flags, which choose the picture's look. The cell's 1/0/-1 state is
 * kept in step with QAbstractButton's checked flag in both directions, through setState() and
 * checkStateSet(), and a mixed state survives being unchecked.
 */
#include "controls/MGCheckButton.h"

#include "controls/FocusRing.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

MGCheckButton::MGCheckButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_cell.setControlView(this);
}

void MGCheckButton::setState(int state)
{
    // Setting the same state again emits nothing.
    if (m_cell.state() == state)
        return;
    m_cell.setState(state);
    // setChecked calls checkStateSet, which runs after the cell already holds the new state, so it
    // finds nothing to change. A mixed state maps to unchecked and is kept.
    QAbstractButton::setChecked(state == 1);
    update();
    emit stateChanged(state);
}

void MGCheckButton::setTitle(const QString &title)
{
    m_cell.setTitle(title);
    setText(title);
    updateGeometry();
    update();
}

void MGCheckButton::setTextColor(const QColor &c)
{
    m_textColor = c;
    update();
}

QSize MGCheckButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The hint is a 16-point picture, a 6-point gap, the title and 4 points of slack, with a
    // height of at least 18. For example, a 50-pixel title and 15-pixel font give 76 by 18.
    return QSize(16 + 6 + fm.horizontalAdvance(m_cell.title()) + 4, std::max(18, fm.height() + 2));
}

void MGCheckButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_cell.drawWithFrame(&p, QRectF(rect()), this, textColor());
    if (FocusRing::shows(this))
        FocusRing::draw(p, QRectF(rect()));
}

// Qt sends no pointer events to a disabled button, which draws its disabled picture.
void MGCheckButton::enterEvent(QEnterEvent *event)
{
    m_cell.mouseDown = false;
    m_cell.mouseOver = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MGCheckButton::leaveEvent(QEvent *event)
{
    m_cell.mouseDown = false;
    m_cell.mouseOver = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MGCheckButton::mousePressEvent(QMouseEvent *event)
{
    m_cell.mouseDown = true;
    // A press clears hover so that the pressed look is shown.
    m_cell.mouseOver = false;
    update();
    QAbstractButton::mousePressEvent(event);
}

void MGCheckButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first, so the click and its toggle happen before the flags reset to
    // the normal look.
    QAbstractButton::mouseReleaseEvent(event);
    m_cell.mouseDown = false;
    m_cell.mouseOver = false;
    update();
}

void MGCheckButton::nextCheckState()
{
    // Off goes on, on goes off; mixed goes on.
    setState(m_cell.state() == 1 ? 0 : 1);
}

void MGCheckButton::checkStateSet()
{
    const int want = isChecked() ? 1 : 0;
    // The only change skipped is from mixed to unchecked, so a mixed box stays mixed until it is
    // clicked or set.
    if (m_cell.state() != want && !(m_cell.state() == -1 && !isChecked()))
        setState(want);
}
