#pragma once

#include <QTranslator>

// Every text the program gives through its translations (labels, buttons, menus, tool tips,
// window titles, the status strip) in the form PlainGlyphs draws: a character no desktop font
// has comes out in its plain form wherever the text is shown. Installed once by the application;
// texts of other threads are left as they are (the font database is read on the GUI thread).
class PlainGlyphsTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // Installs one translator on the application, after any other, so it has the last word.
    static void install();

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};
