# The layers, each a library that sees only the folders below it:
#   synth < score < output < playback < app < platform
# Each layer's sources are compiled against an include root of its own in the
# build tree (layers/NAME/), which holds links to exactly the folders that
# layer may include. `#include "app/run.h"` in synth/ then fails to compile:
# synth's root has no app/. The programs, tests, tools and benchmarks sit above
# every layer and see the whole tree (zelvanor_tree).
set(zelvanor_layer_folders_synth synth)
set(zelvanor_layer_folders_score synth score)
set(zelvanor_layer_folders_output synth score output)
set(zelvanor_layer_folders_playback synth score output playback)
set(zelvanor_layer_folders_app synth score output playback app resources)
set(zelvanor_layer_folders_platform ${zelvanor_layer_folders_app})
foreach(layer synth score output playback app platform)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  # Made afresh, so a folder taken out of a list is gone from its root.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS zelvanor_layer_folders_${layer})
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
