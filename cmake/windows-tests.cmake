# Tests of the Windows program, run under wine. tools/wine-session.sh gives
# them a wine prefix, a virtual display and a silent sound device:
#   tools/wine-session.sh ctest --test-dir build-win --output-on-failure
find_program(ZELVANOR_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVANOR_WINE})

# GoogleTest from the sources that Debian's libgtest-dev ships, built for Windows.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The platform-independent tests as well: they check that this compiler, its
# maths library and every render kernel give the same numbers here.
add_executable(zelvanor_wintests
  ${portable_test_sources}
  app/wav_file_win32_test.cpp
  platform/win32_window_test.cpp
  platform/dshow_media_test.cpp
  resources/resources_win32_test.cpp
  resources/zelvanor.rc)
target_include_directories(zelvanor_wintests PRIVATE ${resource_dirs})
target_link_libraries(zelvanor_wintests PRIVATE zelvanor_platform zelvanor_tree gtest_main version)
add_dependencies(zelvanor_wintests zelvanor_resources)

# Wine reaches this machine's files through drive Z:.
set(exe_for_wine "Z:$<TARGET_FILE:Zelvanor>")
set(score_for_wine "Z:${ZELVANOR_SCORE_BIN}")
# The layers hold in the Windows build too, where files that only it compiles
# live (cmake/layers.cmake).
zelvanor_layer_probes()

add_test(NAME windows_unit COMMAND zelvanor_wintests)
set_tests_properties(windows_unit PROPERTIES
  ENVIRONMENT "ZELVANOR_EXE=${exe_for_wine};ZELVANOR_SCORE=${score_for_wine}")

# The tuning numbers for every string and fret, from this machine's maths
# library (the host tool, built with the others) and from Windows' (this
# build's); they must agree to the last bit.
set_target_properties(tuning_table PROPERTIES EXCLUDE_FROM_ALL OFF)

# The exe as a user meets it: exports byte-identical to the Linux build's,
# playback through DirectShow, Escape, the close box, the window itself.
set(ZELVANOR_LINUX_EXE "" CACHE FILEPATH "The Linux build's zelvanor, for comparing exports")
add_test(NAME windows_program
  COMMAND ${CMAKE_SOURCE_DIR}/tests/wine_test.sh $<TARGET_FILE:Zelvanor>
          $<TARGET_FILE:zelvanor_winprobe> ${ZELVANOR_LINUX_EXE}
          $<TARGET_FILE:tuning_table> ${HOST_tuning_table})
# Its stops are timed (Escape, the close box): alone, like the Linux ones.
set_tests_properties(windows_program PROPERTIES RUN_SERIAL TRUE LABELS timing)
add_executable(zelvanor_winprobe tests/winprobe.cpp)
target_link_libraries(zelvanor_winprobe PRIVATE gdi32 user32)
