#pragma once
// Sets the camera's clock, over any transport. It sends the moment 2 seconds after the given
// date, 1.9 seconds after it is executed, as local wall-clock time (year, month, day, hour,
// minute, second in the host's time zone): with the current time as the date the camera is 0.1
// seconds ahead when the request goes out.
//
// The legacy and HTTP forms carry the year as one byte after 2000 (years 2000 to 2255), BLE as
// two bytes; a year outside that is refused with SDK error 10 at once and nothing is sent. The
// legacy and HTTP requests are sent from a global queue after the delay, only if the sender still
// exists then (else SDK error 6); over BLE the delayed request runs as one operation of the
// sender's date-and-time queue, which its cancelPendingOperations() also cancels.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetDateTimeCommand : public ZVDescribedCommand {
 public:
  static constexpr double kTargetOffset = 2.0;
  static constexpr double kSendDelay = 1.9;

  explicit ZVSetDateTimeCommand(std::chrono::system_clock::time_point date) : date_(date) {}

  std::chrono::system_clock::time_point date() const { return date_; }
  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // Local calendar fields of a moment: year, month 1-12, day 1-31, hour, minute, second.
  struct CalendarFields {
    int64_t year, month, day, hour, minute, second;
  };
  static CalendarFields calendarFields(std::chrono::system_clock::time_point moment);

 protected:
  // The six bytes of the legacy and HTTP query; refused outside the years 2000 to 2255.
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments controlArguments() const override { return legacyArguments(); }
  // The 7-byte parameter; refused outside the years 0 to 65,535.
  ZVRequestArguments bleArguments() const override;

 private:
  std::chrono::system_clock::time_point targetMoment() const;

  std::chrono::system_clock::time_point date_;
};
