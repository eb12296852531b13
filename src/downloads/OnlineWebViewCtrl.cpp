#include "downloads/OnlineWebViewCtrl.h"

#include "downloads/DownloadURLRules.h"
#include "downloads/ListPageViews.h"
#include "downloads/OnlineErrorPage.h"
#include "downloads/SiteLoginDialog.h"
#include "platform/AddressMask.h"
#include "platform/log/ScribletLogger.h"
#include "platform/MainBundle.h"
#include "shell/MGMessageBox.h"
#include "shell/NSStringURL.h"
#include "shell/NSWindowCommon.h"

#include <QAuthenticator>
#include <QChildEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QResizeEvent>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// A page asking for a new window gets a throw-away page; its first address is loaded into
// the browser's own view instead.
// Drops on the page view: the engine left to itself opens any dropped address, a local file
// included, in the site browser. Addresses and files are taken here instead; the view's inner
// widget that receives them is made by the engine later, so each child is watched as it comes.
class DropFilter : public QObject
{
public:
    explicit DropFilter(OnlineWebViewCtrl *ctrl) : QObject(ctrl), m_ctrl(ctrl) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (ListPageViews::answerDrag(event, &carries))
            return true;
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
            return false;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            if (!carries(e->mimeData()))
                return true;
            const QMimeData *mime = e->mimeData();
            const QString text = mime->hasUrls() && !mime->urls().isEmpty() ? mime->urls().constFirst().toString() : mime->text();
            e->acceptProposedAction();
            // After the drop has ended: a box may wait for the user, the dragging program not.
            QTimer::singleShot(0, m_ctrl, [ctrl = m_ctrl, text] { ctrl->openDropped(text); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    static bool carries(const QMimeData *mime) { return mime && (mime->hasUrls() || mime->hasText()); }

    OnlineWebViewCtrl *m_ctrl;
};

class OnlinePage : public QWebEnginePage
{
public:
    OnlinePage(OnlineWebViewCtrl *ctrl, QObject *parent)
        : QWebEnginePage(parent)
        , m_ctrl(ctrl)
    {
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        auto *catcher = new QWebEnginePage(this);
        QPointer<OnlineWebViewCtrl> ctrl = m_ctrl;
        connect(catcher, &QWebEnginePage::urlChanged, catcher, [catcher, ctrl](const QUrl &url) {
            if (url.isEmpty())
                return;
            if (ctrl)
                ctrl->loadRequest(url);
            catcher->deleteLater();
        });
        return catcher;
    }

private:
    QPointer<OnlineWebViewCtrl> m_ctrl;
};

// Every resource the page asks for, counted (called on the main thread).
class ResourceCounter : public QWebEngineUrlRequestInterceptor
{
public:
    ResourceCounter(WebViewDelegate &counters, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_counters(counters)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &) override { m_counters.identifierForInitialRequest(); }

private:
    WebViewDelegate &m_counters;
};

} // namespace

OnlineWebViewCtrl::OnlineWebViewCtrl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnlineWebView"));
    m_errorPage = new OnlineErrorPage(this);
}

OnlineWebViewCtrl::~OnlineWebViewCtrl()
{
    unInitWebView();
}

QString OnlineWebViewCtrl::browserURL(const QString &text)
{
    const QString address = NSStringURL::httpURL(text);
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    const bool bareHost = url.path().isEmpty() || url.path() == QLatin1String("/");
    return bareHost && !url.hasQuery() && !url.hasFragment() ? address : url.toString();
}

