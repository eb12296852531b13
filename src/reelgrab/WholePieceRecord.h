#pragma once

#include <QString>

// What a stream the engine finished in a task's work folder is: its address and its size. The
// engine's own state goes once a stream is whole, yet a run stopped before the file is made
// from its pieces must still know them whole, to make it without asking for them again.
// The record goes with the work folder once the file took its name.
class WholePieceRecord
{
public:
    static QString pathFor(const QString &piece);
    static bool write(const QString &piece, const QString &url, qint64 bytes);
    // The piece's size when a record for this address says it is whole at that size; else -1.
    static qint64 wholeBytes(const QString &piece, const QString &url);

private:
    static bool read(const QString &recordPath, QString *url, qint64 *bytes);
};
