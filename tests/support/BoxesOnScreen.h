#pragma once

#include "controls/PlainGlyphs.h"
#include "shell/MGMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/WindowTexts.h"

#include <QLabel>
#include <QList>
#include <QTimer>
#include <QWindow>

// Message boxes as a user meets them: each box run while a BoxesOnScreen lives is shown for
// real, read back once its window is on the screen (exposed), and answered with its default
// button. For tests that link the shell's windows.
class BoxesOnScreen
{
public:
    struct Seen
    {
        bool shown = false; // its window was exposed on the display
        QString title;      // the title, the message and the note as their labels draw them
        QString message;
        QString note;
        QString missingGlyphs; // the characters of its texts no font of the desktop draws
        QStringList texts;     // every text the box shows
    };

    BoxesOnScreen()
    {
        MGMessageBox::setRunHookForTesting([this](MGMessageBox *box) {
            QTimer::singleShot(0, box, [this, box] {
                Seen seen;
                seen.shown = TestEnvironment::waitFor(
                    [box] { return box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed(); }, 60000);
                seen.title = box->titleText();
                seen.message = WindowTexts::drawnText(box->messageTextField());
                seen.note = WindowTexts::drawnText(box->noteTextField());
                seen.texts = WindowTexts::visibleTexts(box);
                seen.missingGlyphs = PlainGlyphs::missing(seen.texts.join(QString()), box->font());
                m_seen << seen;
                box->done(1);
            });
        });
    }
    ~BoxesOnScreen() { MGMessageBox::setRunHookForTesting({}); }
    BoxesOnScreen(const BoxesOnScreen &) = delete;
    BoxesOnScreen &operator=(const BoxesOnScreen &) = delete;

    const QList<Seen> &seen() const { return m_seen; }

private:
    QList<Seen> m_seen;
};
