/*
 * Test helpers that read a Qt widget tree as a user sees it: they gather the texts a window shows,
 * pick out those that are string-table keys, and judge whether labels, combo boxes and tool tips
 * show a given text whole. Each problem function returns an empty string when all holds and
 * otherwise one message, from the first check that fails, so a test compares it with empty and
 * prints it. The tip helpers find the tool tip by its object name among the top-level widgets, and
 * drawnText() reads a tip as the tip checks compare it. comboWholeProblem() and hideTip() spin the
 * event loop while they wait.
 */
#include "support/WindowTexts.h"

#include "platform/MainBundle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

namespace WindowTexts {

QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    auto collect = [&texts](const QWidget *w) {
        // A widget hidden inside its window is skipped, and so are its children. The window itself
        // is always read, shown or not.
        if (!w->isVisibleTo(w->window()) && w != w->window())
            return;
        auto add = [&texts](const QString &t) {
            // Markup is read as plain text so that a tag is not taken as a shown text. Blank texts
            // are dropped and the rest are trimmed.
            const QString plain = Qt::mightBeRichText(t) ? QTextDocumentFragment::fromHtml(t).toPlainText() : t;
            if (!plain.trimmed().isEmpty())
                texts << plain.trimmed();
        };
        if (w->isWindow())
            add(w->windowTitle());
        add(w->toolTip());
        if (auto *l = qobject_cast<const QLabel *>(w))
            add(l->text());
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            add(b->text());
        if (auto *e = qobject_cast<const QLineEdit *>(w))
            add(e->placeholderText());
        if (auto *c = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i));
        // Drawn buttons carry their text in a "title" property; a value of any other type is
        // ignored.
        const QVariant title = w->property("title");
        if (title.typeId() == QMetaType::QString)
            add(title.toString());
    };
    collect(root);
    // findChildren() searches recursively, so every descendant is read, not only direct children.
    for (const QWidget *w : root->findChildren<QWidget *>())
        collect(w);
    return texts;
}

QStringList bareKeys(const QWidget *root)
{
    const QStringList keys = MainBundle::stringTableKeys();
    QStringList bare;
    // Only an exact match after trimming counts, so a key shown inside a longer text is not
    // reported.
    for (const QString &t : visibleTexts(root))
        if (keys.contains(t))
            bare << t;
    return bare;
}

QString wholeOrElidedProblem(const QLabel *label, const QString &whole, const QString &wholeTip)
{
    if (!label)
        return QStringLiteral("no label");
    if (!label->isVisible())
        return QStringLiteral("the label is hidden");
    const QString shown = label->text();
    const int room = label->contentsRect().width();
    const int drawn = label->fontMetrics().horizontalAdvance(shown);
    QString problem;
    // The checks run in order and the first that fails is reported: place, then width, then the
    // tip on a whole text, then the elision, then the tip on an elided text.
    if (label->parentWidget() && !label->parentWidget()->rect().contains(label->geometry()))
        problem = QStringLiteral("the label runs past its parent");
    else if (drawn > room)
        problem = QStringLiteral("\"%1\" is %2 px in %3 px: cut").arg(shown).arg(drawn).arg(room);
    else if (shown == whole && label->toolTip() != wholeTip)
        problem = QStringLiteral("whole, with the tip \"%1\"").arg(label->toolTip());
    else if (shown != whole && !(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))))
        problem = QStringLiteral("shows \"%1\", not the start of \"%2\" with \"…\"").arg(shown, whole);
    else if (shown != whole && label->toolTip() != whole)
        problem = QStringLiteral("elided, with the tip \"%1\"").arg(label->toolTip());
    return problem;
}

