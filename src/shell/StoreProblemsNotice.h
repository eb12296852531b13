#pragma once

// Shows the files the program keeps and could not use (StoreProblems) in a message box over
// the application's main window, each with its reason: at once for those found while the program started,
// and as they are found later. One box at a time; what is found while it is up follows it.
class StoreProblemsNotice
{
public:
    static void install();
};
