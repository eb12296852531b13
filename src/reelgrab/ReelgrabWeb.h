#pragma once

// The child program of the page-loading road (ReelgrabWebSniffer): reads one request from
// standard input, loads the page and writes what it finds to standard output, until its input
// closes, its parent dies or the request's time runs out. Pages it loads never make a sound.
namespace ReelgrabWeb {
// Chromium's switches that keep a page nobody sees from being run as a background tab.
inline constexpr const char *BackgroundFlags =
    "--disable-features=BackgroundVideoPauseOptimization --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows";
// Where the engine's sandbox is off (run as root, or turned off), the page's renderer runs in
// the child's own process: a start that forks no zygote and no renderer takes about half the
// time (the browser's start is most of a page run without a spare), and the child is one
// process, which ends with it. With the sandbox on, the renderer keeps its own sandboxed
// process: a hostile page's renderer must not run with the child's rights.
inline constexpr const char *OneProcessFlags = "--single-process";
int runSnifferChild(int argc, char **argv);
// On this platform silencing is done per page (muted pages); kept as the start-up step.
int initAudioFunc();
} // namespace ReelgrabWeb