QString wrappedWholeProblem(const QLabel *label, const QString &whole)
{
    if (!label)
        return QStringLiteral("no label");
    if (!label->isVisible())
        return QStringLiteral("the label is hidden");
    // Word joiners and the breaks put into long words are invisible.
    const auto visible = [](QString text) { return text.remove(QChar(0x2060)).remove(QChar(0x200B)); };
    const QString shown = visible(label->text());
    if (shown != visible(whole))
        return QStringLiteral("shows \"%1\"").arg(shown);
    // Laid out as the label lays it out, every line ends at a blank or a break put there, none
    // inside a word, and none runs past the label's edge (a word wider than it cannot wrap).
    QTextLayout layout(label->text(), label->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QString broken, wide;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        const int end = line.textStart() + line.textLength();
        const QChar last = label->text().at(end - 1);
        // A line that is not the last and ends on neither a blank nor a zero-width space was
        // broken inside a word. Only the first such line is kept.
        if (broken.isEmpty() && end < label->text().size() && !last.isSpace() && last != QChar(0x200B))
            broken = visible(label->text().mid(line.textStart(), line.textLength()));
        // A line is wider than its width only when a single word cannot fit it.
        if (wide.isEmpty() && line.naturalTextWidth() > label->contentsRect().width())
            wide = visible(label->text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (!broken.isEmpty())
        return QStringLiteral("a line ends inside a word: \"%1\"").arg(broken);
    if (!wide.isEmpty())
        return QStringLiteral("a line runs past the label's edge: \"%1\"").arg(wide);
    // The window's rect starts at 0,0, so the label's rect is mapped into window coordinates
    // before the containment test.
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    if (!label->window()->rect().contains(inWindow))
        return QStringLiteral("the label runs past its window");
    // heightForWidth() is the height the wrapped lines need at the label's current width.
    if (label->height() < label->heightForWidth(label->width()))
        return QStringLiteral("%1 px tall, its lines need %2").arg(label->height()).arg(label->heightForWidth(label->width()));
    return QString();
}

QString comboWholeProblem(QComboBox *combo)
{
    if (!combo || !combo->isVisible())
        return QStringLiteral("no chooser shown");
    // The style option is filled as the combo box paints itself, so subControlRect() gives the
    // text field without the arrow.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int drawn = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (drawn > field.width())
        return QStringLiteral("\"%1\" is %2 px in a field of %3 px").arg(combo->currentText()).arg(drawn).arg(field.width());
    // The popup is opened for the check and always closed again before returning, whatever is
    // found.
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QString problem;
    if (!QTest::qWaitForWindowExposed(list->window()))
        problem = QStringLiteral("the popup did not open");
    // The loop stops at the first item that does not fit.
    for (int i = 0; i < combo->count() && problem.isEmpty(); ++i) {
        // What of the item the popup's width leaves to be seen.
        const QRect item = list->visualRect(list->model()->index(i, combo->modelColumn())) & list->viewport()->rect();
        const int text = list->fontMetrics().horizontalAdvance(combo->itemText(i));
        if (text > item.width())
            problem = QStringLiteral("item \"%1\" is %2 px in %3 px of the popup").arg(combo->itemText(i)).arg(text).arg(item.width());
    }
    combo->hidePopup();
    return problem;
}

QString drawnText(const QLabel *label)
{
    const QString text = label->text();
    // AutoText is resolved with Qt::mightBeRichText(), as QLabel resolves it, so a text read as
    // markup loses its tags.
    const bool rich = label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QString drawn = text;
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        drawn = document.toPlainText();
    }
    return drawn.remove(QChar(0x200B)).remove(QChar(0x2060));
}

qsizetype letterCount(const QString &text)
{
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary() returns -1 at the end, so an empty text counts 0. An "e" followed by a
    // combining acute accent is two QChars but one count.
    while (letters.toNextBoundary() > 0)
        ++count;
    return count;
}

QLabel *shownTip()
{
    // Qt's tool tip is a top-level QLabel named "qtooltip_label".
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

bool hideTip()
{
    QToolTip::hideText();
    // The application's own tips are a window of the same name.
    if (QLabel *tip = shownTip())
        tip->hide();
    // Returns false when a tip is still visible after five seconds.
    return QTest::qWaitFor([] { return shownTip() == nullptr; }, 5000);
}

QString tipProblem(const QString &whole)
{
    const QLabel *tip = shownTip();
    if (!tip)
        return QStringLiteral("no tip is shown");
    // Both sides are compared as drawn, with invisible breaks removed and tags gone when the tip
    // is read as rich text.
    if (drawnText(tip) != whole)
        return QStringLiteral("the tip reads \"%1\", not \"%2\"").arg(drawnText(tip), whole);
    const QRect screen = tip->screen()->geometry();
    const QRect frame = tip->frameGeometry();
    if (!screen.contains(frame))
        return QStringLiteral("the tip at %1,%2 %3x%4 runs off the screen %5x%6")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(screen.width())
            .arg(screen.height());
    // Laid out at the tip's width as the tip lays it out, no line is wider and all are in it.
    const QRect room = tip->contentsRect();
    // A plain tip is measured with word wrap in the room it has. A result wider than the room
    // means a word could not wrap.
    if (tip->textFormat() == Qt::PlainText || !Qt::mightBeRichText(tip->text())) {
        const int widest = tip->fontMetrics().boundingRect(room, Qt::TextWordWrap, tip->text()).width();
        if (widest > room.width())
            return QStringLiteral("a line of the tip is %1 px in a tip of %2 px").arg(widest).arg(room.width());
        return QString();
    }
    QTextDocument document;
    document.setDefaultFont(tip->font());
    // A zero margin makes the document's width match contentsRect(). The +1 below allows for
    // rounding in the fractional sizes.
    document.setDocumentMargin(0);
    document.setHtml(tip->text());
    document.setTextWidth(room.width());
    if (document.idealWidth() > room.width() + 1)
        return QStringLiteral("a line of the tip is %1 px in a tip of %2 px").arg(document.idealWidth()).arg(room.width());
    if (document.size().height() > room.height() + 1)
        return QStringLiteral("the tip's lines are %1 px tall in a tip of %2 px").arg(document.size().height()).arg(room.height());
    return QString();
}

} // namespace WindowTexts
