#pragma once
// A capture session in the manner of AVCaptureSession, as a stand-in: it holds its device inputs,
// preset and running state; it does not read frames (no picture reaches a preview yet).
// Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/CaptureDevice.h"

namespace platform {

inline constexpr std::string_view kCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";

class CaptureDeviceInput {
 public:
  // Null, with `error` set, when there is no device.
  static std::shared_ptr<CaptureDeviceInput> create(std::shared_ptr<CaptureDevice> device, ErrorPtr* error = nullptr);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

 private:
  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
  std::shared_ptr<CaptureDevice> device_;
};

class CaptureSession {
 public:
  const std::string& sessionPreset() const { return preset_; }
  void setSessionPreset(std::string_view preset) { preset_ = preset; }

  // False for a null input or a device the session already has.
  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(std::shared_ptr<CaptureDeviceInput> input);
  const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return inputs_; }

  void startRunning() { running_ = true; }
  void stopRunning() { running_ = false; }
  bool isRunning() const { return running_; }

 private:
  std::string preset_ = "AVCaptureSessionPresetHigh";
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  bool running_ = false;
};

}  // namespace platform
