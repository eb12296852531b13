#include "reelgrab/QVMediaSniffer.h"

#include "engine/Corvidash.h"
#include "platform/AddressMask.h"
#include "platform/AppPaths.h"
#include "platform/SafeSaveFile.h"
#include "reelgrab/DirectMedia.h"
#include "reelgrab/EngineLibrary.h"
#include "reelgrab/Func.h"
#include "reelgrab/Md5Encrypt.h"
#include "reelgrab/MediaFormatCode.h"
#include "reelgrab/QVReelgrabAdjuster.h"
#include "reelgrab/SyncHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

QMutex g_hooksMutex;
QVMediaSniffer::WebViewFactory g_webViewFactory;
QVMediaSniffer::ImageEncoder g_imageEncoder;

QVMediaSniffer::WebViewFactory webViewFactory()
{
    QMutexLocker lock(&g_hooksMutex);
    return g_webViewFactory;
}

// A page that cannot be reached or does not answer: no page run reaches it either.
bool unreachable(int engineCode)
{
    return engineCode == CORVIDASH_RESOLVE_FAILED || engineCode == CORVIDASH_CONNECT_FAILED || engineCode == CORVIDASH_PROXY_FAILED
           || engineCode == CORVIDASH_TIMED_OUT || engineCode == CORVIDASH_OPERATION_TIMEOUT;
}

using CreateFn = void *(*)();
using HandleFn = void (*)(void *);
using SetTextFn = void (*)(void *, const char *);
using SetMarkupFn = void (*)(void *, void (*)(void *), void *);
using StartFn = int (*)(void *, const char *, const char *);
using IntFn = int (*)(void *);
using TypeInfoFn = uint8_t (*)(void *, int, CorvidashTypeInfo *);
using SegmentUrlFn = int64_t (*)(void *, int, int, int64_t, char **);
using PieceUrlFn = int64_t (*)(void *, int, char **);
using FreeTextFn = void (*)(void *, char **);
using SegmentInfoFn = uint8_t (*)(void *, int, int, CorvidashSegmentInfo *);
using TextFn = const char *(*)(void *);
using TypeSoundFn = int (*)(void *, int);
using SubtitleInfoFn = uint8_t (*)(void *, int, CorvidashSubtitleInfo *);
using SubtitleContentFn = uint8_t (*)(void *, int, char **);

struct MimeEntry
{
    const char *prefix;
    const char *code;
};

const MimeEntry kMimeTable[] = {
    {"video/flv", "flv "}, {"video/x-flv", "flv "}, {"binary/octet-stream", "mp4 "},
    {"video/mp4", "mp4 "}, {"audio/mpeg", "mp3 "}, {"audio/x-mpeg", "mp3 "},
    {"application/x-octet-stream", "mp3 "}, {"application/octet-stream", "mp4 "}, {"text/plain", "flv "},
    {"video/x-msvideo", "avi "}, {"audio/x-wav", "wav "}, {"video/mpeg", "mpeg"},
    {"video/quicktime", "mov "}, {"flv-application/octet-stream", "flv "},
    {"application/x-rhapsodycontent", "mp3 "}, {"audio/mp4", "mp4a"}, {"video/", "flv "},
    // Without these a WebM or MPEG-TS file would be saved under an ".flv" name.
    {"video/webm", "webm"}, {"video/mp2t", "ts  "},
};

QString fixedText(const char *text, size_t size)
{
    return QString::fromUtf8(text, qsizetype(strnlen(text, size)));
}

bool isPng(const QByteArray &bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

// Where the text of a playlist or markup begins: after a byte-order mark and blank space.
qsizetype textStart(const QByteArray &head)
{
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && QByteArrayView(" \t\r\n").contains(head.at(at)))
        ++at;
    return at;
}

// Whether the root element of the XML at the start of head is a DASH manifest's (with or
// without a namespace prefix), past the declaration, comments and a document type.
bool rootIsManifest(const QByteArray &head)
{
    qsizetype at = textStart(head);
    while (at < head.size() && head.at(at) == '<') {
        const QByteArrayView rest = QByteArrayView(head).sliced(at);
        const char *close = rest.startsWith("<?") ? "?>" : rest.startsWith("<!--") ? "-->"
                                                       : rest.startsWith("<!")     ? ">"
                                                                                   : nullptr;
        if (!close) {
            qsizetype stop = at + 1;
            while (stop < head.size() && !QByteArrayView(" \t\r\n/>").contains(head.at(stop)))
                ++stop;
            QByteArrayView tag = QByteArrayView(head).sliced(at + 1, stop - at - 1);
            if (const qsizetype colon = tag.lastIndexOf(':'); colon >= 0)
                tag = tag.sliced(colon + 1);
            return tag == "MPD" && stop < head.size();
        }
        const qsizetype end = head.indexOf(close, at);
        if (end < 0)
            return false;
        at = end + qsizetype(std::strlen(close));
        while (at < head.size() && QByteArrayView(" \t\r\n").contains(head.at(at)))
            ++at;
    }
    return false;
}

// "http://host:port/a/b/" of an address: the folder its relative addresses resolve against.
QString folderOf(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString path = url.path();
    path.truncate(path.lastIndexOf(u'/') + 1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString() + path;
}

} // namespace

QVMediaSniffer::QVMediaSniffer(void *libHandle, QObject *parent) : QObject(parent), m_libHandle(libHandle)
{
    auto create = EngineLibrary::symbol<CreateFn>(m_libHandle, "URLSniffingCreate");
    auto setRes = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetMacResPath");
    if (create && setRes) {
        m_mediaSniffer = create();
        const QString resources = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
        setRes(m_mediaSniffer, QFile::encodeName(resources).constData());
    }
}

QVMediaSniffer::~QVMediaSniffer()
{
    // An engine thread waiting on the page run returns without reading on.
    m_sniffingCanceled = true;
    stopWebviewSniffer();
    stopListReader();
    if (m_mediaSniffer)
        if (auto release = EngineLibrary::symbol<HandleFn>(m_libHandle, "URLSniffingRelease"))
            release(m_mediaSniffer);
}

void QVMediaSniffer::setWebViewFactory(WebViewFactory factory)
{
    QMutexLocker lock(&g_hooksMutex);
    g_webViewFactory = std::move(factory);
}

bool QVMediaSniffer::hasWebViewFactory()
{
    QMutexLocker lock(&g_hooksMutex);
    return bool(g_webViewFactory);
}

void QVMediaSniffer::setImageEncoder(ImageEncoder encoder)
{
    QMutexLocker lock(&g_hooksMutex);
    g_imageEncoder = std::move(encoder);
}

float QVMediaSniffer::maxBudget()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("REELGRAB_WEBVIEW_MAX_SECONDS", &ok);
    return ok ? std::max(MaxBudget, float(seconds)) : MaxBudget;
}

void QVMediaSniffer::setWebViewBudget(float seconds)
{
    m_budgetSetting = std::clamp(seconds, TickSeconds, maxBudget());
}

void QVMediaSniffer::report(std::function<void(QVMediaSnifferDelegate *)> call)
{
    if (QThread::currentThread() == thread()) {
        if (m_delegate)
            call(m_delegate);
        return;
    }
    QPointer<QVMediaSniffer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call = std::move(call)]() {
            if (self && self->m_delegate)
                call(self->m_delegate);
        },
        Qt::QueuedConnection);
}

quint32 QVMediaSniffer::formatForMime(const QString &mime)
{
    // The table is unordered; the longest matching prefix is the most specific answer.
    const QByteArray type = DirectMedia::typeEssence(mime).toLatin1();
    qsizetype best = -1;
    quint32 code = 0;
    for (const MimeEntry &e : kMimeTable) {
        const qsizetype len = qsizetype(std::strlen(e.prefix));
        if (type.startsWith(e.prefix) && len > best) {
            best = len;
            code = MediaFormatCode::fromString(QString::fromLatin1(e.code));
        }
    }
    return code;
}

