/*
 * Small factories for the question boxes' parts. Each returns a widget or pixmap built to the
 * shell's look, and placeButtonsFromRight() lays out a bottom row of buttons. The widgets are
 * created with the given parent, which deletes them with itself.
 */
#include "shell/ShellDialogParts.h"

#include "controls/MGHoverButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ShellDialogParts {

QPixmap accentBadge(const std::function<void(QPainter &)> &drawSign)
{
    // A transparent 44 by 44 square holds an antialiased 40-wide circle inset by 2. With no
    // drawSign, the badge stays an empty circle.
    QPixmap pm(44, 44);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(2, 2, 40, 40));
    p.fillPath(circle, QColor(0xf2, 0xa5, 0x2b));
    if (drawSign)
        drawSign(p);
    return pm;
}

QLabel *wrappedLabel(QWidget *parent, Qt::Alignment alignment, int pixelSize, const QString &color)
{
    auto *label = new QLabel(parent);
    // Messages name files, folders and titles: they are shown as given, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

MGHoverButton *dialogButton(QWidget *parent, const QString &objectName, int displayType, const QString &title)
{
    auto *b = new MGHoverButton(parent);
    b->setObjectName(objectName);
    b->setButtonDisplayType(displayType);
    // Only a null title keeps the button's own; an empty title still replaces it.
    if (!title.isNull())
        b->setTitle(title);
    return b;
}

// With rightEdge 380, minWidth 88 and hints of 60 and 100, the first button spans 292 to 380 and
// right becomes 282. The second then spans 182 to 282.
void placeButtonsFromRight(const QList<QWidget *> &rightToLeft, int rightEdge, int y, int minWidth, int height)
{
    int right = rightEdge;
    for (QWidget *b : rightToLeft) {
        if (b->isHidden())
            continue;
        const int w = std::max(minWidth, b->sizeHint().width());
        b->setGeometry(right - w, y, w, height);
        right -= w + 10;
    }
}

} // namespace ShellDialogParts
