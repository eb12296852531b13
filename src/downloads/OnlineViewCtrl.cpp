/*
 * Builds the Online page: a white toolbar with four navigation buttons, the address field and a
 * Download button, over a body that shows either the site grid or the browser controller. Each of
 * these two is made on first show and then kept. Browser callbacks enable the buttons and fill the
 * address bar. The bar shows the address without its password, while m_shownAddress keeps the full
 * form. After every load or title change, a script looks for media tags and decides whether
 * Download shows. m_checkSerial is raised by anything that makes a pending check stale, so only
 * the latest answer acts.
 */
#include "downloads/OnlineViewCtrl.h"

#include "controls/MGHoverButton.h"
#include "downloads/NavSiteViewCtrl.h"
#include "downloads/SiteNodeData.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "platform/AddressBlanks.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "shell/NSStringURL.h"
#include "shell/UIManager.h"
#include "shell/UIStyle.h"
#include "shell/WKDataColleciton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// Makes a 30 by 30 hover button themed from four comma-separated slice names, with a localized
// tooltip. When the theme yields no normal slice, the button's title falls back to the tooltip's
// first letter, so "Home" gives "H".
MGHoverButton *toolButton(QWidget *parent, const char *slices, const char *tip)
{
    auto *b = new MGHoverButton(parent);
    b->setFixedSize(30, 30);
    UIManager::setupHoverButtonThemeInMain(b, UIStyle::styleWithSliceToolTip(QString::fromLatin1(slices), MainBundle::localizedString(tip)));
    b->setToolTip(MainBundle::localizedString(tip));
    if (b->normalSliceName().isEmpty())
        b->setTitle(MainBundle::localizedString(tip).left(1));
    return b;
}

} // namespace

// Order matters here: disEnableWebViewAction needs the buttons built, and showNavSiteView needs
// m_viewBody and its layout.
OnlineViewCtrl::OnlineViewCtrl(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("OnlineViewCtrl"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("onlineToolRow"));
    // The same head as the Download page: white, 56 high, one thin line below.
    bar->setFixedHeight(56);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#onlineToolRow { background: #FFFFFF; border-bottom: 1px solid #E1E5E8; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(6);
    m_btnHome = toolButton(bar, "mainform-480,mainform-481,mainform-482,mainform-483", "Home");
    m_btnBack = toolButton(bar, "mainform-513,mainform-514,mainform-515,mainform-516", "Back");
    m_btnForward = toolButton(bar, "mainform-535,mainform-536,mainform-537,mainform-538", "Forward");
    m_btnFresh = toolButton(bar, "mainform-557,mainform-558,mainform-559,mainform-560", "Refresh");
    m_edtURLBrowser = new QLineEdit(bar);
    m_edtURLBrowser->setObjectName(QStringLiteral("addressField"));
    m_edtURLBrowser->setPlaceholderText(MainBundle::localizedString("Paste or enter URL"));
    m_edtURLBrowser->setFixedHeight(34);
    m_edtURLBrowser->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #F5F7F8; border: 1px solid #DCE1E5; border-radius: 17px; padding: 0 14px; color: #222222; }"
        "QLineEdit:focus { background: #FFFFFF; border-color: #20C05B; }"));
    m_btnDownload = new MGHoverButton(bar);
    m_btnDownload->setObjectName(QStringLiteral("onlineDownloadButton"));
    m_btnDownload->setTitle(MainBundle::localizedString("Download"));
    m_btnDownload->setButtonDisplayType(MGHoverButton::DisplayAccentText);
    m_btnDownload->setMinimumSize(110, 34);
    // The navigation buttons sit at the left, the address field takes all spare width (stretch 1),
    // and Download sits at the right.
    for (QWidget *w : {static_cast<QWidget *>(m_btnHome), static_cast<QWidget *>(m_btnBack),
                       static_cast<QWidget *>(m_btnForward), static_cast<QWidget *>(m_btnFresh)})
        row->addWidget(w);
    row->addSpacing(6);
    row->addWidget(m_edtURLBrowser, 1);
    row->addSpacing(6);
    row->addWidget(m_btnDownload);
    root->addWidget(bar);
    m_viewBody = new QWidget(this);
    m_viewBody->setObjectName(QStringLiteral("onlineBody"));
    auto *bodyLayout = new QVBoxLayout(m_viewBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_viewBody, 1);

    connect(m_btnHome, &QAbstractButton::clicked, this, &OnlineViewCtrl::homeClick);
    connect(m_btnBack, &QAbstractButton::clicked, this, &OnlineViewCtrl::backClick);
    connect(m_btnForward, &QAbstractButton::clicked, this, &OnlineViewCtrl::forwardClick);
    connect(m_btnFresh, &QAbstractButton::clicked, this, &OnlineViewCtrl::freshClick);
    connect(m_btnDownload, &QAbstractButton::clicked, this, &OnlineViewCtrl::downloadClick);
    // The result of addressEntered is dropped, so invalid text just stays in the field for
    // editing.
    connect(m_edtURLBrowser, &QLineEdit::returnPressed, this, [this] { addressEntered(); });

    disEnableWebViewAction();
    showNavSiteView();
}

