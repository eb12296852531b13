/*
 * Gathers finished downloads into one notice. downloadDidFinish records the latest title, path and
 * play action and restarts the gather timer. When that timer fires, tell builds the counted text
 * and sends a desktop notification. If the notification is not delivered, showInWindow shows the
 * same text in a box inside the host window until the hide timer fires. Actions from the desktop
 * notification and clicks on the box's buttons both end in act, which works on whatever the last
 * finish recorded.
 */
#include "downloads/DownloadFinishedNotice.h"

#include "controls/MGHoverButton.h"
#include "controls/PlainGlyphs.h"
#include "platform/DesktopNotification.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "shell/FileManagerRequest.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

DownloadFinishedNotice::DownloadFinishedNotice(QWidget *window, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_window(window), m_desktop(new DesktopNotification(bus, this))
{
    // Desktop action keys take the same path as the in-window buttons, so "play" and "folder" mean
    // the same in both.
    connect(m_desktop, &DesktopNotification::actionInvoked, this, &DownloadFinishedNotice::act);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &DownloadFinishedNotice::hideInWindow);
    m_gatherTimer.setSingleShot(true);
    connect(&m_gatherTimer, &QTimer::timeout, this, &DownloadFinishedNotice::tell);
}

DownloadFinishedNotice::~DownloadFinishedNotice()
{
    // The box is a child of the host window, not of this object, so it is deleted here to keep it
    // from outliving its owner. If the window already destroyed it, the QPointer is null and the
    // delete does nothing.
    delete m_box.data();
}

QWidget *DownloadFinishedNotice::inWindowMessage() const
{
    // The QPointer turns null if the host window destroyed the box, so this never returns a
    // dangling widget.
    return m_box && m_box->isVisible() ? m_box.data() : nullptr;
}

void DownloadFinishedNotice::downloadDidFinish(const QString &title, const QString &filePath, std::function<void()> play)
{
    // Stored as an integer by the preferences, as a boolean by older settings.
    if (!UserDefaults::standard().boolForKey(QStringLiteral("PopupWhenDownloadSuccess")))
        return;
    // The buttons act on the last one.
    m_filePath = filePath;
    m_play = std::move(play);
    // An empty title falls back to the file name without its last suffix: "/x/clip.final.mp4"
    // gives "clip.final".
    m_lastTitle = title.isEmpty() ? QFileInfo(filePath).completeBaseName() : title;
    // The elapsed clock starts only for the first finish of a run; later finishes measure from it.
    if (m_gathered++ == 0)
        m_gatherSince.start();
    // A run of finishes is told once it pauses, or after a bounded wait while it goes on.
    const qint64 left = MaxGatherMilliseconds - m_gatherSince.elapsed();
    // The timer restarts on every finish with min(1000, 4000 − elapsed), never below 0. A lone
    // finish is told after 1000 ms. Finishes at 0, 900, 1800, 2700 and 3600 ms leave 400 ms at the
    // last one, so the notice fires at 4000 ms. Past 4000 ms the delay is 0.
    m_gatherTimer.start(int(qBound(qint64(0), left, qint64(GatherMilliseconds))));
}

QString DownloadFinishedNotice::noticeText(int count, const QString &title)
{
    // A count of 0 or 1 shows the bare title.
    if (count <= 1)
        return title;
    // "%d" is replaced before the title goes in, so a title that itself holds "%d" stays as it is.
    return MainBundle::localizedString("%d downloads finished; the last one: %@")
        .replace(QLatin1String("%d"), QString::number(count))
        .replace(QLatin1String("%@"), title);
}