void QVMediaSniffer::sniffingPageUrl(const QString &pageUrl, const QString &cookies, const QString &userAgent)
{
    if (pageUrl.isEmpty()) {
        Func(FuncLogError, QStringLiteral("Invalid PageUrl for Sniffer"));
        report([this](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, QVReelgrabError()); });
        return;
    }
    m_sniffingCanceled = false;
    {
        QMutexLocker lock(&m_pageCookiesMutex);
        m_pageCookies.clear();
    }
    report([this](QVMediaSnifferDelegate *d) { d->sniffingDidStarted(this); });

    auto setCookie = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetCookie");
    auto start = EngineLibrary::symbol<StartFn>(m_libHandle, "URLSniffingStart");
    if (m_mediaSniffer && setCookie && start) {
        Func(FuncLogInfo, QStringLiteral("Sniffing Start With Cookies:%1 and UserAgent:%2")
                              .arg(QVReelgrabAdjuster::cookieNames(cookies), userAgent));
        setCookie(m_mediaSniffer, cookies.toUtf8().constData());
        // Should the text leave the choice open, the page browser has started meanwhile: once the
        // answer shows a page, never for a media file, a playlist or a manifest. An engine that
        // cannot tell has it started at once.
        QPointer<QVMediaSniffer> self(this);
        auto setMarkup = EngineLibrary::symbol<SetMarkupFn>(m_libHandle, "URLSniffingSetMarkupCallback");
        if (setMarkup)
            setMarkup(m_mediaSniffer, &QVMediaSniffer::markupSeen, this);
        else
            markupSeen(this);
        const int code = start(m_mediaSniffer, pageUrl.toUtf8().constData(), userAgent.toUtf8().constData());
        if (setMarkup)
            setMarkup(m_mediaSniffer, nullptr, nullptr);
        // The page's text leaves open which player plays first: the running page tells, and the
        // page is read again with that player first.
        auto placeUnknown = EngineLibrary::symbol<IntFn>(m_libHandle, "URLSniffingGetPlaceUnknown");
        bool workerAnswered = false;
        bool livePlayed = false;
        auto setPlayed = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetPlayedAddress");
        if (placeUnknown && setPlayed && !unreachable(code) && !m_sniffingCanceled && placeUnknown(m_mediaSniffer)) {
            Func(FuncLogInfo, QStringLiteral("the page's text does not tell which of its players plays first: the page is run"));
            auto readWith = [&](const QString &played, const QString &sound) {
                Func(FuncLogInfo, QStringLiteral("the page plays %1 first").arg(AddressMask::masked(played)));
                // The sound the page started with it is its sound, as one handler's would be.
                auto setSound = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetPlayedSound");
                if (setSound && !sound.isEmpty()) {
                    Func(FuncLogInfo, QStringLiteral("the page starts %1 with it").arg(AddressMask::masked(sound)));
                    setSound(m_mediaSniffer, sound.toUtf8().constData());
                }
                setPlayed(m_mediaSniffer, played.toUtf8().constData());
                start(m_mediaSniffer, pageUrl.toUtf8().constData(), userAgent.toUtf8().constData());
                setPlayed(m_mediaSniffer, nullptr);
                if (setSound)
                    setSound(m_mediaSniffer, nullptr);
            };
            QString sound;
            std::shared_ptr<ElementWatch> watch;
            WorkerBytes bytes;
            QString played = playedFirst(pageUrl, userAgent, &sound, &watch, &bytes);
            if (m_sniffingCanceled)
                return;
            if (!played.isEmpty() && !bytes.told && played != LiveCapture)
                readWith(played, sound);
            // The page read meanwhile: a feeding player's short wait may since have moved
            // another video first or given this one another source. Nothing is saved before the
            // page's last word.
            QString lastSound;
            WorkerBytes lastBytes;
            const QString last = playedInTheEnd(watch, &lastSound, &lastBytes);
            if (m_sniffingCanceled)
                return;
            if (!last.isEmpty() && (last != played || lastSound != sound)) {
                Func(FuncLogInfo, QStringLiteral("the page's player has since changed which video plays first"));
                if (bytes.told && bytes.path != lastBytes.path && !bytes.path.isEmpty())
                    QFile::remove(bytes.path);
                played = last;
                sound = lastSound;
                bytes = lastBytes;
                if (!bytes.told && last != LiveCapture)
                    readWith(last, lastSound);
            }
            if (!played.isEmpty() && bytes.told) {
                // The server does not know what the page played: what its worker gave is the video.
                reportWorkerBytes(pageUrl, userAgent, played, bytes);
                workerAnswered = true;
            }
            if (played.isEmpty())
                Func(FuncLogInfo, QStringLiteral("the running page showed no player first: its text's order stands"));
            livePlayed = played == LiveCapture;
        }
        // The text decided alone (or the run is over): the browser started for it goes.
        QMetaObject::invokeMethod(
            this,
            [self]() {
                if (self)
                    self->m_warmView.reset();
            },
            Qt::QueuedConnection);
        if (workerAnswered)
            return;
        if (livePlayed) {
            const QString why = QStringLiteral("The page's first video plays a live capture (a camera, a screen or a drawing): "
                                               "it has no end to save");
            Func(FuncLogError, why);
            m_error = QVReelgrabError::reelgrab(CORVIDASH_LIVE_STREAM, why);
            report([this, error = m_error](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, error); });
            return;
        }
    }

    const QList<QVSniffingMedia> medias = pickoutMedias();
    if (!medias.isEmpty()) {
        QVMediaSniffingResult result;
        result.setMediaTitle(pickoutMediaTitleWithPageUrl(pageUrl));
        result.setMediaIcon(pickoutWebsiteIconWithPageUrl(pageUrl));
        result.setMediaThumbnail(pickoutThumbnailWithPageUrl(pageUrl));
        result.setCandidateMedias(medias);
        result.setCandidateSubtitles(pickoutSubtitle());
        if (!m_sniffingCanceled)
            report([this, result](QVMediaSnifferDelegate *d) { d->sniffingDidCompleted(this, result); });
        return;
    }
    int engineCode = 0;
    if (auto code = EngineLibrary::symbol<IntFn>(m_libHandle, "fURLSniffingGetErrorCode"); code && m_mediaSniffer) {
        engineCode = code(m_mediaSniffer);
        QString reason;
        if (auto text = EngineLibrary::symbol<TextFn>(m_libHandle, "URLSniffingGetErrorText"))
            if (const char *sentence = text(m_mediaSniffer))
                reason = AddressMask::masked(QString::fromUtf8(sentence)).left(500);
        m_error = QVReelgrabError::reelgrab(engineCode, reason);
    }
    if (m_sniffingCanceled)
        return;
    // A page that cannot be reached or does not answer, a live stream or a protected one, is no
    // better in a browser: say so now instead of waiting out the page loader's budget as well.
    const bool final = unreachable(engineCode) || engineCode == CORVIDASH_LIVE_STREAM || engineCode == CORVIDASH_PROTECTED;
    QPointer<QVMediaSniffer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, pageUrl, cookies, userAgent, final]() {
            if (!self || self->m_sniffingCanceled)
                return;
            const bool web =
                !final && self->m_delegate && self->m_delegate->sniffingCouldSniffByWebView() && hasWebViewFactory();
            if (web)
                self->sniffingPageUrlUsingWebViewSniffer(pageUrl, cookies, userAgent);
            else if (self->m_delegate)
                self->m_delegate->sniffingDidFailed(self, self->m_error);
        },
        Qt::QueuedConnection);
}

