#pragma once
// One over-the-air update status as the camera notifies it: download progress, the camera's
// update state (a VORP_EnumOTAState value) and the update's failure, each absent when the
// notification left it out. An immutable value: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class ZVNetworkFirmwareUpdateStatus {
 public:
  ZVNetworkFirmwareUpdateStatus(std::optional<int64_t> percentage, std::optional<int64_t> status,
                                platform::ErrorPtr error)
      : percentage_(percentage), status_(status), error_(std::move(error)) {}

  // 0 to 100, as the camera reports it.
  const std::optional<int64_t>& percentage() const { return percentage_; }
  const std::optional<int64_t>& status() const { return status_; }
  const platform::ErrorPtr& error() const { return error_; }

  // "< ZVNetworkFirmwareUpdateStatus: <address>, percentage: …, status: …, error: … >".
  std::string description() const;

 private:
  std::optional<int64_t> percentage_;
  std::optional<int64_t> status_;
  platform::ErrorPtr error_;
};
