#pragma once
// A source of the stream's datagrams: started and stopped with a completion (an error or none),
// read one datagram at a time into the caller's memory on its serial queue, where it also tells
// its delegate that something waits.

#include <cstdint>
#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagramReaderDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

class ZVLTPDatagramReader {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;
  // What read() answers when the read failed.
  static constexpr uint64_t kReadFailed = UINT64_MAX;

  virtual ~ZVLTPDatagramReader() = default;

  virtual void startWithCompletionBlock(Completion completion) = 0;
  virtual void stopWithCompletionBlock(Completion completion) = 0;
  // Reads one datagram, at most `length` bytes of it; the count, or kReadFailed. On the queue.
  virtual uint64_t read(uint8_t* buffer, uint64_t length) = 0;
  virtual const platform::DispatchQueuePtr& queue() const = 0;
  virtual std::shared_ptr<ZVLTPDatagramReaderDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<ZVLTPDatagramReaderDelegate> delegate) = 0;
};
