#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// What a page's own requests carried that the engine must carry too, or the server refuses it
// as a stranger: the Referer its browser gives each request (the address of the document that
// asks, cut as that document's referrer policy says for the address asked), and the headers the
// page's scripts set on their requests (a player's token, a login, the Origin of a request across
// origins), each only for the host the page sent it to.
//
// As text (what the C interface takes and gives), one line each, fields apart by tabs:
//   referrer <document address> <policy>     ("" policy: the browsers' default)
//   header <host> <name> <value>
// Lines of any other form, and headers that are the engine's own to set or a browser's alone
// (Cookie, Range, Host, Sec-*, ...), are left out.
class RequestHeaders
{
public:
    static constexpr size_t MaxHosts = 64;
    static constexpr size_t MaxPerHost = 32;
    static constexpr size_t MaxValueBytes = 8192;
    // A longer Referer is cut to its origin, as browsers do.
    static constexpr size_t MaxReferrerBytes = 4096;

    static RequestHeaders parse(const std::string &text);
    std::string text() const;
    bool empty() const { return m_document.empty() && m_hosts.empty(); }

    void setReferrer(const std::string &document, const std::string &policy);
    bool hasReferrer() const { return !m_document.empty(); }
    // false where the header is not carried, or the host has as many as it may.
    bool add(const std::string &host, const std::string &name, const std::string &value);
    // other's referrer (where it has one) and headers over these.
    void merge(const RequestHeaders &other);

    // "Name: value" lines to send with a request of url: the Referer its document gives it
    // (unless the page set one for that host itself) and the headers set for its host.
    std::vector<std::string> forRequest(const std::string &url) const;
    // list with those lines appended (list itself where there are none).
    curl_slist *append(curl_slist *list, const std::string &url) const;

    // The Referer a browser sends with a request of target from a document at document under
    // policy (a referrer policy token; "" or an unknown one is the default,
    // strict-origin-when-cross-origin); "" where it sends none.
    static std::string referrerFor(const std::string &document, const std::string &policy, const std::string &target);
    // The last policy token of a list that names one ("no-referrer, origin" gives "origin"),
    // legacy names read as browsers read them; "" where none is known.
    static std::string policyToken(const std::string &list);
    // scheme://host[:port] of an http(s) address; "" for any other.
    static std::string origin(const std::string &url);
    // Whether a header of that name set by a page's script is carried to the engine's requests.
    static bool carried(const std::string &name);

private:
    std::string m_document;
    std::string m_policy;
    // host -> (lower-case name -> (name as set, value)); one value a name, the last set.
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> m_hosts;
};
