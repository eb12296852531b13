#pragma once

#include <QString>

#include <functional>

// Test media that every process of one build of this test program shares. Each case runs in a
// process of its own (ctest starts one per case, many at once), and making the same films with
// ffmpeg in each would cost more than the cases themselves on a busy machine: the first process
// that needs a set makes it, under a lock, in the build tree; the others wait for it and copy it.
namespace SharedMedia {

// Copies the set called name into the folder into (made when missing; what is there already is
// overwritten), making the set first where no process of this build made it yet: make writes it
// into the empty folder it is given and answers whether it could. A set that could not be made is
// not kept, so the next caller tries again. False where the set is not at hand.
// The copies are the caller's own: it may change or add files there.
bool copy(const QString &name, const QString &into, const std::function<bool(const QString &folder)> &make);

} // namespace SharedMedia
