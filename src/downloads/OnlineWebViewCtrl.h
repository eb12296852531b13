#pragma once

#include "downloads/WebViewDelegate.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

class OnlineErrorPage;
class QAuthenticator;
class QWebEngineView;
class QWebEnginePage;

// The browser face of the Online page: one web view, made on the first load and destroyed by
// Home. Pages that open new windows load in this same view. Our own helper script (a
// resource, never fetched) is added to this view's page only.
class OnlineWebViewCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit OnlineWebViewCtrl(QWidget *parent = nullptr);
    ~OnlineWebViewCtrl() override;

    QWebEngineView *webView() const { return m_onlineWebView; }
    void loadURL(const QString &text);
    void loadRequest(const QUrl &url);
    void goBack();
    void goForward();
    void fresh();
    void initWebView();
    void unInitWebView();
    QString curWebURL() const { return m_curWebURL; }
    // The page the view shows, with the login of the address the user entered while it stays on
    // that address's scheme, host and port (the page's own address never carries the login);
    // empty before a page.
    QString pageAddress() const;
    QString curWebTitle() const { return m_curWebTitle; }
    // Shown over the view for a page that failed; hidden while a page loads.
    OnlineErrorPage *errorPage() const { return m_errorPage; }
    bool canGoBack() const;
    bool canGoForward() const;
    // "http://" in front of an address without a scheme, and "/" after a bare host. An
    // address with a path or query is left as it is: a "/" there would break the page.
    static QString browserURL(const QString &text);
    // The script text injected into every page of this view.
    static QString injectedScript();
    // What was dropped on the view: a web page's address opens here, anything else (a file,
    // another scheme, a script, a word) is refused in a box that says why.
    void openDropped(const QString &text);
    // The resource counters of the current page.
    const WebViewDelegate &resourceLoadDelegate() const { return m_resourceLoadDelegate; }

    // What the page hears (the delegate of the original design).
    std::function<void()> webViewLoadStart;
    std::function<void(bool mainFrame)> webViewLoadFinish;
    std::function<void()> webViewLoadFailed;
    std::function<void(const QString &url, const QString &title)> updateWebViewURL;
    std::function<void()> updateWebViewIBActions;
    // Statistics of visits (address) and their outcome.
    std::function<void(const QString &)> collectOnlineEnterSite;
    // The user logged in to a site that asked (its address, the user name and the password).
    std::function<void(const QUrl &site, const QString &user, const QString &password)> loginGiven;

signals:
    // A failed load was judged: ours is true when the error page was shown, false when the
    // site's own answer stands in the view.
    void failureJudged(bool ours);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void loadFinished(bool ok);
    // A site's 401: the user is asked; a cancelled question refuses the challenge.
    void askLogin(const QUrl &site, QAuthenticator *login);
    // Shows the error page for the failed load unless the site's own answer stands in the view.
    void explainFailure(int serial);
    void titleChanged(const QString &title);
    // Whether a failed page goes on to the maker's home page (the first page of the view, once).
    bool fallsBackHome() const;

    QPointer<QWebEngineView> m_onlineWebView;
    QString m_curWebURL;
    QString m_curWebTitle;
    bool m_fellBack = false;
    // The address entered last, for its login and where the login belongs.
    QUrl m_entered;
    WebViewDelegate m_resourceLoadDelegate;
    OnlineErrorPage *m_errorPage = nullptr;
    // The failure of the page that loads, for the error page; cleared when a load starts.
    QUrl m_failedURL;
    QWebEngineLoadingInfo::ErrorDomain m_failedDomain = QWebEngineLoadingInfo::NoErrorDomain;
    int m_failedCode = 0;
    QString m_certificateProblem;
    // Counts loads, so an answer about the page that failed does not act on a later page.
    int m_loadSerial = 0;
};