void DownloadFinishedNotice::tell()
{
    // Guards against a firing with nothing gathered.
    if (m_gathered == 0)
        return;
    // The desktop's notifications are drawn with the same fonts as the program's own texts.
    const QString shown = PlainGlyphs::drawable(noticeText(m_gathered, m_lastTitle), QGuiApplication::font());
    // The count is cleared before notifying, so any finish that comes in while the notification is
    // out starts a new run.
    m_gathered = 0;
    const DesktopNotification::Actions actions = {{QStringLiteral("play"), MainBundle::localizedString("Play")},
                                                  {QStringLiteral("folder"), MainBundle::localizedString("Show in Folder")}};
    // The delivery callback may come after this object is gone; the QPointer turns it into a no-op
    // then.
    QPointer<DownloadFinishedNotice> self(this);
    m_desktop->notify(MainBundle::localizedString("Download completed"), shown, actions, [self, shown](bool delivered) {
        // The in-window box appears only when the desktop notification was not delivered.
        if (self && !delivered)
            self->showInWindow(shown);
    });
}

void DownloadFinishedNotice::act(const QString &key)
{
    if (key == QLatin1String("play")) {
        // The application's own player wins; without one, the file is opened by the desktop.
        if (m_play)
            m_play();
        else if (!m_filePath.isEmpty())
            Workspace::openFile(m_filePath);
    } else if (key == QLatin1String("folder") && !m_filePath.isEmpty()) {
        // Says so when no program could show it (a downloaded file moved away, no file manager).
        FileManagerRequest::showFiles({m_filePath});
    }
}

void DownloadFinishedNotice::showInWindow(const QString &title)
{
    // Shows on the top-level window of m_window, and shows nothing if that window is already gone.
    QWidget *host = m_window ? m_window->window() : nullptr;
    if (!host)
        return;
    // The box and its buttons are built once and reused; later calls only refresh the text,
    // position and timer.
    if (!m_box) {
        m_box = new QWidget(host);
        m_box->setObjectName(QStringLiteral("DownloadFinishedMessage"));
        m_box->setAttribute(Qt::WA_StyledBackground);
        m_box->setStyleSheet(QStringLiteral("#DownloadFinishedMessage{background:#FFFFFF;border:1px solid #D5DBDF;border-radius:6px;}"));
        auto *layout = new QVBoxLayout(m_box);
        layout->setContentsMargins(14, 10, 14, 10);
        auto *head = new QLabel(MainBundle::localizedString("Download completed"), m_box);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        m_text = new QLabel(m_box);
        // A page title is text, never markup.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setMaximumWidth(300);
        auto *buttons = new QHBoxLayout;
        m_playBtn = new MGHoverButton(m_box);
        m_playBtn->setTitle(MainBundle::localizedString("Play"));
        m_folderBtn = new MGHoverButton(m_box);
        m_folderBtn->setTitle(MainBundle::localizedString("Show in Folder"));
        for (MGHoverButton *b : {m_playBtn, m_folderBtn}) {
            b->setButtonDisplayType(MGHoverButton::DisplayDialog);
            b->setMinimumSize(110, 28);
            buttons->addWidget(b);
        }
        // The box is hidden before the action runs, so the player or file manager does not open
        // under it.
        connect(m_playBtn, &QAbstractButton::clicked, this, [this] {
            hideInWindow();
            act(QStringLiteral("play"));
        });
        connect(m_folderBtn, &QAbstractButton::clicked, this, [this] {
            hideInWindow();
            act(QStringLiteral("folder"));
        });
        layout->addWidget(head);
        layout->addWidget(m_text);
        layout->addLayout(buttons);
    }
    // The text is elided in the middle to 300 px with the label's own font, while the tooltip
    // keeps the whole title.
    const QString drawn = PlainGlyphs::drawable(title, m_text->font());
    m_text->setText(m_text->fontMetrics().elidedText(drawn, Qt::ElideMiddle, 300));
    m_text->setToolTip(title);
    m_box->adjustSize();
    // Bottom right of the window, above the status line.
    m_box->move(host->width() - m_box->width() - 16, host->height() - m_box->height() - 40);
    m_box->show();
    m_box->raise();
    // Each show restarts the 8-second hide.
    m_hideTimer.start(InWindowMilliseconds);
}

void DownloadFinishedNotice::hideInWindow()
{
    // Stopping the timer keeps a pending timeout from firing for a box that is already hidden.
    m_hideTimer.stop();
    if (m_box)
        m_box->hide();
}