OnlineViewCtrl::~OnlineViewCtrl()
{
    // A web page answers its pending script calls while it is destroyed. Destroy the browser
    // now, while every member still stands, and let no answer reach the buttons.
    ++m_checkSerial;
    delete m_onlineWebCtrl.data();
    // The grid is a child of m_viewBody and is destroyed after this body runs, so its callbacks
    // are cleared first to keep it from calling into this object.
    if (m_navSiteViewCtrl) {
        m_navSiteViewCtrl->siteNodeDidClick = nullptr;
        m_navSiteViewCtrl->siteNodeDidChange = nullptr;
    }
}

OnlineWebViewCtrl *OnlineViewCtrl::webCtrl() const
{
    return m_onlineWebCtrl;
}

NavSiteViewCtrl *OnlineViewCtrl::navSiteCtrl() const
{
    return m_navSiteViewCtrl;
}

// QRect(10, 20, 40, 40) gives "{{10, 20}, {40, 40}}".
QString OnlineViewCtrl::rectText(const QRect &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every direct child other than face is taken out of the layout and hidden, but stays owned by
// m_viewBody and keeps its state. The index check adds face only once.
void OnlineViewCtrl::switchView(QWidget *face)
{
    for (QWidget *child : m_viewBody->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != face) {
            m_viewBody->layout()->removeWidget(child);
            child->hide();
        }
    }
    if (m_viewBody->layout()->indexOf(face) < 0)
        m_viewBody->layout()->addWidget(face);
    face->show();
}

void OnlineViewCtrl::showNavSiteView()
{
    // Only the click callback is wired; the grid is asked to refresh each time it is shown.
    if (!m_navSiteViewCtrl) {
        m_navSiteViewCtrl = new NavSiteViewCtrl(m_defaults, m_viewBody);
        m_navSiteViewCtrl->siteNodeDidClick = [this](const SiteNodePtr &n) { siteNodeDidClick(n); };
    }
    m_curOnlinePage = NavSiteFace;
    switchView(m_navSiteViewCtrl);
    m_navSiteViewCtrl->showNavSiteView();
}

void OnlineViewCtrl::showOnlineWebView()
{
    // Callbacks are wired once, when the controller is made. unInitWebView later drops only its
    // inner view, so the controller and these callbacks last until destruction.
    if (!m_onlineWebCtrl) {
        m_onlineWebCtrl = new OnlineWebViewCtrl(m_viewBody);
        m_onlineWebCtrl->webViewLoadStart = [this] { webViewLoadStart(); };
        m_onlineWebCtrl->webViewLoadFinish = [this](bool main) { webViewLoadFinish(main); };
        m_onlineWebCtrl->webViewLoadFailed = [this] { webViewLoadFailed(); };
        m_onlineWebCtrl->updateWebViewURL = [this](const QString &u, const QString &t) { updateWebViewURL(u, t); };
        m_onlineWebCtrl->updateWebViewIBActions = [this] { updateWebViewIBActions(); };
        m_onlineWebCtrl->collectOnlineEnterSite = [](const QString &site) { WKDataColleciton::share().collectOnlineEnterSite(site); };
        m_onlineWebCtrl->loginGiven = [this](const QUrl &site, const QString &user, const QString &password) {
            keepTileLogin(site, user, password);
        };
    }
    m_curOnlinePage = BrowserFace;
    switchView(m_onlineWebCtrl);
}

