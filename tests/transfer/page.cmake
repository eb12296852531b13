# The Transfer page.
fennix_add_test(transfer_page_tests
  SOURCES TransTaskCellTest.cpp TransferManagerViewCtrlTest.cpp ConnectFlowTest.cpp TransferPageTest.cpp TransferFixtures.cpp
  LIBS fennix_transfer_page Qt6::Test
  GUI
  TIMEOUT 180)
target_compile_definitions(transfer_page_tests PRIVATE TRANSFER_LIST_GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}/list-grabs")
pkg_check_modules(TRANSFER_X_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
target_link_libraries(transfer_page_tests PRIVATE PkgConfig::TRANSFER_X_TEST_XCB)
# Pictures of each state of the page, looked at by eye.
fennix_add_test(transfer_page_pictures_tests
  SOURCES TransferPagePicturesTest.cpp TransferFixtures.cpp
  LIBS fennix_transfer_page Qt6::Test
  GUI)
target_compile_definitions(transfer_page_pictures_tests PRIVATE TRANSFER_SCREENS_DIR="${CMAKE_BINARY_DIR}/transfer-screens")

# The page in the running application: the real conversion tool, the fake devices and the fake
# adb program.
fennix_add_test(transfer_page_end_to_end_tests
  SOURCES TransferPageEndToEndTest.cpp TransferFixtures.cpp
          ${PROJECT_SOURCE_DIR}/tests/devices/AdbDeviceHarness.cpp
          ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_transfer_page fennix_shell_app Qt6::Test
  GUI
  TIMEOUT 400)
target_include_directories(transfer_page_end_to_end_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/devices)
target_compile_definitions(transfer_page_end_to_end_tests PRIVATE FENNIX_FAKE_ADB="${PROJECT_SOURCE_DIR}/tests/devices/fake-adb.sh")
add_dependencies(transfer_page_end_to_end_tests SwiftcarryCmd)

# The rows' texts, the Add panel and the waiting list again as users meet the page: on a private X server with a window manager
# (offscreen when neither can be started).
add_test(NAME transfer_page_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:transfer_page_tests>
    --gtest_filter=TransferList.ARowShowsItsWholeTextsOrElidesThemWithATip:TransferList.DroppedFilesGoToTheImportSheetAndWhatIsLeftIsNamedWithWhy:TransferAddPanel.*:TransferPage.TheWaitingListElidesALongNameAndTipsTheWholePath:TransferPage.TheWaitingListDrawsANameWithGlyphsTheDesktopHas)
set_tests_properties(transfer_page_x_tests PROPERTIES TIMEOUT 180)
