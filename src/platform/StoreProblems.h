#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The files the program keeps (the library, the settings, the record list, the download queue)
// that it could not use, each told once to the user with its reason. A store reports what it
// found in a sentence of plain words; the application's window shows what is reported, from
// before its window was up too. Safe from any thread; the listener runs on the main thread.
class StoreProblems
{
public:
    // Logged, and kept for the window unless the same sentence was reported before in this run.
    static void report(const QString &sentence);
    // What the sentence told is mended: the same sentence is told again if it is reported again.
    static void resolved(const QString &sentence);
    // The sentences not shown yet, oldest first; the list is emptied.
    static QStringList take();
    // Called (queued to the main thread) whenever a sentence waits: at once for those reported
    // before it was set. An empty function stops it.
    static void setListener(std::function<void()> listener);
    static void resetForTesting();
};
