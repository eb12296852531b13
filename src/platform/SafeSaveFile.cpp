#include "platform/SafeSaveFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool SafeSaveFile::open(OpenMode mode)
{
    const QString name = fileName();
    // The link itself goes; the file is then made afresh at the name.
    if (QFileInfo(name).isSymLink() && !QFile::remove(name)) {
        setErrorString(QStringLiteral("cannot replace the link at %1").arg(name));
        return false;
    }
    if (!QSaveFile::open(mode))
        return false;
    // On the new file before anything is written to it; the rename keeps the mode.
    if (m_ownerOnly && ::fchmod(handle(), S_IRUSR | S_IWUSR) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        cancelWriting();
        QSaveFile::commit();
        setErrorString(QStringLiteral("cannot make %1 private: %2").arg(name, why));
        return false;
    }
    return true;
}

bool SafeSaveFile::commit()
{
    // QSaveFile sees only the errors of writes that passed its buffer; the buffer's own flush
    // at the close and the sync are not checked before the rename.
    if (isOpen() && (!flush() || ::fsync(handle()) != 0)) {
        const QString why = error() != NoError ? errorString() : QString::fromLocal8Bit(std::strerror(errno));
        cancelWriting();
        QSaveFile::commit();
        setErrorString(why);
        return false;
    }
    return QSaveFile::commit();
}
