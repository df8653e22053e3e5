# The Windows program, Zelvanor.exe: the same core with a Win32 window,
# DirectShow playback, and the score, icon and version record as resources.
# Cross-compiled with cmake/mingw-w64.cmake; tested under wine.
enable_language(RC)
# Only what the program uses of windows.h, and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

set(generated ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated})

# The icon is drawn as XPM text in resources/; icon_tool, built for this
# machine (not for Windows), turns it into the icon group.
find_program(ZELVANOR_HOST_CXX NAMES c++ g++ REQUIRED)
set(icon_dir ${generated}/icon)
add_custom_command(
  OUTPUT ${generated}/icon_tool
  COMMAND ${ZELVANOR_HOST_CXX} -std=c++20 -O1 ${CMAKE_SOURCE_DIR}/tools/icon_tool.cpp
          -o ${generated}/icon_tool
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/icon_tool.cpp
  COMMENT "Building the icon tool for this machine")
add_custom_command(
  OUTPUT ${icon_dir}/zelvanor.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND ${generated}/icon_tool ${CMAKE_SOURCE_DIR}/resources ${icon_dir}
  DEPENDS ${generated}/icon_tool ${CMAKE_SOURCE_DIR}/resources/icon-32.xpm
          ${CMAKE_SOURCE_DIR}/resources/icon-16.xpm ${CMAKE_SOURCE_DIR}/resources/icon-32-mono.xpm
  COMMENT "Building the icon")

# The piece, compiled from its text by a zelvanor-score that runs on this
# machine: the Linux build's (make build-windows builds that first).
set(ZELVANOR_HOST_SCORE_TOOL ${CMAKE_SOURCE_DIR}/build/zelvanor-score CACHE FILEPATH
    "A zelvanor-score that runs on the build machine, to compile the piece")
if(NOT EXISTS ${ZELVANOR_HOST_SCORE_TOOL})
  message(FATAL_ERROR "The Windows build compiles the piece with the Linux build's zelvanor-score, "
          "and ${ZELVANOR_HOST_SCORE_TOOL} does not exist: run 'make build' first, or pass "
          "-DZELVANOR_HOST_SCORE_TOOL=PATH (make build-windows does both).")
endif()
set(ZELVANOR_SCORE_TEXT ${CMAKE_SOURCE_DIR}/resources/zelvanor-score.txt)
add_custom_command(
  OUTPUT ${generated}/score.bin
  COMMAND ${ZELVANOR_HOST_SCORE_TOOL} compile ${ZELVANOR_SCORE_TEXT} ${generated}/score.bin
  DEPENDS ${ZELVANOR_HOST_SCORE_TOOL} ${ZELVANOR_SCORE_TEXT}
  COMMENT "Compiling the piece")

# Made once, before any target compiles the resource script: two targets
# running the same commands side by side would trip over each other.
add_custom_target(zelvanor_resources DEPENDS ${icon_dir}/zelvanor.ico ${generated}/score.bin)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/zelvanor.rc PROPERTIES
  OBJECT_DEPENDS "${icon_dir}/zelvanor.ico;${generated}/score.bin;${CMAKE_SOURCE_DIR}/resources/version.h")

add_library(zelvanor_win32 STATIC
  resources/score_win32.cpp
  app/win32_window.cpp
  app/win32_play.cpp
  app/play.cpp
  app/stop_signals_win32.cpp
  app/stop_state.cpp
  app/terminal_progress.cpp
  app/status_line.cpp
  playback/dshow_media.cpp)
target_link_libraries(zelvanor_win32 PUBLIC zelvanor_core strmiids ole32 oleaut32 uuid)

# WIN32: a GUI program (-mwindows), no console window of its own.
add_executable(Zelvanor WIN32 app/main.cpp resources/zelvanor.rc)
target_include_directories(Zelvanor PRIVATE ${generated} ${icon_dir})
target_link_libraries(Zelvanor PRIVATE zelvanor_win32)
add_dependencies(Zelvanor zelvanor_resources)

if(ZELVANOR_TESTS)
  enable_testing()
  include(cmake/windows-tests.cmake)
endif()
