// The ZVMF telemetry stream parser: a small state record, owned by the caller, that walks the
// key-length-value items of one payload, descends into nests, searches keys forward and backward
// and reports the current item's header. Every position, length and budget counts 32-bit words;
// data is big-endian. Nothing here allocates and nothing reads outside the payload: a header or
// key that does not lie wholly inside the payload's bytes is its end. A state is used by one thread
// at a time; several states may walk one payload at once, since the payload is never written.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFFourCC.h"

extern "C" {

enum {
  ZVMF_RESULT_OK = 0,
  ZVMF_RESULT_BAD_ARGUMENT = 1,     // missing state or buffer, no room, allocation or decode failure
  ZVMF_RESULT_BAD_STRUCTURE = 2,    // a size overrunning its level, a bad key, nesting too deep
  ZVMF_RESULT_BUFFER_END = 3,       // the end of the payload was reached
  ZVMF_RESULT_NOT_FOUND = 4,        // a search found nothing
  ZVMF_RESULT_LAST_ITEM = 5,        // a step at the current level from the level's last item
  ZVMF_RESULT_UNSUPPORTED_TYPE = 6, // a type or "TYPE" description the operation cannot handle
  ZVMF_RESULT_COUNT_MISMATCH = 8,   // a "SCAL" or "MTRX" item that does not match the elements
  ZVMF_RESULT_RESERVED_KEY = 9,     // from ZVMF_Reserved
};

// The `descend` argument: stay at the current level, or step into nests. ZVMF_FindPrev climbs to
// outer levels only for exactly ZVMF_DESCEND.
enum {
  ZVMF_THIS_LEVEL = 0,
  ZVMF_DESCEND = 1,
};

#define ZVMF_NEST_LIMIT 16
#define ZVMF_DEVICE_NAME_SIZE 32

typedef struct ZVMF_CODEBOOK ZVMF_CODEBOOK;

// Copyable by value: a copy is how a search saves and restores the position. Clear it or bind it
// with ZVMF_Init before first use.
typedef struct ZVMF_PARSER_STATE {
  const uint32_t* buffer;  // the payload; not owned; read only through byte reads
  uint32_t bufferWords;    // (byte length + 3) / 4
  uint32_t bufferBytes;    // the byte length: a partial last word is the end of the payload
  uint32_t position;       // word index of the current item's key
  uint32_t levelStart[ZVMF_NEST_LIMIT + 1];      // nest header through which the next level opened
  uint32_t levelRemaining[ZVMF_NEST_LIMIT + 1];  // words still unread in each level's nest
  uint32_t levelSearchEnd[ZVMF_NEST_LIMIT + 1];  // where a backward search began, per level
  uint32_t nestLevel;                            // 0 … 16
  uint32_t deviceCount;                          // device nests checked by ZVMF_Validate
  uint32_t deviceId;                             // last "DVID" stepped onto
  char deviceName[ZVMF_DEVICE_NAME_SIZE];        // last "DVNM" stepped onto, zero-terminated
  ZVMF_CODEBOOK* codebook;  // built by the first decompression; shared by copies (ZVMFDecompress.h)
} ZVMF_PARSER_STATE;

// Binds the state to a payload of `bytes` bytes and resets it; the codebook reference is cleared,
// not released (its owner frees it first, see ZVMF_FreeCodebook).
uint32_t ZVMF_Init(ZVMF_PARSER_STATE* state, const uint32_t* buffer, int32_t bytes);
uint32_t ZVMF_ResetState(ZVMF_PARSER_STATE* state);
uint32_t ZVMF_CopyState(const ZVMF_PARSER_STATE* source, ZVMF_PARSER_STATE* destination);

uint32_t ZVMF_Validate(ZVMF_PARSER_STATE* state, uint32_t descend);
uint32_t IsValidSize(const ZVMF_PARSER_STATE* state, uint32_t dataWords);

uint32_t ZVMF_Next(ZVMF_PARSER_STATE* state, uint32_t descend);
uint32_t ZVMF_FindNext(ZVMF_PARSER_STATE* state, uint32_t key, uint32_t descend);
uint32_t ZVMF_FindPrev(ZVMF_PARSER_STATE* state, uint32_t key, uint32_t descend);
uint32_t ZVMF_SeekToSamples(ZVMF_PARSER_STATE* state);

uint32_t ZVMF_Reserved(uint32_t key);
uint32_t ZVMF_PayloadSampleCount(const ZVMF_PARSER_STATE* state);

uint32_t ZVMF_Key(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_Type(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_StructSize(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_Repeat(const ZVMF_PARSER_STATE* state);
// The word after the current header; null for a missing state or a header past the end.
const uint32_t* ZVMF_RawData(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_RawDataSize(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_NestLevel(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_DeviceID(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_DeviceName(const ZVMF_PARSER_STATE* state, char* name, uint32_t capacity);
uint32_t ZVMF_SizeofType(char type);

}  // extern "C"
