/*
 * Builds device inputs that are sure to have a device, and keeps a session's inputs free of nulls
 * and repeated devices.
 */
#include "platform/media/CaptureSession.h"

#include <cerrno>

namespace platform {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(std::shared_ptr<CaptureDevice> device, ErrorPtr* error) {
  if (!device) {
    if (error) {
      *error = Error::make(std::string(kPOSIXErrorDomain), ENODEV,
                           Value::dictionary({{kLocalizedDescriptionKey, "no such capture device"}}));
    }
    return nullptr;
  }
  return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  if (!input) return false;
  for (const auto& existing : inputs_) {
    // Devices match by ID, not by pointer, because each deviceWithUniqueID call makes a new object
    // for the same device.
    if (existing->device()->uniqueID() == input->device()->uniqueID()) return false;
  }
  return true;
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
  // A refused input is dropped silently; call canAddInput first to learn of it.
  if (canAddInput(input)) inputs_.push_back(std::move(input));
}

}  // namespace platform
