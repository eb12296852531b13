/*
 * Builds the hidden ".<base>.<tag>.part.<ext>" name beside a target, and recognises such names by
 * their fixed layout, skipping the TaskIdLength-character tag without checking its characters.
 */
#include "platform/PartFileName.h"

#include <QDir>
#include <QFileInfo>

namespace PartFileName {

QString forTarget(const QString &target, const QString &tag)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.%2.part.%3").arg(info.completeBaseName(), tag, info.suffix()));
}

bool isReservationOf(const QString &fileName, const QString &base, const QString &ext, Match match)
{
    const QString head = u'.' + base + u'.', tail = QStringLiteral(".part.") + ext;
    if (!fileName.startsWith(head) || fileName.mid(head.size() + TaskIdLength, tail.size()) != tail)
        return false;
    const qsizetype end = head.size() + TaskIdLength + tail.size();
    // For base "a" and ext "mkv", end is 3+36+9=48; a longer name matches only with OrItsState and
    // a dot at index 48, as in a ".cvctl" state file.
    return fileName.size() == end || (match == Match::OrItsState && fileName.at(end) == u'.');
}

} // namespace PartFileName
