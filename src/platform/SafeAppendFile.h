#pragma once

#include <QByteArray>
#include <QString>

// Opens one of the program's own log files for appending as its other files are opened: without
// blocking (a FIFO at the name would hold open() until a reader came) and never through a link
// (the lines would land in its target); only a regular file is written.
namespace SafeAppendFile {

enum class Link {
    Refuse,  // a link at the name is left as it is and refused
    Replace, // a link at the name is removed and a fresh file made in its place
};

// A blocking descriptor, or -1 with *why saying what stands at the name.
int open(const QByteArray &path, Link link, QString *why);

} // namespace SafeAppendFile
