# The Convert page, its output-format sheet and the converter's controls.
fennix_add_test(converter_page_tests
  SOURCES ConverterPanelsTest.cpp FormatSheetTest.cpp ConverterPageTest.cpp
          ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
          ${PROJECT_SOURCE_DIR}/tests/downloads/RowTitleMenu.cpp
  LIBS fennix_converter_page fennix_library_actions Qt6::Test
  GUI
  TIMEOUT 180)
target_include_directories(converter_page_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/downloads)
target_compile_definitions(converter_page_tests PRIVATE CONVERTER_PAGE_GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}/page-grabs"
  SHIPPED_PRESETS="${FENNIX_RESOURCE_DIR}/converter/Format.std")

# The page with the real conversion tool, and a picture of it.
fennix_add_test(converter_page_end_to_end_tests
  SOURCES ConverterEndToEndTest.cpp ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_converter_page Qt6::Test
  GUI
  TIMEOUT 900)
add_dependencies(converter_page_end_to_end_tests SwiftcarryCmd)
target_compile_definitions(converter_page_end_to_end_tests PRIVATE
  CONVERT_GRAB_PATH="${CMAKE_CURRENT_BINARY_DIR}/ConvertPage.png")
# The rows' words about an output folder's disk, on a private X server with a window manager.
add_test(NAME converter_page_disk_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:converter_page_end_to_end_tests>
    --gtest_filter=ConverterEndToEnd.AnOutputFolderThatFillsTakesNoWritesOrGoesIsNamedOnTheRow)
set_tests_properties(converter_page_disk_x_tests PROPERTIES TIMEOUT 900)

# The Download page's switch with the converter's sheet and the library converting after it.
fennix_add_test(converter_sheet_download_tests
  SOURCES DownloadThenConvertSheetTest.cpp ${PROJECT_SOURCE_DIR}/tests/downloads/SilentReelgrab.cpp
          ${PROJECT_SOURCE_DIR}/tests/tools/swiftcarry/MediaFixtures.cpp
  LIBS fennix_converter_page fennix_library_page fennix_downloads_page
  GUI
  TIMEOUT 300)
target_include_directories(converter_sheet_download_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/downloads)
add_dependencies(converter_sheet_download_tests SwiftcarryCmd)
add_dependencies(converter_sheet_download_tests fake_reelgrab)
target_compile_definitions(converter_sheet_download_tests PRIVATE FAKE_REELGRAB_PATH="$<TARGET_FILE:fake_reelgrab>")

# The rows' texts and the Load panel again as users meet the page: on a private X server with a window manager
# (offscreen when neither can be started).
add_test(NAME converter_page_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:converter_page_tests>
    --gtest_filter=ConverterPage.SubtitlesAreCheckedBeforeAJobAndTheRowSaysWhy:ConverterPage.EachDroppedThingIsTakenOrNamedWithItsReasonOnTheScreen:ConverterPage.TheSmartFitHelpIsDrawnWithGlyphsTheDesktopHas:ConverterPage.ARowShowsItsWholeTextsOrElidesThemWithATip:ConverterPage.TheLoadPanelOpensInVideosThenWhereFilesWereLastTaken)
set_tests_properties(converter_page_x_tests PROPERTIES TIMEOUT 180)

# The Load window walked on screens of three sizes, one test entry for each screen and name.
pkg_check_modules(CONVERTER_WALK_XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_executable(converter_load_walk_x_tests ${CMAKE_CURRENT_LIST_DIR}/LoadWalkTest.cpp)
target_link_libraries(converter_load_walk_x_tests PRIVATE fennix_testsupport_gui fennix_converter_page Qt6::Test
  PkgConfig::CONVERTER_WALK_XCB)
fennix_add_screen_walks(converter_load_walk_x_tests FILTER Names/LoadWalk.*)

# The subtitle window driven by keys on a private X server with a window manager.
add_executable(converter_subtitle_walk_x_tests ${CMAKE_CURRENT_LIST_DIR}/SubtitlePanelWalkTest.cpp)
target_link_libraries(converter_subtitle_walk_x_tests PRIVATE fennix_testsupport_gui fennix_converter_presets_gui Qt6::Test
  PkgConfig::CONVERTER_WALK_XCB)
add_test(NAME converter_subtitle_walk_x_tests
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run-under-x-wm.sh $<TARGET_FILE:converter_subtitle_walk_x_tests>)
set_tests_properties(converter_subtitle_walk_x_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 240)
