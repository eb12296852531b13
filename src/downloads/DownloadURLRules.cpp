#include "downloads/DownloadURLRules.h"

#include "platform/AddressBlanks.h"
#include "platform/DroppedFiles.h"
#include "platform/MainBundle.h"
#include "reelgrab/kit/QVReelgrabTaskDispatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

namespace DownloadURLRules {

QString formatMutiURL(const QString &text)
{
    // Every line break a pasted list may hold ends the first line; the blanks and unseen marks a
    // paste leaves are dropped around the text and around that line, as the start and the
    // helper read an address.
    const QString whole = AddressBlanks::trimmed(text);
    const qsizetype end = whole.indexOf(AddressBlanks::lineBreak());
    const QString line = end < 0 ? whole : AddressBlanks::trimmed(QStringView(whole).left(end));
    if (line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return line;
    if (line.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + line;
    return QString();
}

QString escapedURL(const QString &address)
{
    // The reserved and unreserved characters of an address stay; "%" stays too so that an
    // address that is already escaped is not escaped twice.
    static const QByteArray keep = QByteArrayLiteral("!$&'()*+,;=:/?#[]@%~-._");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QByteArray utf8 = address.toUtf8();
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c < 0x80 && keep.contains(ch))) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}

bool isDownloadableAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString pastedAddress(const QString &pasteboardText)
{
    const QString cleaned = formatMutiURL(pasteboardText);
    if (cleaned.isEmpty())
        return QString();
    const QString escaped = escapedURL(cleaned);
    if (escaped.size() < MinimumAddressLength || !isDownloadableAddress(escaped))
        return QString();
    return escaped;
}

QString droppedAddress(const QString &text)
{
    const QString cleaned = formatMutiURL(text);
    if (cleaned.size() < MinimumAddressLength)
        return QString();
    // Dropped addresses are not escaped; blanks in them are legal to the tolerant parser.
    const QUrl url(cleaned, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return cleaned;
}

QString countText(qint64 count)
{
    // Grouped as the texts are written (in English), whatever the locale's own habit.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

int otherAddressLines(const QString &text)
{
    int count = 0;
    bool first = true;
    for (const QStringView line : QStringView(text).split(AddressBlanks::lineBreak())) {
        if (AddressBlanks::trimmed(line).isEmpty())
            continue;
        if (!first && !formatMutiURL(line.toString()).isEmpty())
            ++count;
        first = false;
    }
    return count;
}

QString refusalReason(const QString &address)
{
    if (address.size() > QVReelgrabTaskDispatcher::MaxAddressLength)
        return MainBundle::localizedString("It is %1 characters long; an address may be at most %2.")
            .arg(countText(address.size()), countText(QVReelgrabTaskDispatcher::MaxAddressLength));
    if (!isDownloadableAddress(address))
        return MainBundle::localizedString("It is not the address of a web page (http or https with a site's name).");
    return {};
}

QString pasteRefusal(const QString &pasteboardText)
{
    if (AddressBlanks::trimmed(pasteboardText).isEmpty() || !pastedAddress(pasteboardText).isEmpty())
        return {};
    // Counted as the user copied it, before escaping.
    const QString cleaned = formatMutiURL(pasteboardText);
    QString why = cleaned.isEmpty() ? QString() : refusalReason(cleaned);
    if (why.isEmpty() && !cleaned.isEmpty())
        why = refusalReason(escapedURL(cleaned));
    return why.isEmpty() ? MainBundle::localizedString("It is not the address of a web page (http or https with a site's name).") : why;
}

QString droppedFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return MainBundle::localizedString("a folder, not the address of a web page");
    // Gone, a link to nothing, a socket, a FIFO or a device: never opened here.
    if (!info.isFile() || info.size() == 0)
        return DroppedFiles::refusalReason(path);
    static const QStringList playlists{QStringLiteral("m3u8"), QStringLiteral("m3u"), QStringLiteral("mpd"), QStringLiteral("pls")};
    if (playlists.contains(info.suffix().toLower()))
        return MainBundle::localizedString("a playlist saved on this computer, not the address of a web page");
    return readAddressFile(path).why;
}

AddressFile readAddressFile(const QString &path)
{
    AddressFile out;
    const QFileInfo info(path);
    static const QStringList playlists{QStringLiteral("m3u8"), QStringLiteral("m3u"), QStringLiteral("mpd"), QStringLiteral("pls")};
    // Only a regular file is opened: a FIFO or a device would block or never end.
    if (info.isDir() || !info.isFile() || info.size() == 0 || playlists.contains(info.suffix().toLower())) {
        out.why = droppedFileReason(path);
        return out;
    }
    if (info.size() > MaxAddressFileBytes) {
        out.why = MainBundle::localizedString("a file of %1 MB; a list of addresses is read up to %2 MB")
                      .arg(QLocale(QLocale::English).toString(double(info.size()) / (1024 * 1024), 'f', 1))
                      .arg(MaxAddressFileBytes / (1024 * 1024));
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.why = MainBundle::localizedString("not readable");
        return out;
    }
    const QByteArray bytes = f.read(MaxAddressFileBytes + 1);
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(marked.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    const QString text = decode(bytes);
    // A picture, a film or any other file that is not text: bytes no text holds, or none of it
    // read as text.
    const bool binary = (!marked && bytes.contains('\0')) || decode.hasError();
    if (binary) {
        out.why = MainBundle::localizedString("a file on this computer, not the address of a web page");
        return out;
    }
    const QString name = DroppedFiles::shownName(info.fileName());
    QSet<QString> seen;
    int lineNumber = 0;
    for (const QStringView raw : QStringView(text).split(AddressBlanks::lineBreak())) {
        ++lineNumber;
        const QString line = AddressBlanks::trimmed(raw);
        if (line.isEmpty())
            continue;
        const QString cleaned = formatMutiURL(line);
        if (cleaned.isEmpty()) {
            // A note or a title beside the addresses is passed by; an address of another kind
            // (ftp, a file's) is named.
            if (line.contains(QLatin1String("://")))
                out.notTaken << MainBundle::localizedString("%1, line %2 \u2014 %3")
                                    .arg(name)
                                    .arg(lineNumber)
                                    .arg(MainBundle::localizedString("not the address of a web page"));
            continue;
        }
        const QString address = QUrl(cleaned, QUrl::StrictMode).isValid() ? cleaned : escapedURL(cleaned);
        if (const QString why = refusalReason(address); !why.isEmpty()) {
            // The reason is a sentence of its own; the line reads it without its full stop.
            QString reason = why.first(1).toLower() + why.sliced(1);
            if (reason.endsWith(u'.'))
                reason.chop(1);
            out.notTaken << MainBundle::localizedString("%1, line %2 \u2014 %3").arg(name).arg(lineNumber).arg(reason);
            continue;
        }
        if (!seen.contains(address)) {
            seen.insert(address);
            out.addresses << address;
        }
    }
    if (out.addresses.isEmpty())
        out.why = out.notTaken.isEmpty() ? MainBundle::localizedString("a file on this computer, not the address of a web page")
                                         : MainBundle::localizedString("a list with no address of a web page in it");
    return out;
}

QStringList takeLocalFiles(QString &text)
{
    QStringList files;
    QStringList rest;
    for (const QString &line : text.split(AddressBlanks::lineBreak())) {
        const QString trimmed = AddressBlanks::trimmed(line);
        if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(trimmed);
            if (url.isLocalFile()) {
                files << url.toLocalFile();
                continue;
            }
        }
        rest << line;
    }
    if (!files.isEmpty())
        text = rest.join(u'\n');
    return files;
}

} // namespace DownloadURLRules
