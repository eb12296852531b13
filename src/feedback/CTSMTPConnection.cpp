/*
 * Sends one rendered message, or only tests a login, over a fresh libetpan SMTP session in one
 * blocking call. The public entry points check their arguments first. For sending, they also build
 * the envelope (one sender, recipients deduplicated without regard to case) and render the message
 * without its Bcc header. runSession then makes the session with a 60-second timeout and blocks
 * SIGPIPE for the whole call. It hands off to openSession, which connects, greets with EHLO and
 * falls back to HELO, upgrades and logs in. The caller's afterLogin steps run on whichever wrapper
 * answered the greeting, and QUIT is sent only when they succeed.
 */
#include "feedback/CTSMTPConnection.h"

#include "feedback/CTCoreMessage.h"
#include "feedback/CTESMTP.h"
#include "feedback/SocketCancel.h"

#include <libetpan/libetpan.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <pthread.h>

namespace {

// A server that drops the connection must not end the process: SIGPIPE is blocked on this
// thread while it talks, and one raised meanwhile is taken off before the mask goes back.
class SigpipeBlocker
{
public:
    // Keeps the thread's previous mask in m_old, so the destructor restores exactly that mask
    // whether or not SIGPIPE was already blocked.
    SigpipeBlocker()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SigpipeBlocker()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        const timespec zero {0, 0};
        // With a zero timeout, sigtimedwait takes one pending SIGPIPE and returns -1 once none is
        // left, so this drains them. Restoring the mask first would deliver them.
        while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_old;
};

// Lets unique_ptr release the session with mailsmtp_free on every return path of runSession.
struct SessionDeleter {
    void operator()(mailsmtp *s) const { mailsmtp_free(s); }
};

constexpr time_t kTimeoutSeconds = 60;

// Argument and envelope problems share the unexpected-code error of server failures and differ
// only in their text.
MailCoreError invalid(const QString &what)
{
    return MailCoreCreateError(MAILSMTP_ERROR_UNEXPECTED_CODE, what);
}

// Connects, greets, upgrades and logs in. The wrapper in use comes back in *dialect.
bool openSession(mailsmtp *session, const QString &server, const QString &username, const QString &password,
                 unsigned port, int connectionType, bool useAuth, SocketCancel *cancel,
                 std::unique_ptr<CTSMTP> *dialect, std::optional<MailCoreError> *error)
{
    // The connection is made through the extended wrapper so EHLO can be tried first; any fallback
    // wrapper shares this same session.
    auto esmtp = std::make_unique<CTESMTP>(session);
    // Prefers the wrapper's own error. A step that failed without recording one still yields an
    // unexpected-code error, so *error is set on every failure from here.
    auto failWith = [&](const CTSMTP &w) {
        *error = w.lastError() ? w.lastError() : std::optional(MailCoreCreateErrorFromSMTPCode(MAILSMTP_ERROR_UNEXPECTED_CODE));
        return false;
    };
    // TLS is encrypted from the first byte. Plain and StartTLS both connect unencrypted, and
    // StartTLS upgrades after the greeting.
    const bool connected = connectionType == CTSMTPConnection::TLS
                               ? esmtp->connectWithTlsToServer(server, quint16(port), cancel)
                               : esmtp->connectToServer(server, quint16(port), cancel);
    if (!connected)
        return failWith(*esmtp);

    std::unique_ptr<CTSMTP> w;
    // An EHLO that fails with no recorded error is retried as HELO by a plain CTSMTP on the same
    // connection. An EHLO that fails with an error ends the session.
    if (esmtp->helo()) {
        w = std::move(esmtp);
    } else {
        if (esmtp->lastError())
            return failWith(*esmtp);
        w = std::make_unique<CTSMTP>(session);
        if (!w->helo())
            return failWith(*w);
    }
    // On the plain wrapper this always fails, so StartTLS against a HELO-only server stops here
    // instead of going on unencrypted.
    if (connectionType == CTSMTPConnection::StartTLS && !w->startTLS())
        return failWith(*w);
    if (useAuth && !w->authenticateWithUsername(username, password, server))
        return failWith(*w);
    *dialect = std::move(w);
    return true;
}

// Connection types outside Plain to TLS fail with *error cleared. For example, port 70000 fails
// with "Invalid port 70000".
bool checkArguments(const QString &server, unsigned port, int connectionType, std::optional<MailCoreError> *error)
{
    if (connectionType < CTSMTPConnection::Plain || connectionType > CTSMTPConnection::TLS) {
        error->reset();
        return false;
    }
    if (server.isEmpty()) {
        *error = invalid(QStringLiteral("No mail server given"));
        return false;
    }
    if (port == 0 || port > 65535) {
        *error = invalid(QStringLiteral("Invalid port %1").arg(port));
        return false;
    }
    return true;
}

// One session from connection to QUIT: the steps after the login are the caller's.
bool runSession(const QString &server, const QString &username, const QString &password, unsigned port,
                int connectionType, bool useAuth, SocketCancel *cancel, std::optional<MailCoreError> *error,
                const std::function<bool(CTSMTP &)> &afterLogin)
{
    // Declared first, so it is destroyed last: SIGPIPE stays blocked through QUIT and until the
    // session is freed.
    SigpipeBlocker sigpipe;
    std::unique_ptr<mailsmtp, SessionDeleter> session(mailsmtp_new(0, nullptr));
    if (!session) {
        *error = MailCoreCreateErrorFromSMTPCode(MAILSMTP_ERROR_MEMORY);
        return false;
    }
    mailsmtp_set_timeout(session.get(), kTimeoutSeconds);
    // The session's socket is not cut once it is over.
    const std::unique_ptr<SocketCancel, void (*)(SocketCancel *)> unwatch(cancel, [](SocketCancel *c) {
        if (c)
            c->unwatch();
    });
    // Declared last, so it is destroyed first; the cancel is then unwatched, and the session is
    // freed after that.
    std::unique_ptr<CTSMTP> w;
    if (!openSession(session.get(), server, username, password, port, connectionType, useAuth, cancel, &w, error))
        return false;
    // A failing afterLogin step reports the wrapper's own lastError, and no QUIT is sent on this
    // path.
    if (!afterLogin(*w)) {
        *error = w->lastError();
        return false;
    }
    // The QUIT reply is not checked: success was already settled once afterLogin returned true.
    mailsmtp_quit(session.get());
    return true;
}

}