QString OnlineWebViewCtrl::injectedScript()
{
    const QString path = MainBundle::pathForResource(QStringLiteral("EmbededButton"), QStringLiteral("js"));
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ScribletLogError(QStringLiteral("injectLocalJsFile failed, reason for file not exist."));
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

void OnlineWebViewCtrl::initWebView()
{
    if (m_onlineWebView)
        return;
    m_onlineWebView = new QWebEngineView(this);
    m_onlineWebView->setObjectName(QStringLiteral("siteview"));
    auto *page = new OnlinePage(this, m_onlineWebView);
    m_onlineWebView->setPage(page);
    // The engine's error page prints the address whole, password included: ours shows it without.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    auto *drops = new DropFilter(this);
    m_onlineWebView->installEventFilter(drops);
    for (QWidget *child : m_onlineWebView->findChildren<QWidget *>())
        child->installEventFilter(drops);
    connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        // Refused, as the engine does unless told otherwise; what it said is kept for the page.
        m_certificateProblem = error.description();
    });
    const QString script = injectedScript();
    if (!script.isEmpty()) {
        QWebEngineScript s;
        s.setName(QStringLiteral("EmbededButton"));
        s.setSourceCode(script);
        s.setInjectionPoint(QWebEngineScript::DocumentReady);
        s.setWorldId(QWebEngineScript::ApplicationWorld);
        s.setRunsOnSubFrames(false);
        page->scripts().insert(s);
    }
    m_onlineWebView->setGeometry(rect());
    page->setUrlRequestInterceptor(new ResourceCounter(m_resourceLoadDelegate, page));
    connect(page, &QWebEnginePage::authenticationRequired, this, &OnlineWebViewCtrl::askLogin);
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_loadSerial;
        m_errorPage->hide();
        m_failedDomain = QWebEngineLoadingInfo::NoErrorDomain;
        m_failedCode = 0;
        m_certificateProblem.clear();
        m_resourceLoadDelegate.clearResourceCount();
        if (webViewLoadStart)
            webViewLoadStart();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            m_resourceLoadDelegate.didFinishLoading(info.url().toString());
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_failedURL = info.url();
            m_failedDomain = info.errorDomain();
            m_failedCode = info.errorCode();
            m_resourceLoadDelegate.didFailLoading(info.url().toString(), info.errorString());
            // A load the user or a following page stopped is no failure to explain, nor one that
            // goes on to the maker's home page. The engine may tell this before or after
            // loadFinished.
            constexpr int Aborted = -3;
            if (m_failedCode != Aborted && !fallsBackHome())
                explainFailure(m_loadSerial);
            m_resourceLoadDelegate.clearResourceCount();
        }
    });
    connect(page, &QWebEnginePage::loadFinished, this, &OnlineWebViewCtrl::loadFinished);
    connect(page, &QWebEnginePage::titleChanged, this, &OnlineWebViewCtrl::titleChanged);
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!url.isEmpty() && updateWebViewURL)
            updateWebViewURL(url.toString(), QString());
        if (updateWebViewIBActions)
            updateWebViewIBActions();
    });
    m_onlineWebView->show();
}

void OnlineWebViewCtrl::askLogin(const QUrl &site, QAuthenticator *login)
{
    // The engine sends a login nobody filled in as an empty one, and the site's next 401 asks
    // again, dozens of times: a question not answered with a user name refuses the challenge,
    // and the site's own 401 page is shown.
    const bool sameOrigin = site.scheme() == m_entered.scheme() && site.host() == m_entered.host() && site.port() == m_entered.port();
    SiteLoginDialog dialog(site, login->realm(), sameOrigin ? m_entered.userName() : QString(), window());
    NSWindowCommon::moveToWindowCenter(&dialog, window());
    QPointer<OnlineWebViewCtrl> self(this);
    const bool given = dialog.exec() == QDialog::Accepted && !dialog.userName().isEmpty();
    if (!given || !self) {
        *login = QAuthenticator();
        return;
    }
    login->setUser(dialog.userName());
    login->setPassword(dialog.password());
    // Download hands the page on with the login the user gave its site, as with a typed one.
    if (sameOrigin) {
        m_entered.setUserName(dialog.userName());
        m_entered.setPassword(dialog.password());
    }
    if (loginGiven)
        loginGiven(site, dialog.userName(), dialog.password());
}

void OnlineWebViewCtrl::explainFailure(int serial)
{
    const auto show = [this] {
        m_errorPage->showFailure(m_failedURL, m_failedDomain, m_failedCode, m_certificateProblem);
        emit failureJudged(true);
    };
    if (m_failedDomain != QWebEngineLoadingInfo::HttpStatusCodeDomain || !m_onlineWebView) {
        show();
        return;
    }
    // A site that answered an error with a page of its own: the view shows that page. Our
    // sentence stands only where the site sent nothing to show.
    QPointer<OnlineWebViewCtrl> self(this);
    m_onlineWebView->page()->runJavaScript(
        QStringLiteral("(function(){var b=document.body;if(!b)return 0;"
                       "return b.innerText.trim().length+b.querySelectorAll('img,svg,video,canvas,iframe,object,embed').length;})()"),
        QWebEngineScript::ApplicationWorld, [self, serial, show](const QVariant &shown) {
            if (!self || serial != self->m_loadSerial)
                return;
            if (shown.toInt() <= 0)
                show();
            else
                emit self->failureJudged(false);
        });
}

void OnlineWebViewCtrl::unInitWebView()
{
    if (!m_onlineWebView)
        return;
    m_onlineWebView->page()->disconnect(this);
    m_onlineWebView->stop();
    delete m_onlineWebView.data();
    m_onlineWebView = nullptr;
    m_curWebURL.clear();
    m_curWebTitle.clear();
    m_entered.clear();
    m_errorPage->hide();
    m_resourceLoadDelegate.clearResourceCount();
}

