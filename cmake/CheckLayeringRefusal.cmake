# Shows that the layering check refuses what it must, run by
# `cmake -DSOURCE_DIR=<root> -DTABLE=<table> -DSCRATCH=<folder> -P CheckLayeringRefusal.cmake` as
# the `layering_refusal` test. For each case it copies the folders involved into a scratch tree,
# checks that the copy passes, adds one upward include to a copied file and expects the check to
# refuse exactly that line, naming both layers.

cmake_minimum_required(VERSION 3.25)

# case: name | folders to copy | file that gets the include | header | layer of the file | layer of the header
set(cases
  "platform foundation reaching the windowing model|platform|platform/foundation/Bytes.h|platform/ui/Layer.h|platform_foundation|platform_ui"
  "platform foundation reaching media|platform|platform/foundation/Value.cpp|platform/media/Time.h|platform_foundation|platform_media"
  "stream stage reaching the camera model|ZelvoSDK/classes/Camera/Streaming|ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.cpp|ZelvoSDK/classes/Camera/ZVCamera.h|ZelvoSDKStreaming|ZelvoSDKCamera"
)

function(run_check root out_result out_output)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${root}" "-DTABLE=${TABLE}"
                          -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayering.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 folders)
  list(GET fields 2 file)
  list(GET fields 3 header)
  list(GET fields 4 from_layer)
  list(GET fields 5 to_layer)
  string(REPLACE "," ";" folders "${folders}")

  set(root "${SCRATCH}/tree")
  file(REMOVE_RECURSE "${root}")
  foreach(folder ${folders})
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(COPY "${SOURCE_DIR}/${folder}" DESTINATION "${parent}" PATTERN "CMakeLists.txt" EXCLUDE)
  endforeach()

  run_check("${root}" result output)
  if(NOT result EQUAL 0)
    list(APPEND failures "${name}: the unchanged copy is refused already:\n${output}")
    continue()
  endif()

  file(STRINGS "${root}/${file}" lines)
  list(LENGTH lines count)
  math(EXPR line "${count} + 1")
  file(APPEND "${root}/${file}" "#include \"${header}\"\n")
  run_check("${root}" result output)
  set(expected "${file}:${line}: includes \"${header}\" of layer ${to_layer}")
  string(FIND "${output}" "${expected}" at)
  if(result EQUAL 0)
    list(APPEND failures "${name}: the include is let through")
  elseif(at EQUAL -1)
    list(APPEND failures "${name}: refused, but not with \"${expected}\":\n${output}")
  elseif(NOT output MATCHES "but layer ${from_layer} \\(" OR NOT output MATCHES "1 layering problem")
    list(APPEND failures "${name}: the refusal names another layer or more than the one line:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}/tree")

if(failures)
  foreach(failure ${failures})
    message(NOTICE "${failure}")
  endforeach()
  message(FATAL_ERROR "the layering check lets an upward include through")
endif()
list(LENGTH cases count)
message(STATUS "layering refusal: ${count} upward includes refused")
