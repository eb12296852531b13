#pragma once

#include <functional>

struct sqlite3;

// Library.db's write-ahead log is copied back into the file (a checkpoint) on a worker thread,
// never by the commit that grew it: a checkpoint waits for the disk twice, and behind a batch
// of downloads that took up to a second each time, on the main thread, between two rows.
class LogCheckpoint
{
public:
    // From now on, a commit of db that leaves its log at Pages pages or more has a checkpoint
    // made on a connection of its own on a worker thread, one at a time for a file; the
    // commit itself returns at once.
    static void moveOffThread(sqlite3 *db);
    // SQLite's own mark.
    static constexpr int Pages = 1000;
    // Returns once no checkpoint of db's file is under way or waiting to start: before the
    // connection closes, so that the last connection to go folds the whole log into the file.
    static void waitForEnd(sqlite3 *db);
    // Checkpoints started so far and not ended yet.
    static int underWay();
    // Runs on the worker before each checkpoint (tests).
    static void setBeforeCheckpointForTesting(std::function<void()> hook);
};
