#pragma once

#include <QObject>

class QComboBox;

// The face of a combo box that is not edited (a file window's "Look in" path) painted with
// glyphs the desktop has, its text cut in the middle when it is too long; the items and the
// current text stay as they are.
class PlainGlyphsComboFace : public QObject
{
public:
    // Paints combo's face from now on; owned by combo.
    static void install(QComboBox *combo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
