#pragma once

#include "reelgrab/QVMediaSniffer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QVPageProbes;
class QVWebRequestWatcher;
class QVWorkerBytes;

// The page-loading road on a hidden, muted web page in a private profile. What the page fetched
// and what its live document names are probed (QVPageProbes) as the page loads and once more
// when it has gone quiet; the page's media elements, read through the page scripts
// (QVPageScripts), are told whenever one starts, stops or changes its source, when the page has
// made its players and as it settles.
class QVWebPageSniffer : public QObject, public QVWebViewSniffing
{
    Q_OBJECT
public:
    static constexpr int ReadDocumentMs = 1000;
    // A read of the document not answered by then (a page whose script never yields) is given
    // up: the page settles without it, as it did before the document was read at all.
    static constexpr int ReadDocumentTimeoutMs = 3000;
    // The page has made its players once it has loaded and nothing of it can still make, move
    // or start one: no request of its scripts, short timer, animation frame or play() under
    // way, and no autoplaying element still loading; so at StillReads reads in a row, this far
    // apart.
    static constexpr int QuietCheckMs = 50;
    static constexpr int StillReads = 2;
    // How long after its last request a page with a request or script still under way is kept
    // from settling.
    static constexpr int PendingHoldMs = 10000;
    // How long after the page is told quiet the short waits a feeding player's file set in its
    // callbacks (and what they set going) are waited for.
    static constexpr int LateWaitsCapMs = 2500;
    // The off-screen view's size: a desktop window's, so layout and players behave as shown.
    static constexpr int ViewWidth = 1280;
    static constexpr int ViewHeight = 720;

    QVWebPageSniffer();
    ~QVWebPageSniffer() override;

    // Shows a blank page, which starts the browser's processes; onReady once it has. A load
    // asked for meanwhile follows the blank page.
    void warmUp() override;
    void load(const QString &pageUrl, const QString &userAgent) override;
    void stop() override;

    void requestSeen(const QUrl &url);
    // A media element of the page started, stopped or changed its source: read them all now.
    void readElements();
    // Any request of the page: the network is not idle.
    void activity();
    // A media element or source of the page came or changed, or a player set one up.
    void sourceChanged();
    // The hidden page (tests look at what it plays).
    QWebEnginePage *page() const { return m_page.get(); }

private:
    // Whether an element of a read is known by the bytes it was fed alone: what the browser
    // fetched names it once the responses under way are read.
    static bool fedByBytesAlone(const QVariant &read);
    bool isAddressLike(const QString &title) const;
    void checkSettled();
    void checkQuiet();
    void checkMadePlayers(const QVariantList &parts, int changes);
    // Debug only: says what holds the page from being told quiet, when that changes.
    void tellHold(const QString &hold);
    void checkLateWaits(const QVariantList &parts, int changes);
    // Runs script in the page; answer gets its value unless the page was loaded anew meanwhile.
    void runInPage(const QString &script, std::function<void(const QVariant &)> answer);
    void readDocument();
    // Reads the media elements once more as the page settles; the answer is told whatever it says.
    void readElementsAtSettle();
    // always: told even when nothing changed since the last record (the one at settle).
    void tellElements(const QVariant &read, bool always);
    void startLoad(const QString &pageUrl, const QString &userAgent);
    // Before the page's players are told made or settled: where the page's service worker
    // answers the first video's address and the server does not, what the worker answered is
    // read and told (QVWorkerBytes). then runs once that is done (at once when nothing is to be
    // read); taken again where the first video has since been given another address.
    void afterWorkerBytes(std::function<void()> then);
    bool m_warming = false; // the blank page of warmUp is loading
    QString m_waitingUrl;   // asked for while warming
    QString m_waitingAgent;
    bool m_loaded = false;
    bool m_settled = false;
    bool m_loadEnded = false; // loaded or failed: either way the page asks for nothing more by itself
    QElapsedTimer m_lastActivity;
    QTimer m_settleCheck;
    QTimer m_quietCheck;
    QElapsedTimer m_sinceLoad;
    QElapsedTimer m_sinceStart; // the load's start: where the debug lines count from
    QString m_lastHold;
    int m_sourceChanges = 0;
    int m_stillReads = 0; // reads in a row that found the page still
    bool m_readingQuiet = false;
    bool m_quietTold = false;
    bool m_lateWaits = false; // told quiet with waits of a feeding player's file still to run
    QElapsedTimer m_sinceQuiet;
    bool m_pendingAtQuietRead = false; // the last read found something that may still start a player
    QTimer m_documentReads;
    bool m_readingDocument = false;
    QElapsedTimer m_readStarted;
    quint64 m_activityCount = 0;
    quint64 m_readAtActivity = 0; // m_activityCount when the last read of the document began
    quint64 m_loadRun = 0;        // a read answered for an earlier load is not taken
    // Whole addresses of media that stand only as attribute or field values: asked for once the
    // page is quiet, and only when no element of it named any address.
    QStringList m_valueNames;
    bool m_elementsNamed = false;
    bool m_valuesAsked = false;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QVWebRequestWatcher> m_watcher;
    std::unique_ptr<QVPageProbes> m_probes;
    std::unique_ptr<QVWorkerBytes> m_workerBytes;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_view; // shows m_page off screen
    int m_keySystemEvents = 0;
    // Media element reads: one at a time, one more when asked meanwhile.
    bool m_readingElements = false;
    bool m_readElementsAgain = false;
    enum class SettleElements { NotRead,
                                Reading,
                                Told };
    SettleElements m_settleElements = SettleElements::NotRead;
    QElapsedTimer m_settleElementsRead;
    QList<MediaElement> m_toldElements;
    bool m_elementsTold = false;
    int m_elementsEvents = 0;
};
