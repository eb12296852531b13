#pragma once

#include <QLabel>
#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>

// What the Online page shows in place of a page the web engine would not or could not load: the
// address without its password (as the address bar shows it) and the cause in the user's words.
// The engine's own error page printed the address whole and blamed the site for every cause,
// a refused certificate included; the page and its picture in a feedback report kept the
// password.
class OnlineErrorPage : public QLabel
{
    Q_OBJECT
public:
    explicit OnlineErrorPage(QWidget *parent = nullptr);

    // The sentence that says why: by the engine's error domain and code; certificateProblem is
    // what the engine said of a certificate it refused, when it did.
    static QString cause(QWebEngineLoadingInfo::ErrorDomain domain, int code, const QUrl &url,
                         const QString &certificateProblem = QString());
    // The address as the page shows it: without its password.
    static QString shownAddress(const QUrl &url);
    // Shows the page over its parent for a failed load of url.
    void showFailure(const QUrl &url, QWebEngineLoadingInfo::ErrorDomain domain, int code,
                     const QString &certificateProblem = QString());
    // The text the page shows, as a user reads it.
    QString shownText() const { return m_shownText; }

private:
    QString m_shownText;
};
