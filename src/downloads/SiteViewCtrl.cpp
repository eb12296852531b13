/*
 * Runs one tile of the favourites grid: shows a node's picture and title and, for an address that
 * has no picture yet, produces one. Loading covers the picture with a label and starts a timeout.
 * The picture comes from the default site list's cover when the address matches one. Otherwise it
 * comes from an offscreen web view grabbed shortly after its page finishes, or from a lettered
 * placeholder when the shot is blank or time runs out. Each finishing path marks the node loaded,
 * drops the web view and calls siteViewLoadDidFinish, which refreshes the tile and reports through
 * siteNodeDidChange.
 */
#include "downloads/SiteViewCtrl.h"

#include "controls/ElidedLabel.h"
#include "controls/PlainGlyphs.h"
#include "downloads/OnlineWebViewCtrl.h"
#include "downloads/SiteNodeData.h"
#include "downloads/SiteNodeView.h"
#include "platform/log/ScribletLogger.h"
#include "shell/NSStringURL.h"

#include <QAuthenticator>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
int &timeoutMs()
{
    // One value shared by every tile: 20000 ms unless a test sets another.
    static int ms = 20000;
    return ms;
}
} // namespace

void SiteViewCtrl::setLoadTimeoutForTesting(int ms)
{
    // Zero or a negative value restores the 20 s default instead of a timer that would fire at
    // once.
    timeoutMs() = ms > 0 ? ms : 20000;
}

int SiteViewCtrl::loadTimeoutMs()
{
    return timeoutMs();
}

SiteViewCtrl::SiteViewCtrl(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(TileWidth, TileHeight);
    m_siteView = new SiteNodeView(this);
    m_siteView->setGeometry(0, 0, TileWidth, 106);
    // The node view is a child of this widget, so these callbacks that capture this never outlive
    // it.
    m_siteView->action = [this] { pinViewClick(); };
    m_siteView->delAction = [this] { delPinViewClick(); };
    // A pinned site's title is the user's or the page's: text, never markup; a long one ends
    // in "…", whole in its tip.
    m_siteTitleFiled = new ElidedLabel(this);
    m_siteTitleFiled->setGeometry(0, 108, TileWidth, 22);
    m_siteTitleFiled->setAlignment(Qt::AlignCenter);
    m_siteTitleFiled->setStyleSheet(QStringLiteral("color: #3c4650;"));
    m_loadingView = new QLabel(tr("Loading…"), this);
    m_loadingView->setGeometry(0, 0, TileWidth, 106);
    m_loadingView->setAlignment(Qt::AlignCenter);
    m_loadingView->setStyleSheet(QStringLiteral("background: #f4f6f7; color: #8a949c; border: 1px solid #d5dbdf; border-radius: 5px;"));
    m_loadingView->hide();
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // The page never finished: give the tile a placeholder so it can be clicked.
        if (!m_siteNode || m_siteNode->isLoaded())
            return;
        ScribletLogInfo(QStringLiteral("site picture timed out: %1").arg(m_siteNode->siteURL()));
        m_siteNode->setSiteLogo(placeholderImage(m_siteNode->siteTitle()));
        m_siteNode->setLoaded(true);
        // The node is now loaded, so a screenshot that a late loadFinished scheduled returns
        // without touching it.
        unInitWebView();
        siteViewLoadDidFinish();
    });
}

SiteViewCtrl::~SiteViewCtrl()
{
    // Stops and releases the offscreen view if a fetch is still running.
    unInitWebView();
}

QString SiteViewCtrl::titleText() const
{
    return m_siteTitleFiled->text();
}

bool SiteViewCtrl::isLoading() const
{
    return m_siteView->isLoading();
}

void SiteViewCtrl::setSiteNode(const SiteNodePtr &node)
{
    m_siteNode = node;
    // A fetch starts only for an address that has neither a picture nor the loaded mark; a node
    // that is set again after finishing shows its stored logo with no new load.
    if (node && node->hasAddress() && !node->isLoaded() && node->siteLogo().isNull()) {
        startLoading();
        fetchSiteImage();
    }
    freshPinViewImage();
}

