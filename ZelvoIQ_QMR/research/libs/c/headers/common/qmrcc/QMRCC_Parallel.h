#pragma once
// Splits the rows of an image pass into contiguous bands run on the library's worker threads; the
// call returns when every band is done, so callers stay synchronous. Safe from any thread.
// The workers are started once, on the first pass that splits, and live as long as the process:
// a split costs a wake-up, not a thread. A pass called from inside a band runs on its caller's
// thread, and two passes from different threads take turns on the pool.

#include <cstdint>
#include <functional>

namespace qmrcc {

// Runs body(firstRow, endRow) over [0, rows). Bands hold at least `minRows` rows.
void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows = 32);

// The number of threads a pass may use, the caller's included (1 runs every pass on its caller's
// thread); 0 restores the default, the hardware's threads up to 8.
void setMaxThreads(uint32_t threads);
uint32_t maxThreads();

}  // namespace qmrcc
