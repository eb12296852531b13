#include "controls/PlainGlyphsTranslator.h"

#include "controls/PlainGlyphs.h"

#include <QApplication>
#include <QFont>
#include <QThread>

void PlainGlyphsTranslator::install()
{
    static PlainGlyphsTranslator *installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new PlainGlyphsTranslator(qApp);
    QCoreApplication::installTranslator(installed);
}

QString PlainGlyphsTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText || QThread::currentThread() != qApp->thread())
        return QString();
    const QString text = QString::fromUtf8(sourceText);
    const QString drawn = PlainGlyphs::drawable(text, QApplication::font());
    // A null answer leaves the text to the translators before this one, or as it is.
    return drawn == text ? QString() : drawn;
}
