#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

// The window manager's request to close one window (the title bar's close button, Alt+F4,
// X11's WM_DELETE_WINDOW), heard even while a modal window blocks that window: Qt drops such
// a request without a word, so the close button of a blocked main window did nothing.
// onClose runs from the event loop, never inside the native event. Without X11, nothing.
class WindowCloseRequest : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    WindowCloseRequest(QWindow *window, std::function<void()> onClose, QObject *parent = nullptr);
    ~WindowCloseRequest() override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_onClose;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};
