/*
 * A caption label that sends its click action on a single left press while clicking is enabled;
 * every other press goes to the label's own handling.
 */
#include "controls/FNClickTextField.h"

#include <QMouseEvent>

FNClickTextField::FNClickTextField(QWidget *parent) : ElidedLabel(parent) {}

void FNClickTextField::setStringValue(const QString &text)
{
    // A null string is stored as an empty one.
    setText(text.isNull() ? QString(QLatin1String("")) : text);
}

void FNClickTextField::mousePressEvent(QMouseEvent *event)
{
    // Double clicks arrive as double-click events and send nothing.
    if (!m_enableClick || event->button() != Qt::LeftButton) {
        ElidedLabel::mousePressEvent(event);
        return;
    }
    if (m_click.answers())
        m_click.send(this);
}
