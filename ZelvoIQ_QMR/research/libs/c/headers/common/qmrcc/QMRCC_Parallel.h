#pragma once
// Splits the rows of an image pass into contiguous bands run on the process's fork-join threads
// (platform::ForkJoinPool, shared with the GPU stand-in); the call returns when every band is
// done, so callers stay synchronous. Safe from any thread. A pass called from inside a band runs
// on its caller's thread; passes from different threads run at once.

#include <cstdint>
#include <functional>

namespace qmrcc {

// Runs body(firstRow, endRow) over [0, rows). Bands hold at least `minRows` rows.
void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows = 32);

// The number of threads a pass may use, the caller's included (1 runs every pass on its caller's
// thread); 0 restores the default, the hardware's threads up to 8. It is the shared pool's
// setting, so it holds for every user of the pool in the process.
void setMaxThreads(uint32_t threads);
uint32_t maxThreads();

}  // namespace qmrcc
