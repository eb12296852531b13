#pragma once

#include "PageSniffer.h"

#include <cstdint>
#include <string>
#include <vector>

// Which of a page's players is its video: what the page plays before what it only mentions,
// player by player in document order (or the one the running page was seen to play first);
// sound players are kept for saving sound alone but are no video; the first player whose
// medias answer with a picture is the video, and only its own variants are weighed.
class PlayerChoice
{
public:
    // What choosing asks of the sniff that fetches.
    class Reader
    {
    public:
        virtual ~Reader() = default;
        virtual bool stopped() const = 0;
        // Whether a player's media file answers at all; why not, in why.
        virtual bool answers(const PageSniffer::Media &m, std::string &why) = 0;
        // A player's media read into result: a list expanded, a file kept, the sound it is
        // kept in step with joined.
        virtual void read(const PageSniffer::Media &m, PageSniffer::Result &result) = 0;
        // Why what was read gave nothing (an engine code, 0 none): a player that gives way
        // leaves the refusal of those before it.
        virtual int &refusal() = 0;
        // The HTTP status the server refused the player's media with (0 none).
        virtual long &refusedStatus() = 0;
        // Whether anything read so far was left out for protection.
        virtual bool protectionFound() const = 0;
    };

    // The page's video (and the sound players before it) from medias into result; duration:
    // the page's own, for medias that tell none.
    static void choose(std::vector<PageSniffer::Media> medias, int64_t duration, Reader &reader, PageSniffer::Result &result);
    // The page's media, what it plays before what it only mentions, player by player in
    // document order; within a player the largest first, equal and unknown sizes in page order.
    static void sortByPlayer(std::vector<PageSniffer::Media> &medias);
    // As PageSniffer::putPlayedFirst.
    static bool putPlayedFirst(std::vector<PageSniffer::Media> &medias, const std::string &played);
    // The medias of the address played that keep no sound in step yet take sound as theirs.
    static void lendPlayedSound(std::vector<PageSniffer::Media> &medias, const std::string &played, const std::string &sound);
};
