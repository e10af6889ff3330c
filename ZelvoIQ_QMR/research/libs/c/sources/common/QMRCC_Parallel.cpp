#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace qmrcc {

void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows) {
  const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t bands = std::clamp(rows / std::max(minRows, 1u), 1u, std::min(hardware, 8u));
  if (bands <= 1) {
    if (rows) body(0, rows);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(bands - 1);
  const auto bandStart = [&](uint32_t b) { return static_cast<uint32_t>(uint64_t{rows} * b / bands); };
  for (uint32_t b = 1; b < bands; ++b) workers.emplace_back(body, bandStart(b), bandStart(b + 1));
  body(0, bandStart(1));
  for (std::thread& t : workers) t.join();
}

}  // namespace qmrcc
