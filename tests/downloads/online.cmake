fennix_add_test(fennix_scheduler_core_tests
  SOURCES
    TimeSchedulerManagerTest.cpp
  LIBS fennix_scheduler_core)

fennix_add_test(fennix_downloads_online_tests LOADS_PAGES GUI TIMEOUT 300
  SOURCES
    OnlinePageTest.cpp
    SchedulerClickThroughTest.cpp
    SchedulerWindowsTest.cpp
  LIBS fennix_downloads_online fennix_testsupport_log Qt6::Test Qt6::Network)
target_compile_definitions(fennix_downloads_online_tests PRIVATE ONLINE_SCREENS_DIR="${CMAKE_BINARY_DIR}/online-screens")

# A test of the Online page on a private X server with a window manager, as users meet the page
# (tests/support/run-under-x-wm.sh): web content is painted only on a display. Without one it
# runs offscreen and skips itself. Software painting throughout, so pictures do not depend on
# the machine's GL driver.
function(fennix_add_online_x_test name source)
  add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/tests/engine/LoopbackServer.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
  target_link_libraries(${name} PRIVATE fennix_testsupport_gui fennix_downloads_online Qt6::Test ${ARGN})
  add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_QUICK_BACKEND=software;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    TIMEOUT 300)
  if(FENNIX_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${FENNIX_PAGE_TEST_ASAN}")
  endif()
endfunction()

# Pictures of the Online page.
fennix_add_online_x_test(fennix_online_page_grab_tests OnlinePageGrabTest.cpp)
target_compile_definitions(fennix_online_page_grab_tests PRIVATE ONLINE_SCREENS_DIR="${CMAKE_BINARY_DIR}/online-screens")

# The Online page in the real main window beside the real Download page, whose running list
# starts real helper processes.
fennix_add_test(fennix_online_page_end_to_end_tests LOADS_PAGES GUI TIMEOUT 300
  SOURCES OnlinePageEndToEndTest.cpp ${PROJECT_SOURCE_DIR}/tests/engine/LoopbackServer.cpp
  LIBS fennix_downloads_online fennix_downloads_page Qt6::Test)
target_include_directories(fennix_online_page_end_to_end_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
add_dependencies(fennix_online_page_end_to_end_tests Reelgrab)
target_compile_definitions(fennix_online_page_end_to_end_tests PRIVATE REELGRAB_PROGRAM="$<TARGET_FILE:Reelgrab>")

# Saving and clearing a schedule while systemctl takes its time, on a private X server with a
# window manager (tests/support/run-under-x-wm.sh); offscreen it skips itself.
pkg_check_modules(SCHEDULER_X_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(fennix_scheduler_systemctl_x_tests SchedulerSystemctlXTest.cpp HeldSystemctl.cpp)
target_link_libraries(fennix_scheduler_systemctl_x_tests PRIVATE fennix_testsupport_gui fennix_testsupport_log
  fennix_downloads_online Qt6::Test PkgConfig::SCHEDULER_X_TEST_XCB)
add_test(NAME fennix_scheduler_systemctl_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:fennix_scheduler_systemctl_x_tests>)
set_tests_properties(fennix_scheduler_systemctl_x_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 180)

# The program itself quitting while systemctl is held, and its next start; on a private X
# server with a window manager where one can be started, offscreen otherwise.
add_executable(fennix_scheduler_program_tests SchedulerProgramTest.cpp HeldSystemctl.cpp)
target_link_libraries(fennix_scheduler_program_tests PRIVATE fennix_testsupport fennix_scheduler_core)
target_compile_definitions(fennix_scheduler_program_tests PRIVATE FENNIXPRO_PATH="$<TARGET_FILE:FennixPro>")
add_dependencies(fennix_scheduler_program_tests FennixPro)
add_test(NAME fennix_scheduler_program_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:fennix_scheduler_program_tests>)
set_tests_properties(fennix_scheduler_program_tests PROPERTIES TIMEOUT 300)

# The address bar's login and its Download, by real X input, beside the real Download page and
# its real helper.
pkg_check_modules(ONLINE_X_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
fennix_add_online_x_test(fennix_online_page_login_x_tests OnlinePageLoginXTest.cpp fennix_downloads_page
  PkgConfig::ONLINE_X_TEST_XCB)
add_dependencies(fennix_online_page_login_x_tests Reelgrab)

# A favourite site added with a login, and the Online page's own error page for a refused
# certificate and an unsafe port, by real X input: no password in any file, page or picture.
fennix_add_online_x_test(fennix_online_page_privacy_x_tests OnlinePagePrivacyXTest.cpp fennix_downloads_page
  fennix_testsupport_tls PkgConfig::ONLINE_X_TEST_XCB)
target_compile_definitions(fennix_online_page_login_x_tests PRIVATE REELGRAB_PROGRAM="$<TARGET_FILE:Reelgrab>")

# A site's 401 asks for a login in a dialog, a site's own error page is shown, and a tile's
# picture is taken off screen (watched on the X server), by real X input.
fennix_add_online_x_test(fennix_online_site_answers_x_tests OnlineSiteAnswersXTest.cpp fennix_downloads_page
  PkgConfig::ONLINE_X_TEST_XCB)
target_compile_definitions(fennix_online_site_answers_x_tests PRIVATE ONLINE_SCREENS_DIR="${CMAKE_BINARY_DIR}/online-screens")

# A favourite site's password in a real Secret Service (gnome-keyring on a private bus), and the
# answer where none answers.
fennix_add_test(fennix_site_login_keyring_tests LOADS_PAGES GUI TIMEOUT 300
  SOURCES SiteLoginKeyringTest.cpp ${PROJECT_SOURCE_DIR}/tests/engine/LoopbackServer.cpp
  LIBS fennix_downloads_online Qt6::Test Qt6::DBus)
target_include_directories(fennix_site_login_keyring_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
