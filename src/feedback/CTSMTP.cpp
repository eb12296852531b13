/*
 * Runs an SMTP session from the mail library over a socket it opens itself, trying each resolved
 * address in turn and stopping early when the cancel object says so. The socket becomes a plain or
 * TLS stream, and over TLS the server's certificate chain is checked against the server name.
 * helo, setFrom, setRecipients and setData then send the protocol's commands in that order. Every
 * failure stores an error in m_lastError through fail and returns false. STARTTLS and
 * authentication always fail.
 */
#include "feedback/CTSMTP.h"

#include "feedback/SocketCancel.h"

#include <libetpan/libetpan.h>

#include <QSslCertificate>
#include <QSslError>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Called by the mail library while it sets up TLS; host is the UTF-8 server name, used as the
// requested server name.
void CTSMTP::setServerName(struct mailstream_ssl_context *context, void *host)
{
    mailstream_ssl_set_server_name(context, static_cast<char *>(host));
}

CTSMTP::CTSMTP(mailsmtp *session) : m_session(session) {}

CTSMTP::~CTSMTP() = default;

// Always false, so that callers can write "r == MAILSMTP_NO_ERROR || fail(r)".
bool CTSMTP::fail(int code)
{
    m_lastError = MailCoreCreateErrorFromSMTPCode(code);
    return false;
}

int CTSMTP::openSocket(quint16 port, SocketCancel *cancel)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    // A name that does not resolve is reported as a refused connection.
    if (::getaddrinfo(m_server.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list) != 0) {
        fail(MAILSMTP_ERROR_CONNECTION_REFUSED);
        return -1;
    }
    // Capped at 3600 seconds before it becomes milliseconds, so the int cannot overflow: 30 s
    // gives 30000 ms, any larger value at most 3600000 ms.
    const int timeoutMs = int(qMin<time_t>(m_session->smtp_timeout, 3600)) * 1000;
    int fd = -1;
    // Stops at the first connected socket, at the end of the list, or once cancelled.
    for (addrinfo *a = list; a && fd < 0 && !(cancel && cancel->isCancelled()); a = a->ai_next) {
        // Non-blocking, so that the wait for connect can be bounded by poll below.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        // Watched before the connect: a quit does not wait for an address that never answers.
        if (cancel)
            cancel->watch(fd);
        bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            // Connected only if the socket turns writable within the timeout and reports no
            // pending error; a timeout makes poll return 0 and the next address is tried.
            connected = ::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        // The mail library waits on the socket itself, with the session's timeout.
        if (connected && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
            break;
        ::close(fd);
        // Marks this address as failed so that the loop goes on.
        fd = -1;
    }
    ::freeaddrinfo(list);
    // Reached when every address failed or a cancel cut the list short.
    if (fd < 0)
        fail(MAILSMTP_ERROR_CONNECTION_REFUSED);
    return fd;
}

bool CTSMTP::connectToServer(const QString &server, quint16 port, SocketCancel *cancel)
{
    m_server = server;
    const int fd = openSocket(port, cancel);
    if (fd < 0)
        return false;
    // When no stream is made the socket is closed here.
    mailstream *stream = mailstream_socket_open_timeout(fd, m_session->smtp_timeout);
    if (!stream) {
        ::close(fd);
        return fail(MAILSMTP_ERROR_MEMORY);
    }
    // Reads the server's greeting.
    const int r = mailsmtp_connect(m_session, stream);
    return r == MAILSMTP_NO_ERROR || fail(r);
}

bool CTSMTP::connectWithTlsToServer(const QString &server, quint16 port, SocketCancel *cancel)
{
    m_server = server;
    const int fd = openSocket(port, cancel);
    if (fd < 0)
        return false;
    QByteArray host = server.toUtf8();
    // host lives until the function returns, so the name stays valid while the library opens the
    // stream.
    mailstream *stream = mailstream_ssl_open_with_callback_timeout(fd, m_session->smtp_timeout, setServerName, host.data());
    if (!stream) {
        ::close(fd);
        return fail(MAILSMTP_ERROR_SSL);
    }
    const int r = mailsmtp_connect(m_session, stream);
    if (r != MAILSMTP_NO_ERROR)
        return fail(r);
    // A TLS connection succeeds only once the certificate chain has been checked.
    return verifyPeer();
}

bool CTSMTP::verifyPeer()
{
    QList<QSslCertificate> chain;
    if (carray *certs = mailstream_get_certificate_chain(m_session->stream)) {
        for (unsigned i = 0; i < carray_count(certs); ++i) {
            const auto *der = static_cast<MMAPString *>(carray_get(certs, i));
            // Each entry of the chain is a certificate in DER bytes.
            chain.append(QSslCertificate(QByteArray(der->str, qsizetype(der->len)), QSsl::Der));
        }
        mailstream_certificate_chain_free(certs);
    }
    if (chain.isEmpty()) {
        m_lastError = MailCoreCreateError(MAILSMTP_ERROR_SSL, QStringLiteral("The server sent no certificate"));
        return false;
    }
    // Checks the chain against the system's trusted certificates and the server's name; only the
    // first error is reported.
    const QList<QSslError> errors = QSslCertificate::verify(chain, m_server);
    if (errors.isEmpty())
        return true;
    m_lastError = MailCoreCreateError(MAILSMTP_ERROR_SSL,
                                      QStringLiteral("The server's certificate is not trusted: %1")
                                          .arg(errors.first().errorString()));
    return false;
}

bool CTSMTP::helo()
{
    const int r = mailsmtp_helo(m_session);
    return r == MAILSMTP_NO_ERROR || fail(r);
}

bool CTSMTP::startTLS()
{
    // STARTTLS is not offered: this always fails.
    return fail(MAILSMTP_ERROR_STARTTLS_NOT_SUPPORTED);
}

bool CTSMTP::authenticateWithUsername(const QString &, const QString &, const QString &)
{
    // Authentication is not offered: this always fails, whatever the arguments.
    return fail(MAILSMTP_ERROR_AUTH_NOT_SUPPORTED);
}

bool CTSMTP::setFrom(const QString &address)
{
    const int r = mailsmtp_mail(m_session, address.toUtf8().constData());
    return r == MAILSMTP_NO_ERROR || fail(r);
}

bool CTSMTP::setRecipients(const CTCoreAddressSet &recipients)
{
    // Stops at the first refused recipient; an empty set sends no command and succeeds.
    for (const auto &a : recipients)
        if (!setRecipientAddress(a.email()))
            return false;
    return true;
}

bool CTSMTP::setRecipientAddress(const QString &address)
{
    const int r = mailsmtp_rcpt(m_session, address.toUtf8().constData());
    return r == MAILSMTP_NO_ERROR || fail(r);
}

bool CTSMTP::setData(const QByteArray &message)
{
    // The DATA command must be accepted before the message itself is sent.
    int r = mailsmtp_data(m_session);
    if (r != MAILSMTP_NO_ERROR)
        return fail(r);
    r = mailsmtp_data_message(m_session, message.constData(), size_t(message.size()));
    return r == MAILSMTP_NO_ERROR || fail(r);
}
