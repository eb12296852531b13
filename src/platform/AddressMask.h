#pragma once

#include <QByteArray>
#include <QString>

// Hides the user information of addresses ("http://alice:SECRET@host/" reads
// "http://alice:***@host/") wherever an address leaves the queue: logs, the failed-download log,
// feedback reports and the rows the user sees (a picture of the window travels in the report).
// The queue's own database keeps the address whole, so a download resumes with its login.
//
// An address is every text the program would log in with: an authority after "//" (any scheme,
// any case, no scheme, or "\/\/" as JSON escapes it) and a word starting "www.", which the
// program takes as http. Where an authority that could hold a login ends early (at a raw "/",
// "?", "#" or blank a password may hold), the user part reaches the last "@" of the word (of
// the next word with one, after a blank): any reading that makes text a password hides it. The
// engine keeps its own copy of this rule (EngineLog::masked).
class AddressMask
{
public:
    static constexpr QLatin1StringView Masked{"***"};

    // Every address in the text, a whole address included, with its password masked; a user
    // part without a password is masked whole, as it is often a token. Other text is unchanged.
    static QString masked(const QString &text);
    // The same on bytes that need not be UTF-8 (a log kept by an older version): every byte
    // that is not part of a user part passes through as it was.
    static QByteArray masked(const QByteArray &bytes);
    // The address without its user information ("scheme://host/..."), cut as the engine and
    // the transfer read it: up to the last "@" before the path. Other text is unchanged.
    static QString withoutUserInfo(const QString &url);
};
