#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class DesktopNotification;
class MGHoverButton;
class QLabel;
class QWidget;

// Tells the user that a download finished ("PopupWhenDownloadSuccess", on unless switched
// off): a desktop notification with Play and Show in Folder, or, where no notification server
// answers, the same message inside the main window for a few seconds. Downloads that finish
// close together (each within GatherMilliseconds of the one before, for at most
// MaxGatherMilliseconds) are one notice that counts them.
class DownloadFinishedNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr int InWindowMilliseconds = 8000;
    static constexpr int GatherMilliseconds = 1000;
    static constexpr int MaxGatherMilliseconds = 4000;

    explicit DownloadFinishedNotice(QWidget *window, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);
    ~DownloadFinishedNotice() override;

    // play: how the application plays the file (null: the desktop's player).
    void downloadDidFinish(const QString &title, const QString &filePath, std::function<void()> play);

    // The in-window message while it shows (null otherwise).
    QWidget *inWindowMessage() const;
    MGHoverButton *playButton() const { return m_playBtn; }
    MGHoverButton *showInFolderButton() const { return m_folderBtn; }

    // The text of a notice for count downloads, the last one titled title.
    static QString noticeText(int count, const QString &title);

private:
    void tell();
    void showInWindow(const QString &title);
    void hideInWindow();
    void act(const QString &key);

    QPointer<QWidget> m_window;
    DesktopNotification *m_desktop;
    QPointer<QWidget> m_box;
    QLabel *m_text = nullptr;
    MGHoverButton *m_playBtn = nullptr;
    MGHoverButton *m_folderBtn = nullptr;
    QTimer m_hideTimer;
    // Finished downloads not told yet, and when the first of them came.
    int m_gathered = 0;
    QString m_lastTitle;
    QTimer m_gatherTimer;
    QElapsedTimer m_gatherSince;
    // What the last notice's buttons act on.
    QString m_filePath;
    std::function<void()> m_play;
};
