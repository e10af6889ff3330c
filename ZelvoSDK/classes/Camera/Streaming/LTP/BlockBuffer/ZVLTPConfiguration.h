#pragma once
// The process-wide live-stream settings. The downloader, the parser and the video filter copy
// them when they are made, so a change reaches only objects made afterwards. Any thread.

#include <atomic>
#include <cstdint>
#include <string>

class ZVLTPConfiguration {
 public:
  static constexpr uint16_t kDefaultMaxDatagramSize = 1328;

  static ZVLTPConfiguration& sharedInstance();

  uint16_t maxDatagramSize() const { return maxDatagramSize_.load(std::memory_order_relaxed); }
  void setMaxDatagramSize(uint16_t size) { maxDatagramSize_.store(size, std::memory_order_relaxed); }
  bool enableLTPServer() const { return enableLTPServer_.load(std::memory_order_relaxed); }
  void setEnableLTPServer(bool enable) { enableLTPServer_.store(enable, std::memory_order_relaxed); }
  bool videoStreamWithMultipleVCLSlices() const { return multipleVCLSlices_.load(std::memory_order_relaxed); }
  void setVideoStreamWithMultipleVCLSlices(bool enable) { multipleVCLSlices_.store(enable, std::memory_order_relaxed); }

  // "<ZVLTPConfiguration: 0x…, maxDatagramSize: 1328 videoStreamWithMultipleVCLSlices: NO enableLTPServer YES>"
  std::string description() const;

 private:
  ZVLTPConfiguration() = default;

  std::atomic<uint16_t> maxDatagramSize_{kDefaultMaxDatagramSize};
  std::atomic<bool> enableLTPServer_{true};
  std::atomic<bool> multipleVCLSlices_{false};
};
