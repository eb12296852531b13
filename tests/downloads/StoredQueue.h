#pragma once

#include <QString>
#include <QStringList>

// A queue as a quit stores it, for tests that load it again.
namespace StoredQueue {

// Paused tasks 1 to rows, a third of them in two play lists (filed in the opposite order of
// their positions); false when the database could not be written.
bool storePaused(const QString &path, int rows);
// Paused tasks 1 to titles.size(), the media of each titled so.
bool storePaused(const QString &path, const QStringList &titles);

} // namespace StoredQueue
