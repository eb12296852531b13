fennix_add_test(fennix_shell_windows_tests LOADS_PAGES GUI TIMEOUT 300
  SOURCES
    PreferenceWndCtrTest.cpp
    SmallWindowsTest.cpp
  LIBS fennix_shell_windows Qt6::Test Qt6::Network)
target_compile_definitions(fennix_shell_windows_tests PRIVATE WINDOWS_SCREENS_DIR="${CMAKE_BINARY_DIR}/windows-screens")

# Windows as users meet them: each case starts a private X server with a window manager
# (openbox) and runs itself again on that display (see ShellWindowManagerTest.cpp).
fennix_add_test(fennix_shell_windows_wm_tests GUI TIMEOUT 300
  SOURCES
    ShellWindowManagerTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/recording/PrivateXServer.cpp
  LIBS fennix_shell_windows Qt6::Test)
pkg_check_modules(SHELL_X_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
target_link_libraries(fennix_shell_windows_wm_tests PRIVATE PkgConfig::SHELL_X_TEST_XCB)
add_dependencies(fennix_shell_windows_wm_tests Brisklet)
target_compile_definitions(fennix_shell_windows_wm_tests PRIVATE
  WINDOWS_SCREENS_DIR="${CMAKE_BINARY_DIR}/windows-screens"
  BRISKLET_PLUGIN="$<TARGET_FILE:Brisklet>")

# The alerts' sizes again as users meet them: on a private X server with a window manager
# (offscreen when neither can be started).
add_test(NAME fennix_shell_windows_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:fennix_shell_windows_tests>
    --gtest_filter=SmallWindows.AlertsGrowToShowTheirWholeText)
set_tests_properties(fennix_shell_windows_x_tests PROPERTIES TIMEOUT 180)

# The download folder's chooser walked on screens of three sizes, one test entry for each screen
# and name.
add_executable(shell_folder_chooser_walk_x_tests FolderChooserWalkTest.cpp)
target_link_libraries(shell_folder_chooser_walk_x_tests PRIVATE fennix_testsupport_gui fennix_shell_windows Qt6::Test
  PkgConfig::SHELL_X_TEST_XCB)
fennix_add_screen_walks(shell_folder_chooser_walk_x_tests FILTER Names/FolderChooserWalk.*)

# Windows the window manager places, kept inside its work area, on screens of two sizes.
add_executable(shell_windows_in_work_area_x_tests WindowsInWorkAreaTest.cpp)
target_link_libraries(shell_windows_in_work_area_x_tests PRIVATE fennix_testsupport_gui fennix_shell_windows Qt6::Test
  PkgConfig::SHELL_X_TEST_XCB)
foreach(screen 1280x720 800x600)
  add_test(NAME shell_windows_in_work_area_x_tests_${screen}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh --screen ${screen}
      $<TARGET_FILE:shell_windows_in_work_area_x_tests>)
  set_tests_properties(shell_windows_in_work_area_x_tests_${screen} PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 240)
endforeach()
