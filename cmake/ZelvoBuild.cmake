# Project-wide compiler settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Clang on libstdc++ leaves atomics it cannot inline (std::atomic of a small struct or optional)
# to libatomic; g++ links it by itself where needed.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  link_libraries(atomic)
endif()

if(ZELVO_SANITIZE)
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

# zelvo_sources(<var> <dir>...): every C and C++ source below the given folders.
function(zelvo_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.cc" "${dir}/*.c")
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zelvo_test_binary(<name> DIRS <dir>... LIBS <lib>...): one GoogleTest binary registered with CTest.
function(zelvo_test_binary name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  zelvo_sources(srcs ${ARG_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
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

# zelvo_embed_platform(<shared library>): puts the whole platform layer inside a shared library
# and exports it from there, so that the library and the programs that link it share one copy of
# every process-wide object (clocks, queues, defaults) instead of one each.
function(zelvo_embed_platform target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform>")
  target_link_libraries(${target} PUBLIC Threads::Threads nlohmann_json::nlohmann_json)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()