bool CTSMTPConnection::sendMessage(CTCoreMessage &message, const QString &server, const QString &username,
                                   const QString &password, unsigned port, int connectionType, bool useAuth,
                                   std::optional<MailCoreError> *error, SocketCancel *cancel)
{
    // A null error pointer is pointed at a local, so every later step can write *error
    // unconditionally.
    std::optional<MailCoreError> ignored;
    if (!error)
        error = &ignored;
    error->reset();
    if (!checkArguments(server, port, connectionType, error))
        return false;

    // The envelope: one sender, and every recipient once however often it is named.
    if (message.from().isEmpty() || !message.from().first().isSafeForEnvelope()) {
        *error = invalid(QStringLiteral("The message has no valid sender"));
        return false;
    }
    CTCoreAddressSet recipients;
    QStringList seen;
    for (const auto &set : {message.to(), message.bcc(), message.cc()})
        for (const auto &a : set) {
            if (!a.isSafeForEnvelope()) {
                *error = invalid(QStringLiteral("Invalid recipient address"));
                return false;
            }
            const QString key = a.email().toLower();
            if (!seen.contains(key)) {
                seen.append(key);
                recipients.append(a);
            }
        }
    if (recipients.isEmpty()) {
        *error = invalid(QStringLiteral("The message has no recipient"));
        return false;
    }

    // Bcc recipients get the message, but no Bcc header.
    const CTCoreAddressSet bcc = message.bcc();
    // Bcc is cleared only for rendering and restored at once, so the caller's message keeps it
    // whatever happens next.
    message.setBcc({});
    const QByteArray text = message.render();
    message.setBcc(bcc);
    if (text.isEmpty()) {
        *error = message.lastError() ? message.lastError() : std::optional(invalid(QStringLiteral("The message is empty")));
        return false;
    }

    // Each step runs only if the one before succeeded; the envelope sender is the first From
    // address.
    return runSession(server, username, password, port, connectionType, useAuth, cancel, error, [&](CTSMTP &w) {
        return w.setFrom(message.from().first().email()) && w.setRecipients(recipients) && w.setData(text);
    });
}

// Runs the same checks and session as sendMessage, but with no envelope and no cancel. Success
// means the connect, greeting, upgrade and login all completed and QUIT was sent.
bool CTSMTPConnection::canConnectToServer(const QString &server, const QString &username, const QString &password,
                                          unsigned port, int connectionType, bool useAuth,
                                          std::optional<MailCoreError> *error)
{
    std::optional<MailCoreError> ignored;
    if (!error)
        error = &ignored;
    error->reset();
    if (!checkArguments(server, port, connectionType, error))
        return false;
    return runSession(server, username, password, port, connectionType, useAuth, nullptr, error,
                      [](CTSMTP &) { return true; });
}
