#pragma once
// The multipart form a firmware upload POSTs: each field part, an optional file part with the
// firmware's bytes from an offset to the end, and the closing delimiter; Content-Type names the
// boundary, Content-Length is the body's exact size, 120 seconds, no cache. The first generation
// writes field names bare (name=sha1), the second quotes them (name="sha1").
//
// The body is a stream (platform::HTTPBodyStream): the firmware is read from its file while the
// request is sent, a piece at a time, never held whole; a file that shrinks meanwhile fails the
// upload. The file is checked before anything is built: one that can't be read fails with SDK
// error 4, an offset beyond its size with SDK error 10, so nothing is sent for either. Stateless;
// any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"

class ZVControlCommandSender;
class ZVLegacyCommandSender;

class ZVFirmwareUploadForm {
 public:
  static constexpr double kTimeout = 120;

  struct FilePart {
    std::filesystem::path path;
    std::string fileName;  // "firmware.zvu", "firmware.zip"
    uint64_t offset = 0;
  };
  struct Layout {
    std::vector<std::pair<std::string, std::string>> fields;
    bool quotedNames = false;
    std::optional<FilePart> file = std::nullopt;
  };

  // Asked on every progress report of an upload; setting the flag stops the upload.
  using CancelBlock = std::function<void(bool* stop)>;

  ZVFirmwareUploadForm() = delete;

  // Builds `layout` with a fresh boundary on the URL of `form` (the legacy one with its password
  // item) and sends it for JSON: under `identifier`, with the progress operation and cancel check,
  // when one is given (a stopped upload is cancelled by that identifier on the same sender). A form
  // that can't be built completes with its error and sends nothing.
  static void send(const std::shared_ptr<ZVControlCommandSender>& sender, const ZVControlForm& form,
                   const Layout& layout, const std::optional<std::string>& identifier,
                   ZVHTTPClientProgressBlock progressBlock, CancelBlock cancelBlock, ZVCommandCompletionBlock completion);
  static void send(const std::shared_ptr<ZVLegacyCommandSender>& sender, const ZVLegacyForm& form,
                   const Layout& layout, const std::string& identifier, ZVHTTPClientProgressBlock progressBlock,
                   CancelBlock cancelBlock, ZVCommandCompletionBlock completion);

  // The upload's progress operation: on every report, asks `cancelBlock` first and calls `cancel`
  // when it stops the upload, then passes the report on to `progressBlock` (also the one that
  // stopped it).
  static ZVHTTPClientProgressBlock progressReporting(ZVHTTPClientProgressBlock progressBlock, CancelBlock cancelBlock,
                                                     std::function<void()> cancel);

  // "Boundary+" and two fresh random 32-bit values, each as 8 upper-case hexadecimal digits.
  static std::string newBoundary();

  // The POST of `layout` on `url` with `boundary`; none with the error.
  static std::optional<platform::URLRequest> request(const platform::URL& url, const Layout& layout,
                                                     std::string_view boundary, platform::ErrorPtr* error);
};