QList<QVSniffingMedia> QVMediaSniffer::pickoutMedias()
{
    auto typeCount = EngineLibrary::symbol<IntFn>(m_libHandle, "URLSniffingGetTypeCount");
    auto typeInfo = EngineLibrary::symbol<TypeInfoFn>(m_libHandle, "URLSniffingGetTypeInfo");
    auto segmentInfo = EngineLibrary::symbol<SegmentInfoFn>(m_libHandle, "URLSniffingGetSegmentInfo");
    auto segmentUrl = EngineLibrary::symbol<SegmentUrlFn>(m_libHandle, "URLSniffingGetSegmentUrl");
    auto freeText = EngineLibrary::symbol<FreeTextFn>(m_libHandle, "URLSniffingFreeSegmentUrl");
    if (!m_mediaSniffer || !typeCount || !typeInfo || !segmentInfo || !segmentUrl || !freeText)
        return {};
    // Optional: the sound each picture-only media plays with, by engine type index.
    auto typeSound = EngineLibrary::symbol<TypeSoundFn>(m_libHandle, "URLSniffingGetTypeSound");
    QList<QVSniffingMedia> medias;
    QHash<int, qsizetype> kept;           // engine type index -> index in medias
    QList<QPair<qsizetype, int>> soundOf; // picture in medias -> engine type index of its sound
    const int types = typeCount(m_mediaSniffer);
    for (int t = 0; t < types; ++t) {
        CorvidashTypeInfo info{};
        if (!typeInfo(m_mediaSniffer, t, &info))
            continue;
        QVSniffingMedia media;
        media.setBitrate(std::max(info.bitrate, 0));
        media.setSeekable(info.seekable != 0);
        media.setMediaQualityByUrlQuality(info.quality);
        media.setMediaFormatByUrlFormat(info.format);
        QList<QVSniffingMediaSegment> segments;
        for (int s = 0; s < info.segmentCount; ++s) {
            char *text = nullptr;
            const int64_t length = segmentUrl(m_mediaSniffer, t, s, 0, &text);
            if (length == -1 || !text)
                continue;
            QVSniffingMediaSegment segment;
            segment.setUrl(QString::fromUtf8(text));
            freeText(m_mediaSniffer, &text);
            CorvidashSegmentInfo si{};
            if (segmentInfo(m_mediaSniffer, t, s, &si)) {
                segment.setBytes(si.size);
                segment.setDuration(si.duration);
                segment.setMediaFormat(media.mediaFormat());
                segment.setMediaQuality(media.mediaQuality());
            }
            segments.append(segment);
        }
        if (segments.size() != std::max(info.segmentCount, 0))
            continue;
        media.setSegments(segments);
        kept.insert(t, medias.size());
        if (typeSound && media.mediaFormat() == MediaFormatCode::MP4Video)
            if (const int sound = typeSound(m_mediaSniffer, t); sound >= 0 && sound < types && sound != t)
                soundOf.append({medias.size(), sound});
        medias.append(media);
    }
    for (const auto &[picture, sound] : soundOf) {
        const qsizetype at = kept.value(sound, -1);
        if (at >= 0 && !medias.at(at).segments().isEmpty())
            medias[picture].setSoundUrl(medias.at(at).segments().first().url());
    }
    return medias;
}

QList<QVSniffingMediaSubtitle> QVMediaSniffer::pickoutSubtitle()
{
    auto count = EngineLibrary::symbol<IntFn>(m_libHandle, "URLSniffingGetSubtitleCount");
    auto info = EngineLibrary::symbol<SubtitleInfoFn>(m_libHandle, "URLSniffingGetSubtitleInfo");
    auto content = EngineLibrary::symbol<SubtitleContentFn>(m_libHandle, "URLSniffingGetSubtitleContent");
    auto freeText = EngineLibrary::symbol<FreeTextFn>(m_libHandle, "URLSniffingFreeSegmentUrl");
    if (!m_mediaSniffer || !count || !info || !content || !freeText)
        return {};
    QList<QVSniffingMediaSubtitle> out;
    const int n = count(m_mediaSniffer);
    for (int i = 0; i < n; ++i) {
        CorvidashSubtitleInfo si{};
        if (!info(m_mediaSniffer, i, &si))
            continue;
        QVSniffingMediaSubtitle subtitle;
        subtitle.setLanguage(fixedText(si.language, sizeof si.language));
        subtitle.setLangCode(fixedText(si.languageCode, sizeof si.languageCode));
        subtitle.setAsDefault(si.isDefault != 0);
        subtitle.setSubtitleFormat(si.format);
        subtitle.setSubtitleType(si.type);
        char *text = nullptr;
        if (content(m_mediaSniffer, i, &text) && text) {
            subtitle.setContent(QString::fromUtf8(text));
            freeText(m_mediaSniffer, &text);
        }
        out.append(subtitle);
    }
    return out;
}

QString QVMediaSniffer::pickoutMediaTitleWithPageUrl(const QString &pageUrl)
{
    if (auto title = EngineLibrary::symbol<TextFn>(m_libHandle, "URLSniffingGetTitle"); title && m_mediaSniffer)
        if (const char *text = title(m_mediaSniffer))
            return QString::fromUtf8(text);
    return QFileInfo(QUrl(pageUrl).path()).completeBaseName();
}

bool QVMediaSniffer::writePng(const QByteArray &bytes, const QString &path)
{
    QByteArray png;
    if (isPng(bytes)) {
        png = bytes;
    } else {
        ImageEncoder encoder;
        {
            QMutexLocker lock(&g_hooksMutex);
            encoder = g_imageEncoder;
        }
        if (encoder)
            png = encoder(bytes);
    }
    if (!isPng(png))
        return false;
    if (!AppPaths::ensureFolder(QFileInfo(path).absolutePath()))
        Func(FuncLogError, QStringLiteral("Create Directory At %1 Failed.").arg(QFileInfo(path).absolutePath()));
    SafeSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
}

QString QVMediaSniffer::pickoutWebsiteIconWithPageUrl(const QString &pageUrl)
{
    const QUrl url(pageUrl);
    if (pageUrl.isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    const SyncHttp::Response icon = SyncHttp::get(QStringLiteral("%1://%2%3/favicon.ico")
                                                      .arg(url.scheme(), url.host(),
                                                           url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString()),
                                                  MaxImageBytes, ImageTimeoutMs);
    if (!icon.ok || icon.status / 100 != 2 || icon.truncated || icon.body.isEmpty())
        return {};
    const QString path = QDir(AppPaths::reelgrabKitIcons()).filePath(url.host() + QStringLiteral(".png"));
    if (!writePng(icon.body, path)) {
        Func(FuncLogError, QStringLiteral("Save Favorite Icon to %1 Failed.").arg(path));
        return {};
    }
    return path;
}

QString QVMediaSniffer::pickoutThumbnailWithPageUrl(const QString &pageUrl)
{
    const QString digest = Md5Encrypt::encryptString(pageUrl);
    if (digest.isEmpty())
        return {};
    const QString path = QDir(AppPaths::reelgrabKitThumbnails()).filePath(digest + QStringLiteral(".png"));
    if (QFileInfo::exists(path))
        return path;
    auto thumbnail = EngineLibrary::symbol<TextFn>(m_libHandle, "URLSniffingGetThumbnail");
    const char *address = thumbnail && m_mediaSniffer ? thumbnail(m_mediaSniffer) : nullptr;
    if (!address || !*address)
        return {};
    const SyncHttp::Response image = SyncHttp::get(QString::fromUtf8(address), MaxImageBytes, ImageTimeoutMs);
    if (!image.ok || image.status / 100 != 2 || image.truncated || !writePng(image.body, path)) {
        Func(FuncLogError, QStringLiteral("Save thumbnail to %1 Failed.").arg(path));
        return {};
    }
    return path;
}

qint64 QVMediaSniffer::requestMediaBytesFrom(const QString &url)
{
    const SyncHttp::Response r = SyncHttp::head(url, 5000);
    return r.ok && r.contentLength > 0 ? r.contentLength : 0;
}

void QVMediaSniffer::sniffingPageUrlUsingWebViewSniffer(const QString &pageUrl, const QString &cookies,
                                                        const QString &userAgent)
{
    Func(FuncLogInfo, QStringLiteral("start up webview sniffer with page url: %1").arg(pageUrl));
    report([this](QVMediaSnifferDelegate *d) { d->sniffingInProgress(this, 0.0f); });
    if (!m_webView) {
        if (const WebViewFactory factory = webViewFactory())
            m_webView = factory();
        if (!m_webView) {
            report([this](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, m_error); });
            return;
        }
        QPointer<QVMediaSniffer> self(this);
        m_webView->onResponse = [self](const QString &url, const QString &mime, qint64 length, const QString &ext,
                                       const QByteArray &head) {
            if (self)
                self->handleWebResponse(url, mime, length, ext, head);
        };
        m_webView->onNamed = [self](const QString &url, const QString &mime, qint64 length, const QString &ext,
                                    const QByteArray &head) {
            if (self)
                self->handleNamedResponse(url, mime, length, ext, head);
        };
        m_webView->onTitle = [self](const QString &title) {
            if (!self || !self->m_webResult.mediaTitle().isEmpty() || title.isEmpty())
                return;
            Func(FuncLogInfo, QStringLiteral("Sniffer Sniffing the title:%1").arg(title));
            self->m_webResult.setMediaTitle(title);
        };
        m_webView->onIcon = [self](const QByteArray &png) {
            if (!self || !self->m_webResult.mediaIcon().isEmpty())
                return;
            const QString host = QUrl(self->m_webPageUrl).host();
            if (host.isEmpty())
                return;
            const QString path = QDir(AppPaths::reelgrabKitIcons()).filePath(host + QStringLiteral(".png"));
            if (writePng(png, path))
                self->m_webResult.setMediaIcon(path);
            else
                Func(FuncLogError, QStringLiteral("Save Favorite Icon to %1 Failed.").arg(path));
        };
        m_webView->onLoadFailed = [self](const QString &description) {
            if (!self)
                return;
            Func(FuncLogError, QStringLiteral("Webview Sniffer Did Fail Load With Error:%1.").arg(description));
            // The engine read the page first: the server's own answer (its status), or its own
            // verdict on a playlist or manifest, says more than a load that failed.
            const QString engineSaid = self->m_error.localizedDescription();
            const QVReelgrabError error =
                !engineSaid.isEmpty()
                        && engineSaid
                               != QVReelgrabError::sentenceFor(QString::fromLatin1(QVReelgrabError::Domain),
                                                               QVReelgrabError::NoMediaFound)
                    ? self->m_error
                    : QVReelgrabError(QStringLiteral("NSURLErrorDomain"), -1,
                                      QStringLiteral("The page did not load (%1)").arg(AddressMask::masked(description).left(300)));
            self->report([s = self.data(), error](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(s, error); });
        };
        m_webView->onBroken = [self](const QString &description) {
            if (self)
                self->webRoadBroken(description);
        };
        // The page's own load progress is the only honest measure of the analysis.
        m_webView->onProgress = [self](int percent) {
            if (!self || self->m_sniffingCanceled)
                return;
            const float progress = std::clamp(percent, 0, 100) / 100.0f;
            self->report([s = self.data(), progress](QVMediaSnifferDelegate *d) { d->sniffingInProgress(s, progress); });
        };
        m_webView->onCookie = [self](const QNetworkCookie &cookie, bool removed) {
            if (self)
                self->handleWebCookie(cookie, removed);
        };
        m_webView->onKeySystem = [self](const QString &keySystem) {
            if (!self || self->m_keySystems.contains(keySystem) || self->m_keySystems.size() >= 16)
                return;
            Func(FuncLogInfo, QStringLiteral("the page's player asked for the key system %1").arg(keySystem));
            self->m_keySystems.append(keySystem);
        };
        m_webView->onSettled = [self]() {
            if (self && !self->m_sniffingCanceled && self->m_calcTimer) {
                Func(FuncLogInfo, QStringLiteral("the page has loaded and gone quiet after %1 s").arg(self->m_sniffedTime));
                // The page is quiet but its stream is still being read: the road ends with it.
                if (self->listBusy())
                    self->m_finishWhenRead = true;
                else
                    self->finishWebRoad();
            }
        };
    }
    stopListReader();
    m_webCookies = cookies;
    {
        QMutexLocker lock(&m_pageCookiesMutex);
        m_pageCookies.clear();
    }
    ++m_webRun;
    m_listsToRead.clear();
    m_listsSeen.clear();
    m_held.clear();
    m_named.clear();
    m_namedTaken = false;
    m_streamMedias.clear();
    m_inHand.clear();
    m_listOf.clear();
    m_listError = QVReelgrabError();
    m_keySystems.clear();
    m_finishWhenRead = false;
    m_webPageUrl = pageUrl;
    m_webUserAgent = userAgent;
    m_sniffedTime = 0;
    m_maxSniffingTime = m_budgetSetting;
    m_webResult = QVMediaSniffingResult();
    m_calcTimer = std::make_unique<QTimer>();
    m_calcTimer->setInterval(int(TickSeconds * 1000));
    QTimer *timer = m_calcTimer.get();
    connect(timer, &QTimer::timeout, this, [this, timer]() {
        if (timer == m_calcTimer.get())
            tick();
    });
    m_calcTimer->start();
    m_webView->load(pageUrl, userAgent);
}

