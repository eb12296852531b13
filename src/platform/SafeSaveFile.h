#pragma once

#include <QSaveFile>

// A QSaveFile for the program's own files that replaces a link standing at its name instead of
// writing where the link points (QSaveFile follows links): a link planted at one of our files,
// to /dev/zero, another user's file or, run as root, a system file, must never redirect the
// write. Files the user picked (a save dialog) keep plain QSaveFile.
class SafeSaveFile : public QSaveFile
{
    Q_OBJECT
public:
    using QSaveFile::QSaveFile;

    // The file is the owner's alone (0600) from its first byte, whatever stood at the name.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    bool open(OpenMode mode) override;
    // QSaveFile::commit, but the file at the name is replaced only when every byte reached the
    // disk: a write the buffer held back until the close, or one the disk refused at the sync
    // (a full disk), makes the commit fail and keeps the old file.
    bool commit();

private:
    bool m_ownerOnly = false;
};
