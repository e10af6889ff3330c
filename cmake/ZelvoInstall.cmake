# Install rules and the CMake and pkg-config packages of the libraries.
#
# `cmake --install <build> [--prefix <dir>]` puts in place:
#   <libdir>/lib<library>.so               each library, finding its neighbours through $ORIGIN
#   <libdir>/ZelvoSDKResources/            the resources the camera SDK reads at run time, beside it
#   <includedir>/zelvo/<folder>/...        the headers, named from the project root as in the tree
#   <libdir>/cmake/<package>/              <package>Config.cmake, its version file and targets
#   <libdir>/pkgconfig/<package>.pc        the same for pkg-config, relocatable
# Packages: ZelvoPlatform (the platform layer every library links), ZelvoSDK, ZelvoIQ_QMR, ZelvoMetadata and
# OmniraKit; a client writes find_package(ZelvoSDK) and links Zelvo::ZelvoSDK.
# To install a new library: one zelvo_install_library() call below.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELVO_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/zelvo")
set(ZELVO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake")
set(ZELVO_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# zelvo_install_library(<target> PACKAGE <name> DESCRIPTION <text>
#                       HEADERS <folder>... [EXCLUDE <subfolder of a HEADERS folder>...]
#                       [GENERATED_HEADERS <dir> <destination>]
#                       [CMAKE_DEPENDENCIES <find_dependency arguments, one string each>...]
#                       [PC_REQUIRES <pkg-config module>...] [PC_LIBS <flag>...])
function(zelvo_install_library target)
  cmake_parse_arguments(ARG "" "PACKAGE;DESCRIPTION" "HEADERS;EXCLUDE;GENERATED_HEADERS;CMAKE_DEPENDENCIES;PC_REQUIRES;PC_LIBS" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(package ${ARG_PACKAGE})

  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  target_include_directories(${target} INTERFACE "$<INSTALL_INTERFACE:${ZELVO_INSTALL_INCLUDEDIR}>")
  install(TARGETS ${target} EXPORT ${package}Targets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")

  set(excluded)
  foreach(subfolder ${ARG_EXCLUDE})
    list(APPEND excluded REGEX "/${subfolder}$" EXCLUDE)  # the folder, and with it all it holds
  endforeach()
  foreach(folder ${ARG_HEADERS})
    if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}")
      install(DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}/" DESTINATION "${ZELVO_INSTALL_INCLUDEDIR}/${folder}"
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp" ${excluded})
    endif()
  endforeach()
  if(ARG_GENERATED_HEADERS)
    list(GET ARG_GENERATED_HEADERS 0 generated)
    list(GET ARG_GENERATED_HEADERS 1 destination)
    install(DIRECTORY "${generated}/" DESTINATION "${ZELVO_INSTALL_INCLUDEDIR}/${destination}"
      FILES_MATCHING PATTERN "*.h")
  endif()

  install(EXPORT ${package}Targets NAMESPACE Zelvo:: DESTINATION "${ZELVO_INSTALL_CMAKEDIR}/${package}")
  set(ZELVO_PACKAGE ${package})
  set(ZELVO_PACKAGE_DEPENDENCIES)
  foreach(dependency ${ARG_CMAKE_DEPENDENCIES})
    string(APPEND ZELVO_PACKAGE_DEPENDENCIES "find_dependency(${dependency})\n")
  endforeach()
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/package/Config.cmake.in"
    "${CMAKE_BINARY_DIR}/package/${package}Config.cmake"
    INSTALL_DESTINATION "${ZELVO_INSTALL_CMAKEDIR}/${package}")
  write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/${package}ConfigVersion.cmake"
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES "${CMAKE_BINARY_DIR}/package/${package}Config.cmake"
                "${CMAKE_BINARY_DIR}/package/${package}ConfigVersion.cmake"
          DESTINATION "${ZELVO_INSTALL_CMAKEDIR}/${package}")

  # The .pc file names its prefix from its own place, so the tree can be moved as a whole.
  file(RELATIVE_PATH ZELVO_PC_TO_PREFIX "/prefix/${ZELVO_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" ZELVO_PC_TO_PREFIX "${ZELVO_PC_TO_PREFIX}")
  set(ZELVO_PC_NAME ${package})
  set(ZELVO_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  list(JOIN ARG_PC_REQUIRES ", " ZELVO_PC_REQUIRES)
  get_target_property(ZELVO_PC_LIBRARY ${target} OUTPUT_NAME)
  if(NOT ZELVO_PC_LIBRARY)
    set(ZELVO_PC_LIBRARY ${target})
  endif()
  set(ZELVO_PC_LIBS)
  foreach(flag ${ARG_PC_LIBS})
    string(APPEND ZELVO_PC_LIBS " ${flag}")
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/package/package.pc.in" "${CMAKE_BINARY_DIR}/package/${package}.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/package/${package}.pc" DESTINATION "${ZELVO_INSTALL_PKGCONFIGDIR}")
endfunction()

# The desktop backend (platform/ui/qt) is a static library of the program's, not installed: its
# headers stay out too.
zelvo_install_library(platform PACKAGE ZelvoPlatform
  DESCRIPTION "The Zelvo platform layer: queues and clocks, loose data, files, defaults, networking, Bluetooth, XPC, UI, media and GPU stand-ins"
  HEADERS platform
  EXCLUDE ui/qt
  CMAKE_DEPENDENCIES Threads "nlohmann_json 3"
  PC_REQUIRES nlohmann_json
  PC_LIBS -pthread)

if(TARGET ZelvoSDKProto)
  get_target_property(ZELVO_PROTO_ROOT ZelvoSDKProto INTERFACE_INCLUDE_DIRECTORIES)
endif()
zelvo_install_library(ZelvoSDK PACKAGE ZelvoSDK
  DESCRIPTION "The Zelvo camera SDK"
  HEADERS ZelvoSDK/classes
  GENERATED_HEADERS "${ZELVO_PROTO_ROOT}/ZelvoSDK/proto" ZelvoSDK/proto
  CMAKE_DEPENDENCIES "ZelvoPlatform CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH" Protobuf
  PC_REQUIRES ZelvoPlatform protobuf)
if(TARGET ZelvoSDK)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/ZelvoSDKResources" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()

zelvo_install_library(ZelvoIQ_QMR PACKAGE ZelvoIQ_QMR
  DESCRIPTION "The Zelvo image-quality library"
  HEADERS ZelvoIQ_QMR/research/libs/c
  CMAKE_DEPENDENCIES "ZelvoPlatform CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH"
  PC_REQUIRES ZelvoPlatform)

zelvo_install_library(ZelvoMetadata PACKAGE ZelvoMetadata
  DESCRIPTION "The Zelvo metadata framework: QuickTime atom tree, file I/O, media file readers, calibration records"
  HEADERS ZelvoMetadata
  CMAKE_DEPENDENCIES "ZelvoPlatform CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH"
  PC_REQUIRES ZelvoPlatform)

zelvo_install_library(OmniraKit PACKAGE OmniraKit
  DESCRIPTION "The Omnira 360-degree video SDK"
  HEADERS OmniraKit zelvo-lib-quicktime64 lib-keyframingEngine
  # The keyframing headers hand out the generated state messages.
  GENERATED_HEADERS "${PROJECT_BINARY_DIR}/OmniraKit/generated/lib-keyframingEngine/src/protogen"
                    lib-keyframingEngine/src/protogen
  CMAKE_DEPENDENCIES "ZelvoPlatform CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH"
                     "ZelvoMetadata CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH"
                     "ZelvoIQ_QMR CONFIG PATHS \"\${CMAKE_CURRENT_LIST_DIR}/..\" NO_DEFAULT_PATH" Protobuf
  PC_REQUIRES ZelvoPlatform ZelvoMetadata ZelvoIQ_QMR protobuf)
if(TARGET OmniraKit)
  # The spherical-video payload the exporters inject ("uuid", type "data").
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/OmniraKitResources" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()
