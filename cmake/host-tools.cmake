# Tools the build runs on the build machine: zelvanor-score compiles the
# piece, icon_tool draws the icon, tuning_table prints the tuning numbers that
# the Windows tests compare. A native build runs its own targets. A cross
# build, whose own cannot run here, builds them in a small native sub-build of
# this source tree (host/ in the build directory: the core and the tools, no
# platform, no tests), which every build of the cross build brings up to date.
# ZELVANOR_HOST_SCORE_TOOL names a zelvanor-score built elsewhere to use
# instead of the sub-build's (make build-windows passes the Linux build's,
# which it builds anyway to compare the exports).
set(ZELVANOR_HOST_SCORE_TOOL "" CACHE FILEPATH
    "A zelvanor-score that runs on the build machine, for cross builds (default: built here)")

# zelvanor_host_tools(TARGET...): for each target, sets HOST_<TARGET> to the
# program to run in add_custom_command's COMMAND, and HOST_<TARGET>_DEPENDS
# to what such a command DEPENDS on so it runs after the tool is built and
# again when it changes. The targets are defined in CMakeLists.txt.
function(zelvanor_host_tools)
  set(sub_build ${CMAKE_BINARY_DIR}/host)
  set(to_build "")
  foreach(tool IN LISTS ARGN)
    if(NOT CMAKE_CROSSCOMPILING)
      set(HOST_${tool} $<TARGET_FILE:${tool}> PARENT_SCOPE)
      set(HOST_${tool}_DEPENDS ${tool} PARENT_SCOPE)
    elseif(tool STREQUAL "zelvanor-score" AND ZELVANOR_HOST_SCORE_TOOL)
      if(NOT EXISTS ${ZELVANOR_HOST_SCORE_TOOL})
        message(FATAL_ERROR "ZELVANOR_HOST_SCORE_TOOL is ${ZELVANOR_HOST_SCORE_TOOL}, which does "
                "not exist: build it first, or leave the option empty to build one here.")
      endif()
      set(HOST_${tool} ${ZELVANOR_HOST_SCORE_TOOL} PARENT_SCOPE)
      set(HOST_${tool}_DEPENDS ${ZELVANOR_HOST_SCORE_TOOL} PARENT_SCOPE)
    else()
      list(APPEND to_build ${tool})
      set(HOST_${tool} ${sub_build}/${tool} PARENT_SCOPE)
      set(HOST_${tool}_DEPENDS zelvanor_host ${sub_build}/${tool} PARENT_SCOPE)
    endif()
  endforeach()
  if(NOT to_build)
    return()
  endif()
  list(TRANSFORM to_build PREPEND ${sub_build}/ OUTPUT_VARIABLE byproducts)
  include(ExternalProject)
  # The toolchain file is not passed on: the sub-build uses this machine's
  # compiler, with the same flags for exact numbers as every build.
  ExternalProject_Add(zelvanor_host
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${sub_build}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DZELVANOR_PLATFORM=OFF -DZELVANOR_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${sub_build} --target ${to_build}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${byproducts}
    INSTALL_COMMAND "")
endfunction()
