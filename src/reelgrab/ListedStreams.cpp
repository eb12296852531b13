/*
 * Detects HLS playlists and DASH manifests by their opening bytes and records what each names, so
 * a fetched piece can be traced back up to the stream a player was fed. An HLS list maps each
 * address it names to the list's own address in m_listedIn. A DASH manifest becomes a list of
 * patterns, one for the last path segment of each piece it names. up takes one step from an
 * address to the list naming it, and streamOf repeats that step. Both answer only after note has
 * taken the lists, and clear forgets everything.
 */
#include "reelgrab/ListedStreams.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

qsizetype textStart(const QByteArray &bytes)
{
    // Skips a UTF-8 byte-order mark (three bytes) and then any leading blank space.
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size() && QChar::isSpace(uchar(bytes[at])))
        ++at;
    return at;
}

QString resolved(const QString &base, const QString &reference)
{
    // The reference is resolved against the list's own address. Only http and https results are
    // kept, and the fragment is dropped so that "a.ts#t=1" and "a.ts" share one key. An empty
    // result tells callers to skip the reference.
    const QUrl url = QUrl(base).resolved(QUrl(reference.trimmed()));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url.adjusted(QUrl::RemoveFragment).toString();
}

// A manifest's root element comes after its XML declaration and any comments.
bool opensManifest(QByteArrayView text)
{
    // Allows any run of declarations, processing instructions and comments (which may span lines)
    // before an MPD root, with or without a prefix. The root name must be followed by a space or
    // '>'.
    static const QRegularExpression root(QStringLiteral("^(?:<\\?[^>]*\\?>\\s*|<!--.*?-->\\s*)*<(?:[A-Za-z0-9_]+:)?MPD[\\s>]"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Only the first 4096 bytes are decoded, so a prolog longer than that is not recognised.
    return text.startsWith("<") && root.match(QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 4096)))).hasMatch();
}

} // namespace

bool ListedStreams::looksLikeList(const QByteArray &head)
{
    const QByteArrayView text = QByteArrayView(head).sliced(textStart(head));
    return text.startsWith("#EXTM3U") || opensManifest(text);
}

void ListedStreams::note(const QString &address, const QByteArray &text)
{
    // Applies the same opening test as looksLikeList; text that is neither kind is dropped.
    const QByteArrayView body = QByteArrayView(text).sliced(textStart(text));
    if (body.startsWith("#EXTM3U"))
        noteHls(address, QString::fromUtf8(body));
    else if (opensManifest(body))
        noteDash(address, QString::fromUtf8(body));
}

void ListedStreams::noteHls(const QString &address, const QString &text)
{
    static const QRegularExpression uri(QStringLiteral("URI=\"([^\"]*)\""));
    auto list = [&](const QString &reference) {
        const QString piece = resolved(address, reference);
        // The first list to name an address keeps it, and a list naming itself is skipped so up
        // cannot loop. No entries are added once MaxListed is reached.
        if (!piece.isEmpty() && piece != address && !m_listedIn.contains(piece) && m_listedIn.size() < MaxListed)
            m_listedIn.insert(piece, address);
    };
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also removes the '\r' of CRLF lines.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A line without '#' is a URI line: either a segment or a variant list.
        if (!line.startsWith(u'#')) {
            list(line.toString());
            continue;
        }
        // A key is fetched for the stream, never fed to a player.
        if (line.startsWith(QLatin1String("#EXT-X-KEY")) || line.startsWith(QLatin1String("#EXT-X-SESSION-KEY")))
            continue;
        // Catches URI attributes on other tags, such as the init section or an alternative
        // rendition.
        const QRegularExpressionMatch m = uri.match(line);
        if (m.hasMatch())
            list(m.captured(1));
    }
}

void ListedStreams::noteDash(const QString &address, const QString &text)
{
    // Once MaxManifests are stored, further manifests are ignored.
    if (m_manifests.size() >= MaxManifests)
        return;
    // A manifest's pieces follow its templates ($Number$ and the like stand for any name).
    static const QRegularExpression named(
        QStringLiteral("(?:media|initialization|sourceURL)=\"([^\"]*)\"|<BaseURL>([^<]*)</BaseURL>"));
    static const QRegularExpression variable(QStringLiteral("\\$[^$]*\\$"));
    Manifest manifest{address, {}};
    // A single manifest contributes at most 256 patterns.
    for (auto it = named.globalMatch(text); it.hasNext() && manifest.pieces.size() < 256;) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        // For example, media="v/chunk-$Number$.m4s?a=1&amp;b=2" becomes "chunk-$Number$.m4s",
        // which then becomes the pattern /chunk\-[^/]*\.m4s$. A BaseURL ending in '/' leaves an
        // empty name and is skipped.
        name = name.replace(QLatin1String("&amp;"), QLatin1String("&")).section(u'?', 0, 0).section(u'/', -1);
        if (name.isEmpty())
            continue;
        QStringList parts;
        for (const QString &part : name.split(variable))
            parts.append(QRegularExpression::escape(part));
        // The leading '/' and the '$' make the pattern cover the whole last segment of a path.
        QRegularExpression piece(u'/' + parts.join(QLatin1String("[^/]*")) + u'$');
        if (piece.isValid())
            manifest.pieces.append(piece);
    }
    // A manifest is stored even when it yields no patterns, and it still counts toward
    // MaxManifests.
    m_manifests.append(manifest);
}

QString ListedStreams::up(const QString &address, bool piece) const
{
    // An exact HLS entry takes precedence over any template.
    const auto listed = m_listedIn.constFind(address);
    if (listed != m_listedIn.constEnd())
        return listed.value();
    // A template may stand for any name: only the piece itself is looked for by it.
    if (!piece)
        return {};
    // Only the path is matched, so query strings on pieces do not matter.
    const QString path = QUrl(address).path();
    // The newest manifest is tried first, so it wins when templates overlap.
    for (auto m = m_manifests.crbegin(); m != m_manifests.crend(); ++m)
        for (const QRegularExpression &piece : m->pieces)
            if (piece.match(path).hasMatch())
                return m->address;
    return {};
}

QString ListedStreams::streamOf(const QString &address) const
{
    QString at = address;
    // A piece, its variant's list, the master: no deeper, whatever a hostile list names.
    for (int depth = 0; depth < 4; ++depth) {
        // Templates are used only on the first step, which starts from the fetched piece; later
        // steps follow exact HLS entries only.
        const QString next = up(at, depth == 0);
        // Stops at an unnamed address or at a self-reference.
        if (next.isEmpty() || next == at)
            break;
        at = next;
    }
    return at;
}

// Counts both exact HLS entries and manifest template matches.
bool ListedStreams::isListed(const QString &address) const { return !up(address, true).isEmpty(); }

void ListedStreams::clear()
{
    m_listedIn.clear();
    m_manifests.clear();
}
