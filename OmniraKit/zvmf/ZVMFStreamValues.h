// The timing and scale items of a telemetry stream ("TSMP", "STMP", "TIMO", "SCAL", "TYPE") as
// read for the current item of a parser state: the nearest earlier item with the key in the same
// nest, read without moving the caller's state. Reads are bounds-checked over the payload; an item
// that is absent or too short is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "OmniraKit/zvmf/ZVMFParser.h"

namespace ZVMFStreamValues {

// The first `bytes` (1 to 8) data bytes of the nearest earlier `key` item, big-endian.
std::optional<uint64_t> raw(const ZVMF_PARSER_STATE* state, uint32_t key, uint32_t bytes);
// Its first sample in host byte order, as the extraction gives it; `bytes` of it (at most 8).
std::optional<uint64_t> formatted(const ZVMF_PARSER_STATE* state, uint32_t key, uint32_t bytes);
// "TIMO" as a float; 0 without one.
float timeOffset(const ZVMF_PARSER_STATE* state);
// The text of the nearest earlier "TYPE" item, at most `capacity` characters; none without one.
std::optional<std::string> typeText(const ZVMF_PARSER_STATE* state, uint32_t capacity);
// The smallest "STMP" anywhere in the payload; none without one.
std::optional<uint64_t> smallestSTMP(const ZVMF_PARSER_STATE* state);

}  // namespace ZVMFStreamValues
