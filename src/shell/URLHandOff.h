#pragma once

#include "platform/FileLock.h"
#include "shell/URLRepeatFilter.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class NamedConnection;
class QThread;

// One running instance per user. The first instance listens on a per-user local socket; a
// later "FennixPro URL…" process hands its addresses over and exits, and the first instance
// treats them as opened URLs. The addresses of one start are one hand-off (one message), never
// a run of separate events. Starts that come together lose nothing: every hand-off is taken, and
// they are handed on in the order they were answered; only the same single plain address of a
// start begun within a second of another's (a browser's double click) is that click again, taken
// once. The running
// instance answers each start at once with how many of its addresses it takes. The listener has a
// thread of its own: a start is answered while the window is busy (a long play list taken).
//
// An answer is not enough: a start may stop waiting for it (its deadline passed while the
// program was stopped). So the start confirms the answer it heard, and only a confirmed hand-off
// is taken; a start that confirms only after the listener closed its connection is told so by
// the failed write. From the moment the program quits, starts are refused with a reason.
class URLHandOff : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DefaultName = "FennixPro-url-events";
    static constexpr const char *MessageName = "GURL";
    // Several addresses of one start: a CBOR array of texts.
    static constexpr const char *ListMessageName = "GURLS";
    // The answer to either: a CBOR integer, how many of the hand-off's addresses were taken; when
    // some can queue nothing, a CBOR map: "taken" (that integer) and "refused", an array of
    // maps with the "index" of each such address in the hand-off and the "reason".
    static constexpr const char *TakenMessageName = "GURLTAKEN";
    // The start's word that it heard the answer; only then are the addresses taken.
    static constexpr const char *ConfirmMessageName = "GURLCONFIRM";
    // The answer of a program that is quitting: a CBOR text, why nothing was taken.
    static constexpr const char *RefusedMessageName = "GURLREFUSED";
    // How long a start waits for that answer; the listener's own thread gives it at once.
    static constexpr int AnswerMs = 10000;
    static constexpr int MaxURLBytes = 4 * 1024 * 1024;
    // One hand-off takes at most this many addresses, together at most MaxListBytes; the rest
    // are left out and said to be.
    static constexpr int MaxURLsPerHandOff = 1000;
    static constexpr int MaxListBytes = 8 * 1024 * 1024;
    // Hand-offs are short: a few peers at once, each done within seconds.
    static constexpr int MaxClients = 16;
    static constexpr int IdleMs = 5000;

    // Called once a hand-off with all of its addresses, in order, on the thread that listened.
    using Handler = std::function<void(const QStringList &urls)>;

    // An address of a start that can queue nothing, and why (URLEventDecoder::refusal).
    struct Refusal
    {
        QString url;
        QString reason;
        bool operator==(const Refusal &) const = default;
    };

    explicit URLHandOff(const QString &name = QString::fromLatin1(DefaultName), QObject *parent = nullptr);
    ~URLHandOff() override;

    // Becomes the listening instance; false (with *error) when another live instance runs. The
    // instance lock decides, not the socket: a first instance whose listener is down for a
    // moment still keeps a second one from starting.
    bool listen(Handler handler, QString *error = nullptr);
    // For a start whose listen() found the lock held: its holder may be in its first instant,
    // not listening yet, or ending. Waits up to waitMs until the holder listens (false) or lets
    // the lock go, and then listens itself (true). *waited: whether it had to wait at all.
    bool listenOnceTheHolderLetsGo(const Handler &handler, int waitMs, bool *waited = nullptr, QString *error = nullptr);
    bool isListening() const;
    // Why listen() failed when no instance can run at all: the private runtime folder, named
    // with its fault, was refused (empty when listen() failed because another instance runs).
    QString refusedFolder() const { return m_refusedFolder; }
    // Hands urls to the listening instance as one hand-off and waits up to answerMs for its
    // answer; false (with *error) when none listens or none answers in time: nothing then says
    // the addresses arrived. What bounded() leaves out is not sent: *leftOut counts it;
    // *refused names what was sent and can queue nothing, with the reason; *dropped counts the
    // rest of what was sent but not taken (a running instance of an older version dropped it).
    bool sendToRunningInstance(const QStringList &urls, QString *error = nullptr, int *leftOut = nullptr,
                               int *dropped = nullptr, int answerMs = AnswerMs, QList<Refusal> *refused = nullptr) const;
    // The listening instance's own start: its single plain address counts for the repeat of a
    // click like a hand-off (a second start with the same address begun right after it is that
    // click again). Any thread.
    void noteOwnStart(const QStringList &urls);
    // The quit has begun: later starts are refused, and every start already answered is settled
    // at once (confirmed, or never taken). Returns the confirmed hand-offs not handed to the
    // handler yet, for the quit to take before it stores the queue. Again later: what came since.
    QList<QStringList> beginQuit();

    // The addresses one hand-off takes: the first ones in order up to MaxURLsPerHandOff and
    // MaxListBytes, none above MaxURLBytes. *leftOut: how many were not taken; *named: each of
    // them, in order, with why.
    static QStringList bounded(const QStringList &urls, int *leftOut, QList<Refusal> *named = nullptr);
    // "12 of 1012 addresses were left out: …", for the user; empty when none was. Each address
    // left out is named besides (bounded()'s *named, refusedMessage()).
    static QString leftOutMessage(int leftOut, qsizetype handed);
    // What a start whose addresses the running instance dropped tells the user; empty when none.
    static QString droppedMessage(int dropped);
    // The addresses of urls that can queue nothing, in order, each with its reason.
    static QList<Refusal> refusals(const QStringList &urls);
    // The lines after the first of each argument of urls (a start reads only an argument's
    // first line, as a paste does; a request of the extension, the lines its wrapped Base64
    // takes) and a plain address's further addresses on its first line, each with why; blank
    // lines are none. A log line is one text whatever its lines.
    static QList<Refusal> untakenLines(const QStringList &urls);
    // "<address> was not taken: <reason>", the address's password masked and a long one cut; a
    // request of the browser extension is named by the page it names.
    static QString refusedMessage(const Refusal &refusal);

private:
    QString m_name;
    QString m_refusedFolder;
    bool lockInstance(QString *error);
    void stopListening();
    void handOnDelivered();
    // On the listener's thread: hands on, in the order they were answered, the hand-offs whose
    // starts confirmed, up to the first one still waiting for its start.
    void settleOffers();
    // Whether urls, of a start begun at atMs, is the same single plain address as one taken of a
    // start begun within a second of it: a browser's repeated click, taken once.
    bool isRepeatedClick(const QStringList &urls, qint64 atMs);

    // The listener lives on m_thread; m_serverContext is its object there.
    std::unique_ptr<QThread> m_thread;
    QObject *m_serverContext = nullptr;
    std::unique_ptr<NamedConnection> m_server;
    FileLock m_lock;
    QMutex m_repeatLock;
    URLRepeatFilter m_repeats;
    Handler m_handler;
    // Answered hand-offs, in the order they were answered, until they are handed on (confirmed)
    // or dropped (their start went without confirming); the listener's thread only.
    struct Offer
    {
        QStringList urls;
        qint64 clickedAtMs = 0; // when its start began
        bool confirmed = false;
    };
    std::map<quint64, Offer> m_offers;
    QHash<QObject *, quint64> m_offerOf; // by connection
    quint64 m_nextOffer = 0;
    // Confirmed hand-offs not handed on yet, and whether the quit has begun; under m_deliverLock.
    QMutex m_deliverLock;
    QList<QStringList> m_delivered;
    bool m_quitting = false;
};
