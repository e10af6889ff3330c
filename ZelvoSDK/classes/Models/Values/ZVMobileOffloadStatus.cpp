/*
 * Builds shared mobile offload statuses, compares them flag by flag and renders them as text for
 * people to read.
 */
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"

#include <cstdio>

// The six flags are adjacent bools, so swapping two arguments still compiles; keep the
// constructor's order.
std::shared_ptr<const ZVMobileOffloadStatus> ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(
    bool offloadReady, bool newMedia, bool batteryOkay, bool storageOkay, bool busy, bool paused,
    std::shared_ptr<const ZVCameraWakeUpReason> wakeUpReason) {
  return std::make_shared<const ZVMobileOffloadStatus>(offloadReady, newMedia, batteryOkay, storageOkay, busy, paused,
                                                       std::move(wakeUpReason));
}

bool ZVMobileOffloadStatus::isEqualToMobileOffloadStatus(const ZVMobileOffloadStatus& other) const {
  // A new flag has to be added here too, or statuses differing only in it compare equal.
  return mobileOffloadReady_ == other.mobileOffloadReady_ && newMedia_ == other.newMedia_ &&
         batteryOkay_ == other.batteryOkay_ && storageOkay_ == other.storageOkay_ && busy_ == other.busy_ &&
         paused_ == other.paused_;
}

std::string ZVMobileOffloadStatus::description() const {
  // The fixed text, six digits and an 18-character address take 148 characters, so 192 suffices;
  // the reason, of unknown length, is appended outside the buffer.
  char head[192];
  std::snprintf(head, sizeof head,
                "<ZVMobileOffloadStatus: %p, Offload Ready: %d / New Media: %d / Battery OK: %d / Storage OK: %d / "
                "Busy: %d / Paused: %d / wake-up reason: ",
                static_cast<const void*>(this), mobileOffloadReady_, newMedia_, batteryOkay_, storageOkay_, busy_,
                paused_);
  return std::string(head) + (wakeUpReason_ ? wakeUpReason_->description() : std::string("(null)")) + ">";
}
