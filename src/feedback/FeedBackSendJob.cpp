/*
 * Runs one feedback send on the job's thread: run() copies the chosen logs, the newest crash
 * report and the screenshot into Log and Screen under a private temporary folder, and pack() makes
 * them into a gzip'ed tar. It then fetches the SMTP account from the https source and mails the
 * report, trying the fallback account if the first attempt fails. Between steps, run() checks the
 * atomic cancel flag. cancel() also cuts any mail session under way through m_socket. An
 * unconfigured build instead packs the same files with Message.txt into m_report, which the window
 * offers to save.
 */
#include "feedback/FeedBackSendJob.h"

#include "feedback/CTCoreMessage.h"
#include "feedback/CTSMTPConnection.h"
#include "feedback/FolderAssistant.h"
#include "feedback/WideBase64.h"
#include "platform/AddressMask.h"
#include "platform/MainBundle.h"
#include "platform/SafeFileReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Cap on the account answer: GetAccountsInfo aborts a reply as soon as the bytes gathered pass 64
// KiB.
constexpr qint64 kMaxAccountBytes = 64 * 1024;
// Passed as the transfer timeout of the account fetch.
constexpr int kFetchTimeoutMs = 30000;
// The only element names parseAccount keeps; any other child of the root is read and dropped.
const char *const kAccountKeys[] = {"hostname", "port", "username", "password", "address"};

// Trims the text and returns an invalid QUrl unless the scheme is https and the host is not empty,
// so that isConfigured() and the fallback check in run() treat such an entry as absent.
QUrl httpsOnly(const QString &text)
{
    const QUrl url(text.trimmed());
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

// A name in folder that is not taken yet: "name", else "name-2", "name-3", …
QString freeName(const QDir &folder, const QString &name)
{
    // The suffix goes after the whole name, extension included: with "app.log" and "app.log-2"
    // taken, the result is "app.log-3".
    if (!folder.exists(name))
        return folder.filePath(name);
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1-%2").arg(name).arg(i);
        if (!folder.exists(candidate))
            return folder.filePath(candidate);
    }
}
}

FeedBackConfig FeedBackConfig::fromInfoPlist()
{
    FeedBackConfig c;
    // Only the account source, the mailbox and the fallback come from these keys; the log paths,
    // the crash folder and failedURLs stay empty here.
    c.accountSource = httpsOnly(MainBundle::infoString(QStringLiteral("FeedbackAccountURL")));
    c.supportMailbox = MainBundle::infoString(QStringLiteral("FeedbackSupportMailbox")).trimmed();
    c.fallbackAccountSource = httpsOnly(MainBundle::infoString(QStringLiteral("FeedbackFallbackAccountURL")));
    c.productName = MainBundle::infoString(QStringLiteral("CFBundleDisplayName"));
    c.productVersion = MainBundle::infoString(QStringLiteral("CFBundleShortVersionString"));
    c.pid = MainBundle::infoString(QStringLiteral("PID"));
    return c;
}

bool FeedBackConfig::isConfigured() const
{
    // An address needs at least an '@'; an empty or '@'-less mailbox leaves the build unconfigured
    // even with a valid account source.
    return accountSource.isValid() && accountSource.scheme() == QLatin1String("https")
        && supportMailbox.contains(QLatin1Char('@'));
}

// QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder with the job.
FeedBackSendJob::FeedBackSendJob(FeedBackConfig config, FeedBackForm form)
    : m_config(std::move(config)), m_form(std::move(form)), m_dir(QDir::tempPath() + QStringLiteral("/fennix-feedback-XXXXXX"))
{
}

FeedBackSendJob::~FeedBackSendJob() = default;

void FeedBackSendJob::cancel()
{
    m_cancelled = true;
    m_socket.cancel();
}

