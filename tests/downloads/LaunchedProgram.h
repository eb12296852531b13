#pragma once

#include <memory>

class AppDelegate;
class DownloadingViewCtr;

// The program as its launch makes it: the main window with the Download page and the library
// page, for tests that drive it as a user or another program does.
namespace LaunchedProgram {

std::unique_ptr<AppDelegate> launch();
// The Download page's running list; nullptr while the page is not made.
DownloadingViewCtr *runningList(AppDelegate &delegate);
// The running list once the program's window is shown with it in sight; nullptr when that does
// not come within timeoutMs.
DownloadingViewCtr *shownRunningList(AppDelegate &delegate, int timeoutMs);

} // namespace LaunchedProgram