void SiteViewCtrl::freshPinViewImage()
{
    m_siteTitleFiled->setText(m_siteNode ? m_siteNode->siteTitle() : QString());
    m_siteView->setImage(m_siteNode ? m_siteNode->siteLogo() : QImage());
}

void SiteViewCtrl::startLoading()
{
    m_loadingView->show();
    m_loadingView->raise();
    m_siteView->setLoading(true);
    // Each start restarts the single-shot timer, so the deadline counts from the latest load.
    m_timeout.start(timeoutMs());
}

void SiteViewCtrl::stopLoading()
{
    m_timeout.stop();
    m_loadingView->hide();
    m_siteView->setLoading(false);
}

void SiteViewCtrl::pinViewClick()
{
    if (!m_siteNode)
        return;
    // A site opens only once its picture is settled. A place that has an address but is not loaded
    // yet ignores the click, and an empty place opens the add dialog only while not loading.
    if (m_siteNode->hasAddress() && m_siteNode->isLoaded()) {
        if (siteNodeDidClick)
            siteNodeDidClick(m_siteNode);
    } else if (!isLoading() && !m_siteNode->hasAddress()) {
        if (runAddDialog)
            runAddDialog(this);
    }
}

void SiteViewCtrl::delPinViewClick()
{
    if (!m_siteNode)
        return;
    // stopLoading cancels the timer, which would otherwise give the emptied place a placeholder,
    // because clear() resets isLoaded.
    unInitWebView();
    stopLoading();
    m_siteNode->clear();
    freshPinViewImage();
    if (siteNodeDidChange)
        siteNodeDidChange(m_siteNode);
}

void SiteViewCtrl::finishEdit(bool cancelled)
{
    // A cancelled edit leaves the tile as it was.
    if (cancelled || !m_siteNode)
        return;
    freshPinViewImage();
    loadSiteNodeInfo();
}

void SiteViewCtrl::loadSiteNodeInfo()
{
    startLoading();
    // The default list is a small resource: looked up here rather than on a pool thread,
    // which keeps the entry touched by one thread only.
    if (loadDefaultSiteNodeInfo())
        siteViewLoadDidFinish();
    else
        fetchSiteImage();
    // Shows the title at once, and the cover too when the default list supplied one.
    freshPinViewImage();
}

bool SiteViewCtrl::loadDefaultSiteNodeInfo()
{
    const QString address = NSStringURL::httpURL(m_siteNode->siteURL());
    for (const QVariant &v : SitesNodeManager::defaultSiteList()) {
        const QVariantMap site = v.toMap();
        if (!NSStringURL::urlCompare(site.value(QStringLiteral("SiteURL")).toString(), address))
            continue;
        const QImage cover = SitesNodeManager::coverPicture(site.value(QStringLiteral("SiteTitle")).toString());
        if (!cover.isNull()) {
            m_siteNode->setSiteLogo(cover);
            m_siteNode->setLoaded(true);
        }
        // The first matching entry ends the search even when it has no cover; isLoaded then stays
        // false and the caller fetches the page.
        break;
    }
    return m_siteNode->isLoaded();
}