FeedBackSendJob::Result FeedBackSendJob::run()
{
    // A missing working folder ends the job before anything is gathered.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a working folder: %1").arg(m_dir.errorString());
        return Result::Failed;
    }
    if (m_cancelled)
        return Result::Cancelled;
    if (m_form.includeLogs)
        addLogs();
    if (m_cancelled)
        return Result::Cancelled;
    if (!m_form.screenshotJpeg.isEmpty())
        addScreenshot();
    if (m_cancelled)
        return Result::Cancelled;
    // The attachment is packed before the configuration check; a failed pack only leaves m_archive
    // empty, and the mail then goes without it.
    compressAttachment();
    if (m_cancelled)
        return Result::Cancelled;
    if (!m_config.isConfigured()) {
        // Packs the Log and Screen files again, adding the text the mail would have carried, into
        // a separate report.tar.gz.
        m_report = pack(QDir(m_dir.path()).filePath(QStringLiteral("report.tar.gz")),
                        {{QStringLiteral("Message.txt"), messageText(m_config, m_form).toUtf8()}});
        m_error = QStringLiteral("no feedback service is configured");
        return Result::NotConfigured;
    }

    QString error;
    // The fetch polls m_cancelled itself, so a cancel during the https request ends it early.
    const auto account = GetAccountsInfo(m_config.accountSource, &error, &m_cancelled);
    if (m_cancelled)
        return Result::Cancelled;
    if (account && send(*account, m_config.supportMailbox))
        return Result::Sent;
    // When the account was fetched, send() has already written its own error; only a failed fetch
    // sets the message here.
    if (!account)
        m_error = error;
    if (m_cancelled)
        return Result::Cancelled;
    // Without a fallback, the first error stands.
    if (!m_config.fallbackAccountSource.isValid())
        return Result::Failed;

    // The fallback account receives the report in its own mailbox.
    const auto fallback = GetAccountsInfo(m_config.fallbackAccountSource, &error, &m_cancelled);
    if (m_cancelled)
        return Result::Cancelled;
    if (!fallback) {
        // Both failures are kept, for example "error:…; fallback: the account has no password".
        m_error += QStringLiteral("; fallback: ") + error;
        return Result::Failed;
    }
    // The fallback mails its own "address" rather than the support mailbox.
    if (send(*fallback, fallback->value(QStringLiteral("address")).toString()))
        return Result::Sent;
    return m_cancelled ? Result::Cancelled : Result::Failed;
}

bool FeedBackSendJob::send(const QVariantMap &account, const QString &to)
{
    CTCoreMessage message;
    // No display name is set: each address carries only the mailbox.
    message.setTo({CTCoreAddress(QString(), to)});
    message.setFrom({CTCoreAddress(QString(), account.value(QStringLiteral("address")).toString())});
    message.setSubject(subject(m_form.email, m_config.pid));
    message.setBody(body(m_config, m_form.description));
    if (!m_archive.isEmpty())
        message.addAttachment(CTCoreAttachment(m_archive, CTCoreAttachment::contentTypeForExtension(QStringLiteral("gz")),
                                               QStringLiteral("log.tar.gz")));
    // The port was checked to be 1 to 65535 by parseAccount.
    const unsigned port = account.value(QStringLiteral("port")).toUInt();
    // Never in the clear: TLS from the start on the submissions port, else STARTTLS.
    const int type = port == 465 ? CTSMTPConnection::TLS : CTSMTPConnection::StartTLS;
    std::optional<MailCoreError> error;
    // m_socket lets cancel() from another thread shut the socket down, so a blocked connect or
    // read returns at once.
    if (CTSMTPConnection::sendMessage(message, account.value(QStringLiteral("hostname")).toString(),
                                      account.value(QStringLiteral("username")).toString(),
                                      account.value(QStringLiteral("password")).toString(), port, type, true, &error,
                                      &m_socket))
        return true;
    // Errors from several attempts are joined with "; ".
    if (!m_error.isEmpty())
        m_error += QStringLiteral("; ");
    // "refused" covers a failed send that reported no error.
    m_error += error ? error->description() : QStringLiteral("refused");
    return false;
}

QString FeedBackSendJob::subject(const QString &email, const QString &pid)
{
    // Email E and pid P give "T#E#P#client:contact#Contact from product".
    return QStringLiteral("T#%1#%2#client:contact#Contact from product").arg(email, pid);
}

QString FeedBackSendJob::body(const FeedBackConfig &config, const QString &description)
{
    const QString header = QStringLiteral("%1 (Linux)\uFF08%2\uFF09 Feedback").arg(config.productName, config.productVersion);
    // The description follows "Description:" with no space, and failedURLs goes after three line
    // breaks; an empty failedURLs leaves only the blank lines.
    return QStringLiteral("%1\nDescription:%2\n\n\n%3\n\n").arg(header, description, config.failedURLs);
}

