#pragma once

#include "PlayerConfig.h"

#include <cstddef>
#include <map>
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
    // A script may make, move, clone, remove or re-address elements, write a frame, start
    // playback or run code the reader cannot see (eval, an import, a member by a computed
    // name) in ways its text does not tell: only the running page shows what plays first.
    // Code that runs only on a user's act is not counted: the open page never runs it.
    bool reachesMedia() const { return m_reaches; }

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
};
