/*
 * Renders an update status as text, writing "(null)" for each absent part.
 */
#include "ZelvoSDK/classes/Models/Values/ZVNetworkFirmwareUpdateStatus.h"

#include <cstdio>

namespace {

// Keeps an absent number distinct from 0, which prints as "0".
std::string numberText(const std::optional<int64_t>& number) {
  return number ? std::to_string(*number) : std::string("(null)");
}

}  // namespace

std::string ZVNetworkFirmwareUpdateStatus::description() const {
  // Holds only the prefix and address; text of varying length is appended as strings.
  char head[64];
  std::snprintf(head, sizeof head, "< ZVNetworkFirmwareUpdateStatus: %p", static_cast<const void*>(this));
  return std::string(head) + ", percentage: " + numberText(percentage_) + ", status: " + numberText(status_) +
         ", error: " + (error_ ? error_->localizedDescription() : std::string("(null)")) + " >";
}