QString FeedBackSendJob::messageText(const FeedBackConfig &config, const FeedBackForm &form)
{
    auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    QString text;
    // An unconfigured build with no mailbox gets no "To:" line.
    if (!config.supportMailbox.isEmpty())
        text += QStringLiteral("To: %1\n").arg(config.supportMailbox);
    text += QStringLiteral("Subject: %1\n").arg(subject(form.email, config.pid));
    text += QStringLiteral("E-mail: %1\n").arg(form.email);
    // The subject's "client:contact": the only kind of message this window sends.
    text += QStringLiteral("Type: contact\n");
    text += QStringLiteral("Logs attached: %1\n").arg(yesNo(form.includeLogs));
    text += QStringLiteral("Screenshot attached: %1\n").arg(yesNo(!form.screenshotJpeg.isEmpty()));
    text += QStringLiteral("\n") + body(config, form.description);
    return text;
}

std::optional<QVariantMap> FeedBackSendJob::GetAccountsInfo(const QUrl &url, QString *error,
                                                            const std::atomic<bool> *cancelled)
{
    // Checked again here because the fallback URL reaches this function directly.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        *error = QStringLiteral("the account source is not an https address");
        return std::nullopt;
    }
    // A manager and an event loop of its own, so the fetch can block on a thread that has no
    // running Qt loop.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchTimeoutMs);
    // Follows redirects only when they do not drop from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    // Gathers the answer as it arrives, so the size cap applies before the whole reply is
    // buffered.
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > kMaxAccountBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    // Polls the cancel flag every 50 ms and aborts the reply, which triggers finished and ends the
    // loop.
    if (cancelled) {
        QObject::connect(&watch, &QTimer::timeout, reply, [&] {
            if (*cancelled)
                reply->abort();
        });
        watch.start(50);
    }
    // A reply that has already finished would never emit finished again, and exec() would then
    // wait forever.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes that arrived after the last readyRead.
    body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString networkError = reply->errorString();
    const bool failed = reply->error() != QNetworkReply::NoError;
    // The reply is deleted before the manager on the stack goes away.
    delete reply;
    // Checked first, because the abort it made also sets the reply's error.
    if (tooLarge) {
        *error = QStringLiteral("the account answer is too large");
        return std::nullopt;
    }
    // Any status other than 200, redirects included, is a failure.
    if (failed || status != 200) {
        *error = QStringLiteral("error:%1").arg(networkError);
        return std::nullopt;
    }
    return parseAccount(body, error);
}

std::optional<QVariantMap> FeedBackSendJob::parseAccount(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    QVariantMap account;
    // This first call reads the root element; the loop below reads its children.
    if (!reader.readNextStartElement()) {
        *error = QStringLiteral("the account is not XML: %1").arg(reader.errorString());
        return std::nullopt;
    }
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        // SkipChildElements flattens a child to its own text, so nested markup cannot make a field
        // fail.
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        bool known = false;
        for (const char *key : kAccountKeys)
            known = known || name == QLatin1String(key);
        // When a name repeats, the first occurrence wins.
        if (!known || account.contains(name))
            continue;
        // A value that does not decode is left out, and the required-field check below then
        // reports it as missing.
        const auto decoded = Decode(text.trimmed().toStdWString(), kFeedbackAccountKey);
        if (decoded)
            account.insert(name, QString::fromStdWString(*decoded));
    }
    if (reader.hasError()) {
        *error = QStringLiteral("the account is not XML: %1").arg(reader.errorString());
        return std::nullopt;
    }
    // The port is not checked here: it is parsed and range-checked below, and a missing port fails
    // that parse.
    for (const char *key : {"hostname", "address", "password", "username"})
        if (account.value(QLatin1String(key)).toString().isEmpty()) {
            *error = QStringLiteral("the account has no %1").arg(QLatin1String(key));
            return std::nullopt;
        }
    bool ok = false;
    // For example, "0", "70000" or "25a" are all rejected.
    const uint port = account.value(QStringLiteral("port")).toString().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        *error = QStringLiteral("the account has no valid port");
        return std::nullopt;
    }
    return account;
}

