/*
 * Runs one libcurl GET, or HEAD, into memory under the limits in Options. get checks the address,
 * sets up an easy handle through CurlSetup::common, and gives one State to the header, write and
 * progress callbacks. onHeader records the latest response's headers. onWrite appends the body
 * while applying the media stop, the one-time markup notice and the byte limit. onProgress aborts
 * when the stop flag is set. Afterwards get turns the curl result into an engine code, and a write
 * error that onWrite caused on purpose counts as success.
 */
#include "HttpFetch.h"

#include "CurlSetup.h"
#include "DownloadJob.h"
#include "EngineError.h"
#include "MediaType.h"
#include "engine/Corvidash.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Lives on get's stack for the whole transfer. The pointers let the callbacks fill the caller's
// result and read its options.
struct State
{
    HttpFetch::Result *result;
    const HttpFetch::Options *options;
    // Separates an abort at the byte limit from other write errors.
    bool tooLarge = false;
    // Set from the current response's type and cleared by each new status line.
    bool mediaSeen = false;
    bool markupTold = false;
    std::string location; // of the last redirect, followed or refused
};

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto &st = *static_cast<State *>(user);
    const size_t n = size * count;
    std::string line(data, n);
    // A status line starts every response, including each redirect hop, so values from an earlier
    // hop are dropped.
    if (line.rfind("HTTP/", 0) == 0) {
        st.result->contentType.clear();
        st.result->contentLength = -1;
        st.result->disposition.clear();
        st.mediaSeen = false;
        st.location.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return n;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    if (name == "content-type") {
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        st.result->contentType = value;
        st.mediaSeen = MediaType::isVideo(value) || MediaType::isAudio(value);
    } else if (name == "content-length") {
        // A value that strtoll cannot read gives 0.
        st.result->contentLength = strtoll(value.c_str(), nullptr, 10);
    } else if (name == "content-disposition") {
        st.result->disposition = value;
    } else if (name == "location") {
        st.location = value;
    }
    return n;
}

// Where text opens, after a byte order mark and blanks.
size_t textStart(const char *data, size_t n)
{
    size_t i = n >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // The data[i] test is needed because strchr also finds the terminating NUL, which would
    // otherwise count as a blank.
    while (i < n && strchr(" \t\r\n", data[i]) && data[i])
        ++i;
    return i;
}

// Text that opens like a playlist ("#EXTM3U") or markup.
bool startsLikeList(const char *data, size_t n)
{
    const size_t i = textStart(data, n);
    return i < n && (data[i] == '<' || (n - i >= 7 && memcmp(data + i, "#EXTM3U", 7) == 0));
}

// An answer of markup: typed as HTML, or opening with a tag, and no playlist or DASH manifest.
bool startsLikeMarkup(const std::string &type, const char *data, size_t n)
{
    const size_t i = textStart(data, n);
    if (n - i >= 7 && memcmp(data + i, "#EXTM3U", 7) == 0)
        return false;
    const std::string essence = MediaType::essence(type);
    if (essence.find("html") != std::string::npos)
        return true;
    // Text opening with '<' counts as markup unless it is typed as DASH or "<MPD" appears within
    // its first 512 bytes.
    return i < n && data[i] == '<' && essence != "application/dash+xml"
           && std::string(data + i, std::min<size_t>(n - i, 512)).find("<MPD") == std::string::npos;
}

size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto &st = *static_cast<State *>(user);
    const size_t n = size * count;
    // A media-typed answer keeps only a first chunk that opens like a playlist or with '<'.
    // Returning 0 ends the transfer with a write error, which get accepts through
    // truncatedForMedia.
    if (st.options->headersOnlyForMedia && st.mediaSeen) {
        // A playlist or manifest is read whatever type it is sent with: its first bytes tell.
        if (!st.result->body.empty() || !startsLikeList(data, n)) {
            st.result->truncatedForMedia = true;
            return 0;
        }
        st.mediaSeen = false;
    }
    // Only the first chunk is checked, and only once.
    if (!st.markupTold && st.options->onMarkup && st.result->body.empty()) {
        st.markupTold = true;
        if (startsLikeMarkup(st.result->contentType, data, n))
            st.options->onMarkup();
    }
    // For example, with maxBytes 1000, a body of 900 and a chunk of 300, cutOff appends 100 and
    // sets cut. Without cutOff, tooLarge is set and nothing is appended.
    if (st.result->body.size() + n > st.options->maxBytes) {
        if (st.options->cutOff) {
            st.result->body.append(data, st.options->maxBytes - st.result->body.size());
            st.result->cut = true;
        } else {
            st.tooLarge = true;
        }
        return 0;
    }
    st.result->body.append(data, n);
    return n;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &st = *static_cast<State *>(user);
    // A nonzero return makes libcurl abort the transfer.
    return st.options->stop && st.options->stop->load() ? 1 : 0;
}

} // namespace

namespace HttpFetch {

Result get(const std::string &url, const DownloadJob &settings, const Options &options)
{
    Result result;
    if (!CurlSetup::parses(url)) {
        result.code = CORVIDASH_MALFORMED_URL;
        return result;
    }
    if (!CurlSetup::hasSupportedScheme(url)) {
        result.code = CORVIDASH_UNSUPPORTED_PROTOCOL;
        return result;
    }
    CURL *easy = curl_easy_init();
    if (!easy) {
        result.code = CORVIDASH_INIT_FAILED;
        return result;
    }
    // A copy, so the caller's settings keep their own url.
    DownloadJob job = settings;
    job.url = url;
    CurlSetup::common(easy, job);
    State st{&result, &options, false, false, false, {}};
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &st);
    // libcurl calls the progress function only when NOPROGRESS is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (options.timeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    else
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.timeoutSeconds);
    if (options.headOnly)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (options.decodeContent)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.range.empty())
        curl_easy_setopt(easy, CURLOPT_RANGE, options.range.c_str());
    const auto began = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(easy);
    // Both values are read before cleanup, because the effective address belongs to the handle.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    char *effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    result.effectiveUrl = effective ? effective : url;
    curl_easy_cleanup(easy);
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && (result.truncatedForMedia || result.cut))) {
        result.code = CORVIDASH_OK;
    } else if (st.tooLarge) {
        result.code = CORVIDASH_SIZE_MISMATCH;
    } else {
        result.code = EngineError::failed(rc, result.status, url);
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && !st.location.empty())
            EngineError::noteRefusedRedirect(result.effectiveUrl, st.location, url);
        // A timeout code is given only when the full limit has really passed. For example, with a
        // 30-second limit, a timeout reported sooner keeps the code from EngineError.
        const auto limit = options.timeoutMs > 0 ? std::chrono::milliseconds(options.timeoutMs)
                                                 : std::chrono::milliseconds(options.timeoutSeconds * 1000);
        if (rc == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() - began >= limit)
            result.code = CORVIDASH_OPERATION_TIMEOUT;
    }
    return result;
}

} // namespace HttpFetch
