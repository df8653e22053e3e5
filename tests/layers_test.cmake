# The layers hold: each probe is tests/layer_probe.cpp compiled with one
# layer's include path. A header of its own layer compiles; a header of a
# layer above it must fail, and fail for the right reason (not found).
# Usage: cmake -DBUILD=<build dir> -P layers_test.cmake
function(build_probe target result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

build_probe(layer_probe_synth_own result out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "synth/ could not include its own synth/strings.h:\n${out}")
endif()
foreach(probe synth_includes_app playback_includes_app)
  build_probe(layer_probe_${probe} result out)
  if(result EQUAL 0)
    message(FATAL_ERROR "${probe}: compiled, but that layer must not see app/")
  endif()
  if(NOT out MATCHES "app/run\\.h: No such file or directory")
    message(FATAL_ERROR "${probe}: failed, but not for want of the header:\n${out}")
  endif()
  message(STATUS "${probe}: refused (app/run.h: No such file or directory)")
endforeach()
