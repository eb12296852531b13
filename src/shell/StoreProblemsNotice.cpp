/*
 * install() connects StoreProblems' listener to a warning box. On each call the listener drains
 * StoreProblems::take() and shows one box per batch of sentences, over the visible main window. A
 * static flag keeps a second call from opening another box while one is up.
 */
#include "shell/StoreProblemsNotice.h"

#include "platform/MainBundle.h"
#include "platform/StoreProblems.h"
#include "platform/log/ScribletLogger.h"
#include "shell/MGMessageBox.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>

namespace {

// Picks the frame of the first visible QMainWindow; when there is none, the result is an empty
// rectangle.
QRect mainWindowFrame()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w->frameGeometry();
    return {};
}

} // namespace

void StoreProblemsNotice::install()
{
    StoreProblems::setListener([] {
        // The flag catches a call that arrives while a box is up, such as one from within that
        // box's own run, and returns at once.
        static bool showing = false;
        if (showing)
            return; // the box up now shows what came meanwhile when it closes
        showing = true;
        // Taking again after each box shows whatever arrived while it was open, and the loop ends
        // only when take() returns an empty list.
        for (QStringList sentences = StoreProblems::take(); !sentences.isEmpty(); sentences = StoreProblems::take()) {
            ScribletLogError(QStringLiteral("told: %1").arg(sentences.join(QLatin1Char(' '))));
            MGMessageBox::warning(MainBundle::localizedString("A file the program keeps could not be used."), QString(),
                                  sentences.join(QStringLiteral("\n\n")), MainBundle::localizedString("OK"), QImage(),
                                  mainWindowFrame());
        }
        showing = false;
    });
}
