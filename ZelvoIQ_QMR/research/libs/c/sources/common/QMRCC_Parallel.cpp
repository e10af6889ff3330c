/*
 * Forwards row-parallel work and the thread limit to the pool returned by ForkJoinPool::shared();
 * the limit lives there, and nothing is stored here.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

#include "platform/dispatch/ForkJoinPool.h"

namespace qmrcc {

void setMaxThreads(uint32_t threads) { platform::ForkJoinPool::shared().setMaxThreads(threads); }

uint32_t maxThreads() { return platform::ForkJoinPool::shared().maxThreads(); }

void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows) {
  platform::ForkJoinPool::shared().parallelRows(rows, body, minRows);
}

}  // namespace qmrcc