void OnlineViewCtrl::siteNodeDidClick(const SiteNodePtr &node)
{
    // A node without a site URL is ignored. The node is kept weakly, and its login URL, not its
    // site URL, is loaded.
    if (node && !node->siteURL().isEmpty()) {
        m_openedSite = node;
        showOnlineWebView();
        m_onlineWebCtrl->loadURL(node->loginURL());
    }
}

bool OnlineViewCtrl::addressEntered()
{
    QString text = AddressBlanks::trimmed(m_edtURLBrowser->text());
    // The address shown, entered again, is the page's own with the password it was shown without.
    if (!m_shownAddress.isEmpty() && text == QUrl(m_shownAddress).toString(QUrl::RemovePassword))
        text = m_shownAddress;
    // Invalid text changes nothing: the tile link and the current page stay as they were.
    if (!NSStringURL::isValidURL(text))
        return false;
    // Entered: the bar follows the page again, until the user edits it.
    m_edtURLBrowser->setModified(false);
    // A typed address ends the link to a tile, so logins given from now on are not stored on it.
    m_openedSite.reset();
    showOnlineWebView();
    m_onlineWebCtrl->loadURL(text);
    return true;
}

// This is the state with no page loaded: no history and no refresh, and Download is hidden until a
// check says the page holds media.
void OnlineViewCtrl::disEnableWebViewAction()
{
    m_btnBack->setEnabled(false);
    m_btnForward->setEnabled(false);
    m_btnFresh->setEnabled(false);
    m_btnDownload->hide();
}

// Ignored on the grid face. Raising the serial drops any pending media answer, and unInitWebView
// discards the view and its history before the grid returns.
void OnlineViewCtrl::homeClick()
{
    if (m_curOnlinePage != BrowserFace)
        return;
    ++m_checkSerial;
    m_openedSite.reset();
    if (m_onlineWebCtrl)
        m_onlineWebCtrl->unInitWebView();
    disEnableWebViewAction();
    m_edtURLBrowser->clear();
    showNavSiteView();
}

// Before the browser is made, this does nothing; the same holds for forward and refresh.
void OnlineViewCtrl::backClick()
{
    if (m_onlineWebCtrl)
        m_onlineWebCtrl->goBack();
}

void OnlineViewCtrl::forwardClick()
{
    if (m_onlineWebCtrl)
        m_onlineWebCtrl->goForward();
}

void OnlineViewCtrl::freshClick()
{
    if (m_onlineWebCtrl)
        m_onlineWebCtrl->fresh();
}

void OnlineViewCtrl::downloadClick()
{
    // The page shown, as a pasted address would give it: with the login the user entered (the
    // field may still hold the text as typed, without a scheme).
    const QString page = m_curOnlinePage == BrowserFace && m_onlineWebCtrl ? m_onlineWebCtrl->pageAddress() : QString();
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.post(NotificationNames::DragURLToMainApp, page.isEmpty() ? m_edtURLBrowser->text() : page);
    // The second notice carries no object, only the fly-in rectangle under "AminFrame" in
    // rectText's form.
    nc.post(NotificationNames::OnlineDownloadedFinishNotification, QVariant(),
            {{QStringLiteral("AminFrame"), rectText(animationFrame())}});
}

QRect OnlineViewCtrl::animationFrame() const
{
    // The main window reads "AminFrame" with y counted up from its bottom edge and the
    // rectangle's origin at its lower left: the button's lower left corner, 40 by 40.
    const QWidget *host = window();
    // For example, with a window 600 high and the button at (500, 10) and 34 high, the lower left
    // corner is (500, 44). That gives y = 600 - 44 = 556 and the rectangle QRect(500, 556, 40,
    // 40).
    const QPoint lowerLeft = m_btnDownload->mapTo(host, QPoint(0, m_btnDownload->height()));
    return QRect(lowerLeft.x(), host->height() - lowerLeft.y(), 40, 40);
}

