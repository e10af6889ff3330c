// Decoding of compressed (`#`) ZVMF items: per channel, a quantizer and a stream of variable-length
// delta codes, looked up 16 bits at a time in a 65536-entry codebook. The codebook is built on a
// state's first decompression and kept in it; copies of the state share it, and whoever owns the
// original state releases it once with ZVMF_FreeCodebook. Building is not guarded: the first
// decompression through a state and its copies must not run on two threads at once.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFParser.h"

extern "C" {

// The whole current item decompressed into `output`, in stored (big-endian) byte order: 0 or 1.
uint32_t ZVMF_Decompress(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity);
// The uncompressed size rounded up to a multiple of 4.
uint32_t ZVMF_DecompressedSize(const ZVMF_PARSER_STATE* state, uint32_t* size);

uint32_t ZVMF_AllocCodebook(ZVMF_CODEBOOK** codebook);
uint32_t ZVMF_FreeCodebook(ZVMF_CODEBOOK* codebook);

}  // extern "C"
