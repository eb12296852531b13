#pragma once

#include <QStringList>

class QComboBox;
class QLabel;
class QWidget;

// The texts a window shows: labels, buttons (and the "title" of drawn buttons), fields'
// placeholders, combo-box items, tool tips and window titles of the widget and its children.
namespace WindowTexts {

QStringList visibleTexts(const QWidget *root);
// The texts of visibleTexts() that are string-table keys rather than texts.
QStringList bareKeys(const QWidget *root);

// Whether a one-line label shows `whole` as a user sees it: visible, inside its parent, what it
// draws fits its width, and either the whole text (tool tip `wholeTip`) or its start ending in
// "…" with the whole text as tool tip. Empty when so; otherwise what is wrong.
QString wholeOrElidedProblem(const QLabel *label, const QString &whole, const QString &wholeTip = QString());
// Whether a wrapping label shows `whole` on its lines, each ending between words, tall enough
// for them, inside its window.
QString wrappedWholeProblem(const QLabel *label, const QString &whole);
// Whether a combo box draws its current text whole in its field, and each item fits its popup
// (opened and closed again).
QString comboWholeProblem(QComboBox *combo);

} // namespace WindowTexts
