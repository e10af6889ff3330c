/*
 * Sizes a record's own storage and keeps the inherited `buffer` and `bufferSize` in step with it.
 */
#include "OmniraKit/zvmf/ZVMFAssetSample.h"

#include <new>

uint32_t ZVMFAssetSample::AllocateBuffer(uint32_t n) {
  try {
    storage_.assign(n, 0);
  } catch (const std::bad_alloc&) {
    storage_.clear();
    buffer = nullptr;
    bufferSize = 0;
    return 2;
  }
  buffer = storage_.empty() ? nullptr : storage_.data();
  bufferSize = n;
  return 0;
}