void OnlineWebViewCtrl::loadURL(const QString &text)
{
    if (text.isEmpty() || !NSStringURL::isValidURL(text)) {
        ScribletLogError(QStringLiteral("loadURL isNotValidURL:%1").arg(text));
        return;
    }
    initWebView();
    m_curWebURL = browserURL(text);
    m_fellBack = false;
    const QUrl url(m_curWebURL);
    m_entered = url;
    if (url.isValid())
        loadRequest(url);
    if (collectOnlineEnterSite)
        collectOnlineEnterSite(m_curWebURL);
}

void OnlineWebViewCtrl::openDropped(const QString &text)
{
    const QString address = DownloadURLRules::droppedAddress(text);
    QString why = text.trimmed().isEmpty() ? MainBundle::localizedString("Nothing could be read from it: the program it was dragged from did not give it.")
                  : address.isEmpty()      ? MainBundle::localizedString("It is not the address of a web page (http or https with a site's name).")
                                           : DownloadURLRules::refusalReason(address);
    if (why.isEmpty()) {
        loadURL(address);
        return;
    }
    ScribletLogError(QStringLiteral("dropped on the browser, refused: %1").arg(AddressMask::masked(text.left(200))));
    MGMessageBox::warning(MainBundle::localizedString("The dropped address was not opened."), QString(), why, MainBundle::localizedString("OK"), QImage(),
                          window() ? window()->frameGeometry() : QRect());
}

QString OnlineWebViewCtrl::pageAddress() const
{
    QUrl page = m_onlineWebView ? m_onlineWebView->url() : QUrl();
    if (page.isEmpty())
        page = QUrl(m_curWebURL);
    if (page.isEmpty())
        return {};
    const bool sameOrigin = page.scheme().compare(m_entered.scheme(), Qt::CaseInsensitive) == 0
                            && page.host().compare(m_entered.host(), Qt::CaseInsensitive) == 0
                            && page.port(page.scheme() == QLatin1String("https") ? 443 : 80)
                                   == m_entered.port(m_entered.scheme() == QLatin1String("https") ? 443 : 80);
    if (page.userInfo().isEmpty() && sameOrigin && !m_entered.userInfo().isEmpty())
        page.setUserInfo(m_entered.userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
    return page.toString(QUrl::FullyEncoded);
}

void OnlineWebViewCtrl::loadRequest(const QUrl &url)
{
    initWebView();
    if (updateWebViewURL)
        updateWebViewURL(url.toString(), QString());
    m_onlineWebView->load(url);
}

void OnlineWebViewCtrl::loadFinished(bool ok)
{
    if (ok) {
        if (webViewLoadFinish)
            webViewLoadFinish(true);
        return;
    }
    // A first page that fails falls back to the maker's home page, once.
    if (fallsBackHome()) {
        m_fellBack = true;
        loadRequest(QUrl(browserURL(MainBundle::infoString(QStringLiteral("HomePageURL")))));
        return;
    }
    if (webViewLoadFailed)
        webViewLoadFailed();
}

bool OnlineWebViewCtrl::fallsBackHome() const
{
    const QString home = MainBundle::infoString(QStringLiteral("HomePageURL"));
    // A site that answered with an error is no failed first page: its answer is shown or explained.
    return m_curWebTitle.isEmpty() && !m_fellBack && m_failedDomain != QWebEngineLoadingInfo::HttpStatusCodeDomain && !home.isEmpty() && NSStringURL::isValidURL(home);
}

void OnlineWebViewCtrl::titleChanged(const QString &title)
{
    const QString url = m_onlineWebView ? m_onlineWebView->url().toString() : QString();
    if (!url.isEmpty())
        m_curWebURL = url;
    m_curWebTitle = title;
    if (updateWebViewURL)
        updateWebViewURL(url, title);
    if (webViewLoadFinish)
        webViewLoadFinish(false);
}

void OnlineWebViewCtrl::goBack()
{
    if (canGoBack()) {
        m_onlineWebView->back();
        ScribletLogInfo(QStringLiteral("can go back"));
    }
}

void OnlineWebViewCtrl::goForward()
{
    if (canGoForward()) {
        m_onlineWebView->forward();
        ScribletLogInfo(QStringLiteral("can go Forward"));
    }
}

void OnlineWebViewCtrl::fresh()
{
    if (!m_onlineWebView)
        return;
    m_onlineWebView->stop();
    m_onlineWebView->reload();
}

bool OnlineWebViewCtrl::canGoBack() const
{
    return m_onlineWebView && m_onlineWebView->history()->canGoBack();
}

bool OnlineWebViewCtrl::canGoForward() const
{
    return m_onlineWebView && m_onlineWebView->history()->canGoForward();
}

void OnlineWebViewCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_onlineWebView)
        m_onlineWebView->setGeometry(rect());
    m_errorPage->setGeometry(rect());
}