void SiteViewCtrl::fetchSiteImage()
{
    if (!m_siteNode || !m_siteNode->hasAddress())
        return;
    // loginURL carries the password kept in memory, so the page loads with the tile's own login.
    const QUrl url(OnlineWebViewCtrl::browserURL(m_siteNode->loginURL()));
    // Here and above, returning early leaves the tile loading until the timeout gives it a
    // placeholder.
    if (!url.isValid())
        return;
    // The view is made once per fetch and reused if another load starts before it is torn down.
    if (!m_webView) {
        // The view paints inside a window that is never put on screen: a shown top-level view
        // appeared on the desktop, full size, until its picture was taken.
        m_offscreen = new QWidget;
        m_offscreen->setAttribute(Qt::WA_DontShowOnScreen);
        // The page is rendered at 1315 by 768 and later scaled down to 151 by 100 by cropImage.
        m_offscreen->resize(1315, 768);
        m_webView = new QWebEngineView(m_offscreen);
        m_webView->resize(1315, 768);
        m_webView->page()->setAudioMuted(true);
        m_webView->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        m_webView->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        m_webView->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        // A failed page is pictured as it is, blank: the engine's own error page would print the
        // address with its password into the picture the settings keep.
        m_webView->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // The engine answers a challenge nobody fills in with an empty login, over and over:
        // the tile's own login went with its address; no other is tried.
        connect(m_webView->page(), &QWebEnginePage::authenticationRequired, this,
                [](const QUrl &, QAuthenticator *login) { *login = QAuthenticator(); });
        // Shown, although WA_DontShowOnScreen keeps it off the desktop, so that the engine lays
        // out and paints the page for grab().
        m_offscreen->show();
        connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
            // A failed load is logged with the address without its password and grabbed at once.
            if (!ok)
                ScribletLogInfo(QStringLiteral("webView:%1").arg(m_siteNode ? m_siteNode->siteURL() : QString()));
            // Give the page a moment to paint before the picture is taken.
            QTimer::singleShot(ok ? 600 : 0, this, [this] { screenshotWebView(); });
        });
    }
    m_webView->load(url);
}

void SiteViewCtrl::screenshotWebView()
{
    // The timeout or a delete may have got there first; then no shot is taken.
    if (!m_webView || !m_siteNode || m_siteNode->isLoaded())
        return;
    const QImage shot = m_webView->grab().toImage();
    // A shot counts as blank when it is all gray and its centre matches its corner, as with a
    // plain white page. A gray page whose centre differs from its corner still counts as a
    // picture.
    const bool blank = shot.isNull() || (shot.allGray() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == shot.pixelColor(0, 0));
    m_siteNode->setSiteLogo(blank ? placeholderImage(m_siteNode->siteTitle()) : cropImage(shot));
    m_siteNode->setLoaded(true);
    unInitWebView();
    siteViewLoadDidFinish();
}

void SiteViewCtrl::siteViewLoadDidFinish()
{
    stopLoading();
    freshPinViewImage();
    if (siteNodeDidChange)
        siteNodeDidChange(m_siteNode);
}

void SiteViewCtrl::unInitWebView()
{
    if (m_webView) {
        // stop() halts the page load. The view is deleted with its offscreen parent, and both
        // pointers are cleared now so no later call reuses them.
        m_webView->stop();
        m_webView = nullptr;
    }
    if (m_offscreen) {
        // Deferred deletion keeps the window alive until control returns to the event loop.
        m_offscreen->deleteLater();
        m_offscreen = nullptr;
    }
}

QImage SiteViewCtrl::cropImage(const QImage &source)
{
    // 151 by 100 with corners of radius 4, two points larger each way than SiteNodeView's 149 by
    // 98 picture place.
    QImage out(151, 100, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 151, 100), 4, 4);
    p.fillPath(path, Qt::white);
    p.setClipPath(path);
    // The whole shot is scaled into the rectangle without keeping its aspect ratio: 1315 by 768 is
    // squeezed to 151 by 100.
    p.drawImage(QRectF(0, 0, 151, 100), source);
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 1));
    // Stroked after clipping is turned off, so the outer half of the outline is not cut away.
    p.drawPath(path);
    return out;
}

QImage SiteViewCtrl::placeholderImage(const QString &title)
{
    QImage out(151, 100, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 151, 100), 4, 4);
    p.fillPath(path, QColor(0xe3, 0xf4, 0xea));
    QFont f = p.font();
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x24, 0x8c, 0x4f));
    // For example, "  example" gives "E", and a blank title gives "?".
    const QString letter = title.trimmed().isEmpty() ? QStringLiteral("?") : title.trimmed().left(1).toUpper();
    PlainGlyphs::drawText(p, QRectF(0, 0, 151, 100), Qt::AlignCenter, letter);
    return out;
}
