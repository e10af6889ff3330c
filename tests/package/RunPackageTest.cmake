# Installs the build into a prefix inside the build folder, builds a client project against it with
# find_package and runs it: the client must find the SDK's resources beside the installed library.
# Also checks that pkg-config finds the installed packages. Run with cmake -P; arguments:
#   BUILD_DIR, WORK_DIR, CLIENT_DIR, GENERATOR, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS, LAUNCHER

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(configure ${CMAKE_COMMAND} -S "${CLIENT_DIR}" -B "${WORK_DIR}/client" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(LAUNCHER)
  list(APPEND configure "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
run(${configure})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/client")

# The client runs with no hint of where the resources are: they must come from beside the
# installed library, not from the source tree the library was built from.
run(${CMAKE_COMMAND} -E env --unset=ZELVO_RESOURCES_DIR "${WORK_DIR}/client/zelvo-sdk-client")
string(REPLACE "\n" ";" lines "${output}")
list(GET lines 0 resource)
list(GET lines 1 message)
list(GET lines 2 type)
file(REAL_PATH "${prefix}" real_prefix)
file(REAL_PATH "${resource}" real_resource)
string(FIND "${real_resource}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the SDK read its resources from ${resource}, not from the install prefix ${prefix}")
endif()
if(NOT message STREQUAL "The operation timed out.")
  message(FATAL_ERROR "the SDK's string table gave \"${message}\" for the time-out error")
endif()
if(NOT type STREQUAL "NotifPairBtc")
  message(FATAL_ERROR "the protocol message header gave the type name \"${type}\"")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_files "${prefix}/*.pc")
set(pc_dirs)
foreach(pc ${pc_files})
  get_filename_component(dir "${pc}" DIRECTORY)
  list(APPEND pc_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES pc_dirs)
list(JOIN pc_dirs ":" pc_path)
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_path}" ${PKG_CONFIG} --cflags --libs ZelvoSDK)
string(FIND "${output}" "-lZelvoSDK" at)
if(at LESS 0)
  message(FATAL_ERROR "pkg-config gave no -lZelvoSDK for ZelvoSDK: ${output}")
endif()
message(STATUS "installed SDK found its resources at ${resource}")
