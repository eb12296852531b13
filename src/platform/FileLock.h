#pragma once

#include <QString>

// An exclusive flock(2) lock on a file, taken without waiting. The kernel drops it when the
// descriptor closes, so a crashed or killed holder never leaves a stale lock behind; the lock
// file itself may stay. Move-only: one owner closes the descriptor.
class FileLock
{
public:
    enum class Open {
        Existing, // lock a file that is there (read-only, nothing is made)
        Create,   // make the file (0600) when missing
    };
    enum class Result {
        Locked,  // held by this object now (or already was)
        Busy,    // another holder has it
        Missing, // Open::Existing and there is no such file
        Failed,  // could not be opened (a link, no permission, …); see error
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // A link at path is refused rather than followed: the lock belongs to the name itself.
    Result tryLock(const QString &path, Open open, QString *error = nullptr);
    // Makes path anew (0644, nothing may stand there) and holds it for as long as this object
    // lives: a writer's output that a later sweep must tell from a dead writer's left-over.
    Result createHeld(const QString &path);
    // Removes path where it is a plain file of this user that nothing holds, judged by what was
    // opened (a link is never followed) and only while that file is still at the name.
    static bool removeIfUnheld(const QString &path);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    // Whether the folder of path is still on the mount that holds the locked file: false once
    // that folder is gone, or its disk went away under the file (`umount -l`) and the folder left
    // in its place stands on another. The name itself may have been taken by a new file since.
    bool isWhereItWas() const;
    QString path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};
