/*
 * Builds multipart uploads and sends them over either transport. Each send method gets the target
 * URL from its transport's executor, has request() build a POST on it with a fresh boundary, and
 * passes the result to the sender. Progress reports come back through a wrapper that can cancel
 * the upload by its identifier. A failure in either building step ends in the completion, before
 * the sender is given anything.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/FileManager.h"

namespace {

std::optional<platform::URLRequest> fail(platform::ErrorPtr* error, int64_t code, std::string message) {
  if (error) *error = ZVSDKError::errorWithCode(code, std::move(message));
  return std::nullopt;
}

// Cancels `identifier` on the sender, if it is still there.
template <class Sender>
std::function<void()> canceller(const std::shared_ptr<Sender>& sender, std::string identifier) {
  // The sender is handed a block that holds this closure, so a strong pointer here could keep the
  // sender alive through itself. Once the sender is gone, cancelling does nothing.
  return [weak = std::weak_ptr<Sender>(sender), identifier = std::move(identifier)] {
    if (auto strong = weak.lock()) strong->cancelRequestWithCommandIdentifier(identifier);
  };
}

}  // namespace

void ZVFirmwareUploadForm::send(const std::shared_ptr<ZVControlCommandSender>& sender, const ZVControlForm& form,
                                const Layout& layout, const std::optional<std::string>& identifier,
                                ZVHTTPClientProgressBlock progressBlock, CancelBlock cancelBlock,
                                ZVCommandCompletionBlock completion) {
  // A null sender ends here, before it is dereferenced below.
  if (ZVRequestArguments{}.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  // Only the URL of this request is used; method, headers and body are set afresh in request().
  auto target = ZVControlCommandExecutor::request(form, {}, *sender, &error);
  auto upload = target ? request(target->url(), layout, newBoundary(), &error) : std::nullopt;
  // The error is from whichever step failed, as the form isn't built without a target.
  if (!upload) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  if (!identifier) {
    sender->sendRequest(std::move(upload), std::move(completion));
    return;
  }
  // The canceller gets the same identifier as the request, otherwise a stop would miss this
  // upload.
  sender->sendRequest(std::move(upload), identifier, std::move(completion),
                      progressReporting(std::move(progressBlock), std::move(cancelBlock), canceller(sender, *identifier)));
}

void ZVFirmwareUploadForm::send(const std::shared_ptr<ZVLegacyCommandSender>& sender, const ZVLegacyForm& form,
                                const Layout& layout, const std::string& identifier,
                                ZVHTTPClientProgressBlock progressBlock, CancelBlock cancelBlock,
                                ZVCommandCompletionBlock completion) {
  if (ZVRequestArguments{}.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  // The password item rides in the upload's URL.
  auto target = ZVLegacyCommandExecutor::request(form, {}, *sender, &error);
  auto upload = target ? request(target->url(), layout, newBoundary(), &error) : std::nullopt;
  if (!upload) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  // The identifier isn't optional on this transport, so progress and cancelling are always wired
  // up.
  sender->sendZVCommandRequest(std::move(upload), identifier, std::move(completion),
                               progressReporting(std::move(progressBlock), std::move(cancelBlock),
                                                 canceller(sender, identifier)));
}

std::string ZVFirmwareUploadForm::newBoundary() {
  // One generator per thread needs no lock and is seeded once, on that thread's first use.
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<uint32_t> value;
  // The text takes 9 + 8 + 8 = 25 characters and a terminating zero, so 32 bytes are enough.
  char text[32];
  std::snprintf(text, sizeof text, "Boundary+%08X%08X", value(generator), value(generator));
  return text;
}

std::optional<platform::URLRequest> ZVFirmwareUploadForm::request(const platform::URL& url, const Layout& layout,
                                                                  std::string_view boundary,
                                                                  platform::ErrorPtr* error) {
  const std::string delimiter = "--" + std::string(boundary);
  // The firmware goes out read from its file while it is sent, never held whole.
  auto body = std::make_shared<platform::HTTPBodyStream>();
  for (const auto& [name, value] : layout.fields) {
    body->appendBytes(delimiter + "\r\n");
    // The first line break ends the header and the second makes the empty line that must stand
    // before the value.
    body->appendBytes("Content-Disposition: form-data; name=" + (layout.quotedNames ? "\"" + name + "\"" : name) +
                      "\r\n\r\n");
    body->appendBytes(value + "\r\n");
  }
  if (layout.file) {
    const FilePart& file = *layout.file;
    const auto size = platform::FileManager::fileSize(file.path);
    std::error_code ignored;
    // A size alone doesn't prove the file can be read, so it must also be a regular file and open
    // for reading. The error code selects the overload that doesn't throw; a failed check counts
    // as not regular.
    if (!size || !std::filesystem::is_regular_file(file.path, ignored) || !std::ifstream(file.path, std::ios::binary)) {
      return fail(error, ZVSDKErrorCodeInvalidRequest, "firmware file not readable");
    }
    // An offset equal to the size is allowed and sends an empty file part: for 1000 bytes, 1000
    // passes and 1001 fails. This also keeps the subtraction below from going under zero.
    if (file.offset > *size) return fail(error, ZVSDKErrorCodeInvalidParameter, "upload offset beyond the firmware file");
    body->appendBytes(delimiter + "\r\n");
    body->appendBytes("Content-Disposition: form-data; name=\"file\"; filename=\"" + file.fileName + "\"\r\n");
    body->appendBytes("Content-Type: application/zip\r\n\r\n");
    body->appendFile(file.path, file.offset, *size - file.offset);
    body->appendBytes("\r\n");
  }
  // The two extra dashes mark the end of the form; a form without a file needs them too.
  body->appendBytes(delimiter + "--\r\n");

  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  request.setTimeoutInterval(kTimeout);
  request.setValue("multipart/form-data; boundary=" + std::string(boundary), "Content-Type");
  // The length is taken after the last part was appended and before the body is moved away on the
  // next line.
  request.setValue(std::to_string(body->length()), "Content-Length");
  request.setHTTPBodyStream(std::move(body));
  return request;
}

ZVHTTPClientProgressBlock ZVFirmwareUploadForm::progressReporting(ZVHTTPClientProgressBlock progressBlock,
                                                                  CancelBlock cancelBlock,
                                                                  std::function<void()> cancel) {
  return [progressBlock = std::move(progressBlock), cancelBlock = std::move(cancelBlock),
          cancel = std::move(cancel)](const std::shared_ptr<platform::Progress>& progress) {
    if (cancelBlock) {
      // The flag starts false on each report, so a cancel block that leaves it alone lets the
      // upload go on. A stop isn't remembered: if a later report sets the flag again, cancel is
      // called again.
      bool stop = false;
      cancelBlock(&stop);
      if (stop && cancel) cancel();
    }
    if (progressBlock) progressBlock(progress);
  };
}
