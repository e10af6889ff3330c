#pragma once
// The camera's mobile offload state: six flags and the reason it woke up last. Two statuses are
// equal when their six flags are, whatever their wake-up reasons. An immutable value, shared as
// std::shared_ptr<const ZVMobileOffloadStatus>: any thread.

#include <memory>
#include <string>

#include "ZelvoSDK/classes/Models/Values/ZVCameraWakeUpReason.h"

class ZVMobileOffloadStatus {
 public:
  ZVMobileOffloadStatus(bool mobileOffloadReady, bool newMedia, bool batteryOkay, bool storageOkay, bool busy,
                        bool paused, std::shared_ptr<const ZVCameraWakeUpReason> wakeUpReason)
      : mobileOffloadReady_(mobileOffloadReady),
        newMedia_(newMedia),
        batteryOkay_(batteryOkay),
        storageOkay_(storageOkay),
        busy_(busy),
        paused_(paused),
        wakeUpReason_(std::move(wakeUpReason)) {}

  static std::shared_ptr<const ZVMobileOffloadStatus> mobileOffloadStatusWithOffloadReadyFlag(
      bool offloadReady, bool newMedia, bool batteryOkay, bool storageOkay, bool busy, bool paused,
      std::shared_ptr<const ZVCameraWakeUpReason> wakeUpReason);

  bool isMobileOffloadReady() const { return mobileOffloadReady_; }
  bool hasNewMedia() const { return newMedia_; }
  bool isBatteryOkay() const { return batteryOkay_; }
  bool isStorageOkay() const { return storageOkay_; }
  bool isBusy() const { return busy_; }
  bool isPaused() const { return paused_; }
  // None when the camera gave no reason.
  const std::shared_ptr<const ZVCameraWakeUpReason>& wakeUpReason() const { return wakeUpReason_; }

  bool isEqualToMobileOffloadStatus(const ZVMobileOffloadStatus& other) const;
  bool operator==(const ZVMobileOffloadStatus& other) const { return isEqualToMobileOffloadStatus(other); }
  // "<ZVMobileOffloadStatus: <address>, Offload Ready: 1 / New Media: 0 / ... / wake-up reason: ...>".
  std::string description() const;

 private:
  bool mobileOffloadReady_;
  bool newMedia_;
  bool batteryOkay_;
  bool storageOkay_;
  bool busy_;
  bool paused_;
  std::shared_ptr<const ZVCameraWakeUpReason> wakeUpReason_;
};
