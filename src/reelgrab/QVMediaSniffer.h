#pragma once

#include "reelgrab/QVOnlineVideoInfo.h"

#include "reelgrab/QVMediaSniffingResult.h"
#include "reelgrab/QVReelgrabError.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QTemporaryDir;
class QVMediaSniffer;

// Callbacks are optional and arrive on the sniffer's thread (the main thread).
class QVMediaSnifferDelegate
{
public:
    virtual ~QVMediaSnifferDelegate() = default;
    virtual void sniffingDidStarted(QVMediaSniffer *) {}
    virtual void sniffingInProgress(QVMediaSniffer *, float progress) {}
    virtual void sniffingDidCompleted(QVMediaSniffer *, const QVMediaSniffingResult &result) {}
    // error is null when there is none to give (empty address, nothing found and no engine code).
    virtual void sniffingDidFailed(QVMediaSniffer *, const QVReelgrabError &error) {}
    virtual void sniffingDidCanceled(QVMediaSniffer *) {}
    virtual bool sniffingCouldSniffByWebView() { return false; }
};

// The page-loading road, provided by the web library: loads a page hidden and muted and tells
// what each of its requests turned out to be.
class QVWebViewSniffing
{
public:
    virtual ~QVWebViewSniffing() = default;
    // Starts what loads pages ahead of the page, so that a load soon after skips that start.
    virtual void warmUp() {}
    virtual void load(const QString &pageUrl, const QString &userAgent) = 0;
    virtual void stop() = 0;
    // A private folder where the next load may leave the bytes a page's service worker answered
    // its first player with (onWorkerBytes); none: the road takes no bytes.
    virtual void setBytesFolder(const QString &folder) { m_bytesFolder = folder; }

    // A resource of the page: address, MIME type, length (-1 unknown), suggested extension and
    // its first bytes (empty when they could not be read). Reported in the order the page asked.
    std::function<void(const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head)>
        onResponse;
    // An address the live document names that the page has not fetched (a media element's, a
    // source's or a player's own element's, open shadow roots included), measured as a response
    // is: what a player that fetches nothing before play would play.
    std::function<void(const QString &url, const QString &mime, qint64 length, const QString &ext, const QByteArray &head)>
        onNamed;
    std::function<void(const QString &title)> onTitle;
    // PNG bytes of the page's icon.
    std::function<void(const QByteArray &png)> onIcon;
    // The main frame failed to load; description of the error. The road goes on.
    std::function<void(const QString &description)> onLoadFailed;
    // The road broke and cannot go on (its process died, hung or talked nonsense).
    std::function<void(const QString &description)> onBroken;
    // How far the page itself has loaded, percent.
    std::function<void(int percent)> onProgress;
    // The page has loaded and its network has been idle for IdleSeconds: the road can end.
    std::function<void()> onSettled;
    // The page's browser engine took (or dropped) a cookie. Responses reported after it were
    // read with the cookies taken so far.
    std::function<void(const QNetworkCookie &cookie, bool removed)> onCookie;
    // The page's player asked for a key system (Encrypted Media Extensions): its stream is
    // protected.
    std::function<void(const QString &keySystem)> onKeySystem;

    // One <video> or <audio> of the live document (open shadow roots and same-origin frames
    // too), in document order.
    struct MediaElement
    {
        QString address;    // absolute: what it plays -- the stream its player loaded into it, else its own currentSrc/src, else a blob: address of what the page made itself (a Blob, a data: address, a list it built); "" when unknown
        bool audio = false; // an <audio>
        bool paused = true;
        bool autoplay = false; // meant to play by itself: its autoplay attribute, or the page asked it to play
        bool ended = false;
        bool failed = false; // its error is set
        bool keys = false;   // encrypted media: mediaKeys set, or its stream asked for a key
        int readyState = 0;
        double currentTime = 0;
        int together = 0; // the page started it in this turn with the others of the number; 0 not started by the page
        bool live = false; // plays a capture the page made (srcObject a MediaStream: a camera, a screen, a canvas)
    };
    // The page's media elements, reported again whenever one starts or stops playing, gets or
    // loses a source, and once more when the page has settled (before onSettled).
    std::function<void(const QList<MediaElement> &elements)> onElements;
    // The page has made its players: it has loaded, and nothing of it can still make, move or
    // start one (no request of its scripts, short timer, animation frame or play() under way,
    // no autoplaying element still loading). Told right after the elements record of that
    // moment. later: short single waits a feeding player's file set in its own callbacks were
    // still to run (they do not hold the page, as a player's own waits would hold every page);
    // told once more, with later false, after the elements record of the order they left.
    std::function<void(bool later)> onQuiet;
    // After warmUp, before any load: the browser has started and waits idle for its page.
    std::function<void()> onReady;
    // The first video's address (url) is answered by the page's service worker, not by the
    // server, or names what the page made itself (a blob: address): name is the file in the
    // bytes folder holding what the page gave, with its type, length and first bytes; "" when
    // they could not be had (why says why). Told before onQuiet or onSettled.
    std::function<void(const QString &url, const QString &name, const QString &mime, qint64 length, const QByteArray &head,
                       const QString &why)>
        onWorkerBytes;

protected:
    QString m_bytesFolder;
};

