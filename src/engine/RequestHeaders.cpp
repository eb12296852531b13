#include "RequestHeaders.h"

#include "CurlSetup.h"
#include "Utf8Text.h"

#include <cctype>
#include <sstream>
#include <string_view>

namespace {

using Utf8Text::lower;

struct Parts
{
    std::string scheme, host, port;
};

// An http(s) address's scheme, lower-case host and port (its default one where it names none).
bool partsOf(const std::string &url, Parts &out)
{
    out.scheme = lower(CurlSetup::part(url, CURLUPART_SCHEME));
    out.host = CurlSetup::host(url);
    out.port = CurlSetup::part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return (out.scheme == "http" || out.scheme == "https") && !out.host.empty();
}

// The document's address as a Referer carries it whole: without its fragment and login.
std::string stripped(const std::string &url)
{
    return CurlSetup::normalized(url, true);
}

bool isToken(const std::string &name)
{
    if (name.empty() || name.size() > 256)
        return false;
    for (unsigned char c : name)
        if (!(isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos))
            return false;
    return true;
}

bool isFieldValue(const std::string &value)
{
    if (value.size() > RequestHeaders::MaxValueBytes)
        return false;
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

} // namespace

RequestHeaders RequestHeaders::parse(const std::string &text)
{
    RequestHeaders out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> f = Utf8Text::fields(line, '\t');
        if (f.size() == 3 && f[0] == "referrer")
            out.setReferrer(f[1], f[2]);
        else if (f.size() == 4 && f[0] == "header")
            out.add(f[1], f[2], f[3]);
    }
    return out;
}

std::string RequestHeaders::text() const
{
    std::string out;
    if (!m_document.empty())
        out += "referrer\t" + m_document + '\t' + m_policy + '\n';
    for (const auto &[host, headers] : m_hosts)
        for (const auto &[key, header] : headers)
            out += "header\t" + host + '\t' + header.first + '\t' + header.second + '\n';
    return out;
}

void RequestHeaders::setReferrer(const std::string &document, const std::string &policy)
{
    Parts parts;
    if (!partsOf(document, parts) || !isFieldValue(document)) {
        m_document.clear();
        m_policy.clear();
        return;
    }
    m_document = stripped(document);
    m_policy = policyToken(policy);
}

bool RequestHeaders::add(const std::string &host, const std::string &name, const std::string &value)
{
    const std::string h = lower(host);
    if (h.empty() || h.find_first_of("/ \t:") != std::string::npos || !carried(name) || !isFieldValue(value))
        return false;
    auto found = m_hosts.find(h);
    if (found == m_hosts.end()) {
        if (m_hosts.size() >= MaxHosts)
            return false;
        found = m_hosts.emplace(h, decltype(m_hosts)::mapped_type()).first;
    }
    auto &headers = found->second;
    const std::string key = lower(name);
    if (!headers.count(key) && headers.size() >= MaxPerHost)
        return false;
    headers[key] = {name, value};
    return true;
}

void RequestHeaders::merge(const RequestHeaders &other)
{
    if (other.hasReferrer()) {
        m_document = other.m_document;
        m_policy = other.m_policy;
    }
    for (const auto &[host, headers] : other.m_hosts)
        for (const auto &[key, header] : headers)
            add(host, header.first, header.second);
}

std::vector<std::string> RequestHeaders::forRequest(const std::string &url) const
{
    std::vector<std::string> out;
    const std::string host = CurlSetup::host(url);
    const auto found = m_hosts.find(host);
    const bool ownReferer = found != m_hosts.end() && found->second.count("referer");
    if (!ownReferer && !m_document.empty())
        if (const std::string referrer = referrerFor(m_document, m_policy, url); !referrer.empty())
            out.push_back("Referer: " + referrer);
    if (found != m_hosts.end())
        for (const auto &[key, header] : found->second)
            out.push_back(header.first + ": " + header.second);
    return out;
}

curl_slist *RequestHeaders::append(curl_slist *list, const std::string &url) const
{
    for (const std::string &line : forRequest(url))
        if (curl_slist *more = curl_slist_append(list, line.c_str()))
            list = more;
    return list;
}

std::string RequestHeaders::referrerFor(const std::string &document, const std::string &policy, const std::string &target)
{
    Parts from, to;
    if (!partsOf(document, from) || !partsOf(target, to))
        return {};
    const std::string whole = stripped(document);
    const std::string originOnly = origin(document) + "/";
    const bool sameOrigin = from.scheme == to.scheme && from.host == to.host && from.port == to.port;
    const bool downgrade = from.scheme == "https" && to.scheme == "http";
    const std::string p = policyToken(policy);
    std::string out;
    if (p == "no-referrer")
        return {};
    if (p == "unsafe-url")
        out = whole;
    else if (p == "origin")
        out = originOnly;
    else if (p == "same-origin")
        out = sameOrigin ? whole : std::string();
    else if (p == "origin-when-cross-origin")
        out = sameOrigin ? whole : originOnly;
    else if (p == "strict-origin")
        out = downgrade ? std::string() : originOnly;
    else if (p == "no-referrer-when-downgrade")
        out = downgrade ? std::string() : whole;
    else if (sameOrigin) // strict-origin-when-cross-origin, the default
        out = whole;
    else if (!downgrade)
        out = originOnly;
    return out.size() > MaxReferrerBytes ? originOnly : out;
}

std::string RequestHeaders::policyToken(const std::string &list)
{
    // The last token a browser knows wins; legacy names as they read them.
    std::string known;
    std::istringstream in(lower(list));
    std::string token;
    while (std::getline(in, token, ',')) {
        const size_t a = token.find_first_not_of(" \t");
        const size_t b = token.find_last_not_of(" \t");
        token = a == std::string::npos ? std::string() : token.substr(a, b - a + 1);
        if (token == "never")
            token = "no-referrer";
        else if (token == "always")
            token = "unsafe-url";
        else if (token == "origin-when-crossorigin")
            token = "origin-when-cross-origin";
        else if (token == "default")
            token = "strict-origin-when-cross-origin";
        if (token == "no-referrer" || token == "no-referrer-when-downgrade" || token == "same-origin" || token == "origin"
            || token == "strict-origin" || token == "origin-when-cross-origin" || token == "strict-origin-when-cross-origin"
            || token == "unsafe-url")
            known = token;
    }
    return known;
}

std::string RequestHeaders::origin(const std::string &url)
{
    Parts parts;
    if (!partsOf(url, parts))
        return {};
    const bool defaultPort = (parts.scheme == "http" && parts.port == "80") || (parts.scheme == "https" && parts.port == "443");
    return parts.scheme + "://" + parts.host + (defaultPort || parts.port.empty() ? std::string() : ":" + parts.port);
}

bool RequestHeaders::carried(const std::string &name)
{
    if (!isToken(name))
        return false;
    const std::string n = lower(name);
    // The engine's own (its cookies, ranges, user agent, validators, encodings) and what only a
    // browser sends of itself.
    static const char *const ours[] = {"accept-charset", "accept-encoding", "access-control-request-headers",
                                       "access-control-request-method", "connection", "content-length", "cookie", "cookie2",
                                       "date", "dnt", "expect", "host", "if-match", "if-modified-since", "if-none-match",
                                       "if-range", "if-unmodified-since", "keep-alive", "range", "te", "trailer",
                                       "transfer-encoding", "upgrade", "user-agent", "via"};
    for (const char *o : ours)
        if (n == o)
            return false;
    return n.rfind("sec-", 0) != 0 && n.rfind("proxy-", 0) != 0;
}
