// Tab in a window that asks for reading order, and the focus ring's marking of a window whose focus
// the keys moved.
#include "controls/FocusRing.h"
#include "controls/MGHoverButton.h"
#include "controls/ReadingOrderFocus.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

QWidget *control(QWidget *parent, const QString &name, const QRect &at)
{
    auto *w = new MGHoverButton(parent);
    w->setObjectName(name);
    w->setGeometry(at);
    return w;
}

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (const QWidget *w : widgets)
        out << w->objectName();
    return out;
}

} // namespace

// Controls made in any order are reached line by line from the top and left to right within a
// line, a tall column beside a line joining it without taking in what lies below; hidden and
// disabled ones are passed by, and so are the buttons inside a list's rows (the list is one stop),
// while an empty list's own page is reached. Tab and Shift+Tab follow that order round the ends,
// the window is marked for the ring, and a press of the pointer unmarks it; a text editor keeps
// Tab for itself.
TEST(ReadingOrderFocus, TabGoesLineByLineLeftToRightWhateverTheOrderTheControlsWereMade)
{
    QWidget window;
    window.resize(600, 400);
    QWidget *bottom = control(&window, QStringLiteral("bottom"), {10, 360, 80, 30});
    QWidget *right = control(&window, QStringLiteral("right"), {400, 12, 80, 28});
    QWidget *column = control(&window, QStringLiteral("column"), {0, 10, 100, 330});
    QWidget *middle = control(&window, QStringLiteral("middle"), {200, 8, 80, 36});
    control(&window, QStringLiteral("hidden"), {300, 8, 80, 30})->hide();
    control(&window, QStringLiteral("disabled"), {500, 8, 80, 30})->setEnabled(false);
    QStandardItemModel rows(3, 1), none(0, 1);
    auto *list = new QTableView(&window);
    list->setObjectName(QStringLiteral("list"));
    list->setModel(&rows);
    list->setGeometry(120, 60, 460, 130);
    control(list->viewport(), QStringLiteral("in a row"), {10, 10, 60, 20});
    auto *empty = new QTableView(&window);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setModel(&none);
    empty->setGeometry(120, 200, 460, 140);
    control(empty->viewport(), QStringLiteral("empty page"), {100, 40, 100, 30});
    auto *editor = new QTextEdit(&window);
    editor->setObjectName(QStringLiteral("editor"));
    editor->setGeometry(200, 360, 200, 30);
    editor->setTabChangesFocus(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QStringList order{QStringLiteral("column"), QStringLiteral("middle"), QStringLiteral("right"), QStringLiteral("list"),
                            QStringLiteral("empty"), QStringLiteral("empty page"), QStringLiteral("bottom"), QStringLiteral("editor")};
    EXPECT_EQ(names(ReadingOrderFocus::order(&window)), order);

    ReadingOrderFocus::install(&window);
    bottom->setFocus();
    QStringList tabbed;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), i == 0 ? Qt::Key_Backtab : Qt::Key_Tab, i == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        tabbed << QApplication::focusWidget()->objectName();
    }
    // Shift+Tab from the bottom went back to the empty list's page; Tab went on from there,
    // round the end.
    EXPECT_EQ(tabbed, (QStringList{QStringLiteral("empty page"), QStringLiteral("bottom"), QStringLiteral("editor"), QStringLiteral("column"),
                                   QStringLiteral("middle"), QStringLiteral("right"), QStringLiteral("list"), QStringLiteral("empty")}));
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    EXPECT_TRUE(FocusRing::shows(empty));
    QTest::mousePress(middle, Qt::LeftButton);
    QTest::mouseRelease(middle, Qt::LeftButton);
    EXPECT_FALSE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    EXPECT_FALSE(FocusRing::shows(QApplication::focusWidget()));
    // An editor that takes Tab as text keeps it.
    editor->setTabChangesFocus(false);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\t"));
    Q_UNUSED(column);
    Q_UNUSED(right);
}
