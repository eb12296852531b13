#pragma once

#include <QChar>
#include <QString>

class QFontMetrics;
class QLabel;
class QMessageBox;

// Texts a user or a page gave (titles, file names, paths, addresses, device names) shown as
// what they are: never read as markup, and broken where they must be to stay inside a window.
namespace PlainText {

// An invisible break opportunity: a label wraps only at one.
inline constexpr QChar ZeroWidthSpace(0x200B);

// Words of text wider than width (in metrics) get invisible breaks: after their slashes first,
// then after their other separators, then between letters, until each piece fits.
QString breakLongWords(const QString &text, const QFontMetrics &metrics, int width);

// Rich text that shows text as it is: markup characters escaped, line breaks kept, runs of
// spaces kept, and a word wider than width (in metrics) broken so it wraps.
QString toRichText(const QString &text, const QFontMetrics &metrics, int width);

// A menu item's or button's title: "&" stands for itself, never for a shortcut's letter.
QString asTitle(const QString &text);

// A message box whose texts, the informative one included, are plain text (called once its
// texts are set: the informative text's label is made when it is first set).
void keepPlain(QMessageBox *box);

} // namespace PlainText
