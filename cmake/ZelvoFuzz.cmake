# Fuzz targets: one per parser of outside input, each in its own folder fuzz/<name>/ with
# <name>.cpp (defining LLVMFuzzerTestOneInput) and a small seed corpus in corpus/.
#
# zelvo_fuzz_target(<name> SOURCES <file>... LIBS <lib>... [INCLUDES <dir>...] [CORPUS <dir>])
# - With ZELVO_FUZZ (clang): the libFuzzer binary fuzz/<name>_fuzzer, which scripts/fuzz.sh runs
#   for as long as asked; with tests on, ctest also runs it once over its corpus.
# - Otherwise, with tests on (the sanitizer build of CI): <name>_replay, the same source over a
#   small main that runs it on every seed and on fixed variations of the seeds, registered as
#   the test fuzz.<name>.
function(zelvo_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus")
  endif()
  if(ZELVO_FUZZ)
    set(binary ${name}_fuzzer)
    add_executable(${binary} ${ARG_SOURCES})
    target_link_options(${binary} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${binary} PRIVATE ${ARG_LIBS} zelvo_fuzz_support)
    set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    if(ZELVO_BUILD_TESTS)
      add_test(NAME fuzz.${name} COMMAND ${binary} -runs=0 "${ARG_CORPUS}")
    endif()
  elseif(ZELVO_BUILD_TESTS)
    set(binary ${name}_replay)
    add_executable(${binary} ${ARG_SOURCES})
    target_link_libraries(${binary} PRIVATE ${ARG_LIBS} zelvo_fuzz_replay)
    set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    add_test(NAME fuzz.${name} COMMAND ${binary} "${ARG_CORPUS}")
  else()
    return()
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${binary} PRIVATE ${ARG_INCLUDES})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELVO_FUZZ_TARGETS ${name})
  if(ZELVO_BUILD_TESTS)
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()
