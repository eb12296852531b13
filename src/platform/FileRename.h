#pragma once

#include <QByteArray>

// Renames that never replace what stands at the new name.
namespace FileRename {

// Paths as the file system's bytes, so a name that is no valid text can be moved too. Falls back
// to a hard link and unlink where the file system has no no-replace rename; errno tells why it
// failed (EEXIST when the new name is taken).
bool withoutReplacing(const QByteArray &from, const QByteArray &to);

} // namespace FileRename
