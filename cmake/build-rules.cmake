# Files the build makes with its own tools, the same for every platform's
# build. Call zelvanor_host_tools (cmake/host-tools.cmake) first.

# The piece: resources/zelvanor-score.txt compiled to score bytes in
# ZELVANOR_SCORE_BIN (generated/zelvanor-score.bin), set in the caller's scope.
function(zelvanor_compile_piece)
  set(text ${CMAKE_SOURCE_DIR}/resources/zelvanor-score.txt)
  set(bin ${CMAKE_BINARY_DIR}/generated/zelvanor-score.bin)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${HOST_zelvanor-score} compile ${text} ${bin}
    DEPENDS ${HOST_zelvanor-score_DEPENDS} ${text}
    COMMENT "Compiling the piece")
  set(ZELVANOR_SCORE_TEXT ${text} PARENT_SCOPE)
  set(ZELVANOR_SCORE_BIN ${bin} PARENT_SCOPE)
endfunction()

# The icon, drawn as XPM text in resources/: the window icon's pixels
# (icon_data.cpp), the desktop's PNGs and the Windows icon group, all in
# ZELVANOR_ICON_DIR (generated/icon), set in the caller's scope.
function(zelvanor_build_icon)
  set(dir ${CMAKE_BINARY_DIR}/generated/icon)
  set(pictures icon-32.xpm icon-16.xpm icon-32-mono.xpm)
  list(TRANSFORM pictures PREPEND ${CMAKE_SOURCE_DIR}/resources/)
  add_custom_command(
    OUTPUT ${dir}/icon_data.cpp ${dir}/zelvanor-32.png ${dir}/zelvanor-16.png ${dir}/zelvanor.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${HOST_icon_tool} ${CMAKE_SOURCE_DIR}/resources ${dir}
    DEPENDS ${HOST_icon_tool_DEPENDS} ${pictures}
    COMMENT "Building the icon")
  set(ZELVANOR_ICON_DIR ${dir} PARENT_SCOPE)
endfunction()
