#pragma once
// The decoded reply of every second-generation firmware update request: the camera's status (0
// is success; the updater maps the others), message, the SHA-1 of the archive it holds, how many
// bytes of it it has and whether the upload is complete. Immutable: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVFirmwareUpdateCommandResponse {
 public:
  // None, with SDK error 9 "Invalid data", for a value that is not a JSON object.
  static std::shared_ptr<const ZVFirmwareUpdateCommandResponse> firmwareUpdateCommandResponseFromJSON(
      const platform::Value& json, platform::ErrorPtr* error);

  int64_t status() const { return status_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& sha1() const { return sha1_; }
  uint64_t bytesCompleted() const { return bytesCompleted_; }
  bool isCompleted() const { return completed_; }

  std::string description() const;

 private:
  int64_t status_ = 0;
  std::optional<std::string> message_;
  std::optional<std::string> sha1_;
  uint64_t bytesCompleted_ = 0;
  bool completed_ = false;
};
