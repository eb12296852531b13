#pragma once

#include <QString>

// Hides the user information of addresses ("http://alice:SECRET@host/" reads
// "http://alice:***@host/") wherever an address leaves the queue: logs, the failed-download log,
// feedback reports and the rows the user sees (a picture of the window travels in the report).
// The queue's own database keeps the address whole, so a download resumes with its login.
class AddressMask
{
public:
    static constexpr QLatin1StringView Masked{"***"};

    // Every address in the text, a whole address included, with its password masked; a user
    // part without a password is masked whole, as it is often a token. Other text is unchanged.
    static QString masked(const QString &text);
};
