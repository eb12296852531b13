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

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void loadFinished(bool ok);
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
};
