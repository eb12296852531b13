/*
 * Sets up libcurl easy handles for the engine's transfers and wraps libcurl's URL API for work on
 * addresses. common puts protocol limits, redirect rules, timeouts, a stall limit, cookies and
 * per-host headers on one handle, and hands the header list back through headers for the caller to
 * free. Each URL helper makes a temporary CURLU handle, parses, reads one result and cleans up, so
 * the helpers share no state. Where parsing fails they return an empty string, except normalized,
 * which returns the text before the fragment. globalInit is meant to run before handles are made,
 * and it may be called any number of times.
 */
#include "CurlSetup.h"

#include "CookieJar.h"
#include "DownloadJob.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace CurlSetup {

void globalInit()
{
    static std::once_flag once;
    // call_once makes repeated or concurrent calls run curl_global_init a single time; its result
    // is not checked.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void common(CURL *easy, const DownloadJob &job, curl_slist **headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // Redirects may lead only to http or https, even when the first request was ftp or ftps.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when transfers run
    // off the main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
    // A limit of 1 byte per second aborts a transfer that moves less than that for the stall time
    // set below.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // CORVIDASH_STALL_SECONDS shortens every stall limit, for tests of silent servers.
    long stall = job.stallSeconds;
    // A variable that is unset, not numeric or not positive leaves the job's limit; with
    // stallSeconds 60, a value of 5 gives 5 and a value of 120 still gives 60.
    if (const char *text = getenv("CORVIDASH_STALL_SECONDS"); text && atol(text) > 0)
        stall = std::min(stall, atol(text));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    // FAILONERROR makes HTTP responses of 400 and above fail the transfer instead of delivering
    // their bodies.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    if (!job.userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, job.userAgent.c_str());
    // Scoped cookies through curl's own engine: it picks them per request and again after
    // every redirect, so a cookie never reaches a host it was not set for.
    CookieJar::install(easy, job.cookie);
    // Per request, not per run: a stream's pieces and keys may come from other hosts, which get
    // only what the page sent them.
    *headers = job.headers.append(*headers, job.url);
    // No header option is set while the list stays null.
    if (*headers)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, *headers);
}

std::string resolveUrl(const std::string &base, const std::string &ref)
{
    // An empty reference gives nothing, not the base.
    if (ref.empty())
        return {};
    CURLU *u = curl_url();
    if (!u)
        return {};
    std::string out;
    if ((base.empty() || curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) &&
        curl_url_set(u, CURLUPART_URL, ref.c_str(), base.empty() ? 0 : CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

std::string normalized(const std::string &url, bool dropLogin)
{
    // The fragment is cut before parsing, so even an address libcurl rejects comes back without
    // it.
    const std::string bare = url.substr(0, url.find('#'));
    CURLU *u = curl_url();
    if (!u)
        return bare;
    std::string out = bare;
    if (curl_url_set(u, CURLUPART_URL, bare.c_str(), 0) == CURLUE_OK) {
        curl_url_set(u, CURLUPART_HOST, host(bare).c_str(), 0);
        if (dropLogin) {
            // Setting a part to null clears it.
            curl_url_set(u, CURLUPART_USER, nullptr, 0);
            curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        }
        char *text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

std::string part(const std::string &url, CURLUPart which, unsigned flags)
{
    CURLU *u = curl_url();
    if (!u)
        return {};
    std::string out;
    // CURLU_NON_SUPPORT_SCHEME lets addresses of any scheme parse, so parts can be read from
    // addresses the engine later refuses.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *text = nullptr;
        if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

std::string pathExtension(const std::string &url)
{
    const std::string path = part(url, CURLUPART_PATH);
    // The dot must come after the last slash: /a.b/c has no extension, and /v/seg.M4S gives m4s.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string host(const std::string &url)
{
    std::string h = part(url, CURLUPART_HOST);
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    return h;
}

bool parses(const std::string &url)
{
    CURLU *u = curl_url();
    const bool ok = u && curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    curl_url_cleanup(u);
    return ok;
}

bool isSocketAddress(const std::string &url)
{
    // The scheme is the text before the first colon; when there is no colon the whole text is
    // taken, but the find check then returns false.
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return url.find(':') != std::string::npos && (scheme == "ws" || scheme == "wss");
}

bool hasSupportedScheme(const std::string &url)
{
    // Only an address libcurl parses yields a scheme; any other gives an empty scheme and false.
    std::string scheme = part(url, CURLUPART_SCHEME);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps";
}

} // namespace CurlSetup
