# Protocol message schemas, compiled by protoc at build time onto the full libprotobuf runtime.
#
# Included from a CMakeLists.txt it defines zelvo_protobuf_library(); run with `cmake -P` it is the
# post-processing step of that function (see the end of this file).

if(CMAKE_SCRIPT_MODE_FILE)
  # protoc's C++ setters of a closed enumeration assert that the number is a defined value, which
  # aborts a debug build. The camera protocol lets a builder store any number and sends it as is:
  # only the reader tests the range. So the asserts of the generated headers go; parsing still
  # routes an undefined number into the unknown fields, as the generated parser checks first.
  file(READ "${HEADER}" text)
  string(REGEX REPLACE "\n  assert\\(::[A-Za-z0-9_]+_IsValid\\(value\\)\\);" "" stripped "${text}")
  if(NOT stripped STREQUAL text)
    file(WRITE "${HEADER}" "${stripped}")
  endif()
  return()
endif()

include_guard(GLOBAL)
find_package(Protobuf REQUIRED)
# Seen from every folder: a library's users link the runtime through it.
foreach(imported protobuf::libprotobuf protobuf::protoc)
  set_target_properties(${imported} PROPERTIES IMPORTED_GLOBAL TRUE)
endforeach()

set(ZELVO_PROTOBUF_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# zelvo_protobuf_library(<target> PROTOS <file>...)
#   An object library of the code protoc generates from the given schema files: the one library
#   that links it directly holds every message type once; layers that read the messages link it
#   for its headers and the runtime only. Schemas are
#   named from the project root, so imports read `import "ZelvoSDK/proto/x.proto";` and the
#   generated headers are included as "ZelvoSDK/proto/x.pb.h". The generated code is compiled
#   with NDEBUG: in debug form it writes a line to standard error for every string field that
#   holds text which is not UTF-8 (an SSID can be), and nothing here may print.
#   Sets <target>_GENERATED_DIR in the caller's scope: the include root of the generated headers.
function(zelvo_protobuf_library target)
  cmake_parse_arguments(ARG "" "" "PROTOS" ${ARGN})
  set(gen_root "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(sources)
  foreach(proto ${ARG_PROTOS})
    get_filename_component(proto "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${proto}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(header "${gen_root}/${stem}.pb.h")
    set(source "${gen_root}/${stem}.pb.cc")
    add_custom_command(
      OUTPUT "${header}" "${source}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${gen_root}"
      COMMAND protobuf::protoc "--proto_path=${PROJECT_SOURCE_DIR}" "--cpp_out=${gen_root}" "${rel}"
      COMMAND ${CMAKE_COMMAND} "-DHEADER=${header}" -P "${ZELVO_PROTOBUF_SCRIPT}"
      DEPENDS "${proto}" protobuf::protoc "${ZELVO_PROTOBUF_SCRIPT}"
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND sources "${source}" "${header}")
  endforeach()

  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC "${gen_root}")
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  target_compile_definitions(${target} PRIVATE NDEBUG)
  set(${target}_GENERATED_DIR "${gen_root}" PARENT_SCOPE)
endfunction()
