#include "reelgrab/QVWebPageSniffer.h"

#include "reelgrab/Func.h"
#include "reelgrab/QVPageProbes.h"
#include "reelgrab/QVPageScripts.h"
#include "reelgrab/QVPageWatchingPage.h"
#include "reelgrab/QVWebRequestWatcher.h"
#include "reelgrab/QVWorkerBytes.h"
#include "reelgrab/WebSnifferWire.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QNetworkCookie>
#include <QPointer>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace {

QByteArray pngOf(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

QVWebPageSniffer::QVWebPageSniffer()
    : m_profile(std::make_unique<QWebEngineProfile>()), // off the record: nothing kept on disk
      m_watcher(std::make_unique<QVWebRequestWatcher>(this)), m_probes(std::make_unique<QVPageProbes>())
{
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(m_watcher.get());
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { m_probes->cookieChanged(cookie, false); });
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { m_probes->cookieChanged(cookie, true); });
    // What the probes tell goes to whoever listens now: stop() leaves nobody.
    m_probes->onActivity = [this]() { activity(); };
    m_probes->onResponse = [this](const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head) {
        if (onResponse)
            onResponse(url, mime, length, ext, head);
    };
    m_probes->onNamed = [this](const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head) {
        if (onNamed)
            onNamed(url, mime, length, ext, head);
    };
    m_probes->onCookie = [this](const QNetworkCookie &cookie, bool removed) {
        if (onCookie)
            onCookie(cookie, removed);
    };
    m_workerBytes = std::make_unique<QVWorkerBytes>(
        [this](const QString &script, std::function<void(const QVariant &)> answer) { runInPage(script, std::move(answer)); },
        [this]() { return m_loadRun; }, m_probes.get());
    m_workerBytes->onBytes = [this](const QString &url, const QString &name, const QString &mime, qint64 length, const QByteArray &head,
                                    const QString &why) {
        if (onWorkerBytes)
            onWorkerBytes(url, name, mime, length, head, why);
    };
    m_page = std::make_unique<QVPageWatchingPage>(
        m_profile.get(),
        [this](const QString &keySystem) {
            if (onKeySystem && m_keySystemEvents < WebSnifferWire::MaxKeySystemEvents) {
                ++m_keySystemEvents;
                onKeySystem(keySystem.left(WebSnifferWire::MaxKeySystemLength));
            }
        },
        [this]() { readElements(); }, [this]() { sourceChanged(); });
    // A page with no view of a size draws no frames (its animation-frame callbacks never run)
    // and is throttled as a hidden tab: it gets one, on a platform that shows it nowhere.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_view = std::make_unique<QWebEngineView>();
        m_view->setPage(m_page.get());
        m_view->resize(ViewWidth, ViewHeight);
        m_view->show();
    }
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    m_page->setAudioMuted(true);
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, true);
    connect(m_page.get(), &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        // Until the page has loaded, and for a page without <title>, the title is its address.
        if (onTitle && m_loaded && !title.isEmpty() && !isAddressLike(title))
            onTitle(title);
    });
    connect(m_page.get(), &QWebEnginePage::iconChanged, this, [this](const QIcon &icon) {
        if (onIcon && !icon.isNull()) {
            const QByteArray png = pngOf(icon.pixmap(QSize(64, 64)).toImage());
            if (!png.isEmpty())
                onIcon(png);
        }
    });
    connect(m_page.get(), &QWebEnginePage::loadProgress, this, [this](int percent) {
        activity();
        if (onProgress)
            onProgress(percent);
    });
    m_settleCheck.setInterval(250);
    connect(&m_settleCheck, &QTimer::timeout, this, &QVWebPageSniffer::checkSettled);
    m_quietCheck.setInterval(QuietCheckMs);
    connect(&m_quietCheck, &QTimer::timeout, this, &QVWebPageSniffer::checkQuiet);
    // A player that fetches nothing before play names its media only in the document.
    m_documentReads.setInterval(ReadDocumentMs);
    connect(&m_documentReads, &QTimer::timeout, this, &QVWebPageSniffer::readDocument);
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_warming) {
            m_warming = false;
            if (onReady)
                onReady();
            if (!m_waitingUrl.isEmpty())
                startLoad(std::exchange(m_waitingUrl, QString()), std::exchange(m_waitingAgent, QString()));
            return;
        }
        activity();
        if (!m_loadEnded) {
            m_sinceLoad.start();
            Func(FuncLogDebug, QStringLiteral("page run +%1 ms: loaded").arg(m_sinceStart.elapsed()));
        }
        m_loadEnded = true;
        if (ok && !m_loaded) {
            m_loaded = true;
            const QString title = m_page->title();
            if (onTitle && !title.isEmpty() && !isAddressLike(title))
                onTitle(title);
        }
        if (!ok && onLoadFailed)
            onLoadFailed(QStringLiteral("the page %1 did not load").arg(m_page->requestedUrl().toString()));
        readDocument();
    });
}