struct QVMediaSniffer::ElementWatch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    QString address;
    QString sound;
    WorkerBytes bytes;
    // The page's word once the short waits a feeding player's file set had run (or at once,
    // where none was pending): "" where it broke off.
    bool confirmed = false;
    QString lastAddress;
    QString lastSound;
    WorkerBytes lastBytes;

    void finish(const QString &played, const QString &together = QString(), const WorkerBytes &given = {})
    {
        settle(done, address, sound, bytes, played, together, given);
    }
    void confirm(const QString &played, const QString &together, const WorkerBytes &given)
    {
        settle(confirmed, lastAddress, lastSound, lastBytes, played, together, given);
    }
    void settle(bool &said, QString &where, QString &with, WorkerBytes &kept, const QString &played, const QString &together,
                const WorkerBytes &given)
    {
        {
            std::lock_guard lock(mutex);
            if (said)
                return;
            said = true;
            where = played;
            with = together;
            kept = given;
        }
        changed.notify_all();
    }
};

QString QVMediaSniffer::playedAddress(const QList<QVWebViewSniffing::MediaElement> &elements)
{
    for (const QVWebViewSniffing::MediaElement &e : elements) {
        // Sound is no video player. A player that stopped on protected media is still the
        // page's video: what follows it is not what a user sees first.
        if (e.audio || (e.failed && !e.keys))
            continue;
        // A capture has no end to save; the video after it is not what a user sees first.
        if (!e.paused || e.currentTime > 0 || e.keys)
            return e.live ? QString(LiveCapture) : e.address;
        // Asked to play, holding a stream, and stuck without an error: its player could not
        // start it here (a codec this engine lacks), where a user's browser would.
        if (e.autoplay && !e.failed && (!e.address.isEmpty() || e.live))
            return e.live ? QString(LiveCapture) : e.address;
    }
    // Nothing started by itself (players that wait for a click): the first video element that
    // holds a stream is what a click plays.
    for (const QVWebViewSniffing::MediaElement &e : elements)
        if (!e.audio && !e.failed && !e.address.isEmpty())
            return e.address;
    return {};
}

QString QVMediaSniffer::soundStartedWith(const QList<QVWebViewSniffing::MediaElement> &elements, const QString &played)
{
    if (played.isEmpty())
        return {};
    int turn = 0;
    for (const QVWebViewSniffing::MediaElement &e : elements)
        if (!e.audio && e.address == played && e.together > 0) {
            turn = e.together;
            break;
        }
    for (const QVWebViewSniffing::MediaElement &e : elements)
        if (turn && e.audio && e.together == turn && !e.failed && !e.address.isEmpty())
            return e.address;
    return {};
}

QString QVMediaSniffer::playedFirst(const QString &pageUrl, const QString &userAgent, QString *sound,
                                    std::shared_ptr<ElementWatch> *kept, WorkerBytes *bytes)
{
    auto watch = std::make_shared<ElementWatch>();
    *kept = watch;
    QPointer<QVMediaSniffer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, watch, pageUrl, userAgent]() {
            if (self)
                self->startElementWatch(watch, pageUrl, userAgent);
            else
                watch->finish({});
        },
        Qt::QueuedConnection);
    std::unique_lock lock(watch->mutex);
    // A cancel sets its flag from another thread: looked at while waiting.
    while (!watch->done && !m_sniffingCanceled)
        watch->changed.wait_for(lock, std::chrono::milliseconds(100));
    if (sound)
        *sound = watch->done ? watch->sound : QString();
    if (bytes)
        *bytes = watch->done ? watch->bytes : WorkerBytes();
    return watch->done ? watch->address : QString();
}

QString QVMediaSniffer::playedInTheEnd(const std::shared_ptr<ElementWatch> &watch, QString *sound, WorkerBytes *bytes)
{
    std::unique_lock lock(watch->mutex);
    while (!watch->confirmed && !m_sniffingCanceled)
        watch->changed.wait_for(lock, std::chrono::milliseconds(100));
    *sound = watch->confirmed ? watch->lastSound : QString();
    *bytes = watch->confirmed ? watch->lastBytes : WorkerBytes();
    return watch->confirmed ? watch->lastAddress : QString();
}

