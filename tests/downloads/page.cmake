# Tests of the Download page.
fennix_add_test(fennix_downloads_page_tests
  SOURCES DownloadPageRulesTest.cpp DownloadingListTest.cpp DownloadPageConvertTest.cpp QueueLoadTest.cpp SilentReelgrab.cpp StoredQueue.cpp
  LIBS fennix_downloads_page fennix_shell_core Qt6::Test PkgConfig::SQLITE3_TESTS
  GUI
  TIMEOUT 180)
add_dependencies(fennix_downloads_page_tests fake_reelgrab)
target_compile_definitions(fennix_downloads_page_tests PRIVATE FAKE_REELGRAB_PATH="$<TARGET_FILE:fake_reelgrab>")

# The running row's texts as users meet them: on a private X server with a window manager
# (offscreen when neither can be started).
add_test(NAME fennix_downloads_page_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:fennix_downloads_page_tests>
    --gtest_filter=RunningRow.AFailureReasonIsWholeOrElidedWithATip:PageRoads.APasteOrDropSaysWhatItLeftOutAndWhy:PageRoads.AnAddressDraggedOntoTheListIsTakenOrRefusedWithWhy)
set_tests_properties(fennix_downloads_page_x_tests PROPERTIES TIMEOUT 180)

# The finished-download notice over a private session bus.
fennix_add_test(fennix_download_notice_tests
  SOURCES DownloadFinishedNoticeTest.cpp
  LIBS fennix_downloads_page Qt6::Test
  GUI)

# The page driving real helper processes against a loopback server, and a picture of it.
fennix_add_test(fennix_downloads_page_end_to_end_tests LOADS_PAGES
  SOURCES DownloadPageEndToEndTest.cpp ${PROJECT_SOURCE_DIR}/tests/engine/LoopbackServer.cpp
  LIBS fennix_downloads_page fennix_feedback_job
  GUI
  TIMEOUT 400)
target_include_directories(fennix_downloads_page_end_to_end_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
add_dependencies(fennix_downloads_page_end_to_end_tests Reelgrab Corvidash)
target_compile_definitions(fennix_downloads_page_end_to_end_tests PRIVATE
  REELGRAB_PROGRAM="$<TARGET_FILE:Reelgrab>"
  PAGE_GRAB_PATH="${CMAKE_CURRENT_BINARY_DIR}/DownloadPage.png")

# The finished-media row, its action bar and the delete window, with pictures of them.
fennix_add_test(fennix_downloaded_row_tests
  SOURCES DownloadedRowTest.cpp
  LIBS fennix_downloads_page Qt6::Test
  GUI)
target_compile_definitions(fennix_downloaded_row_tests PRIVATE ROW_GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}/row-grabs")

# The import sheet over a window, driving the real conversion tool.
fennix_add_test(fennix_media_loader_sheet_tests
  SOURCES MediaLoaderWndTest.cpp ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_downloads_page Qt6::Test
  GUI
  TIMEOUT 120)
add_dependencies(fennix_media_loader_sheet_tests SwiftcarryCmd)

# Right clicks on the running list during a long load, by real X input on a private X server
# with a window manager (tests/support/run-under-x-wm.sh); offscreen it skips itself.
pkg_check_modules(DOWNLOADS_X_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_executable(downloading_row_menu_x_tests DownloadingRowMenuXTest.cpp LaunchedProgram.cpp SilentReelgrab.cpp StoredQueue.cpp)
target_link_libraries(downloading_row_menu_x_tests PRIVATE fennix_testsupport_gui fennix_downloads_page fennix_shell_app fennix_library_page Qt6::Test
  PkgConfig::SQLITE3_TESTS PkgConfig::DOWNLOADS_X_TEST_XCB)
add_dependencies(downloading_row_menu_x_tests fake_reelgrab)
target_compile_definitions(downloading_row_menu_x_tests PRIVATE FAKE_REELGRAB_PATH="$<TARGET_FILE:fake_reelgrab>")
add_test(NAME downloading_row_menu_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:downloading_row_menu_x_tests>)
set_tests_properties(downloading_row_menu_x_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 300)

# The program's window as its launch makes it (LaunchedProgram), its downloads never moving (the
# fake helper's silent mode), on a private X server with a window manager
# (tests/support/run-under-x-wm.sh): offscreen such a test skips itself.
function(fennix_launched_program_x_test name source)
  add_executable(${name} ${source} LaunchedProgram.cpp SilentReelgrab.cpp)
  target_link_libraries(${name} PRIVATE fennix_testsupport_gui fennix_downloads_page fennix_shell_app
    fennix_library_page Qt6::Test PkgConfig::DOWNLOADS_X_TEST_XCB)
  add_dependencies(${name} fake_reelgrab)
  target_compile_definitions(${name} PRIVATE FAKE_REELGRAB_PATH="$<TARGET_FILE:fake_reelgrab>")
  add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 300)
endfunction()

# One start's many addresses, from the browser extension and plain, handed to the real window.
fennix_launched_program_x_test(download_handoff_x_tests DownloadHandOffXTest.cpp)

# The main window's close button pressed through the window manager while the library's player
# plays.
fennix_launched_program_x_test(main_window_close_x_tests MainWindowCloseXTest.cpp)

# A running row's title tip in the program's window at small screens and a large one, by real X
# input on a private X server with a window manager; offscreen it skips itself.
add_executable(running_row_tip_x_tests RunningRowTipXTest.cpp LaunchedProgram.cpp SilentReelgrab.cpp StoredQueue.cpp)
target_link_libraries(running_row_tip_x_tests PRIVATE fennix_testsupport_gui fennix_downloads_page fennix_shell_app
  fennix_library_page Qt6::Test PkgConfig::SQLITE3_TESTS PkgConfig::DOWNLOADS_X_TEST_XCB)
add_dependencies(running_row_tip_x_tests fake_reelgrab)
target_compile_definitions(running_row_tip_x_tests PRIVATE FAKE_REELGRAB_PATH="$<TARGET_FILE:fake_reelgrab>"
  ROW_TIP_GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}/row-tip-grabs")
foreach(screen 640x480 800x600 1600x1000)
  add_test(NAME running_row_tip_x_tests_${screen}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh --screen ${screen} $<TARGET_FILE:running_row_tip_x_tests>)
  set_tests_properties(running_row_tip_x_tests_${screen} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 300)
endforeach()
