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

// The text a label draws, as a user reads it: the letters its rich text gives when Qt reads it
// as markup (a tag is then gone), invisible breaks left out.
QString drawnText(const QLabel *label);
// How many letters text holds as a reader counts them (a letter and its marks are one).
qsizetype letterCount(const QString &text);
// The tool tip on the screen now; nullptr when none is shown.
QLabel *shownTip();
// Hides the tip shown and waits until it is gone (a tip shown next is the same window); false
// when it stays.
bool hideTip();
// Whether the tip on the screen reads whole (a tag in it as text), lies inside its screen and
// holds each of its lines. Empty when so; otherwise what is wrong.
QString tipProblem(const QString &whole);

} // namespace WindowTexts
