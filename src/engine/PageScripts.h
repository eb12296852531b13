#pragma once

#include "PlayerConfig.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

// What a page's scripts set up, read without running them: each player a script makes (a new
// hls.js instance and its loadSource, a dash.js initialize, a videojs(...) with its sources, a
// Shaka load, a JW Player setup) with the element it plays in, and media elements a script
// starts together or keeps at one time. Code that runs only on a click or a key is not what
// the page plays: of it only what one handler starts together is read. Scripts are read in
// page order: names one script binds (an element, an address, a player) hold in the scripts
// after it.
class PageScripts
{
public:
    // An element a script reaches, by a selector of the simple kinds pages use ("#id", "video",
    // ".class", "video#id", "video.class") and which of its matches (0 the first).
    struct Element
    {
        std::string selector;
        int index = 0;
        bool operator==(const Element &) const = default;
    };
    struct Player
    {
        int script = 0;  // the read that made it, from 0
        Element element; // what it plays in; an empty selector: nothing the text tells
        std::vector<PlayerConfig::Found> variants;
    };
    // Two media elements one script plays as one: picture and sound of a video, when one is a
    // picture and the other an audio element.
    struct InStep
    {
        int script = 0;
        Element first, second;
    };

    explicit PageScripts(std::string base);
    // Reads the next script of the page.
    void read(const std::string &script);
    // Reads the code of an element's handler attribute (onclick="..."): what it starts together
    // counts. A name no script binds is an element's id, as the page's global names are. One
    // that runs on a user's act (userAct) changes nothing the open page shows; any other
    // (onload, onplay) is read for what it may reach as a script is.
    void readHandler(const std::string &code, bool userAct = true);
    // Whether a handler attribute (onclick, onkeydown) runs only on a user's act.
    static bool userEvent(const std::string &name);
    // Players in the order their sources were set, each with the element it reached by the end
    // of the last script read.
    std::vector<Player> players() const;
    const std::vector<InStep> &inStep() const { return m_inStep; }
    // A script makes media elements of its own (createElement, markup it writes): where they
    // stand in the page shows only when it runs.
    bool makesMediaElements() const { return m_makesMedia; }
    // A script feeds a media element what the text cannot know (a MediaSource, a stream
    // object), or sets up a stream player whose source it computes: what plays where shows
    // only when it runs.
    bool feedsMedia() const;
    // Elements a script gives an address of its own (src, srcObject, setAttribute('src')),
    // which the page's text does not hold; an empty selector: an element it looks up by a
    // selector it computes.
    const std::vector<Element> &readdressed() const { return m_readdressed; }
    // Elements whose content or attributes a script changes (innerHTML, textContent, src,
    // setAttribute): they reach media where they hold any.
    const std::vector<Element> &touched() const { return m_touched; }
    // Elements a script starts or moves to a time as the page opens: a video started may play
    // before the one its text puts first; sound never decides.
    const std::vector<Element> &started() const { return m_started; }
    // A script may make a media element or a frame (by its name, by markup, or by a name it
    // computes where the page's scripts hold such a name as a value), write a frame, load
    // another page, or run code the reader cannot see (eval, an import, a script element it
    // makes where the scripts name another site's script): only the running page shows what
    // plays first. What it does to the page's own
    // elements is told apart by reached(). Code that runs only on a user's act is not counted:
    // the open page never runs it.
    bool reachesMedia() const;
    // What a script does to an element it looks up (by a selector, by its id as the page's
    // global name, or as the document's own: its body, its root). Reading it, styling it,
    // listening to it or putting new elements into it changes nothing of what plays, so only
    // these are kept: it starts it or moves its time; gives it an address; replaces its content,
    // removes, clones or hides it; or hands it on, to code that may do any of these. A script
    // that looks up nothing of the page's media touches none, whatever it does to its own
    // elements.
    struct Reach
    {
        enum Kind { Start,
                    Address,
                    Content,
                    Hold };
        Element element; // an empty selector: any element (one the text cannot tell)
        Kind kind = Hold;
    };
    const std::vector<Reach> &reached() const { return m_reached; }
    // Custom elements the scripts define, by name ("" for one whose name they compute): each
    // runs on the page's elements of that name.
    const std::vector<std::string> &defined() const { return m_defined; }
    // A script clones nodes or reads a template's content: a template holding media may become
    // media.
    bool usesTemplates() const { return m_usesTemplates; }

    // A script's text with its comments blanked out; strings, template texts and regular
    // expressions kept as they are (an address's "//" in a string is no comment).
    static std::string withoutComments(const std::string &script);

private:
    struct Token;
    struct Value;
    struct Instance
    {
        Element element;
        bool needsSource = false; // a stream player, which plays nothing until it is given a source
    };
    struct Made
    {
        int script = 0;
        int instance = -1;
        std::vector<PlayerConfig::Found> variants;
    };
    class Reader;

    std::string m_base;
    int m_script = -1;
    std::map<std::string, Element> m_elements;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, int> m_instanceNames;
    std::vector<Instance> m_instances;
    std::vector<Made> m_made;
    std::vector<InStep> m_inStep;
    std::vector<Element> m_readdressed;
    std::vector<Element> m_touched;
    std::vector<Element> m_started;
    // Functions of the page's scripts that start each element they are given, by name: how
    // many plain parameters stand before the rest of them.
    std::map<std::string, size_t> m_startsEach;
    // What a call of a function of the page's scripts starts, by its name ("start",
    // "actions.start"): elements it plays whoever calls it, and which of its parameters.
    struct Callee
    {
        std::vector<Element> plays;
        std::vector<size_t> params;
    };
    std::map<std::string, Callee> m_callees;
    // Lists of elements bound to a name (a list written out, a lookup of all matches, what an
    // event a script dispatches carries as its detail: "e.detail" in its listeners).
    std::map<std::string, std::vector<Element>> m_lists;
    std::map<std::string, std::vector<Element>> m_eventDetails;
    bool m_makesMedia = false;
    bool m_reaches = false;
    bool m_feedsMedia = false;
    std::vector<Reach> m_reached;
    std::set<std::pair<std::string, int>> m_reachedSeen; // selector and kind
    std::vector<std::string> m_defined;
    bool m_usesTemplates = false;
    // An element made by a computed name, and a name of a media element, a frame or a script
    // held as a value somewhere in the page's scripts: together, a script may make one.
    bool m_computedTag = false;
    bool m_tagValue = false;
    // A script element made (by its name, or a computed one where "script" is held as a value),
    // and an address of another site's script the scripts hold: together, code the text does
    // not show. A library's own loader with no such address (its modules named from its
    // configuration) is taken for what it is.
    bool m_makesScript = false;
    bool m_scriptValue = false;
    bool m_foreignScript = false;
    // Names the page's scripts declare: no element's id there.
    std::set<std::string> m_declaredNames;
};