// Finds the media behind a page: the engine's sniffer first, then (when the delegate allows and
// a page-loading road is installed) a hidden, muted web page.
class QVMediaSniffer : public QObject
{
    Q_OBJECT
public:
    using WebViewFactory = std::function<std::unique_ptr<QVWebViewSniffing>()>;
    // Turns image bytes of any common format into PNG; empty when they are no image.
    using ImageEncoder = std::function<QByteArray(const QByteArray &)>;

    // The road ends once the page has loaded and its network is idle; these only cap pages that
    // never settle. An answer within a minute is what users wait for.
    static constexpr float InitialBudget = 30.0f;
    static constexpr float MaxBudget = 45.0f; // advertisements cannot stretch it beyond this
    // MaxBudget, or more when REELGRAB_WEBVIEW_MAX_SECONDS asks (never less): a test of a limit
    // of size lets no budget of time decide first, however slow the machine.
    static float maxBudget();
    static constexpr float IdleSeconds = 2.5f;
    static constexpr float SettleAfterMedia = 5.0f;
    static constexpr float TickSeconds = 0.5f;
    static constexpr qint64 MinMediaBytes = 1024 * 1024;
    // Time the engine gets to read the lists the page's elements name once the road turns to
    // them, even at the end of the budget.
    static constexpr float NamedReadSeconds = 10.0f;
    static constexpr qint64 MaxImageBytes = 4 * 1024 * 1024;
    static constexpr int ImageTimeoutMs = 10000;

    explicit QVMediaSniffer(void *libHandle, QObject *parent = nullptr);
    ~QVMediaSniffer() override;

    QVMediaSnifferDelegate *delegate() const { return m_delegate; }
    void setDelegate(QVMediaSnifferDelegate *d) { m_delegate = d; }

    // Quick sniff through the engine's one-call answer, synchronous on the caller's thread.
    static QVOnlineVideoInfo quickSniffingWithLibHandle(void *libHandle, const QString &pageUrl, const QString &browser);
    // Parses the engine's quick-sniff JSON answer.
    static QVOnlineVideoInfo onlineVideoInfoFromQuickSniff(const QByteArray &json);
    // Bytes a download of that line count and length is expected to take.
    static qint64 filesizeofResolution(qint32 resolution, qint64 seconds);
    // The browser whose cookies a page is read with: the given one, else the desktop's default.
    static QString cookieBrowser(const QString &browser);
    // The engine's name for the cookie store of a browser's desktop entry: "chrome" for the
    // Chromium family, "firefox", else "safari".
    static QString cookieSource(const QString &desktopEntry);
    // The browser's cookies for the page ("" when there are none or reading them failed).
    static QString cookiesForPage(void *libHandle, const QString &browser, const QString &pageUrl);

    static void setWebViewFactory(WebViewFactory factory);
    static bool hasWebViewFactory();
    static void setImageEncoder(ImageEncoder encoder);

    // Blocks while the engine sniffs; reports through the delegate on the sniffer's thread.
    void sniffingPageUrl(const QString &pageUrl, const QString &cookies, const QString &userAgent);
    // Main thread only.
    void sniffingPageUrlUsingWebViewSniffer(const QString &pageUrl, const QString &cookies, const QString &userAgent);
    void cancel();
    void stopWebviewSniffer();

    QList<QVSniffingMedia> pickoutMedias();
    QList<QVSniffingMediaSubtitle> pickoutSubtitle();
    QString pickoutMediaTitleWithPageUrl(const QString &pageUrl);
    QString pickoutWebsiteIconWithPageUrl(const QString &pageUrl);
    QString pickoutThumbnailWithPageUrl(const QString &pageUrl);
    static qint64 requestMediaBytesFrom(const QString &url);

    // Format code of a MIME type by the first matching prefix (longest prefix wins); 0 when none.
    static quint32 formatForMime(const QString &mime);

    // The cookies the page set while the web-view road loaded it, as jar lines scoped to the
    // hosts they belong to: its stream is read, and must be downloaded, with them. Empty after
    // the engine road.
    QString webPageCookies() const;
    // At most this many of a page's cookies are kept; the rest are ignored.
    static constexpr int MaxPageCookies = 1000;