void QVMediaSniffer::startElementWatch(const std::shared_ptr<ElementWatch> &watch, const QString &pageUrl,
                                       const QString &userAgent)
{
    const WebViewFactory factory = webViewFactory();
    if (m_sniffingCanceled || !factory || !m_delegate || !m_delegate->sniffingCouldSniffByWebView() || m_elementWatch) {
        watch->finish({});
        return;
    }
    const bool warm = bool(m_warmView);
    std::shared_ptr<QVWebViewSniffing> view = warm ? std::shared_ptr<QVWebViewSniffing>(std::move(m_warmView)) : factory();
    if (!view) {
        watch->finish({});
        return;
    }
    Func(FuncLogDebug, QStringLiteral("the page is given to %1 page browser").arg(warm ? QStringLiteral("the one started ahead") : QStringLiteral("a new")));
    m_elementWatch = watch;
    m_elementView = view;
    m_lastElements.clear();
    m_workerBytes.clear();
    if (!m_bytesFolder)
        m_bytesFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/reelgrab-page-XXXXXX"));
    if (m_bytesFolder->isValid())
        view->setBytesFolder(m_bytesFolder->path());
    QPointer<QVMediaSniffer> self(this);
    view->onWorkerBytes = [self](const QString &url, const QString &name, const QString &mime, qint64 length, const QByteArray &head,
                                 const QString &why) {
        if (!self || !self->m_elementWatch || !self->m_bytesFolder)
            return;
        WorkerBytes bytes{true, QString(), mime, length, head, why};
        // The child names a file of the folder; a name that is not one there counts as none.
        const QFileInfo file(QDir(self->m_bytesFolder->path()).filePath(name));
        if (!name.isEmpty() && file.isFile() && !file.isSymLink() && file.size() == length
            && file.absoluteDir() == QDir(self->m_bytesFolder->path()))
            bytes.path = file.absoluteFilePath();
        else if (bytes.why.isEmpty())
            bytes.why = QStringLiteral("the page browser did not hand them over");
        self->m_workerBytes.insert(url, bytes);
    };
    // Nothing is decided before the page has made its players: a player its timer, promise or
    // animation frame makes a moment later may stand before the one that plays now.
    view->onElements = [self](const QList<QVWebViewSniffing::MediaElement> &elements) {
        if (self && self->m_elementWatch)
            self->m_lastElements = elements;
    };
    // Decided as the page has made its players; where a feeding player's short waits are still
    // to run, the page runs on until they have, and its order then is its last word.
    auto decide = [self](bool later) {
        if (!self || !self->m_elementWatch)
            return;
        const QString played = playedAddress(self->m_lastElements);
        const QString sound = soundStartedWith(self->m_lastElements, played);
        const WorkerBytes bytes = self->m_workerBytes.value(played);
        if (later)
            self->m_elementWatch->finish(played, sound, bytes);
        else
            self->endElementWatch(played, sound, bytes);
    };
    view->onQuiet = decide;
    view->onSettled = [decide]() { decide(false); };
    view->onBroken = [self](const QString &description) {
        if (!self)
            return;
        Func(FuncLogError, QStringLiteral("the page run broke: %1").arg(AddressMask::masked(description)));
        self->endElementWatch({});
    };
    // A page that never settles is judged by what it showed within the budget.
    m_elementTimer = std::make_unique<QTimer>();
    m_elementTimer->setSingleShot(true);
    connect(m_elementTimer.get(), &QTimer::timeout, this, [decide]() { decide(false); });
    m_elementTimer->start(int(m_budgetSetting * 1000));
    view->load(pageUrl, userAgent);
}

void QVMediaSniffer::markupSeen(void *context)
{
    // On the thread that reads the page; the browser starts on this object's own.
    Func(FuncLogDebug, QStringLiteral("the text shows a page"));
    QPointer<QVMediaSniffer> self(static_cast<QVMediaSniffer *>(context));
    QMetaObject::invokeMethod(
        self.data(),
        [self]() {
            if (self)
                self->warmElementView();
        },
        Qt::QueuedConnection);
}

void QVMediaSniffer::warmElementView()
{
    const WebViewFactory factory = webViewFactory();
    if (m_sniffingCanceled || m_warmView || m_elementWatch || !factory || !m_delegate || !m_delegate->sniffingCouldSniffByWebView())
        return;
    m_warmView = factory();
    if (m_warmView)
        m_warmView->warmUp();
}

void QVMediaSniffer::endElementWatch(const QString &address, const QString &sound)
{
    endElementWatch(address, sound, WorkerBytes());
}

void QVMediaSniffer::endElementWatch(const QString &address, const QString &sound, const WorkerBytes &bytes)
{
    const std::shared_ptr<ElementWatch> watch = std::move(m_elementWatch);
    if (m_elementTimer) {
        m_elementTimer->stop();
        // May be the timer's own signal that brought us here.
        m_elementTimer.release()->deleteLater();
    }
    if (std::shared_ptr<QVWebViewSniffing> view = std::move(m_elementView)) {
        // Its calls find no watch from here on; they are not cleared, as this is often one of them.
        view->stop();
        // It goes once the call that brought us here has returned.
        QMetaObject::invokeMethod(
            this, [view]() {}, Qt::QueuedConnection);
    }
    if (watch) {
        watch->finish(address, sound, bytes);
        watch->confirm(address, sound, bytes);
    }
}

QString QVMediaSniffer::makerOf(const QString &played)
{
    // A blob: address names what the page's script made (a Blob, a data: address, a list).
    return played.startsWith(QLatin1String("blob:"), Qt::CaseInsensitive) ? QStringLiteral("its script") : QStringLiteral("its service worker");
}

QString QVMediaSniffer::lackedBy(const QString &lacking, int status)
{
    const QString address = AddressMask::masked(lacking.left(300));
    return status ? QStringLiteral("the server answers %1 for %2").arg(QString::number(status), address)
                  : QStringLiteral("%1, which no server has").arg(address);
}

QString QVMediaSniffer::onlyThereOf(const QString &played)
{
    return played.startsWith(QLatin1String("blob:"), Qt::CaseInsensitive) ? QStringLiteral("what only the page has")
                                                                          : QStringLiteral("what only the worker makes");
}

void QVMediaSniffer::reportWorkerBytes(const QString &pageUrl, const QString &userAgent, const QString &played, const WorkerBytes &bytes)
{
    const QString maker = makerOf(played);
    const QString opening = QStringLiteral("The page's first video plays what %1 makes, not a file of the server").arg(maker);
    const DirectMedia::Verdict verdict = DirectMedia::decide(bytes.mime, &bytes.head, QString(), played);
    // A playlist or manifest the worker built is a stream: the download reads it in place of the
    // server's answer, its pieces (and what a master names) resolved against its address and
    // judged as any stream's are, live and protected ones refused.
    const QByteArray playlist = bytes.path.isEmpty() ? QByteArray() : streamListIn(bytes, false);
    const QByteArray manifest = bytes.path.isEmpty() || !playlist.isEmpty() ? QByteArray() : streamListIn(bytes, true);
    QString why;
    int status = 0;
    if (bytes.path.isEmpty())
        why = QStringLiteral("%1, and that could not be read: %2").arg(opening, bytes.why);
    else if (playlist.isEmpty() && manifest.isEmpty() && (!verdict.media || bytes.length <= 0))
        why = QStringLiteral("%1, and that is no media file").arg(opening);
    else if (const QString lacking = playlist.isEmpty() ? QString() : addressTheServerLacks(played, playlist, &status); !lacking.isEmpty())
        // Its pieces are had only through the page: the server's answer for them would blame it.
        why = QStringLiteral("The page's first video plays a playlist %1 builds, naming %2 (%3): that cannot be saved outside the page")
                  .arg(maker, onlyThereOf(played), lackedBy(lacking, status));
    if (!bytes.path.isEmpty() && (!why.isEmpty() || !playlist.isEmpty() || !manifest.isEmpty()))
        QFile::remove(bytes.path);
    if (!why.isEmpty()) {
        Func(FuncLogError, why);
        m_error = QVReelgrabError::reelgrab(QVReelgrabError::NoMediaFound, why);
        report([this, error = m_error](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, error); });
        return;
    }
    if (!manifest.isEmpty()) {
        reportWorkerManifest(pageUrl, userAgent, played, manifest);
        return;
    }
    QVSniffingMediaSegment segment;
    segment.setUrl(played);
    QVSniffingMedia media;
    if (!playlist.isEmpty()) {
        Func(FuncLogInfo, QStringLiteral("the page plays %1 first, a playlist %2 made").arg(AddressMask::masked(played), maker));
        media.setMediaFormatByUrlFormat(CORVIDASH_FORMAT_TS);
        QMutexLocker lock(&m_workerFilesMutex);
        m_workerPlaylists.insert(played, playlist);
    } else {
        Func(FuncLogInfo, QStringLiteral("the page plays %1 first, %2 bytes %3 made").arg(AddressMask::masked(played), QString::number(bytes.length), maker));
        media.setMediaFormat(verdict.format ? verdict.format : MediaFormatCode::MP4);
        segment.setBytes(bytes.length);
        QMutexLocker lock(&m_workerFilesMutex);
        m_workerFiles.insert(played, bytes.path);
    }
    segment.setMediaFormat(media.mediaFormat());
    media.setSegments({segment});
    reportWorkerMedias(pageUrl, {media});
}

