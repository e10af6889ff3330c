// The text dump of telemetry items to standard output: one line per item with its key, type,
// sizes and the first values of its raw big-endian data.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFParser.h"

// The current item's line; nothing for a null state.
void PrintZVMF(const ZVMF_PARSER_STATE* state);
// At most six structures of raw big-endian data of `type`, `available` bytes of them readable.
void printfData(uint32_t type, uint32_t structSize, uint32_t repeat, const uint8_t* data, uint32_t available);
