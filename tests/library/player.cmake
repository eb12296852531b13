fennix_add_test(library_player_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PreviewPlayerTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_library_player fennix_vexlume fennix_testsupport_log Qt6::Test
  GUI
  TIMEOUT 300)

# The player window on an X server of its own with a window manager (Xvfb, openbox): every
# case runs its twin in a child process on that display.
pkg_check_modules(PLAYER_X11_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
fennix_add_test(library_player_x11_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PlayerOnX11Test.cpp
    ${PROJECT_SOURCE_DIR}/tests/recording/PrivateSoundServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/recording/PrivateXServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_library_player fennix_vexlume PkgConfig::PLAYER_X11_XCB Qt6::Test Qt6::Network
  GUI
  CHILD_CASES "PlayerX11Session.*"
  TIMEOUT 400)
target_compile_definitions(library_player_x11_tests PRIVATE PLAYER_GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}")

# Keys that answer a dialog in front of the player, by real X input on a private X server with a
# window manager (tests/support/run-under-x-wm.sh); offscreen it skips itself.
add_executable(library_player_keys_x_tests
  ${CMAKE_CURRENT_LIST_DIR}/PlayerKeysXTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp)
target_link_libraries(library_player_keys_x_tests PRIVATE fennix_testsupport_gui fennix_library_player
  fennix_downloads_page Qt6::Test PkgConfig::PLAYER_X11_XCB)
add_test(NAME library_player_keys_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:library_player_keys_x_tests>)
set_tests_properties(library_player_keys_x_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 300)
