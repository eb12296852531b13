#pragma once

// One case of a file-window walk (a name of FileWindowWalk::names()): skipped where no X server
// with a window manager is at hand, before arrange() shows the window the walk starts from.
#include "support/FileWindowWalk.h"
#include "support/XFakeInput.h"

#include <QString>

#include <gtest/gtest.h>

class FileWindowWalkCase : public ::testing::TestWithParam<FileWindowWalk::Name>
{
protected:
    void SetUp() final
    {
        const QString why = FileWindowWalk::notOnScreen();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        arrange();
    }
    virtual void arrange() = 0;

    // Keys typed through the X server, as the window manager hands them on.
    XFakeInput input;
};
