// Values of the current item of a ZVMF parser state: samples copied in host byte order (formatted
// data), or converted to one numeric type, divided by the stream's "SCAL" divisors and turned by
// its matrix or orientation (scaled data). Complex (`?`) items take their element types from the
// stream's "TYPE" description; compressed (`#`) items are decoded first (ZVMFDecompress.h).
// Sizes are in bytes, offsets and counts in samples. The state's position never moves. One thread
// at a time per state, as for the parser.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFParser.h"

extern "C" {

// Characters of an expanded "TYPE" description, its terminator included.
#define ZVMF_TYPE_CAPACITY 64
// Bytes of "SCAL" values and of a matrix that a scaled read takes.
#define ZVMF_SCALE_CAPACITY 256

// Expands "f[3]L" to "fffL". `capacity` holds the output's size on entry and the expanded length
// on success; 1 when the expansion and its terminator do not fit.
uint32_t ZVMF_ExpandComplexTYPE(const char* description, uint32_t length, char* output,
                                uint32_t* capacity);
// Bytes per sample of a description; 0 for an empty or unusable one.
uint32_t ZVMF_SizeOfComplexTYPE(const char* description, uint32_t length);

uint32_t ZVMF_ElementsInStruct(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_FormattedDataSize(const ZVMF_PARSER_STATE* state);
uint32_t ZVMF_ScaledDataSize(const ZVMF_PARSER_STATE* state, char type);

// `count` samples from `offset` in host byte order at the start of `output`: 0, 1, 2 or 6.
uint32_t ZVMF_FormattedData(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity,
                            uint32_t offset, uint32_t count);
// `count` samples from `offset` as values of `type` (one of b B s S l L f d): 0, 1, 6 or 8.
uint32_t ZVMF_ScaledData(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity, uint32_t offset,
                         uint32_t count, char type);

}  // extern "C"
