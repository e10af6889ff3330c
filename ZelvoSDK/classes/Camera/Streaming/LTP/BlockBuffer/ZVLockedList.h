#pragma once
// A small lock-guarded first-in, first-out list of shared objects, safe from any thread. Entries
// are compared by identity.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

template <class T>
class ZVLockedList {
 public:
  using Object = std::shared_ptr<T>;

  static std::shared_ptr<ZVLockedList> listWithName(std::string name) { return std::make_shared<ZVLockedList>(std::move(name)); }
  ZVLockedList() : ZVLockedList("ZVLockedList") {}
  explicit ZVLockedList(std::string name) : name_(std::move(name)) {}

  void enqueue(Object object) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!object) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "attempting to enqueue a nill object in list %s", name_.c_str());
      return;
    }
    array_.push_back(std::move(object));
  }
  // Appends every element; null ones are left out.
  void enqueueArray(const std::vector<Object>& objects) {
    std::lock_guard<std::mutex> lock(lock_);
    for (const Object& o : objects) {
      if (o) array_.push_back(o);
    }
  }
  // The first element, removed together with every other entry of the same object; none when empty.
  Object dequeue() {
    std::lock_guard<std::mutex> lock(lock_);
    if (array_.empty()) return nullptr;
    Object first = array_.front();
    std::erase(array_, first);
    return first;
  }
  Object peek() const {
    std::lock_guard<std::mutex> lock(lock_);
    return array_.empty() ? nullptr : array_.front();
  }
  void remove(const Object& object) {
    if (!object) return;
    std::lock_guard<std::mutex> lock(lock_);
    std::erase(array_, object);
  }
  void flush() {
    std::lock_guard<std::mutex> lock(lock_);
    array_.clear();
  }
  bool empty() const { return count() == 0; }
  size_t count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return array_.size();
  }
  std::string name() const {
    std::lock_guard<std::mutex> lock(lock_);
    return name_;
  }
  void setName(std::string name) {
    std::lock_guard<std::mutex> lock(lock_);
    name_ = std::move(name);
  }

 private:
  std::vector<Object> array_;
  mutable std::mutex lock_;
  std::string name_;
};
