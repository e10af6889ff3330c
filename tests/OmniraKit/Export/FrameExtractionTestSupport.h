#pragma once
// Shared by the frame extractor tests (the newer and the older extractor): a recorder of the
// answers of one or more still requests.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

namespace extractiontest {

template <class Extractor>
struct Answer {
  typename Extractor::Image image, second;
  platform::ErrorPtr error;
};

template <class Extractor>
struct Answers {
  typename Extractor::Completion completion() {
    return [this](const typename Extractor::Image& image, const typename Extractor::Image& second,
                  const platform::ErrorPtr& error) {
      std::lock_guard lock(mutex);
      all.push_back({image, second, error});
    };
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return all.size();
  }
  // A wide net only a hung run reaches: a blurred still renders many views on the CPU device.
  bool waitFor(size_t n) {
    return platform::DispatchQueue::runMainUntil([&] { return count() >= n; }, std::chrono::seconds(120));
  }
  Answer<Extractor> at(size_t i) {
    std::lock_guard lock(mutex);
    return all.at(i);
  }
  std::mutex mutex;
  std::vector<Answer<Extractor>> all;
};

}  // namespace extractiontest
