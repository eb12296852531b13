/*
 * Runs the engine library's probe, looked up by name on every call, and gives its answer as a
 * SyncHttp::Response. head and firstBytes both go through run, which calls the library, copies
 * what it needs into Qt types and frees the library's answer before returning. protectionOf asks
 * the same library about a file on disk.
 */
#include "reelgrab/EngineProbe.h"

#include "engine/Corvidash.h"
#include "reelgrab/DirectMedia.h"
#include "reelgrab/EngineLibrary.h"

#include <QFile>
#include <QUrl>

namespace {

using RunFn = CorvidashProbe *(*)(const char *, const char *, int64_t, int32_t);
using FreeFn = void (*)(CorvidashProbe *);
using ErrorStringFn = const char *(*)(int);
using FileProtectionFn = int32_t (*)(const char *, char *, int32_t);

std::optional<SyncHttp::Response> run(void *libHandle, const QString &url, const char *range, qint64 maxBytes, int timeoutMs)
{
    const auto probe = EngineLibrary::symbol<RunFn>(libHandle, "CorvidashProbeRun");
    const auto release = EngineLibrary::symbol<FreeFn>(libHandle, "CorvidashProbeFree");
    // A missing symbol means the library has no probe, so the caller gets no answer rather than a
    // failed one.
    if (!probe || !release)
        return std::nullopt;
    CorvidashProbe *answer = probe(url.toUtf8().constData(), range, maxBytes, timeoutMs);
    if (!answer)
        return std::nullopt;
    SyncHttp::Response out;
    // A status of 0 counts as no HTTP answer at all.
    out.ok = answer->status != 0;
    out.status = answer->status;
    // Stored as its essence, so callers compare the type directly.
    out.mimeType = DirectMedia::typeEssence(QString::fromLatin1(answer->contentType));
    out.contentLength = answer->contentLength;
    out.suggestedFileName = SyncHttp::fileNameFromDisposition(QByteArray(answer->disposition));
    // Without a name from the disposition header, the last segment of the answer's final URL is
    // used.
    if (out.suggestedFileName.isEmpty())
        out.suggestedFileName = QUrl(QString::fromUtf8(answer->finalUrl)).fileName();
    // The body is copied into a QByteArray before release frees the answer that holds it.
    if (answer->body && answer->bodyLength > 0)
        out.body = QByteArray(answer->body, qsizetype(answer->bodyLength));
    out.truncated = answer->cut != 0;
    if (answer->code != 0) {
        const auto text = EngineLibrary::symbol<ErrorStringFn>(libHandle, "CorvidashErrorString");
        out.error = text ? QString::fromUtf8(text(answer->code)) : QStringLiteral("engine code %1").arg(answer->code);
    }
    // Nothing in answer may be read after this.
    release(answer);
    return out;
}

} // namespace

namespace EngineProbe {

std::optional<SyncHttp::Response> head(void *libHandle, const QString &url, int timeoutMs)
{
    return run(libHandle, url, nullptr, 0, timeoutMs);
}

std::optional<SyncHttp::Response> firstBytes(void *libHandle, const QString &url, qint64 count, int timeoutMs)
{
    // The range is inclusive: a count of 1024 asks for "0-1023".
    const QByteArray range = "0-" + QByteArray::number(count - 1);
    return run(libHandle, url, range.constData(), count, timeoutMs);
}

QString protectionOf(void *libHandle, const QString &path)
{
    const auto judge = EngineLibrary::symbol<FileProtectionFn>(libHandle, "CorvidashFileProtection");
    if (!judge || path.isEmpty())
        return {};
    char sentence[512];
    // Only a result of 1 means the file shows protection; any other value is taken as none.
    if (judge(QFile::encodeName(path).constData(), sentence, sizeof sentence) != 1)
        return {};
    const QString text = QString::fromUtf8(sentence);
    // An empty sentence still means protected, so a default one is given.
    return text.isEmpty() ? QStringLiteral("This video is protected (DRM) and cannot be saved") : text;
}

} // namespace EngineProbe
