# The layers, from the ground up. Each is one folder and one library
# (zelvanor_NAME) that sees only its own folder and the ones below it:
#   synth < score < perform < notation < live < playback < os < app < platform
# synth: the string model; score: the score and its meaning; perform: a score
# turned into frames; notation: what composers use; live: the instrument
# played as the music comes; playback: when a file
# has played; os: files and signals; app: the run, portable; platform: the
# window and the sound on SDL2 or Win32, and the entry point that puts them
# together. docs/development.md says the same in more words.
set(zelvanor_layers synth score perform notation live playback os app platform)
# A header of each layer, for the probes below.
set(zelvanor_layer_probe_synth synth/strings.h)
set(zelvanor_layer_probe_score score/song.h)
set(zelvanor_layer_probe_perform perform/render.h)
set(zelvanor_layer_probe_notation notation/tab.h)
set(zelvanor_layer_probe_live live/live_hand.h)
set(zelvanor_layer_probe_playback playback/ds.h)
set(zelvanor_layer_probe_os os/files.h)
set(zelvanor_layer_probe_app app/run.h)
set(zelvanor_layer_probe_platform platform/library_messages.h)

# Each layer's sources are compiled against an include root of its own in the
# build tree (layers/NAME/), which holds links to exactly the folders that
# layer may include. `#include "app/run.h"` in synth/ then fails to compile:
# synth's root has no app/. The app and the platform also see resources/ (the
# piece, the icon, the version). The programs, tests, tools and benchmarks
# sit above every layer and see the whole tree (zelvanor_tree).
set(below "")
foreach(layer IN LISTS zelvanor_layers)
  list(APPEND below ${layer})
  set(folders ${below})
  if(layer STREQUAL "app" OR layer STREQUAL "platform")
    list(APPEND folders resources)
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  # Made afresh, so a folder taken out of a list is gone from its root.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS folders)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
endforeach()

# zelvanor_layer(TARGET LAYER): TARGET's sources see LAYER's folders, and so
# does whatever links TARGET (a layer links only the ones below it).
function(zelvanor_layer target layer)
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/layers/${layer})
endfunction()

# The whole source tree, for what sits above the layers.
add_library(zelvanor_tree INTERFACE)
target_include_directories(zelvanor_tree INTERFACE ${CMAKE_SOURCE_DIR})

# A layer's library compiles the sources of its own folder and no other's
# (besides the resources and what the build generates): a file of a lower
# folder compiled into a higher library would see the higher layers, and its
# includes would escape the check on the one build that compiles it, as a
# Windows-only file does. Checked when configuring every build, at the end of
# the top directory, once every platform has added its sources.
function(zelvanor_check_layer_folders)
  foreach(layer IN LISTS zelvanor_layers)
    get_target_property(sources zelvanor_${layer} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" generated)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" in_tree)
      if(generated OR NOT in_tree)
        continue()
      endif()
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      if(NOT source MATCHES "^(${layer}|resources)/")
        message(FATAL_ERROR "${source} is compiled into zelvanor_${layer}, the library of "
                            "${layer}/: move it to ${layer}/ or build it in the library of its "
                            "own folder")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zelvanor_check_layer_folders)

# The probes of the `layers` test (tests/layers_test.cmake): tests/layer_probe.cpp
# compiled with one layer's include root and nothing else. synth's own
# header must compile; for each layer, a header of the layer above it must
# not be found.
function(zelvanor_layer_probes)
  set(probes synth_own:synth:${zelvanor_layer_probe_synth})
  set(lower "")
  foreach(layer IN LISTS zelvanor_layers)
    if(lower)
      list(APPEND probes ${lower}_includes_${layer}:${lower}:${zelvanor_layer_probe_${layer}})
    endif()
    set(lower ${layer})
  endforeach()
  foreach(probe IN LISTS probes)
    string(REPLACE ":" ";" probe ${probe})
    list(GET probe 0 name)
    list(GET probe 1 layer)
    list(GET probe 2 header)
    add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/layer_probe.cpp)
    zelvanor_layer(layer_probe_${name} ${layer})
    target_compile_definitions(layer_probe_${name} PRIVATE LAYER_PROBE_HEADER="${header}")
    list(APPEND names ${name}:${header})
  endforeach()
  add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} "-DPROBES=${names}"
                               -P ${CMAKE_SOURCE_DIR}/tests/layers_test.cmake)
endfunction()