bool FeedBackSendJob::addLogs()
{
    // Without a Log folder nothing is copied, and the archive carries only the screenshot, if any.
    const QString logFolder = FolderAssistant::createFolder(QStringLiteral("Log"), m_dir.path());
    if (!QFileInfo(logFolder).isDir())
        return false;
    const QDir logs(logFolder);
    QStringList sources;
    for (const QString &path : m_config.productLogPaths)
        if (QFileInfo(path).isFile())
            sources.append(path);
    // The newest crash report.
    if (!m_config.crashReportsFolder.isEmpty()) {
        QFileInfo newest;
        // Each subfolder may hold a report.txt; only the one with the latest modification time is
        // kept.
        for (const QFileInfo &report : QDir(m_config.crashReportsFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QFileInfo text(report.filePath() + QStringLiteral("/report.txt"));
            if (text.isFile() && (!newest.exists() || text.lastModified() > newest.lastModified()))
                newest = text;
        }
        if (newest.exists())
            sources.append(newest.filePath());
    }
    for (const QString &source : sources) {
        QString name = QFileInfo(source).fileName();
        // Every crash report is named report.txt, so the copy takes the name of its folder, for
        // example "crash-1234.txt" for a report in folder 1234.
        if (name == QLatin1String("report.txt"))
            name = QStringLiteral("crash-") + QFileInfo(source).dir().dirName() + QStringLiteral(".txt");
        // A file that cannot be read (or is no regular file, or over 64 MiB) is only left out.
        const SafeFileReader::Result log = SafeFileReader::read(source, qint64(64) << 20);
        // freeName keeps two logs with the same file name from different folders apart, and
        // NewOnly refuses to write over a file that already exists.
        QFile copy(freeName(logs, name));
        // A log written before addresses were masked in it still goes out masked, whatever its
        // bytes (an older version wrote some that are not UTF-8); other bytes as they are.
        if (log.ok() && copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            copy.write(AddressMask::masked(log.data));
    }
    return true;
}

bool FeedBackSendJob::addScreenshot()
{
    const QString screenFolder = FolderAssistant::createFolder(QStringLiteral("Screen"), m_dir.path());
    if (!QFileInfo(screenFolder).isDir())
        return false;
    // The name holds the time to the second, so each job writes one new file in its own folder.
    QFile file(QDir(screenFolder).filePath(QStringLiteral("FeedbackScreen_%1.jpg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
    // Success requires that every byte of the JPEG was written.
    return file.open(QIODevice::WriteOnly) && file.write(m_form.screenshotJpeg) == m_form.screenshotJpeg.size();
}

bool FeedBackSendJob::compressAttachment()
{
    // Packs only the gathered files; nothing gathered gives no archive and a mail without
    // attachment.
    m_archive = pack(QDir(m_dir.path()).filePath(QStringLiteral("log.tar.gz")), {});
    return !m_archive.isEmpty();
}

QByteArray FeedBackSendJob::pack(const QString &archivePath, const QList<std::pair<QString, QByteArray>> &extra) const
{
    const QDir work(m_dir.path());
    QList<std::pair<QString, QByteArray>> entries;
    QStringList files;
    for (const char *folder : {"Log", "Screen"}) {
        QDirIterator it(work.filePath(QLatin1String(folder)), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // Sorted so that entries appear in the same order from one run to the next.
    files.sort();
    for (const QString &path : files) {
        QFile in(path);
        // Names are relative to the working folder, for example "Log/app.log" or
        // "Screen/FeedbackScreen_….jpg".
        if (SafeFileReader::open(in))
            entries.append({work.relativeFilePath(path), in.readAll()});
    }
    entries += extra;
    if (entries.isEmpty())
        return {};
    // Every entry gets the same time, that of packing.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // The report holds the logs: readable by the user alone, as they are.
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // The mode given to open() only applies to a newly created file; fchmod also sets 0600 on a
    // file that was already there. O_NOFOLLOW makes a symbolic link at the path fail the open.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && archive_write_open_fd(a, fd) == ARCHIVE_OK;
    for (const auto &[name, bytes] : entries) {
        if (!ok)
            break;
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        archive_entry_set_size(entry, bytes.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_mtime(entry, now, 0);
        ok = archive_write_header(a, entry) == ARCHIVE_OK
            && archive_write_data(a, bytes.constData(), size_t(bytes.size())) == bytes.size();
        archive_entry_free(entry);
    }
    // Closing the archive writes the gzip trailer, so it is checked too; it comes before the
    // descriptor is closed.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    QFile packed(archivePath);
    if (!ok || !packed.open(QIODevice::ReadOnly)) {
        // A failed archive leaves the message without attachment.
        QFile::remove(archivePath);
        return {};
    }
    // The whole archive is returned in memory; its file is left behind in the working folder,
    // which is removed with the job.
    return packed.readAll();
}
