#pragma once

class QFileDialog;

// Qt's own file dialog (not the desktop's) as the panels use it: every column and the places
// beside the list show their whole texts, at the dialog's size or by scrolling, instead of
// cutting type names, dates and folder names short.
namespace QFileDialogWholeText {

void showWholeTexts(QFileDialog *dialog);

} // namespace QFileDialogWholeText
