#pragma once

#include <QWebEnginePage>

#include <functional>

// The page of the page-loading road, with the page scripts put into every frame as its document
// is made. Tells which key systems the page's player asks for, and when one of its media
// elements starts, stops or changes its source: a page script cannot reach us otherwise, so the
// scripts write each of these to the console under a mark.
class QVPageWatchingPage : public QWebEnginePage
{
public:
    QVPageWatchingPage(QWebEngineProfile *profile, std::function<void(const QString &)> asked, std::function<void()> mediaChanged,
                       std::function<void()> sourceChanged);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;

private:
    std::function<void(const QString &)> m_asked;
    std::function<void()> m_mediaChanged;
    std::function<void()> m_sourceChanged;
};
