/*
 * A small non-modal dialog showing a text, a bar over 0..total and a "done of total" count, with a
 * Stop button. The owner calls setDone as the work advances. Stop and every other route into
 * done() disable Stop and emit stopAsked while the window is visible, then close through
 * ShellDialog.
 */
#include "library/LibraryProgressWindow.h"

#include "controls/MGHoverButton.h"
#include "downloads/DownloadURLRules.h"
#include "platform/MainBundle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

LibraryProgressWindow::LibraryProgressWindow(const QString &title, const QString &text, int total, QWidget *parent)
    : ShellDialog(parent), m_total(total)
{
    setTitleText(title);
    setModal(false);
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(24, TitleStripHeight + 16, 24, 16);
    body->setSpacing(10);
    m_text = new QLabel(text, this);
    // Plain text, so a file name holding markup characters shows exactly as typed.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    body->addWidget(m_text);
    m_bar = new QProgressBar(this);
    // A total of 0 still gives the range 0..1 instead of an empty range.
    m_bar->setRange(0, qMax(1, total));
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    body->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("color:#6B747C;"));
    row->addWidget(m_count, 1);
    m_stop = new MGHoverButton(this);
    m_stop->setButtonDisplayType(1);
    m_stop->setTitle(MainBundle::localizedString("Stop"));
    m_stop->setFixedSize(90, 28);
    row->addWidget(m_stop);
    body->addLayout(row);
    connect(m_stop, &MGHoverButton::clicked, this, [this] { done(0); });
    setFixedWidth(380);
    setDone(0);
}

void LibraryProgressWindow::setDone(int done)
{
    // Only the bar is clamped to total; the count text shows done as given.
    m_bar->setValue(qMin(done, m_total));
    m_count->setText(MainBundle::localizedString("%1 of %2")
                         .arg(DownloadURLRules::countText(done), DownloadURLRules::countText(m_total)));
}

void LibraryProgressWindow::done(int result)
{
    // Closed by the user before the action ended: it is asked to stop; the owner closes the
    // window once it has.
    if (isVisible()) {
        // Disabled so that the request is not sent again from the button.
        m_stop->setEnabled(false);
        emit stopAsked();
    }
    ShellDialog::done(result);
}
