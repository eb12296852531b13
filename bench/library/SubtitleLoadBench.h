#pragma once

#include <QString>

// The preview player opening a clip with a subtitle file of 99,000 cues (about 15 MB, within
// the bounds a subtitle file may have) and of half that: how long until the subtitles show,
// and the slowest answer of the window's event loop meanwhile. Prints its lines; false when an
// answer took longer than a tenth of a second or the subtitles never showed. Needs the ffmpeg
// program for the clip (skipped without it).
bool runSubtitleLoadBench(const QString &folder);
