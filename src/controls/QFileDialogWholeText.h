#pragma once

class QFileDialog;
class QLabel;
class QString;
class QWidget;

// Qt's own file dialog (not the desktop's) as the panels use it: every column and the places
// beside the list show their whole texts, at the dialog's size or by scrolling, instead of
// cutting type names, dates and folder names short, and draws names with glyphs the desktop has.
namespace QFileDialogWholeText {

void showWholeTexts(QFileDialog *dialog);

// A filter's patterns, one blank between them: "Video Files (*.mp4 *.mov)" and "Media Files
// *.mp4;*.mov" both give "*.mp4 *.mov"; empty when it has none.
QString patternsOf(const QString &filter);
// The name of the kind a filter stands for: the text before its patterns ("Video Files").
QString kindOf(const QString &filter);
// A wrapped line under chooser (a widget in the dialog's grid) for the chosen filter's patterns:
// a chooser as wide as forty patterns would not fit on the screen, so it names the kind and this
// line the types. showPatterns puts a filter's patterns there, each kept on one line.
QLabel *addPatternLine(QFileDialog *dialog, QWidget *chooser);
void showPatterns(QLabel *line, const QString &filter);
// The dialog's own type chooser names the kinds; the chosen kind's patterns show whole below it.
void showWholeFilters(QFileDialog *dialog);

} // namespace QFileDialogWholeText
