#pragma once
// Splits the rows of an image pass into contiguous bands run on worker threads; the call returns
// when every band is done, so callers stay synchronous. Safe from any thread.

#include <cstdint>
#include <functional>

namespace qmrcc {

// Runs body(firstRow, endRow) over [0, rows). Bands hold at least `minRows` rows.
void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows = 32);

}  // namespace qmrcc
