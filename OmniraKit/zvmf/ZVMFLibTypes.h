// Status codes and selectors of the telemetry library's object layer (sources, tracks, timeline).
// Failures are status codes: nothing here throws or logs.
#pragma once

#include <cstdint>

typedef uint32_t ZVMF_LIB_ERROR;
enum : ZVMF_LIB_ERROR {
  ZVMF_LIB_OK = 0,
  ZVMF_LIB_NO_PAYLOADS = 1,       // no payloads to read; a facade without source
  ZVMF_LIB_UNREADABLE = 2,        // file, type or sample not usable
  ZVMF_LIB_KEY_NOT_SELECTED = 5,  // next sample of a key that was not parsed for
  ZVMF_LIB_UNSUPPORTED = 10,
  ZVMF_LIB_INVALID = 11,          // parse type, user data of a non-video, frame rate of a non-video
  ZVMF_LIB_NO_TRACK = 12,         // the MP4 reader found no telemetry track or user data
  ZVMF_LIB_NO_TIME_RANGE = 13,
  ZVMF_LIB_EMPTY_SEGMENT = 14,    // a payload without any item
};

// What a parse reads: user data then the telemetry track (a photo: its APP6 payload), user data
// only (videos), the track (or APP6 payload) only, or the global buffer.
typedef uint32_t ZVMF_PARSE_TYPE;
// 4 is the text dump of every item; every other value the JSON export.
typedef uint32_t ZVMF_EXPORT_FILE_TYPE;
enum : ZVMF_EXPORT_FILE_TYPE { ZVMF_EXPORT_TEXT_DUMP = 4 };

// File types a source detects.
enum : uint32_t {
  ZVMF_FILE_VIDEO = 0,
  ZVMF_FILE_JPEG = 1,
  ZVMF_FILE_GLOBAL_BUFFER = 2,
  ZVMF_FILE_UNKNOWN = 3,
  ZVMF_FILE_EMPTY_PATH = 4,
};

// The start time of a payload without time (a photo, a user-data atom).
inline constexpr double kZVMFUntimed = -999.0;