    // The web-view road's budget, seconds; tests and impatient users shorten it.
    void setWebViewBudget(float seconds);
    float maxSniffingTime() const { return m_maxSniffingTime; }
    float sniffedTime() const { return m_sniffedTime; }
    const QVMediaSniffingResult &webViewResult() const { return m_webResult; }
    // One response of the web-view road (public so the table can be tested without a page).
    // head: its first bytes, when they were read.
    void handleWebResponse(const QString &url, const QString &mime, qint64 length, const QString &ext,
                           const QByteArray &head = {});
    // An address the page names but has not fetched: kept aside, and taken as the page's own
    // responses are only when those give no media by the time the road would end.
    void handleNamedResponse(const QString &url, const QString &mime, qint64 length, const QString &ext,
                             const QByteArray &head = {});
    // A playlist or manifest: by the essence of its type, or by its first bytes whatever the
    // type says.
    static bool isStreamList(const QString &mime, const QByteArray &head);
    // Why a page whose player asked for these key systems, and that showed nothing clear,
    // cannot be saved: "This video is protected (DRM: Widevine, PlayReady) and cannot be saved"
    // (known systems named once each, in the order asked; "DRM" alone when none is known).
    static QString protectionSentence(const QStringList &keySystems);
    // A piece of a stream rather than a file that plays on its own: by its type or first bytes.
    static bool isStreamPiece(const QString &mime, const QByteArray &head);
    void setTimesForTesting(float sniffed, float budget);
    // What a page run shows it plays first, read once the page has made its players (quiet or
    // settled): the address of the first video element in document order that plays, whose
    // player failed on protected media, or that was meant to play and holds a stream this
    // engine could not start (a shown browser plays it) -- "" when that one's address is
    // unknown; where none does, the first that holds a stream. LiveCapture where that one plays
    // a live capture.
    static QString playedAddress(const QList<QVWebViewSniffing::MediaElement> &elements);
    // What playedAddress answers for a first video that plays a capture: an address nothing
    // loads from, so no element that plays holds it.
    static constexpr QLatin1StringView LiveCapture{"mediastream:"};
    // The sound the page started together with the video element playing played (an <audio>
    // of the same turn that holds an address); "" when it started none.
    static QString soundStartedWith(const QList<QVWebViewSniffing::MediaElement> &elements, const QString &played);
    // The file holding what the page's service worker answered its first video's address url
    // with, handed over once to be moved where the download goes; "" when there is none.
    QString takeWorkerFile(const QString &url);
    // The HLS playlist the page's service worker answered url with, which the download reads in
    // place of the server's answer; "" when there is none.
    QByteArray workerPlaylist(const QString &url) const;
    // Writes image bytes as PNG at path; false when they are no image.
    static bool writePng(const QByteArray &bytes, const QString &path);

private:
    void report(std::function<void(QVMediaSnifferDelegate *)> call);
    void tick();
    void finishWebRoad();
    // true when the road goes on to read what the page's elements name.
    bool turnToNamedMedia();
    void releaseWebView();
    void webRoadBroken(const QString &description);
    QVMediaSniffingResult webRoadFindings() const;
    // One cookie the page's browser engine took or dropped.
    void handleWebCookie(const QNetworkCookie &cookie, bool removed);
    void takeWebResponse(const QString &url, const QString &mime, qint64 length, const QString &ext,
                         const QByteArray &head);
    bool listBusy() const { return m_readingList || !m_listsToRead.isEmpty(); }
    bool isPieceOfKnownStream(const QString &url, const QString &mime, const QByteArray &head) const;
    void readNextStreamList();
    void streamListRead(const QString &url);
    void stopListReader();

