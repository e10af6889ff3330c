#pragma once
// The few lookup tables a shader function keeps between frames (remap tables of a size), shared by
// every pass that wants the same key: the latest `most` keys are kept, the one asked for last
// moves to the end. Any thread.

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zv_shaders {

template <class Table, size_t most>
class KeptTables {
 public:
  // The table whose key() is `key`, made by `make()` when none is kept.
  template <class Key, class Make>
  std::shared_ptr<Table> of(const Key& key, Make make) {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if ((*it)->key() == key) {
        auto found = *it;
        kept_.erase(it);
        kept_.push_back(found);
        return found;
      }
    if (kept_.size() >= most) kept_.erase(kept_.begin());
    kept_.push_back(make());
    return kept_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Table>> kept_;
};

}  // namespace zv_shaders