void QVMediaSniffer::reportWorkerMedias(const QString &pageUrl, const QList<QVSniffingMedia> &medias)
{
    QVMediaSniffingResult result;
    result.setMediaTitle(pickoutMediaTitleWithPageUrl(pageUrl));
    result.setMediaIcon(pickoutWebsiteIconWithPageUrl(pageUrl));
    result.setMediaThumbnail(pickoutThumbnailWithPageUrl(pageUrl));
    result.setCandidateMedias(medias);
    if (!m_sniffingCanceled)
        report([this, result](QVMediaSnifferDelegate *d) { d->sniffingDidCompleted(this, result); });
}

void QVMediaSniffer::reportWorkerManifest(const QString &pageUrl, const QString &userAgent, const QString &played, const QByteArray &manifest)
{
    const QString base = played.startsWith(QLatin1String("blob:"), Qt::CaseInsensitive) ? pageUrl : played;
    auto setAnswer = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetPageAnswer");
    auto start = EngineLibrary::symbol<StartFn>(m_libHandle, "URLSniffingStart");
    QList<QVSniffingMedia> medias;
    int code = 0;
    QString reason;
    if (setAnswer && start && m_mediaSniffer) {
        Func(FuncLogInfo, QStringLiteral("the page plays %1 first, a manifest %2 made").arg(AddressMask::masked(played), makerOf(played)));
        // The engine offers what it offers of any manifest, live and protected ones refused. One
        // the page's script made (a blob: address) is read from the page's address.
        setAnswer(m_mediaSniffer, manifest.constData());
        code = start(m_mediaSniffer, base.toUtf8().constData(), userAgent.toUtf8().constData());
        // Asked while the engine still holds the manifest it read.
        const QStringList firsts = code ? QStringList() : firstPieces();
        setAnswer(m_mediaSniffer, nullptr);
        medias = code ? QList<QVSniffingMedia>() : pickoutMedias();
        int status = 0;
        if (const QString lacking = medias.isEmpty() ? QString() : firstTheServerLacks(firsts, &status); !lacking.isEmpty()) {
            // Its pieces are had only through the page: the download would end on the server's answer.
            medias.clear();
            reason = QStringLiteral("The page's first video plays a manifest %1 builds, naming %2 (%3): that cannot be saved outside the page")
                         .arg(makerOf(played), onlyThereOf(played), lackedBy(lacking, status));
        } else if (medias.isEmpty()) {
            if (auto text = EngineLibrary::symbol<TextFn>(m_libHandle, "URLSniffingGetErrorText"))
                if (const char *sentence = text(m_mediaSniffer))
                    reason = AddressMask::masked(QString::fromUtf8(sentence)).left(500);
        }
    } else {
        reason = QStringLiteral("The page's first video plays a manifest %1 builds, which this download engine cannot read").arg(makerOf(played));
    }
    if (m_sniffingCanceled)
        return;
    if (medias.isEmpty()) {
        Func(FuncLogError, reason);
        m_error = QVReelgrabError::reelgrab(code ? qint64(code) : qint64(QVReelgrabError::NoMediaFound), reason);
        report([this, error = m_error](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, error); });
        return;
    }
    {
        QMutexLocker lock(&m_workerFilesMutex);
        m_workerPlaylists.insert(base, manifest);
    }
    reportWorkerMedias(pageUrl, medias);
}

QString QVMediaSniffer::addressTheServerLacks(const QString &played, const QByteArray &playlist, int *status)
{
    const QUrl base(played);
    const bool master = playlist.contains("#EXT-X-STREAM-INF");
    QStringList named;
    for (const QByteArray &raw : playlist.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-MAP:") || (master && line.startsWith("#EXT-X-MEDIA:"))) {
            const qsizetype at = line.indexOf("URI=\"");
            const qsizetype close = at < 0 ? -1 : line.indexOf('"', at + 5);
            if (close > at)
                named.append(QString::fromUtf8(line.mid(at + 5, close - at - 5)));
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            named.append(QString::fromUtf8(line));
            // A media playlist's first piece stands for the rest; a master's variants are few.
            if (!master)
                break;
        }
    }
    QStringList urls;
    for (const QString &name : std::as_const(named))
        urls.append(base.resolved(QUrl(name)).toString());
    return firstTheServerLacks(urls, status);
}

QString QVMediaSniffer::firstTheServerLacks(const QStringList &urls, int *status)
{
    // What the page made itself (a blob: or data: address) no server has at all.
    for (const QString &url : urls) {
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            *status = 0;
            return url;
        }
    }
    for (const QString &url : urls) {
        const SyncHttp::Response answer = SyncHttp::head(url, 15000);
        if (answer.ok && (answer.status == 404 || answer.status == 410)) {
            *status = answer.status;
            return url;
        }
    }
    return {};
}

QStringList QVMediaSniffer::firstPieces() const
{
    auto count = EngineLibrary::symbol<IntFn>(m_libHandle, "URLSniffingGetTypeCount");
    auto first = EngineLibrary::symbol<PieceUrlFn>(m_libHandle, "URLSniffingGetFirstPieceUrl");
    auto release = EngineLibrary::symbol<FreeTextFn>(m_libHandle, "URLSniffingFreeSegmentUrl");
    QStringList urls;
    if (!count || !first || !release)
        return urls;
    for (int i = 0, n = count(m_mediaSniffer); i < n; ++i) {
        char *text = nullptr;
        if (first(m_mediaSniffer, i, &text) >= 0 && text && !urls.contains(QString::fromUtf8(text)))
            urls.append(QString::fromUtf8(text));
        release(m_mediaSniffer, &text);
    }
    return urls;
}

QString QVMediaSniffer::takeWorkerFile(const QString &url)
{
    QMutexLocker lock(&m_workerFilesMutex);
    return m_workerFiles.take(url);
}

