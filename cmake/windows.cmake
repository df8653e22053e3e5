# The Windows program, Zelvanor.exe: the same core with a Win32 window,
# DirectShow playback, and the score, icon and version record as resources.
# Cross-compiled with cmake/mingw-w64.cmake; tested under wine.
enable_language(RC)
# Only what the program uses of windows.h, and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

target_sources(zelvanor_platform PRIVATE
  resources/score_win32.cpp
  platform/win32_window.cpp
  platform/win32_play.cpp
  platform/dshow_media.cpp)
target_link_libraries(zelvanor_platform PUBLIC strmiids ole32 oleaut32 uuid)

# The resource script takes the icon group and the compiled piece from the
# include path. Both are made once, before any target compiles the script:
# two targets running the same commands side by side would trip over each
# other.
set(resource_dirs ${CMAKE_BINARY_DIR}/generated ${ZELVANOR_ICON_DIR})
add_custom_target(zelvanor_resources DEPENDS ${ZELVANOR_ICON_DIR}/zelvanor.ico ${ZELVANOR_SCORE_BIN})
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/zelvanor.rc PROPERTIES
  OBJECT_DEPENDS "${ZELVANOR_ICON_DIR}/zelvanor.ico;${ZELVANOR_SCORE_BIN};${CMAKE_SOURCE_DIR}/resources/version.h")

# WIN32: a GUI program (-mwindows), no console window of its own.
add_executable(Zelvanor WIN32 platform/main.cpp resources/zelvanor.rc)
target_include_directories(Zelvanor PRIVATE ${resource_dirs})
target_link_libraries(Zelvanor PRIVATE zelvanor_platform zelvanor_tree)
add_dependencies(Zelvanor zelvanor_resources)

if(ZELVANOR_TESTS)
  enable_testing()
  include(cmake/windows-tests.cmake)
endif()
