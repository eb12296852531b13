// Where a tip stands and what it reads, for the pointer anywhere on screens from 640x480 up: the
// tip lies inside the screen and never under the pointer (a tip under the pointer takes it from
// the widget, which then loses the tip), and a text too long for the room beside the pointer is
// cut there, ending in "…" and its length in letters as a reader counts them.
#include "controls/PlainToolTips.h"
#include "support/WindowTexts.h"

#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

QString drawn(const QString &richText)
{
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(richText);
    return WindowTexts::drawnText(&label);
}

} // namespace

TEST(PlainToolTipsPlace, ATipStandsBesideThePointerInsideTheScreenCutToTheRoomThere)
{
    const struct
    {
        const char *name;
        QString text;
    } texts[] = {
        {"short", QStringLiteral("Play")},
        {"5000 letters, one word", QStringLiteral("Abcdefghij").repeated(500)},
        {"5000 letters in words", QStringLiteral("<b>Live at the Hall, ").repeated(250)},
        {"right to left", QStringLiteral("שלום עולם ").repeated(500)},
        {"combining marks", QStringLiteral("e\u0301a\u0308\u0323").repeated(1700)},
        {"emoji", QStringLiteral("\U0001F3B5\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(1200)},
        {"a thousand lines", QStringLiteral("line\n").repeated(1000)},
    };
    const QSize screens[] = {{640, 480}, {800, 600}, {1600, 1000}};
    for (const QSize &size : screens) {
        // A screen whose room does not start at 0,0, as beside a panel.
        const QRect screen(QPoint(0, 24), size - QSize(0, 24));
        const QPoint pointers[] = {screen.center(), screen.topLeft() + QPoint(40, 10),
                                   screen.bottomRight() - QPoint(5, 5), QPoint(screen.left() + 2, screen.bottom() - 40)};
        for (const QPoint &pointer : pointers) {
            for (const auto &t : texts) {
                SCOPED_TRACE(QStringLiteral("%1 on %2x%3, pointer at %4,%5")
                                 .arg(QLatin1String(t.name))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(pointer.x())
                                 .arg(pointer.y())
                                 .toStdString());
                const PlainToolTips::Placement placement = PlainToolTips::place(t.text, pointer, screen);
                EXPECT_TRUE(screen.contains(placement.frame))
                    << placement.frame.x() << "," << placement.frame.y() << " " << placement.frame.width() << "x"
                    << placement.frame.height();
                EXPECT_FALSE(placement.frame.contains(pointer));
                const QString read = drawn(placement.richText);
                if (read == t.text)
                    continue;
                const QString ending = QStringLiteral("… (%1 characters)").arg(WindowTexts::letterCount(t.text));
                ASSERT_TRUE(read.endsWith(ending)) << read.right(60).toStdString();
                const QString part = read.chopped(ending.size());
                EXPECT_TRUE(t.text.startsWith(part)) << part.left(60).toStdString();
                // Cut where a reader sees a letter end: a mark is never parted from its letter.
                EXPECT_EQ(WindowTexts::letterCount(part) + WindowTexts::letterCount(t.text.mid(part.size())), WindowTexts::letterCount(t.text));
                // Cut to the room there, not to a few letters.
                EXPECT_GE(placement.frame.height(), screen.height() / 3);
            }
        }
    }
}
