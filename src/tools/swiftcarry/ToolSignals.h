#pragma once

#include <sys/types.h>

class QString;

// The tool's ffmpeg child may be stopped (paused) when the tool is told to end, and a stopped
// process ignores SIGTERM. The tool's SIGTERM handler therefore continues and kills the child
// before the tool dies of the signal itself, so its starter still sees a death by signal. The
// output the child was writing goes with it: a cut run leaves nothing that looks finished.
namespace ToolSignals {
void install();
void setChild(pid_t pid);  // 0: none
// The file a signal removes (the output being written); empty: none.
void setUnfinishedFile(const QString &path);
}
