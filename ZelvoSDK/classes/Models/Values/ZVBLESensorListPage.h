#pragma once
// One page of a list of sensors that a camera hands out in pages (scan results, the whitelist):
// the list's identifier, how many devices the whole list and this page hold, where the page
// starts, and the page's devices in the camera's order. Immutable: any thread.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

template <class Device>
class ZVBLESensorListPage {
 public:
  using Devices = std::vector<std::shared_ptr<const Device>>;

  ZVBLESensorListPage(uint64_t resultId, uint64_t totalDeviceCount, uint64_t currentDeviceCount,
                      uint64_t currentDeviceIndex, Devices devices)
      : resultId_(resultId),
        totalDeviceCount_(totalDeviceCount),
        currentDeviceCount_(currentDeviceCount),
        currentDeviceIndex_(currentDeviceIndex),
        devices_(std::move(devices)) {}

  uint64_t resultId() const { return resultId_; }
  uint64_t totalDeviceCount() const { return totalDeviceCount_; }
  uint64_t currentDeviceCount() const { return currentDeviceCount_; }
  uint64_t currentDeviceIndex() const { return currentDeviceIndex_; }
  const Devices& devices() const { return devices_; }

 protected:
  ~ZVBLESensorListPage() = default;

  std::string describe(const char* className) const {
    char head[192];
    std::snprintf(head, sizeof head,
                  "<%s: %p \"resultID: %" PRIu64 ", totalCount: %" PRIu64 ", currentCount: %" PRIu64
                  ", currentIndex: %" PRIu64 ", devices: (",
                  className, static_cast<const void*>(this), resultId_, totalDeviceCount_, currentDeviceCount_,
                  currentDeviceIndex_);
    std::string text = head;
    for (size_t i = 0; i < devices_.size(); ++i) text += (i ? ", " : "") + devices_[i]->description();
    return text + ")\">";
  }

 private:
  uint64_t resultId_;
  uint64_t totalDeviceCount_;
  uint64_t currentDeviceCount_;
  uint64_t currentDeviceIndex_;
  Devices devices_;
};
