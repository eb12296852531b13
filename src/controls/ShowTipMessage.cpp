/*
 * Keeps one application-wide tip bubble and one plain-text label that are reused for every tip.
 * getTipWindow creates the bubble on first use and hides it on every call. Each show method then
 * sets the content, sets the anchor point and brings the bubble forward, and closeTipWindow only
 * hides it.
 */
#include "controls/ShowTipMessage.h"

#include "controls/MAAttachedWindow.h"

#include <QFontMetrics>
#include <QLabel>

ShowTipMessage &ShowTipMessage::share()
{
    static ShowTipMessage *shared = new ShowTipMessage;  // lives as long as the application
    return *shared;
}

ShowTipMessage::ShowTipMessage()
{
    m_field = new QLabel;
    m_field->setTextFormat(Qt::PlainText);
    m_field->setGeometry(0, 0, 50, 20);
    m_field->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(12);
    m_field->setFont(font);
    m_field->setAutoFillBackground(true);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    m_field->setPalette(pal);
    m_field->setEnabled(false);
    // Disabled only so it takes no clicks; the text stays black.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    m_field->setPalette(pal);
}

ShowTipMessage::~ShowTipMessage()
{
    delete m_tipWindow;
}

MAAttachedWindow *ShowTipMessage::getTipWindow()
{
    if (!m_tipWindow) {
        m_tipWindow = MAAttachedWindow::create(m_field, QPointF(0, 0), nullptr, 8, 10.0);
        m_tipWindow->setBackgroundColor(Qt::white);
        m_tipWindow->setBorderWidth(10.0);
        m_tipWindow->setCornerRadius(10.0);
        m_tipWindow->setArrowBaseWidth(16.0);
        m_tipWindow->setArrowHeight(6.0);
        m_tipWindow->setHasArrow(1.0);
    }
    // Hidden on every call, so each show starts from a hidden bubble before the new content is
    // set.
    m_tipWindow->orderOut();
    return m_tipWindow;
}

void ShowTipMessage::sizeField(const QString &text, int boxWidth)
{
    m_field->setText(text);
    // Wraps text at boxWidth and adds 12 by 6 of padding: a 40 by 15 bounding box gives a 52 by 21
    // label.
    const QRect r = QFontMetrics(m_field->font()).boundingRect(QRect(0, 0, boxWidth, 20), Qt::TextWordWrap, text);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->resize(r.width() + 12, r.height() + 6);
}

QPointF ShowTipMessage::controlPoint(QWidget *control)
{
    if (!control)
        return {};
    // Anchors at the top centre of control, in its window's coordinates; a null control gives the
    // origin.
    return QPointF(control->mapTo(control->window(), QPointF(control->width() * 0.5, 0)));
}

void ShowTipMessage::showTipWithString(const QString &text, const QPointF &point, QWidget *window)
{
    MAAttachedWindow *w = getTipWindow();
    w->setInWindow(window);
    w->setPoint(point);
    w->setBorderWidth(8.0);
    w->setCornerRadius(8.0);
    // Tips at a point wrap at a width of 1000, and tips on a control wrap at 50.
    sizeField(text, 1000);
    w->setTipView(m_field);
    w->setPoint(point, 1);
    w->orderFront();
}

void ShowTipMessage::showTipWithString(const QString &text, QWidget *control)
{
    MAAttachedWindow *w = getTipWindow();
    w->setInWindow(control ? control->window() : nullptr);
    sizeField(text, 50);
    w->setTipView(m_field);
    w->setPoint(controlPoint(control), 1);
    w->makeKeyAndOrderFront();
}

void ShowTipMessage::showTipWithView(QWidget *view, QWidget *control)
{
    MAAttachedWindow *w = getTipWindow();
    w->setInWindow(control ? control->window() : nullptr);
    // The given view really goes into the bubble (it used to be measured but never shown).
    w->setTipView(view ? view : m_field);
    // A null view falls back to the shared label, showing whatever text it last held.
    w->setPoint(controlPoint(control), 1);
    w->makeKeyAndOrderFront();
}

void ShowTipMessage::closeTipWindow()
{
    if (m_tipWindow)
        m_tipWindow->orderOut();
}