void OnlineViewCtrl::hasVideoHTMLTag(std::function<void(bool)> answer)
{
    QWebEngineView *view = m_onlineWebCtrl ? m_onlineWebCtrl->webView() : nullptr;
    QPointer<OnlineViewCtrl> self(this);
    // The answer is false with no web view, or when NSStringURL::isFirstDomain holds for the
    // field's trimmed text.
    if (!view || NSStringURL::isFirstDomain(NSStringURL::trimURL(m_edtURLBrowser->text()))) {
        // Answered later like the page's own answer, so callers see one order either way.
        QTimer::singleShot(0, this, [answer] { answer(false); });
        return;
    }
    // Reads the whole document's HTML in the application's own script world. The test is a plain
    // substring search for "video", "embed" or "object", so these words anywhere in the markup or
    // text count. If the controller is gone by then, no answer is given.
    view->page()->runJavaScript(QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"),
                                QWebEngineScript::ApplicationWorld, [self, answer](const QVariant &v) {
                                    if (!self)
                                        return;
                                    const QString html = v.toString();
                                    answer(html.contains(QLatin1String("video")) || html.contains(QLatin1String("embed")) ||
                                           html.contains(QLatin1String("object")));
                                });
}

// Download stays hidden until this load's check answers. Refresh is enabled as soon as any load
// starts.
void OnlineViewCtrl::webViewLoadStart()
{
    m_btnDownload->hide();
    m_btnFresh->setEnabled(true);
}

void OnlineViewCtrl::webViewLoadFinish(bool mainFrame)
{
    // mainFrame is true only for a finished load; a title change passes false. That reruns the
    // check but leaves the back and forward buttons and the load statistics as they are.
    if (mainFrame) {
        updateWebViewIBActions();
        WKDataColleciton::share().collectOnlineComplete(true);
    }
    // Only the answer to the latest question counts.
    const int serial = ++m_checkSerial;
    hasVideoHTMLTag([this, serial](bool media) {
        if (serial != m_checkSerial)
            return;
        m_btnDownload->setVisible(media);
        emit mediaCheckDone(media);
    });
}

void OnlineViewCtrl::webViewLoadFailed()
{
    // A failed load leaves Download hidden even if an earlier check answers later.
    ++m_checkSerial;
    m_btnDownload->hide();
    WKDataColleciton::share().collectOnlineComplete(false);
}

void OnlineViewCtrl::updateWebViewURL(const QString &url, const QString &)
{
    // While the user is editing (focus and unsaved edits), page addresses do not overwrite the
    // field. addressEntered clears the modified flag, so the bar follows the page again after
    // Enter.
    if (url.isEmpty() || (m_edtURLBrowser->hasFocus() && m_edtURLBrowser->isModified()))
        return;
    // The web view's address holds the password the user entered: the bar shows it without, as
    // anyone behind the user may read the bar.
    m_shownAddress = url;
    m_edtURLBrowser->setText(QUrl(url).toString(QUrl::RemovePassword));
}

void OnlineViewCtrl::updateWebViewIBActions()
{
    // With no browser, both buttons are disabled.
    m_btnBack->setEnabled(m_onlineWebCtrl && m_onlineWebCtrl->canGoBack());
    m_btnForward->setEnabled(m_onlineWebCtrl && m_onlineWebCtrl->canGoForward());
}

void OnlineViewCtrl::keepTileLogin(const QUrl &site, const QString &user, const QString &password)
{
    // The lock fails once the tile has been removed, and then the login is not kept.
    const SiteNodePtr node = m_openedSite.lock();
    if (!node || !node->hasAddress() || !m_navSiteViewCtrl)
        return;
    // Only a login for the tile's own scheme, host and port: a page it led to elsewhere keeps its own.
    const QUrl tile(OnlineWebViewCtrl::browserURL(node->siteURL()));
    const auto port = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    if (tile.scheme().compare(site.scheme(), Qt::CaseInsensitive) != 0 || tile.host().compare(site.host(), Qt::CaseInsensitive) != 0 || port(tile) != port(site))
        return;
    // The tile takes the login, and the grid is told which tile changed.
    node->setLogin(user, password);
    m_navSiteViewCtrl->siteNodeDidChangeFromTile(node);
}
