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

} // namespace LaunchedProgram
