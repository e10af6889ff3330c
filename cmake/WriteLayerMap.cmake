# Rewrites the layer map of the README from the layering table, run by the `layer_map` target as
# `cmake -DTABLE=<table> -DREADME=<README.md> -P WriteLayerMap.cmake`.

cmake_minimum_required(VERSION 3.25)
include("${TABLE}")
include("${CMAKE_CURRENT_LIST_DIR}/LayerMap.cmake")

zelvo_layer_map(map)
zelvo_readme_layer_map(old "${README}")
if(old STREQUAL "missing")
  message(FATAL_ERROR "${README} has no layer map to rewrite: put these two lines where it belongs:\n${ZELVO_LAYER_MAP_BEGIN}\n${ZELVO_LAYER_MAP_END}")
endif()
file(READ "${README}" text)
string(REPLACE "${ZELVO_LAYER_MAP_BEGIN}\n${old}${ZELVO_LAYER_MAP_END}" "${ZELVO_LAYER_MAP_BEGIN}\n${map}${ZELVO_LAYER_MAP_END}" text "${text}")
file(WRITE "${README}" "${text}")
message(STATUS "layer map written to ${README}")
