#pragma once

#include <curl/curl.h>
#include <string>

struct DownloadJob;

// Options every engine transfer shares: allowed protocols, redirects, stall
// limit, user agent, cookies, and what the page's own requests carried.
namespace CurlSetup {

void globalInit();
// headers: the transfer's request header list, which gets what the page's requests carried
// to job.url's host (its Referer, its scripts' headers) and is set on easy; the caller frees
// it once the transfer is done, and sets it again after adding headers of its own.
void common(CURL *easy, const DownloadJob &job, curl_slist **headers);
// Resolves ref against base; empty when either does not parse.
std::string resolveUrl(const std::string &base, const std::string &ref);
// Lower-case extension of the address's path ("" when none).
std::string pathExtension(const std::string &url);
// url as the fetcher reads it, without its fragment (dropLogin: and its user and password), its
// host in lower case and no default port; the text before its fragment where it does not parse.
std::string normalized(const std::string &url, bool dropLogin);
// One part of an address as libcurl reads it (flags: curl_url_get's); "" where it has none.
std::string part(const std::string &url, CURLUPart which, unsigned flags = 0);
std::string host(const std::string &url);
// http, https, ftp, ftps only; the scheme check of every address handed in.
// A WebSocket's address (ws:, wss:): what it brings cannot be asked for again.
bool isSocketAddress(const std::string &url);
bool hasSupportedScheme(const std::string &url);
bool parses(const std::string &url);

} // namespace CurlSetup
