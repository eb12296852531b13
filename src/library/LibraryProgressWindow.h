#pragma once

#include "shell/ShellDialog.h"

class MGHoverButton;
class QLabel;
class QProgressBar;

// The small window a long action of the library shows while it runs (files moved to the Trash):
// what it does, a bar, how many of how many, and Stop. It stands beside the main window without
// holding it; closing it (its close button, Escape) asks to stop as Stop does.
class LibraryProgressWindow : public ShellDialog
{
    Q_OBJECT
public:
    LibraryProgressWindow(const QString &title, const QString &text, int total, QWidget *parent = nullptr);

    void setDone(int done);
    QProgressBar *bar() const { return m_bar; }
    MGHoverButton *stopButton() const { return m_stop; }

signals:
    void stopAsked();

protected:
    void done(int result) override;

private:
    QLabel *m_text = nullptr;
    QLabel *m_count = nullptr;
    QProgressBar *m_bar = nullptr;
    MGHoverButton *m_stop = nullptr;
    int m_total = 0;
};
