# Project-wide compiler settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Clang on libstdc++ leaves atomics it cannot inline (std::atomic of a small struct or optional)
# to libatomic; g++ links it by itself where needed.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  link_libraries(atomic)
endif()

# ZELVO_SANITIZE: ON (or "address") for AddressSanitizer with UndefinedBehaviorSanitizer, "thread"
# for ThreadSanitizer, whose run reads tests/tsan.supp (set TSAN_OPTIONS=suppressions=...).
if(ZELVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ZELVO_DCHECK_QUEUES=1)
elseif(ZELVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # ZV_DCHECK_ON(queue) checks the queue a member runs on in this build only.
  add_compile_definitions(ZELVO_DCHECK_QUEUES=1)
endif()

if(ZELVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZELVO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage for libFuzzer in every library; the fuzz targets link the fuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ZELVO_DCHECK_QUEUES=1)
endif()

# zelvo_sources(<var> <dir>...): every C and C++ source below the given folders. For test binaries
# only: a library names its folders one by one (zelvo_layer below).
function(zelvo_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.cc" "${dir}/*.c")
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ---- Layers ------------------------------------------------------------------------------------
# Each library is built from layers: internal targets that name their folders and the layers they
# stand on. The same declarations make the layering table that the `layering` test checks every
# include of our libraries, programs and tools against (cmake/CheckLayering.cmake): a file may
# include the headers of its own layer and of the layers it stands on, directly or through
# others, and nothing else of ours (never tests/, never a layer above).

# zelvo_folder_sources(<var> <dir>...): the sources and headers directly inside each folder, not
# in its sub-folders (each sub-folder is named on its own, in the layer it belongs to). The globs
# are checked again at every build: a file added to a listed folder needs no CMake edit, and a
# folder that does not exist yet adds nothing until it appears.
function(zelvo_folder_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.cc" "${dir}/*.c" "${dir}/*.h" "${dir}/*.hpp")
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zelvo_subfolders(<var> <dir>): <dir> and every folder below it, for a layer that owns a whole
# tree (the command catalogue, one sub-folder per topic).
function(zelvo_subfolders out dir)
  set(result "${dir}")
  if(IS_DIRECTORY "${dir}")
    file(GLOB_RECURSE below LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
    foreach(path ${below})
      if(IS_DIRECTORY "${path}")
        list(APPEND result "${path}")
      endif()
    endforeach()
  endif()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zelvo_layer_row(<name> FOLDERS <dir>... [USES <name>...]): enters one row of the layering table
# for a target made some other way (a library that is one layer, a program, the tools).
function(zelvo_layer_row name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;USES" ${ARGN})
  set(folders)
  foreach(dir ${ARG_FOLDERS})
    get_filename_component(dir "${dir}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    list(APPEND folders "${rel}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZELVO_LAYERS "${name}")
  set_property(GLOBAL PROPERTY ZELVO_LAYER_${name}_FOLDERS "${folders}")
  set_property(GLOBAL PROPERTY ZELVO_LAYER_${name}_USES "${ARG_USES}")
endfunction()

# zelvo_layer(<target> PART_OF <library> FOLDERS <dir>... [USES <target>...])
#   An object library of the sources directly inside the folders, standing on the USES targets
#   (linked PUBLIC: their include folders, definitions and libraries reach this layer and the ones
#   above). Its objects go into <library> at zelvo_fold_layers(<library>): each object once, in
#   one shared library. A layer without sources yet is an interface library, so that the layers
#   above may already name it. USES targets that do not exist yet are left out until they do.
function(zelvo_layer target)
  cmake_parse_arguments(ARG "" "PART_OF" "FOLDERS;USES" ${ARGN})
  zelvo_folder_sources(srcs ${ARG_FOLDERS})
  set(compiled ${srcs})
  list(FILTER compiled INCLUDE REGEX "\\.(c|cc|cpp)$")
  set(uses)
  foreach(dep ${ARG_USES})
    if(TARGET ${dep})
      list(APPEND uses ${dep})
    endif()
  endforeach()
  if(compiled)
    add_library(${target} OBJECT ${srcs})
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
    target_link_libraries(${target} PUBLIC ${uses})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
    target_link_libraries(${target} INTERFACE ${uses})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELVO_LAYERS_OF_${ARG_PART_OF} ${target})
  zelvo_layer_row(${target} FOLDERS ${ARG_FOLDERS} USES ${ARG_USES})
endfunction()

# zelvo_layer_has_sources(<var> <layer>...): whether any of the layers compiles something.
function(zelvo_layer_has_sources out)
  set(result FALSE)
  foreach(layer ${ARGN})
    get_target_property(type ${layer} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zelvo_fold_layers(<library> [<layer>...]): links every layer made PART_OF the library (and the
# layers named, made some other way) into it, privately: the library's public interface is set by
# its own CMakeLists. Enters the library in the layering table as a row that stands on all its
# layers, for the programs and tools that use it.
function(zelvo_fold_layers library)
  get_property(layers GLOBAL PROPERTY ZELVO_LAYERS_OF_${library})
  list(APPEND layers ${ARGN})
  target_link_libraries(${library} PRIVATE ${layers})
  zelvo_layer_row(${library} USES ${layers})
endfunction()

# zelvo_layering_test(<root folder>...): writes the layering table and registers the test that
# checks every include below the given folders against it.
function(zelvo_layering_test)
  get_property(layers GLOBAL PROPERTY ZELVO_LAYERS)
  set(table "# The layering table: one row per layer, written by CMake from the layer declarations.\n")
  string(APPEND table "set(ZELVO_LAYERS \"${layers}\")\n")
  foreach(layer ${layers})
    get_property(folders GLOBAL PROPERTY ZELVO_LAYER_${layer}_FOLDERS)
    get_property(uses GLOBAL PROPERTY ZELVO_LAYER_${layer}_USES)
    string(APPEND table "set(ZELVO_LAYER_${layer}_FOLDERS \"${folders}\")\n")
    string(APPEND table "set(ZELVO_LAYER_${layer}_USES \"${uses}\")\n")
  endforeach()
  string(APPEND table "set(ZELVO_LAYERING_ROOTS \"${ARGN}\")\n")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/layering/LayeringTable.cmake" CONTENT "${table}")
  add_test(NAME layering
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DTABLE=${CMAKE_BINARY_DIR}/layering/LayeringTable.cmake"
            "-DREADME=${PROJECT_SOURCE_DIR}/README.md"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake")
  # The README's layer map, rewritten from the same table.
  add_custom_target(layer_map
    COMMAND ${CMAKE_COMMAND} "-DTABLE=${CMAKE_BINARY_DIR}/layering/LayeringTable.cmake"
            "-DREADME=${PROJECT_SOURCE_DIR}/README.md"
            -P "${PROJECT_SOURCE_DIR}/cmake/WriteLayerMap.cmake"
    VERBATIM)
  # And that the check refuses an upward include added to a scratch copy.
  add_test(NAME layering_refusal
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DTABLE=${CMAKE_BINARY_DIR}/layering/LayeringTable.cmake"
            "-DSCRATCH=${CMAKE_BINARY_DIR}/layering/scratch"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayeringRefusal.cmake")
endfunction()

# zelvo_test_binary(<name> DIRS <dir>... LIBS <lib>...): one GoogleTest binary registered with CTest.
function(zelvo_test_binary name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  zelvo_sources(srcs ${ARG_DIRS})
  if(NOT srcs)
    return()
  endif()
  # No test reaches the machine's system bus (see the file).
  add_executable(${name} ${srcs} "${PROJECT_SOURCE_DIR}/tests/support/NoSystemBus.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# zelvo_benchmark(<name> SOURCES <file>... LIBS <lib>...): one Google Benchmark binary.
function(zelvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
