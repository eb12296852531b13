#pragma once

#include "PageSniffer.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class PageScripts;
struct GumboInternalNode;

// What the HTML of one page names, before anything is fetched: media elements and their
// sources, players' own elements by their src, og/twitter meta tags, JSON-LD VideoObject,
// links, script texts and the players they set up (PageScripts), embeds, attribute values
// that are a media's whole address; each element that names media is one player, numbered as
// the page reads.
class PageHtml
{
public:
    // The text of a script the page loads from an address; "" where it is not read.
    using ScriptFetch = std::function<std::string(const std::string &url)>;

    // fetch: how the page's own external scripts are read (none: they are not).
    static PageSniffer::Findings read(const std::string &html, const std::string &pageUrl, const ScriptFetch &fetch = {});

private:
    using Node = GumboInternalNode;

    PageHtml(const std::string &pageUrl, const ScriptFetch &fetch);
    // The base element changes how every later address resolves: it is found first.
    void findBase(Node *root);
    // Every element in document order; a declarative shadow root's too.
    void walk(Node *root);
    void readElement(Node *n);
    // The player an element (or a source, with the element around it) is.
    int playerOf(const Node *node);
    // readToTell: kept without a media type or name, for what the address holds to decide.
    void addMedia(const std::string &ref, const std::string &typeHint, int height, int rank = PageSniffer::OnPlayer,
                  bool readToTell = false);
    // Addresses that stand whole as an attribute's value (a form field's value, a data-* or
    // meta content the page's script reads): candidates only after everything else.
    void readValues(Node *n);
    void readOwnSource(Node *n);
    void readMeta(Node *n);
    void readSource(Node *n);
    void readTrack(Node *n);
    void readScript(Node *n);
    // Handler attributes (onclick="…"): what one starts together plays as one.
    void readHandlers(Node *n);
    // What the scripts set up, read once the whole page is known; where they make, feed or
    // move media elements, only the running page tells which plays first.
    void readScripts();
    // Whether what a script does to the elements it reaches may change what plays first: it
    // starts (or moves to a time) anything but an <audio>, gives a media element or frame an
    // address, replaces, removes, clones or hands on one or what holds one; or a custom element
    // it defines holds or names media; or it clones a template that holds media.
    bool reachesPageMedia(const PageScripts &reader) const;
    PageSniffer::Findings finish();

    PageSniffer::Findings m_f;
    std::string m_base;
    std::unordered_map<const Node *, int> m_players;
    int m_player = 0; // of the element being read
    std::vector<PageSniffer::Media> m_values;
    const ScriptFetch &m_fetch;
    int m_fetched = 0;     // external scripts read
    bool m_unread = false; // a script the page runs was not read
    std::vector<std::pair<Node *, std::string>> m_scripts;
    std::vector<std::pair<std::string, bool>> m_handlers; // handler attributes' code and whether a user's act runs it, in document order
    std::vector<Node *> m_elements;      // in document order
    bool m_mediaTemplate = false;        // an inert template holds media or a frame
};
