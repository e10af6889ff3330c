# Run with `cmake -P`: the state of a fresh engine (0 to 10 s, 16:9, all stabilization), written
# as text and encoded by protoc from our schema, must give the 18 bytes the engine writes.
#   -DPROTOC=<protoc>  -DROOT=<project root>  -DWORK=<scratch folder>
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/state.txt"
  "startTime: 0\noriginalEndTime: 10000000\nendTime: 10000000\naspectRatioWidth: 16\naspectRatioHeight: 9\nzvmfStabilizationState: StabilizationAll\n")
execute_process(
  COMMAND "${PROTOC}" "--proto_path=${ROOT}" --encode=KeyframingEngineStateDto lib-keyframingEngine/src/protogen/KeyframingEngineState.proto
  WORKING_DIRECTORY "${ROOT}" INPUT_FILE "${WORK}/state.txt" OUTPUT_FILE "${WORK}/state.bin" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "protoc --encode failed: ${rc}")
endif()
file(READ "${WORK}/state.bin" hex HEX)
if(NOT hex STREQUAL "18002080ade2042880ade204301038094004")
  message(FATAL_ERROR "encoded ${hex}")
endif()