QByteArray QVMediaSniffer::streamListIn(const WorkerBytes &bytes, bool manifest)
{
    const QByteArrayView head = QByteArrayView(bytes.head).sliced(textStart(bytes.head));
    if (!(manifest ? rootIsManifest(bytes.head) : head.startsWith("#EXTM3U")) || bytes.length > MaxWorkerPlaylistBytes)
        return {};
    QFile file(bytes.path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray QVMediaSniffer::workerPlaylist(const QString &url) const
{
    QMutexLocker lock(&m_workerFilesMutex);
    // A manifest's representations are its address and a fragment naming one.
    return m_workerPlaylists.value(url, m_workerPlaylists.value(url.section(u'#', 0, 0)));
}

void QVMediaSniffer::handleWebCookie(const QNetworkCookie &cookie, bool removed)
{
    QMutexLocker lock(&m_pageCookiesMutex);
    // One cookie a name, domain and path, as a browser keeps them.
    m_pageCookies.removeIf([&cookie](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
    if (!removed && m_pageCookies.size() < MaxPageCookies)
        m_pageCookies.append(cookie);
}

QString QVMediaSniffer::webPageCookies() const
{
    QMutexLocker lock(&m_pageCookiesMutex);
    return QVReelgrabAdjuster::cookieJarLines(m_pageCookies);
}

void QVMediaSniffer::tick()
{
    if (m_sniffingCanceled)
        return;
    if (m_maxSniffingTime <= m_sniffedTime + TickSeconds) {
        finishWebRoad();
        return;
    }
    // Time alone says nothing of how far the analysis is: progress comes from the page.
    m_sniffedTime += TickSeconds;
}

QVMediaSniffingResult QVMediaSniffer::webRoadFindings() const
{
    QVMediaSniffingResult result = m_webResult;
    if (!m_streamMedias.isEmpty())
        result.setCandidateMedias(m_streamMedias + m_webResult.candidateMedias());
    return result;
}

bool QVMediaSniffer::turnToNamedMedia()
{
    // Only when the page's own fetches gave nothing, not even a stream that could not be saved:
    // what a page plays by itself is never second to what it merely names.
    if (m_namedTaken || m_named.isEmpty() || listBusy() || !m_listError.isNull()
        || !webRoadFindings().candidateMedias().isEmpty())
        return false;
    m_namedTaken = true;
    Func(FuncLogInfo, QStringLiteral("the page fetched no media; taking the %1 addresses its elements name").arg(m_named.size()));
    // The page has nothing more to say; the engine reads what it names.
    releaseWebView();
    for (const HeldResponse &r : std::exchange(m_named, {}))
        handleWebResponse(r.url, r.mime, r.length, r.ext, r.head);
    if (!listBusy())
        return false;
    m_finishWhenRead = true;
    m_maxSniffingTime = std::max(m_maxSniffingTime, m_sniffedTime + NamedReadSeconds);
    return true;
}

void QVMediaSniffer::finishWebRoad()
{
    if (turnToNamedMedia())
        return;
    const QVMediaSniffingResult result = webRoadFindings();
    stopWebviewSniffer();
    // A stream the page played but that could not be read: its own reason, not the page's. A
    // player that asked for a key system and left nothing clear plays a protected stream.
    QVReelgrabError error = m_listError.isNull() ? m_error : m_listError;
    if (m_listError.isNull() && !m_keySystems.isEmpty())
        error = QVReelgrabError::reelgrab(CORVIDASH_PROTECTED, protectionSentence(m_keySystems));
    if (!result.candidateMedias().isEmpty())
        report([this, result](QVMediaSnifferDelegate *d) { d->sniffingDidCompleted(this, result); });
    else
        report([this, error](QVMediaSnifferDelegate *d) { d->sniffingDidFailed(this, error); });
}

QString QVMediaSniffer::protectionSentence(const QStringList &keySystems)
{
    // Key systems as players name them, with versions and levels after the name.
    static const QList<QPair<QString, QString>> known{
        {QStringLiteral("com.widevine"), QStringLiteral("Widevine")},
        {QStringLiteral("com.microsoft.playready"), QStringLiteral("PlayReady")},
        {QStringLiteral("com.youtube.playready"), QStringLiteral("PlayReady")},
        {QStringLiteral("com.chromecast.playready"), QStringLiteral("PlayReady")},
        {QStringLiteral("org.w3.clearkey"), QStringLiteral("ClearKey")},
        {QStringLiteral("com.apple.fps"), QStringLiteral("FairPlay")},
        {QStringLiteral("com.apple.streamingkeydelivery"), QStringLiteral("FairPlay")},
        {QStringLiteral("com.adobe.primetime"), QStringLiteral("PrimeTime")},
        {QStringLiteral("com.adobe.access"), QStringLiteral("PrimeTime")},
        {QStringLiteral("com.marlin-drm"), QStringLiteral("Marlin")},
    };
    QStringList names;
    for (const QString &asked : keySystems) {
        const QString system = asked.trimmed().toLower();
        for (const auto &[prefix, name] : known)
            if ((system == prefix || system.startsWith(prefix + u'.')) && !names.contains(name))
                names.append(name);
    }
    return QStringLiteral("This video is protected (DRM%1) and cannot be saved")
        .arg(names.isEmpty() ? QString() : QStringLiteral(": ") + names.join(QStringLiteral(", ")));
}

void QVMediaSniffer::webRoadBroken(const QString &description)
{
    if (m_sniffingCanceled)
        return;
    Func(FuncLogError, QStringLiteral("Webview Sniffer Broke: %1.").arg(description));
    const QVMediaSniffingResult result = webRoadFindings();
    stopWebviewSniffer();
    // What was found before the break still counts.
    if (!result.candidateMedias().isEmpty())
        report([this, result](QVMediaSnifferDelegate *d) { d->sniffingDidCompleted(this, result); });
    else
        report([this, description](QVMediaSnifferDelegate *d) {
            d->sniffingDidFailed(this, QVReelgrabError::reelgrab(QVReelgrabError::NoMediaFound, description));
        });
}

void QVMediaSniffer::setTimesForTesting(float sniffed, float budget)
{
    m_sniffedTime = sniffed;
    m_maxSniffingTime = budget;
}

void QVMediaSniffer::handleNamedResponse(const QString &url, const QString &mime, qint64 length, const QString &ext,
                                         const QByteArray &head)
{
    if (m_namedTaken) {
        handleWebResponse(url, mime, length, ext, head);
        return;
    }
    if (std::none_of(m_named.begin(), m_named.end(), [&url](const HeldResponse &r) { return r.url == url; }))
        m_named.append({url, mime, length, ext, head});
}

void QVMediaSniffer::handleWebResponse(const QString &url, const QString &mime, qint64 length, const QString &ext,
                                       const QByteArray &head)
{
    // The page fetched what it named: it is its own response now.
    m_named.removeIf([&url](const HeldResponse &r) { return r.url == url; });
    if (listBusy()) {
        m_held.append({url, mime, length, ext, head});
        return;
    }
    takeWebResponse(url, mime, length, ext, head);
}

void QVMediaSniffer::takeWebResponse(const QString &responseUrl, const QString &mime, qint64 expectedLength,
                                     const QString &ext, const QByteArray &head)
{
    if (isStreamList(mime, head)) {
        if (!m_listsSeen.contains(responseUrl)) {
            Func(FuncLogInfo, QStringLiteral("the page fetched a playlist or manifest: %1 (%2)").arg(responseUrl, mime));
            m_listsSeen.append(responseUrl);
            m_listsToRead.append(responseUrl);
            readNextStreamList();
        }
        return;
    }
    // The player fetches what its playlist lists: those pieces are the stream already found,
    // neither advertisements nor the whole video.
    if (isPieceOfKnownStream(responseUrl, mime, head))
        return;
    QString url = responseUrl;
    const quint32 format = formatForMime(mime);
    if (!format)
        return;
    qint64 length = expectedLength;
    if (url.contains(QStringLiteral("youtube"))) {
        const qsizetype range = url.indexOf(QStringLiteral("&range="));
        if (range >= 0) {
            const qsizetype next = url.indexOf(u'&', range + 1);
            url = url.left(range) + (next >= 0 ? url.mid(next) : QString());
            length = requestMediaBytesFrom(url);
        }
    } else if (url.contains(u'&') && url.contains(u'?')) {
        const QString beforeQuery = url.section(u'?', 0, 0);
        const QString suffix = QFileInfo(QUrl(beforeQuery).path()).suffix().toLower();
        if (suffix == QLatin1String("mp4") || suffix == QLatin1String("flv") || suffix == QLatin1String("webm"))
            url = beforeQuery;
    }
    if (length == -1)
        length = requestMediaBytesFrom(url);

    if (length < MinMediaBytes) {
        const QString lower = mime.toLower();
        if (!lower.contains(QStringLiteral("video")) && !lower.contains(QStringLiteral("stream"))
            && !lower.contains(QStringLiteral("application")))
            return;
        if (ext.toLower() == QLatin1String("swf"))
            return;
        Func(FuncLogInfo, QStringLiteral("probable advertisement, slow analyst process{\nURL : %1\nLength : %2\nMIME : %3\nExt :%4\n}")
                              .arg(url)
                              .arg(length)
                              .arg(mime, ext));
        // 20 more seconds, the progress fraction unchanged; never beyond the hard cap.
        const float remaining = m_maxSniffingTime - m_sniffedTime;
        if (remaining <= 0 || m_maxSniffingTime <= 0)
            return;
        float budget = (remaining + 20.0f) / (remaining / m_maxSniffingTime);
        budget = std::min(budget, maxBudget());
        if (budget <= m_maxSniffingTime)
            return;
        m_sniffedTime = m_sniffedTime / m_maxSniffingTime * budget;
        m_maxSniffingTime = budget;
        return;
    }
    Func(FuncLogInfo, QStringLiteral("really address, speed analyst progress:{\nURL : %1\nLength : %2\nMIME : %3\nExt :%4\n}")
                          .arg(url)
                          .arg(length)
                          .arg(mime, ext));
    for (const QVSniffingMedia &m : m_webResult.candidateMedias())
        if (!m.segments().isEmpty() && m.segments().first().url() == url)
            return; // the player asks for the same file again (ranges)
    QVSniffingMedia media;
    media.setMediaFormat(format);
    QVSniffingMediaSegment segment;
    segment.setBytes(length);
    segment.setUrl(url);
    segment.setMediaFormat(format);
    media.setSegments({segment});
    QList<QVSniffingMedia> medias = m_webResult.candidateMedias();
    medias.append(media);
    m_webResult.setCandidateMedias(medias);
    // A real media is in hand: let the page settle briefly instead of waiting out the budget.
    if (m_maxSniffingTime - m_sniffedTime > SettleAfterMedia)
        m_maxSniffingTime = m_sniffedTime + SettleAfterMedia;
}

bool QVMediaSniffer::isStreamList(const QString &mime, const QByteArray &head)
{
    static const QStringList types{
        QStringLiteral("application/vnd.apple.mpegurl"),
        QStringLiteral("application/x-mpegurl"),
        QStringLiteral("application/mpegurl"),
        QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/x-mpegurl"),
        QStringLiteral("application/dash+xml"),
        QStringLiteral("video/vnd.mpeg.dash.mpd"),
    };
    if (types.contains(DirectMedia::typeEssence(mime)))
        return true;
    const qsizetype at = textStart(head);
    return QByteArrayView(head).sliced(at).startsWith("#EXTM3U") || rootIsManifest(head);
}

bool QVMediaSniffer::isStreamPiece(const QString &mime, const QByteArray &head)
{
    const QString type = DirectMedia::typeEssence(mime);
    if (type == QLatin1String("video/mp2t") || type.endsWith(QLatin1String("/iso.segment")))
        return true;
    // MPEG-TS: a sync byte every 188 bytes.
    if (head.size() >= 1 && head.at(0) == 0x47 && (head.size() <= 188 || head.at(188) == 0x47))
        return true;
    // A WebM piece is a Matroska cluster without the file's header.
    if (head.startsWith(QByteArrayView("\x1f\x43\xb6\x75", 4)))
        return true;
    // A fragment of ISO media opens with one of these boxes; a file that plays on its own with "ftyp".
    if (head.size() >= 8) {
        const QByteArrayView box = QByteArrayView(head).sliced(4, 4);
        return box == "styp" || box == "moof" || box == "sidx" || box == "emsg" || box == "prft";
    }
    return false;
}

bool QVMediaSniffer::isPieceOfKnownStream(const QString &url, const QString &mime, const QByteArray &head) const
{
    if (m_listsSeen.isEmpty())
        return false;
    if (isStreamPiece(mime, head))
        return true;
    // Init segments, pieces of plain MP4 cut by byte ranges, sound pieces: beside or below a list.
    const QString folder = folderOf(url);
    return std::any_of(m_listsSeen.begin(), m_listsSeen.end(), [&folder](const QString &list) {
        const QString listFolder = folderOf(list);
        return !listFolder.isEmpty() && folder.startsWith(listFolder);
    });
}

void QVMediaSniffer::readNextStreamList()
{
    if (m_readingList || m_listsToRead.isEmpty())
        return;
    auto start = EngineLibrary::symbol<StartFn>(m_libHandle, "URLSniffingStart");
    if (!m_mediaSniffer || !start) {
        m_listsToRead.clear();
        return;
    }
    const QString url = m_listsToRead.takeFirst();
    m_readingList = true;
    if (m_listReader.joinable())
        m_listReader.join();
    m_listReaderDone = false;
    QPointer<QVMediaSniffer> self(this);
    const int run = m_webRun;
    // The engine reads it as it reads one a page names: variants, sound groups, keys, periods;
    // with the cookies the page had when it fetched it (the page's come last: they are the newer).
    auto setCookie = EngineLibrary::symbol<SetTextFn>(m_libHandle, "URLSniffingSetCookie");
    const QString cookies = m_webCookies + webPageCookies();
    Func(FuncLogInfo, QStringLiteral("reading the page's stream with cookies: %1").arg(QVReelgrabAdjuster::cookieNames(cookies)));
    m_listReader = std::thread([this, self, run, start, setCookie, handle = m_mediaSniffer, url, address = url.toUtf8(),
                                agent = m_webUserAgent.toUtf8(), cookies = cookies.toUtf8()]() {
        if (setCookie)
            setCookie(handle, cookies.constData());
        start(handle, address.constData(), agent.constData());
        m_listReaderDone = true;
        QMetaObject::invokeMethod(
            this,
            [self, run, url]() {
                if (self && self->m_webRun == run)
                    self->streamListRead(url);
            },
            Qt::QueuedConnection);
    });
}

void QVMediaSniffer::streamListRead(const QString &url)
{
    m_readingList = false;
    const QList<QVSniffingMedia> medias = pickoutMedias();
    if (medias.isEmpty()) {
        int code = QVReelgrabError::NoMediaFound;
        QString reason;
        if (auto codeFn = EngineLibrary::symbol<IntFn>(m_libHandle, "fURLSniffingGetErrorCode"))
            code = codeFn(m_mediaSniffer);
        if (auto text = EngineLibrary::symbol<TextFn>(m_libHandle, "URLSniffingGetErrorText"))
            if (const char *sentence = text(m_mediaSniffer))
                reason = AddressMask::masked(QString::fromUtf8(sentence)).left(500);
        Func(FuncLogError, QStringLiteral("the page's stream %1 could not be read (%2 %3)").arg(url).arg(code).arg(reason));
        if (m_streamMedias.isEmpty())
            m_listError = QVReelgrabError::reelgrab(code, reason);
    } else {
        const auto firstUrl = [](const QVSniffingMedia &m) { return m.segments().isEmpty() ? QString() : m.segments().first().url(); };
        QSet<QString> named;
        for (const QVSniffingMedia &m : medias) {
            named.insert(firstUrl(m));
            if (!m.soundUrl().isEmpty())
                named.insert(m.soundUrl());
        }
        // A list the stream in hand already names or has read (a variant after its master, or
        // after itself under the address it was redirected to) adds nothing but its addresses; a
        // list that names others (a master after one of its variants) takes the place of what it
        // names, with the sound the variant alone does not know.
        if (m_inHand.contains(url)) {
            m_inHand += named;
        } else {
            m_streamMedias.removeIf([&](const QVSniffingMedia &m) {
                const QString first = firstUrl(m);
                return named.contains(first) || named.contains(m_listOf.value(first));
            });
            m_streamMedias += medias;
            m_inHand += named;
            m_inHand.insert(url);
            for (const QVSniffingMedia &m : medias)
                m_listOf.insert(firstUrl(m), url);
            Func(FuncLogInfo, QStringLiteral("the page's stream %1 holds %2 medias").arg(url).arg(medias.size()));
        }
        m_listError = QVReelgrabError();
    }
    // The page's stream is in hand, whether or not it can be saved: the road settles as it does
    // for a medium.
    if (m_calcTimer && m_maxSniffingTime - m_sniffedTime > SettleAfterMedia)
        m_maxSniffingTime = m_sniffedTime + SettleAfterMedia;
    // What came meanwhile, in its order, until the next list to read.
    while (!m_held.isEmpty() && !listBusy()) {
        const HeldResponse r = m_held.takeFirst();
        takeWebResponse(r.url, r.mime, r.length, r.ext, r.head);
    }
    readNextStreamList();
    if (m_finishWhenRead && !listBusy() && m_calcTimer)
        finishWebRoad();
}

void QVMediaSniffer::stopListReader()
{
    if (!m_listReader.joinable())
        return;
    auto stop = EngineLibrary::symbol<HandleFn>(m_libHandle, "URLSniffingStop");
    // A stop that lands before the engine began would be undone by its start: say it until it ends.
    while (!m_listReaderDone) {
        if (stop)
            stop(m_mediaSniffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_listReader.join();
    m_readingList = false;
}

void QVMediaSniffer::releaseWebView()
{
    if (m_webView) {
        m_webView->onResponse = nullptr;
        m_webView->onNamed = nullptr;
        m_webView->onTitle = nullptr;
        m_webView->onIcon = nullptr;
        m_webView->onLoadFailed = nullptr;
        m_webView->onBroken = nullptr;
        m_webView->onProgress = nullptr;
        m_webView->onSettled = nullptr;
        m_webView->onCookie = nullptr;
        m_webView->onKeySystem = nullptr;
        m_webView->stop();
        m_webView.reset();
    }
}

void QVMediaSniffer::stopWebviewSniffer()
{
    if (m_elementWatch)
        endElementWatch({});
    m_warmView.reset();
    releaseWebView();
    m_calcTimer.reset();
    stopListReader();
    m_listsToRead.clear();
    m_held.clear();
    m_named.clear();
}

void QVMediaSniffer::cancel()
{
    if (m_mediaSniffer)
        if (auto stop = EngineLibrary::symbol<HandleFn>(m_libHandle, "URLSniffingStop"))
            stop(m_mediaSniffer);
    m_sniffingCanceled = true;
    report([this](QVMediaSnifferDelegate *d) { d->sniffingDidCanceled(this); });
    QPointer<QVMediaSniffer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (self && self->m_elementWatch)
                self->endElementWatch({});
            if (self && self->m_webView) {
                self->stopWebviewSniffer();
                self->m_webResult = QVMediaSniffingResult();
            }
        },
        Qt::QueuedConnection);
}
