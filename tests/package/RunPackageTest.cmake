# Installs the build into a prefix inside the build folder and moves the prefix elsewhere, then
# builds client projects against it with find_package and runs them: the camera SDK's client must
# find the SDK's resources beside the installed library; the 360° SDK's client asks only for
# OmniraKit and links. Nothing installed may name the source or build tree, and no header is
# installed without its library. Also checks that pkg-config finds the installed packages. Run
# with cmake -P; arguments:
#   BUILD_DIR, SOURCE_DIR, WORK_DIR, CLIENT_DIR, OMNIRAKIT_CLIENT_DIR (may be empty), GENERATOR,
#   CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS, LAUNCHER

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/installed-here")
# The prefix moves as a whole; what it holds must not lead back to where it was made.
set(prefix "${WORK_DIR}/prefix")
file(RENAME "${WORK_DIR}/installed-here" "${prefix}")
file(GLOB_RECURSE package_files "${prefix}/*.cmake" "${prefix}/*.pc")
file(REAL_PATH "${SOURCE_DIR}" real_source)
file(REAL_PATH "${BUILD_DIR}" real_build)
foreach(f ${package_files})
  file(READ "${f}" text)
  foreach(tree "${SOURCE_DIR}" "${real_source}" "${BUILD_DIR}" "${real_build}" "${WORK_DIR}/installed-here")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} names ${tree}")
    endif()
  endforeach()
endforeach()
if(EXISTS "${prefix}/include/zelvo/platform/ui/qt")
  message(FATAL_ERROR "the desktop backend's headers are installed without its library")
endif()
if(NOT EXISTS "${prefix}/include/zelvo/platform/ui/Window.h")
  message(FATAL_ERROR "the platform layer's headers are not installed")
endif()

function(build_client source binary)
  set(configure ${CMAKE_COMMAND} -S "${source}" -B "${binary}" -G "${GENERATOR}"
      "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
  if(LAUNCHER)
    list(APPEND configure "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
  endif()
  run(${configure})
  run(${CMAKE_COMMAND} --build "${binary}")
endfunction()

if(OMNIRAKIT_CLIENT_DIR)
  build_client("${OMNIRAKIT_CLIENT_DIR}" "${WORK_DIR}/omnirakit-client")
  run("${WORK_DIR}/omnirakit-client/omnirakit-client")
  # A failure code for the missing movie, then the buffer's size.
  if(NOT output MATCHES "^[1-9][0-9]*\n64\n$")
    message(FATAL_ERROR "the OmniraKit client printed \"${output}\"")
  endif()
endif()

build_client("${CLIENT_DIR}" "${WORK_DIR}/client")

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
