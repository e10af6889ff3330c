#pragma once
// What both direct updaters share: the firmware file behind a file URL, checked before anything
// is sent, its SHA-1, the camera's "the user cancelled on the camera" flag that stops an upload,
// and the error of an update whose camera is gone. Stateless; any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

class ZVCamera;

class ZVCameraFirmwareUpdateSteps {
 public:
  ZVCameraFirmwareUpdateSteps() = delete;

  struct Firmware {
    std::filesystem::path path;
    uint64_t size = 0;
    std::string sha1;  // 40 lower-case hexadecimal characters
  };

  // The file a file URL names, when it is a regular file that reads; otherwise SDK error 4 in
  // `error` and none, so that an update never starts with a file it could not send.
  static std::optional<Firmware> firmwareAtURL(const platform::URL& fileURL, platform::ErrorPtr* error);
  // The same; without a file, `completion` gets the error at once.
  static std::optional<Firmware> firmwareAtURL(const platform::URL& fileURL,
                                               const std::function<void(platform::ErrorPtr)>& completion);
  // The camera reports that its user cancelled the update on the camera.
  static bool isCanceled(const std::shared_ptr<ZVCamera>& camera);
  // What an update or a cancel ends with when its camera object is gone: SDK error 6.
  static platform::ErrorPtr cameraGoneError();
  // The camera while it is there; once it is gone, `completion` gets `cameraGoneError()` at once.
  static std::shared_ptr<ZVCamera> cameraOrFail(std::shared_ptr<ZVCamera> camera,
                                                const std::function<void(platform::ErrorPtr)>& completion);
};
