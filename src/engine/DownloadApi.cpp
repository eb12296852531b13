// The exported C functions of downloads and logging.
#include "engine/Corvidash.h"

#include "CurlSetup.h"
#include "Downloader.h"
#include "EngineError.h"
#include "EngineLog.h"

#include <cstdarg>
#include <new>

// The opaque handle the C side gets; each one owns one Downloader.
struct CorvidashDownload
{
    Downloader downloader;
};

extern "C" {

int CorvidashApiVersion(void)
{
    return CORVIDASH_API_VERSION;
}

const char *CorvidashErrorString(int code)
{
    return EngineError::text(code);
}

CorvidashDownload *VantrelCreate(void)
{
    // libcurl is set up before any handle exists; std::nothrow makes an allocation failure return
    // null instead of throwing across the C boundary.
    CurlSetup::globalInit();
    return new (std::nothrow) CorvidashDownload;
}

void VantrelRelease(CorvidashDownload *handle)
{
    if (!handle)
        return;
    // Detaching first waits for an event being delivered on another thread and lets no later event
    // reach the caller; stop() then waits for a run on another thread to end before the downloader
    // is freed.
    handle->downloader.setCallback(nullptr, nullptr);
    handle->downloader.stop();
    delete handle;
}

void VantrelSetUrl(CorvidashDownload *handle, const char *url)
{
    if (handle)
        handle->downloader.setUrl(url);
}

void VantrelSetSavePath(CorvidashDownload *handle, const char *path)
{
    if (handle)
        handle->downloader.setSavePath(path);
}

void VantrelSetUserAgent(CorvidashDownload *handle, const char *userAgent)
{
    if (handle)
        handle->downloader.setUserAgent(userAgent);
}

const char *VantrelGetErrorText(CorvidashDownload *handle)
{
    // A null handle gets an empty string; the returned pointer is only good until the downloader's
    // text next changes.
    return handle ? handle->downloader.errorText() : "";
}

const char *VantrelGetNoticeText(CorvidashDownload *handle)
{
    return handle ? handle->downloader.noticeText() : "";
}

void VantrelSetCookie(CorvidashDownload *handle, const char *cookie)
{
    if (handle)
        handle->downloader.setCookie(cookie);
}

void VantrelSetPlaylist(CorvidashDownload *handle, const char *playlist)
{
    if (handle)
        handle->downloader.setPlaylist(playlist);
}

void VantrelSetCallback(CorvidashDownload *handle, CorvidashCallback callback, void *context)
{
    if (handle)
        handle->downloader.setCallback(callback, context);
}

int VantrelStart(CorvidashDownload *handle, int resume, int turbo)
{
    if (!handle)
        return CORVIDASH_ERROR_INVALID_HANDLE;
    // Any nonzero int counts as true. The call blocks for the whole run and returns its code.
    return handle->downloader.start(resume != 0, turbo != 0);
}

void VantrelStop(CorvidashDownload *handle)
{
    if (handle)
        handle->downloader.stop();
}

void VantrelDeleteTempFiles(CorvidashDownload *handle)
{
    if (handle)
        handle->downloader.deleteTempFiles();
}

int ALogInit(const char *path)
{
    // Null and empty paths are refused before any file is opened.
    if (!path || !*path)
        return CORVIDASH_ERROR_INVALID_ARGUMENT;
    return EngineLog::open(path) ? CORVIDASH_OK : CORVIDASH_FILE_ERROR;
}

void ALogSetLevel(int level)
{
    EngineLog::setLevel(level);
}

void LogD(int level, const char *format, ...)
{
    // The variable arguments are passed on as a va_list.
    va_list args;
    va_start(args, format);
    EngineLog::write(level, format, args);
    va_end(args);
}

void ALogFree(void)
{
    EngineLog::close();
}

} // extern "C"
