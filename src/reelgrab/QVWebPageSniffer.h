#pragma once

#include "reelgrab/ListedStreams.h"
#include "reelgrab/QVMediaSniffer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkCookie;
class QNetworkRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QVWebRequestWatcher;
class QVPageCookieJar;

// The page-loading road on a hidden, muted web page in a private profile. Every request the
// page makes for something that may be media is asked for its type and length with HEAD,
// carrying the cookies the page's browser engine holds, and a cookie taken is told on. The live
// document is read as the page loads and once more when it has gone quiet: the addresses its
// media elements and players' own elements name (open shadow roots and same-origin frames
// too) are asked the same way and told as named, not fetched.
class QVWebPageSniffer : public QObject, public QVWebViewSniffing
{
    Q_OBJECT
public:
    static constexpr int HeadTimeoutMs = 5000;
    static constexpr int MaxProbes = 200; // a page cannot keep us probing for ever
    static constexpr int MaxNamedProbes = 32; // of addresses the document names and the page did not fetch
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
    // What a page's service worker answers its first video with is read to at most this many
    // bytes, in pieces of at most WorkerPieceBytes, and given up when no byte came for
    // WorkerStallMs.
    static constexpr qint64 MaxWorkerBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int WorkerPieceBytes = 4 * 1024 * 1024;
    static constexpr int WorkerPollMs = 50;
    static constexpr int WorkerStallMs = 15000;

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
    // What the bytes a media element's source was given by a road the page's script does not
    // see are known by: their first bytes, how many came in the first piece and in all.
    struct FedHead
    {
        QByteArray head;
        qint64 first = -1; // bytes of the first piece; -1 unknown
        qint64 length = -1;
    };
    // The stream of the response the browser fetched that brought them: the list naming the
    // piece, else the response. others: what other elements play by address, which the bytes
    // of this one are not where another response fits as well.
    QString fetchedWithHead(const FedHead &fed, const QSet<QString> &others) const;
    static constexpr qsizetype MinHeadMatch = 16;
    // Whether an element of a read is known by the bytes it was fed alone: what the browser
    // fetched names it once the responses under way are read.
    static bool fedByBytesAlone(const QVariant &read);
    struct Probe
    {
        QString url;
        QString mime;
        qint64 length = -1;
        QString ext;
        QByteArray head;
        bool done = false;
        bool answered = false; // a 2xx answer: worth reporting
        bool refused = false;  // 401 or 403: the page may not have had its cookie yet
        int cookiesAtStart = 0; // m_cookieChanges when it was sent
        int attempts = 1;
        bool named = false; // named by the document, not fetched by the page
    };
    // A probe refused for want of a cookie is asked again once the page has one more.
    static constexpr int MaxAttempts = 3;
    void cookieChanged(const QNetworkCookie &cookie, bool removed);
    void startProbe(const std::shared_ptr<Probe> &probe, const QUrl &url);
    void askAgain(const std::shared_ptr<Probe> &probe);
    // Reads the whole of a list whose first bytes were read, for the pieces it names.
    void readList(const std::shared_ptr<Probe> &probe, const QUrl &url);
    static constexpr qint64 MaxListBytes = 8 * 1048576;
    bool isAddressLike(const QString &title) const;
    void checkSettled();
    void checkQuiet();
    void checkMadePlayers(const QVariantList &parts, int changes);
    // Debug only: says what holds the page from being told quiet, when that changes.
    void tellHold(const QString &hold);
    void checkLateWaits(const QVariantList &parts, int changes);
    // Runs script in the page; answer gets its value unless the page was loaded anew meanwhile.
    void runInPage(const QString &script, std::function<void(const QVariant &)> answer);
    QNetworkRequest probeRequest(const QUrl &url) const;
    void peek(const std::shared_ptr<Probe> &probe, const QUrl &url);
    void probeDone(const std::shared_ptr<Probe> &probe);
    void reportInOrder();
    void readDocument();
    void documentNames(const QStringList &urls);
    // Reads the media elements once more as the page settles; the answer is told whatever it says.
    void readElementsAtSettle();
    // always: told even when nothing changed since the last record (the one at settle).
    void tellElements(const QVariant &read, bool always);
    void startLoad(const QString &pageUrl, const QString &userAgent);
    // Before the page's players are told made or settled: where the page's service worker
    // answers the first video's address and the server does not, what the worker answered is
    // read through the page itself (its own fetch reaches its worker) into the bytes folder,
    // and told. then runs once that is done (at once when nothing is to be read); taken again
    // where the first video has since been given another address.
    void afterWorkerBytes(std::function<void()> then);
    void readWorkerBytes(const QUrl &url);
    // Takes what the page read since the last look into file, until the worker's answer ends.
    void pollWorkerBytes(const QUrl &url, const QString &key, const std::shared_ptr<QFile> &file, int from, int stalls);
    void workerBytesFailed(const QUrl &url, const QString &key, const QString &why, const std::shared_ptr<QFile> &file = {});
    void workerBytesDone();
    enum class WorkerBytesStep { NotAsked,
                                 Taking,
                                 Done };
    WorkerBytesStep m_workerBytes = WorkerBytesStep::NotAsked;
    QString m_workerBytesFor; // the first video's address when they were last taken
    QList<std::function<void()>> m_afterWorkerBytes;
    int m_workerFiles = 0;
    bool m_warming = false; // the blank page of warmUp is loading
    QString m_waitingUrl;   // asked for while warming
    QString m_waitingAgent;
    bool m_loaded = false;
    bool m_settled = false;
    bool m_loadEnded = false; // loaded or failed: either way the page asks for nothing more by itself
    int m_probesRunning = 0;
    QElapsedTimer m_lastActivity;
    QTimer m_settleCheck;
    QTimer m_quietCheck;
    QElapsedTimer m_sinceLoad;
    QElapsedTimer m_sinceStart; // the load's start: where the debug lines count from
    QString m_lastHold;
    int m_requestsTold = 0;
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
    QSet<QString> m_namedOnly;    // probed as named; the page has not asked for them itself
    int m_namedProbes = 0;
    // Whole addresses of media that stand only as attribute or field values: asked for once the
    // page is quiet, and only when no element of it named any address.
    QStringList m_valueNames;
    bool m_elementsNamed = false;
    bool m_valuesAsked = false;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QVWebRequestWatcher> m_watcher;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_view; // shows m_page off screen
    std::unique_ptr<QNetworkAccessManager> m_network;
    QVPageCookieJar *m_cookieJar = nullptr; // owned by m_network
    int m_cookieChanges = 0;
    int m_cookieEvents = 0;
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
    QList<std::shared_ptr<Probe>> m_refused; // waiting for a cookie, in the order the page asked
    QSet<QString> m_probed;
    // In the order the page asked: a player asks for its playlist before the pieces it lists,
    // and the pieces are told apart by what came before them.
    QList<std::shared_ptr<Probe>> m_probeOrder;
    // The page's responses told so far, in its order (at most MaxProbes).
    QList<std::shared_ptr<Probe>> m_fetchedHeads;
    // The playlists and manifests among them, and what they name.
    ListedStreams m_lists;
};

// The child program of the page-loading road (ReelgrabWebSniffer): reads one request from
// standard input, loads the page and writes what it finds to standard output, until its input
// closes, its parent dies or the request's time runs out. Pages it loads never make a sound.
namespace ReelgrabWeb {
// Chromium's switches that keep a page nobody sees from being run as a background tab.
inline constexpr const char *BackgroundFlags =
    "--disable-features=BackgroundVideoPauseOptimization --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows";
// Where the engine's sandbox is off (run as root, or turned off), the page's renderer runs in
// the child's own process: a start that forks no zygote and no renderer takes about half the
// time (the browser's start is most of a page run without a spare), and the child is one
// process, which ends with it. With the sandbox on, the renderer keeps its own sandboxed
// process: a hostile page's renderer must not run with the child's rights.
inline constexpr const char *OneProcessFlags = "--single-process";
int runSnifferChild(int argc, char **argv);
// On this platform silencing is done per page (muted pages); kept as the start-up step.
int initAudioFunc();
} // namespace ReelgrabWeb
