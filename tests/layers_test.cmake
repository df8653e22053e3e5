# The layers hold: each probe is tests/layer_probe.cpp compiled with one
# layer's include root (cmake/layers.cmake). synth's own header compiles; a
# header of the layer above must fail, and fail for the right reason (not
# found), on every build: native, Windows and ARM.
# Usage: cmake -DBUILD=<build dir> -DPROBES=<name:header;...> -P layers_test.cmake
function(build_probe target result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

foreach(probe IN LISTS PROBES)
  string(REPLACE ":" ";" probe ${probe})
  list(GET probe 0 name)
  list(GET probe 1 header)
  build_probe(layer_probe_${name} result out)
  if(name MATCHES "_own$")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: could not include its own ${header}:\n${out}")
    endif()
    continue()
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: compiled, but that layer must not see ${header}")
  endif()
  string(REPLACE "." "\\." pattern "${header}: No such file or directory")
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: failed, but not for want of the header:\n${out}")
  endif()
  message(STATUS "${name}: refused (${header}: No such file or directory)")
endforeach()