    // Where the page's text cannot tell which of its players plays first, the page is run and
    // watched. The engine's thread waits (playedFirst) while the main thread watches.
    struct ElementWatch;
    // What the page's service worker answered an address with, as the page run told it.
    struct WorkerBytes
    {
        bool told = false;
        QString path; // the file; "" when they could not be had
        QString mime;
        qint64 length = 0;
        QByteArray head;
        QString why;
    };
    // sound: what the page started together with it, when anything. kept: the watch, for
    // playedInTheEnd. bytes: what the page's service worker answered it with, where the server
    // does not.
    QString playedFirst(const QString &pageUrl, const QString &userAgent, QString *sound, std::shared_ptr<ElementWatch> *kept,
                        WorkerBytes *bytes);
    // What the page played first once the short waits a feeding player's file set had run (the
    // first answer again where none was pending); "" where the run broke off.
    QString playedInTheEnd(const std::shared_ptr<ElementWatch> &watch, QString *sound, WorkerBytes *bytes);
    // Who made what a first video plays that no server has, as a refusal names it: the page's
    // service worker, or (a blob: address) its script; and what only the page has of it.
    static QString makerOf(const QString &played);
    static QString onlyThereOf(const QString &played);
    // Why lacking cannot be had: the server's status for it, else (0) no server has it.
    static QString lackedBy(const QString &lacking, int status);
    // The video is what the worker answered (or the page made): reported as found, or refused
    // with the reason.
    void reportWorkerBytes(const QString &pageUrl, const QString &userAgent, const QString &played, const WorkerBytes &bytes);
    void reportWorkerMedias(const QString &pageUrl, const QList<QVSniffingMedia> &medias);
    // A DASH manifest the worker built, read by the engine in place of the server's answer.
    void reportWorkerManifest(const QString &pageUrl, const QString &userAgent, const QString &played, const QByteArray &manifest);
    // The text of an HLS playlist (or, with manifest, a DASH manifest) the worker gave, as the
    // download engine reads one (4 MiB at most); "" where the bytes are none.
    static QByteArray streamListIn(const WorkerBytes &bytes, bool manifest);
    // The first address a playlist names (a master's variants, a media playlist's init section
    // and first piece) that the server answers 404 or 410 for, with that status; "" where it has
    // them all.
    static QString addressTheServerLacks(const QString &played, const QByteArray &playlist, int *status);
    // The first of these addresses no server has (a blob: or data: address, status 0), else the
    // first the server answers 404 or 410 for, with that status; "" where it has them all.
    static QString firstTheServerLacks(const QStringList &urls, int *status);
    // What the download of each media the engine just read from a manifest asks for first.
    QStringList firstPieces() const;
    static constexpr qint64 MaxWorkerPlaylistBytes = qint64(4) << 20;
    void startElementWatch(const std::shared_ptr<ElementWatch> &watch, const QString &pageUrl, const QString &userAgent);
    void endElementWatch(const QString &address, const QString &sound = QString());
    void endElementWatch(const QString &address, const QString &sound, const WorkerBytes &bytes);
    // Started while the engine reads the page's text, taken by the run should the text not tell.
    void warmElementView();
    // The engine's word that the page's answer is markup (from the thread reading it).
    static void markupSeen(void *context);

    void *m_mediaSniffer = nullptr;
    void *m_libHandle = nullptr;
    QVMediaSnifferDelegate *m_delegate = nullptr;
    std::atomic<bool> m_sniffingCanceled{false};
    QVReelgrabError m_error;
    std::unique_ptr<QVWebViewSniffing> m_webView;
    std::unique_ptr<QTimer> m_calcTimer;
    float m_budgetSetting = InitialBudget;
    float m_maxSniffingTime = InitialBudget;
    float m_sniffedTime = 0;
    QString m_webPageUrl;
    QString m_webUserAgent;
    QString m_webCookies;              // the task's, as jar lines
    mutable QMutex m_pageCookiesMutex; // the engine road clears them on its own thread
    QList<QNetworkCookie> m_pageCookies;
    QVMediaSniffingResult m_webResult;

    // Playlists and manifests the page fetched, read by the engine one at a time on a thread
    // of their own (the engine's handle is free once its own road has ended). Responses that
    // come meanwhile wait: whether they are pieces of the stream shows once it is read.
    struct HeldResponse
    {
        QString url, mime;
        qint64 length = -1;
        QString ext;
        QByteArray head;
    };
    std::thread m_listReader;
    std::atomic<bool> m_listReaderDone{true};
    bool m_readingList = false;
    bool m_finishWhenRead = false; // the page settled while a list was being read
    int m_webRun = 0;              // a list read for an earlier run of the road is not taken
    QStringList m_listsToRead;
    QStringList m_listsSeen;
    QList<HeldResponse> m_held;
    QList<HeldResponse> m_named; // what the page names and has not fetched, in its order
    bool m_namedTaken = false;
    QList<QVSniffingMedia> m_streamMedias;
    // Every address known to be the stream in hand: what its medias name and every list read
    // for it (a variant reached through a redirect reads under two addresses).
    QSet<QString> m_inHand;
    QHash<QString, QString> m_listOf; // a media's first address -> the list it was read from
    QVReelgrabError m_listError;
    QStringList m_keySystems; // asked for by the page's player on this run of the road
    std::shared_ptr<ElementWatch> m_elementWatch; // main thread
    std::shared_ptr<QVWebViewSniffing> m_elementView;
    std::unique_ptr<QVWebViewSniffing> m_warmView; // main thread
    std::unique_ptr<QTimer> m_elementTimer;
    QList<QVWebViewSniffing::MediaElement> m_lastElements;
    std::unique_ptr<QTemporaryDir> m_bytesFolder; // main thread; made for the first page run
    QHash<QString, WorkerBytes> m_workerBytes;    // main thread: told by the page run, by address
    mutable QMutex m_workerFilesMutex;            // the engine's thread hands them to the main one
    QHash<QString, QString> m_workerFiles;        // address -> file, until the download takes it
    QHash<QString, QByteArray> m_workerPlaylists; // address -> the playlist the worker made there
};
