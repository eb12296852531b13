#pragma once

#include <QWebEngineUrlRequestInterceptor>

class QVWebPageSniffer;

// Sees every request of the page's browser engine: any is activity of the page, and one for
// what may be media (no frame, style sheet, script, image or font) is probed by the owner.
// Requests may be told off the owner's thread: both are passed on to it queued.
class QVWebRequestWatcher : public QWebEngineUrlRequestInterceptor
{
public:
    explicit QVWebRequestWatcher(QVWebPageSniffer *owner);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QVWebPageSniffer *m_owner;
};