QVWebPageSniffer::~QVWebPageSniffer()
{
    stop();
    m_view.reset(); // before the page it shows
    m_page.reset(); // before its profile
    m_profile.reset();
}

void QVWebPageSniffer::warmUp()
{
    if (m_warming || m_loadRun > 0)
        return;
    m_warming = true;
    // The renderer started for the blank page is the one the page's load then takes.
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void QVWebPageSniffer::load(const QString &pageUrl, const QString &userAgent)
{
    // A load that replaced the blank one would end it as a failure the page would be told of.
    if (m_warming) {
        m_waitingUrl = pageUrl.isEmpty() ? QStringLiteral("about:blank") : pageUrl;
        m_waitingAgent = userAgent;
        return;
    }
    startLoad(pageUrl, userAgent);
}

void QVWebPageSniffer::startLoad(const QString &pageUrl, const QString &userAgent)
{
    if (!userAgent.isEmpty())
        m_profile->setHttpUserAgent(userAgent);
    m_probes->reset(m_profile->httpUserAgent());
    m_valueNames.clear();
    m_elementsNamed = false;
    m_valuesAsked = false;
    m_readingElements = false;
    m_readElementsAgain = false;
    m_settleElements = SettleElements::NotRead;
    m_toldElements.clear();
    m_elementsTold = false;
    m_elementsEvents = 0;
    m_quietTold = false;
    m_lateWaits = false;
    m_workerBytes->reset();
    m_readingQuiet = false;
    m_pendingAtQuietRead = false;
    m_sourceChanges = 0;
    m_stillReads = 0;
    m_quietCheck.start();
    ++m_loadRun;
    m_readingDocument = false;
    m_readAtActivity = m_activityCount - 1; // not read yet
    m_loaded = false;
    m_settled = false;
    m_loadEnded = false;
    m_lastActivity.start();
    m_settleCheck.start();
    m_documentReads.start();
    m_sinceStart.start();
    m_lastHold.clear();
    Func(FuncLogDebug, QStringLiteral("page run: the load begins"));
    m_page->load(QUrl(pageUrl));
}

bool QVWebPageSniffer::isAddressLike(const QString &title) const
{
    const QUrl page = m_page->requestedUrl();
    const QString bare = page.toString(QUrl::RemoveScheme).mid(2);
    return title == page.toString() || title == page.toDisplayString() || title == bare
        || title.startsWith(page.host() + u':') || title.startsWith(page.host() + u'/');
}

void QVWebPageSniffer::activity()
{
    ++m_activityCount;
    m_lastActivity.start();
}

void QVWebPageSniffer::readDocument()
{
    if (m_readingDocument || m_settled || !m_page)
        return;
    m_readingDocument = true;
    m_readStarted.start();
    const quint64 seen = m_activityCount;
    runInPage(QVPageScripts::readDocument(), [this, seen](const QVariant &value) {
        m_readingDocument = false;
        m_readAtActivity = seen;
        const QVariantList parts = value.toList();
        QStringList urls;
        for (const QVariant &v : parts.value(0).toList())
            urls.append(v.toString());
        m_elementsNamed = m_elementsNamed || !urls.isEmpty() || parts.value(2).toBool();
        m_valueNames.clear();
        for (const QVariant &v : parts.value(1).toList())
            m_valueNames.append(v.toString());
        m_probes->documentNames(urls);
    });
}

void QVWebPageSniffer::runInPage(const QString &script, std::function<void(const QVariant &)> answer)
{
    const quint64 run = m_loadRun;
    QPointer<QVWebPageSniffer> self(this);
    m_page->runJavaScript(script, [self, run, answer = std::move(answer)](const QVariant &value) {
        if (self && run == self->m_loadRun)
            answer(value);
    });
}

void QVWebPageSniffer::readElements()
{
    if (!m_page || !onElements)
        return;
    if (m_readingElements) {
        m_readElementsAgain = true;
        return;
    }
    m_readingElements = true;
    runInPage(QVPageScripts::readElements(), [this](const QVariant &value) {
        m_readingElements = false;
        tellElements(value, false);
        if (std::exchange(m_readElementsAgain, false))
            readElements();
    });
}

void QVWebPageSniffer::sourceChanged()
{
    ++m_sourceChanges;
    m_stillReads = 0;
    readElements();
}

void QVWebPageSniffer::checkQuiet()
{
    if ((m_quietTold && !m_lateWaits) || m_settled || m_readingQuiet || !m_page || !m_loadEnded)
        return;
    m_readingQuiet = true;
    const int changes = m_sourceChanges;
    const bool told = m_quietTold;
    runInPage(QVPageScripts::readQuiet(!told),
              [this, changes, told](const QVariant &value) {
                  m_readingQuiet = false;
                  if (told)
                      checkLateWaits(value.toList(), changes);
                  else
                      checkMadePlayers(value.toList(), changes);
              });
}

void QVWebPageSniffer::checkMadePlayers(const QVariantList &parts, int changes)
{
    m_pendingAtQuietRead = parts.size() == 3 && parts[0].toInt() > 0;
    // Something may still make, move or start a player (a request, a short timer, a frame,
    // a play() under way), or a source came while we read: not yet.
    if (m_quietTold || m_settled || parts.size() != 3 || parts[0].toInt() > 0 || changes != m_sourceChanges
        || (m_probes->running() > 0 && fedByBytesAlone(parts[1]))) {
        m_stillReads = 0;
        if (FuncDebugWanted() && !m_quietTold && !m_settled) {
            if (parts.size() == 3 && parts[0].toInt() > 0)
                runInPage(QVPageScripts::readHolding(), [this](const QVariant &v) { tellHold(v.toString()); });
            else
                tellHold(changes != m_sourceChanges ? QStringLiteral("a source changed during the read")
                         : parts.size() != 3        ? QStringLiteral("no answer from the page")
                                                    : QStringLiteral("%1 probes running, an element known by its bytes alone").arg(m_probes->running()));
        }
        return;
    }
    // Still at two reads in a row: what the engine had queued for the page when the first
    // was answered (a source opening, a response's events) has run.
    if (++m_stillReads < StillReads) {
        tellHold(QStringLiteral("a read to confirm the page is still"));
        return;
    }
    Func(FuncLogDebug, QStringLiteral("page run +%1 ms: quiet").arg(m_sinceStart.elapsed()));
    m_quietTold = true;
    m_stillReads = 0;
    m_lateWaits = parts[2].toInt() > 0;
    if (m_lateWaits)
        m_sinceQuiet.start();
    else
        m_quietCheck.stop();
    Func(FuncLogInfo, QStringLiteral("the page has made its players, %1 ms after its load%2")
                          .arg(m_sinceLoad.elapsed())
                          .arg(m_lateWaits ? QStringLiteral("; %1 short waits of a feeding player's file are still to run").arg(parts[2].toInt())
                                           : QString()));
    tellElements(parts[1], true);
    afterWorkerBytes([this, later = m_lateWaits]() {
        if (onQuiet)
            onQuiet(later);
    });
}

void QVWebPageSniffer::tellHold(const QString &hold)
{
    if (hold == m_lastHold)
        return;
    m_lastHold = hold;
    Func(FuncLogDebug, QStringLiteral("page run +%1 ms: held by %2").arg(m_sinceStart.elapsed()).arg(hold));
}

void QVWebPageSniffer::checkLateWaits(const QVariantList &parts, int changes)
{
    if (!m_lateWaits || m_settled)
        return;
    // A wait that runs late on a busy machine, or what it set going (a new source loading),
    // is waited for only so long.
    const bool capped = m_sinceQuiet.elapsed() >= LateWaitsCapMs;
    if (!capped
        && (parts.size() != 3 || parts[2].toInt() > 0 || parts[0].toInt() > 0 || changes != m_sourceChanges)) {
        m_stillReads = 0;
        return;
    }
    if (!capped && ++m_stillReads < StillReads)
        return;
    m_lateWaits = false;
    m_quietCheck.stop();
    Func(FuncLogInfo, QStringLiteral("the feeding player's short waits have run, %1 ms after the page's load").arg(m_sinceLoad.elapsed()));
    tellElements(parts.size() == 3 ? parts[1] : QVariant(), true);
    // The wait may have given the first video an address only the page's worker answers.
    afterWorkerBytes([this]() {
        if (onQuiet)
            onQuiet(false);
    });
}

bool QVWebPageSniffer::fedByBytesAlone(const QVariant &read)
{
    const QVariantList list = read.toList();
    return std::any_of(list.begin(), list.end(), [](const QVariant &item) {
        const QVariantList fields = item.toList();
        return fields.size() >= 12 && fields[0].toString().isEmpty();
    });
}

void QVWebPageSniffer::readElementsAtSettle()
{
    m_settleElements = SettleElements::Reading;
    m_settleElementsRead.start();
    runInPage(QVPageScripts::readElements(), [this](const QVariant &value) {
        if (m_settleElements != SettleElements::Reading)
            return;
        m_settleElements = SettleElements::Told;
        tellElements(value, true);
        checkSettled();
    });
}

void QVWebPageSniffer::tellElements(const QVariant &read, bool always)
{
    // An unanswered read at settle tells what was last known.
    QList<MediaElement> elements = read.isValid() ? QList<MediaElement>() : m_toldElements;
    QList<std::pair<qsizetype, QVPageProbes::FedHead>> unknown;
    const QVariantList list = read.toList();
    for (const QVariant &item : list) {
        const QVariantList fields = item.toList();
        if (fields.size() < 10 || elements.size() >= WebSnifferWire::MaxElements)
            continue;
        MediaElement e;
        e.address = fields[0].toString();
        e.audio = fields[1].toBool();
        e.paused = fields[2].toBool();
        e.autoplay = fields[3].toBool();
        e.ended = fields[4].toBool();
        e.failed = fields[5].toBool();
        e.keys = fields[6].toBool();
        e.readyState = std::clamp(fields[7].toInt(), 0, 4);
        e.currentTime = std::max(0.0, fields[8].toDouble());
        e.together = std::max(0, fields[9].toInt());
        e.live = fields.size() >= 14 && fields[13].toBool();
        if (e.address.isEmpty() && fields.size() >= 12 && !fields[10].toString().isEmpty())
            unknown.append({elements.size(), QVPageProbes::FedHead{QByteArray::fromHex(fields[10].toString().toLatin1()),
                                                                   fields.size() >= 13 ? fields[12].toLongLong() : -1, fields[11].toLongLong()}});
        elements.append(e);
    }
    // Fed by a road the page does not show: known by the bytes, once every element that
    // plays by address is known.
    QSet<QString> addressed;
    for (const MediaElement &e : std::as_const(elements))
        if (!e.address.isEmpty())
            addressed.insert(e.address);
    for (const auto &[index, fed] : std::as_const(unknown))
        elements[index].address = m_probes->fetchedWithHead(fed, addressed);
    // The time a playing element has reached changes at every read: it alone is no news.
    auto same = [](const MediaElement &a, const MediaElement &b) {
        return a.address == b.address && a.audio == b.audio && a.paused == b.paused && a.autoplay == b.autoplay
               && a.ended == b.ended && a.failed == b.failed && a.keys == b.keys && a.readyState == b.readyState
               && a.together == b.together && a.live == b.live;
    };
    const bool changed = !m_elementsTold || elements.size() != m_toldElements.size()
                         || !std::equal(elements.begin(), elements.end(), m_toldElements.begin(), same);
    // The last record a run may write is kept for the one at settle.
    const int room = WebSnifferWire::MaxElementsEvents - (always ? 0 : 1);
    if (!onElements || (!always && !changed) || m_elementsEvents >= room)
        return;
    ++m_elementsEvents;
    m_elementsTold = true;
    m_toldElements = elements;
    onElements(elements);
}

void QVWebPageSniffer::checkSettled()
{
    // Loaded, no probe waiting for its answer, and no request for a while: a player that was
    // going to ask for its media has done so.
    if (m_settled || !m_loadEnded || m_probes->running() > 0 || m_lastActivity.elapsed() < qint64(QVMediaSniffer::IdleSeconds * 1000))
        return;
    // A player library or a manifest still on its way asks for nothing more until it has come:
    // the network looks idle while its body arrives. A request that never ends is waited for
    // only so long.
    if (!m_quietTold && m_pendingAtQuietRead && m_lastActivity.elapsed() < PendingHoldMs)
        return;
    // What the document names once the page is quiet is what it would play: read it once more
    // unless a read began after the last request. Asking for what it names is no activity of
    // the page's, so those answers do not hold it open longer.
    if (m_readAtActivity != m_activityCount) {
        if (!m_readingDocument || m_readStarted.elapsed() < ReadDocumentTimeoutMs) {
            readDocument();
            return;
        }
        Func(FuncLogError, QStringLiteral("the page's document did not answer within %1 ms").arg(ReadDocumentTimeoutMs));
        ++m_loadRun; // its answer, should it come, is not taken
    }
    // A page whose elements name nothing may still hold the address it would play as a value
    // (a field or a data attribute its script reads on a click): its last word, asked for once.
    if (!m_valuesAsked && !m_elementsNamed && !m_valueNames.isEmpty()) {
        m_valuesAsked = true;
        Func(FuncLogInfo, QStringLiteral("no element of the page names a medium; asking for the %1 addresses its values hold").arg(m_valueNames.size()));
        m_probes->documentNames(m_valueNames);
        if (m_probes->running() > 0)
            return;
    }
    // What the page's media elements do as it settles is told last, whatever it says.
    if (m_settleElements != SettleElements::Told) {
        if (m_settleElements == SettleElements::NotRead) {
            readElementsAtSettle();
            return;
        }
        if (m_settleElementsRead.elapsed() < ReadDocumentTimeoutMs)
            return;
        Func(FuncLogError, QStringLiteral("the page's media elements did not answer within %1 ms").arg(ReadDocumentTimeoutMs));
        m_settleElements = SettleElements::Told;
        tellElements(QVariant(), true);
    }
    if (!m_workerBytes->doneFor(QVMediaSniffer::playedAddress(m_toldElements))) {
        if (!m_workerBytes->taking())
            afterWorkerBytes([this]() { checkSettled(); });
        return;
    }
    m_settled = true;
    m_settleCheck.stop();
    m_quietCheck.stop();
    m_documentReads.stop();
    if (onSettled)
        onSettled();
}

void QVWebPageSniffer::afterWorkerBytes(std::function<void()> then)
{
    m_workerBytes->after(QVMediaSniffer::playedAddress(m_toldElements), onWorkerBytes ? m_bytesFolder : QString(), std::move(then));
}

void QVWebPageSniffer::stop()
{
    m_settleCheck.stop();
    m_quietCheck.stop();
    onQuiet = nullptr;
    onWorkerBytes = nullptr;
    m_documentReads.stop();
    ++m_loadRun;
    onProgress = nullptr;
    onSettled = nullptr;
    onResponse = nullptr;
    onNamed = nullptr;
    onTitle = nullptr;
    onIcon = nullptr;
    onLoadFailed = nullptr;
    onCookie = nullptr;
    onElements = nullptr;
    onReady = nullptr;
    m_waitingUrl.clear();
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->setUrl(QUrl(QStringLiteral("about:blank")));
    }
}

void QVWebPageSniffer::requestSeen(const QUrl &url)
{
    m_probes->requestSeen(url);
}
