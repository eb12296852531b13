#include "controls/ElidedLabel.h"

#include "controls/PlainGlyphs.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget *parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    elide();
}

void ElidedLabel::setWholeToolTip(const QString &tip)
{
    m_wholeTip = tip;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: the text gives way, not the layout.
    const QSize hint = QLabel::minimumSizeHint();
    return {qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4), hint.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    // One line: a line break in the text would hide what follows it. A title or name from
    // elsewhere is drawn with glyphs the desktop has.
    const QString line = PlainGlyphs::drawable(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')), font());
    const QString shown = room > 0 ? fontMetrics().elidedText(line, m_mode, room) : line;
    if (QLabel::text() != shown)
        QLabel::setText(shown);
    // A glyph given its plain form cuts nothing; a line break made a blank does.
    m_cut = shown != line || m_text.contains(QLatin1Char('\n'));
    setToolTip(m_cut ? m_text : m_wholeTip);
}
