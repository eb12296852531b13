#pragma once

#include <QString>

// The hidden name a file is written under until it is whole: ".<name>.<tag>.part.<ext>" beside
// the name it then takes, where tag is the writer's task id (36 characters). A file manager does
// not show it, so no visible name holds a half-written file; the engine's state goes beside it
// under the same name with a suffix (".cvctl", ".ds").
namespace PartFileName {

constexpr int TaskIdLength = 36;

// The hidden name for target (a path) written by the task tagged tag.
QString forTarget(const QString &target, const QString &tag);

// Whether fileName (a name, not a path) is a task's hidden name for "<base>.<ext>"; with
// orItsState, the engine's state files beside it count too.
enum class Match {
    NameOnly,
    OrItsState,
};
bool isReservationOf(const QString &fileName, const QString &base, const QString &ext, Match match = Match::NameOnly);

} // namespace PartFileName
