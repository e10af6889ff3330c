#pragma once
// One metadata record of the stream: its presentation time (90 kHz) and its bytes. Immutable.

#include "platform/foundation/Bytes.h"
#include "platform/media/Time.h"

class ZVCameraPlayerMetadataObject {
 public:
  ZVCameraPlayerMetadataObject(platform::media::Time time, platform::Bytes data) : time_(time), data_(std::move(data)) {}

  const platform::media::Time& time() const { return time_; }
  const platform::Bytes& data() const { return data_; }

 private:
  const platform::media::Time time_;
  const platform::Bytes data_;
};
