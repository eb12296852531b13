/*
 * Wraps an MGHoverButtonCell in a Qt button: the widget owns the cell, feeds it the hover and
 * press flags from mouse events, and asks it to paint itself with the widget's rect and font.
 * Display presets fill the cell's four slice names, its four colours and the font's pixel size in
 * one call. While lockButtonState is set, enter, leave and release leave the cell's flags alone,
 * so a pressed look stays until setLockButtonState(false) clears both flags. Return and Enter
 * click only while the focus ring shows; every other key goes to QAbstractButton.
 */
#include "controls/MGHoverButton.h"

#include "controls/FocusRing.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// The public form builds its own default cell; subclasses hand in a cell of their own through the
// protected constructor, which the widget then owns.
MGHoverButton::MGHoverButton(QWidget *parent) : MGHoverButton(std::make_unique<MGHoverButtonCell>(), parent) {}

MGHoverButton::MGHoverButton(std::unique_ptr<MGHoverButtonCell> cell, QWidget *parent)
    : QAbstractButton(parent), m_cell(std::move(cell))
{
    // drawMode 1 is set here as well as by setButtonDisplayType, so a button built without a
    // preset already has it. StrongFocus lets Tab or a click give the button the keys, which the
    // Return handling below depends on.
    m_cell->drawMode = 1;
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

MGHoverButton *MGHoverButton::fromLayout(QWidget *parent)
{
    auto *b = new MGHoverButton(parent);
    // Display type 0 falls to the switch's default, which returns after setting only drawMode and
    // the sheet name, so this button keeps empty slice names and the widget's own font.
    b->setButtonDisplayType(0);
    b->setButtonType(0);
    b->setLockButtonState(false);
    return b;
}

MGHoverButton::~MGHoverButton() = default;

void MGHoverButton::setButtonDisplayType(int type)
{
    m_cell->drawMode = 1;
    m_cell->imageName = QStringLiteral("mainform");
    // first is the number of the normal slice; the hover, down and disabled slices are the next
    // three numbers on the same sheet.
    struct Preset
    {
        int first;
        int pixelSize;  // classic points are logical pixels
        QColor normal, hover, down, disabled;
    };
    const QColor green(32, 192, 91), black(0, 0, 0), white(255, 255, 255);
    Preset p;
    // For example, type 2 names the slices mainform-67, -68, -69 and -70 and sets a 14-pixel font.
    switch (type) {
    case 1: p = {40, 12, black, green, green, QColor(197, 197, 197)}; break;
    case 2: p = {67, 14, black, green, green, QColor(197, 197, 197)}; break;
    case 3: p = {56, 12, green, green, green, QColor(186, 186, 186)}; break;
    case 4: p = {89, 12, white, white, white, QColor(186, 186, 186)}; break;
    case 5: p = {62, 14, white, white, white, QColor(186, 186, 186)}; break;
    // Any type outside 1 to 5, including 0, keeps the earlier slices, font and colours; drawMode
    // and imageName have already been reset above.
    default: return;
    }
    auto name = [&](int k) { return QStringLiteral("mainform-%1").arg(p.first + k); };
    m_cell->normalSliceName = name(0);
    m_cell->hoverSliceName = name(1);
    m_cell->downSliceName = name(2);
    m_cell->disableSliceName = name(3);
    QFont f = font();
    f.setPixelSize(p.pixelSize);
    setFont(f);
    m_cell->normalColor = p.normal;
    m_cell->overTextColor = p.hover;
    m_cell->downTextColor = p.down;
    m_cell->disableColor = p.disabled;
    // The cell records this colour only once a title exists, so for a button titled after the
    // preset, setTitle applies the normal colour again.
    m_cell->changeTextColor(p.normal);
    update();
}

void MGHoverButton::setLockButtonState(bool locked)
{
    // Unlocking drops both the pressed and hovered flags, so the next paint shows the normal
    // slice; locking keeps the flags as they are, freezing the current look.
    if (!locked) {
        m_cell->mouseDown = false;
        m_cell->mouseOver = false;
    }
    m_cell->lockButtonState = locked;
}

QColor MGHoverButton::textColor() const
{
    // With no title, or no colour recorded yet, the palette's button text colour is what the cell
    // would paint with.
    if (m_cell->title.isEmpty() || !m_cell->titleColor)
        return palette().color(QPalette::ButtonText);
    return *m_cell->titleColor;
}

void MGHoverButton::setTextColor(const QColor &color)
{
    m_cell->normalColor = color;
    m_cell->changeTextColor(color);
    update();
}

void MGHoverButton::setTitle(const QString &title)
{
    m_cell->title = title;
    setText(title);
    // The colour is applied again because changeTextColor ignores colours while the title is
    // empty, as it was if a preset or setTextColor ran before this.
    if (m_cell->normalColor)
        m_cell->changeTextColor(m_cell->normalColor);
    update();
}

void MGHoverButton::setState(int state)
{
    // Checkability is switched on at first use so setChecked takes effect; any nonzero state
    // counts as checked, and state() reads back only 0 or 1.
    if (!isCheckable())
        setCheckable(true);
    setChecked(state != 0);
}

QSize MGHoverButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Title width plus 32, but never below 80: a 60-pixel title gives 92 by 28, a 30-pixel title
    // gives 80 by 28.
    return QSize(std::max(80, fm.horizontalAdvance(m_cell->title) + 32), 28);
}

void MGHoverButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The cell picks the slice and title colour from its flags and the enabled state; the focus
    // ring is drawn afterwards so it lies on top.
    m_cell->drawWithFrame(&p, QRectF(rect()), this);
    if (FocusRing::shows(this))
        FocusRing::draw(p, QRectF(rect()));
}

void MGHoverButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own (pressed on the key, sent on its release); Return presses too
    // once the keys brought the focus here and the ring shows it. A button that merely holds the
    // focus a window gave it (a count-down only Escape answers) lets Return pass.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && isEnabled() && FocusRing::shows(this)) {
        event->accept();
        // animateClick shows the pressed look briefly and then emits clicked(), the same as a
        // Space press.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MGHoverButton::enterEvent(QEnterEvent *event)
{
    if (isEnabled() && !m_cell->lockButtonState) {
        m_cell->mouseOver = true;
        // Entering also clears a leftover press, so the hover slice shows instead of the down one.
        m_cell->mouseDown = false;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void MGHoverButton::leaveEvent(QEvent *event)
{
    if (isEnabled() && !m_cell->lockButtonState) {
        m_cell->mouseOver = false;
        update();
    }
    QAbstractButton::leaveEvent(event);
}

void MGHoverButton::mousePressEvent(QMouseEvent *event)
{
    if (isEnabled() && event->button() == Qt::LeftButton) {
        m_cell->mouseDown = true;
        // A press is honoured even on a locked button; a sticky button (buttonType 1) locks itself
        // here, so the release below leaves mouseDown set.
        m_cell->mouseOver = false;
        if (m_cell->buttonType == 1)
            setLockButtonState(true);
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void MGHoverButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The base sends the action when released inside.
    QAbstractButton::mouseReleaseEvent(event);
    // The base has already emitted clicked(), so a lock or unlock made by a clicked() handler
    // decides whether the flags are cleared here.
    if (!m_cell->lockButtonState) {
        m_cell->mouseDown = false;
        m_cell->mouseOver = false;
        update();
    }
}
