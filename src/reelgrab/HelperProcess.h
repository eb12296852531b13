#pragma once

#include <memory>

class QObject;
class QProcess;
class QVXConnection;

// Ending a download helper from the application's side, alike for a task's helper and a spare.
namespace HelperProcess {

// Stops listening to process, ends it (terminate, then kill after graceMs) and deletes it later.
// Returns once it has ended: for a helper whose files are touched next.
void end(QProcess *process, QObject *listener, int graceMs);
// The same without waiting: for a helper done with its work (its download finished) or never
// given any (a spare). A helper leaving takes a while; the window and the next downloads go on
// meanwhile. The program's quit still ends it if it has not gone by then.
void endLater(QProcess *process, QObject *listener, int graceMs);
// Closes the connection and releases it once the current event is handled: this may be inside
// one of the connection's own calls.
void release(std::unique_ptr<QVXConnection> connection);

} // namespace HelperProcess
