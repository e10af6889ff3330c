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

void append(platform::Bytes& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

std::optional<platform::URLRequest> fail(platform::ErrorPtr* error, int64_t code, std::string message) {
  if (error) *error = ZVSDKError::errorWithCode(code, std::move(message));
  return std::nullopt;
}

// Cancels `identifier` on the sender, if it is still there.
template <class Sender>
std::function<void()> canceller(const std::shared_ptr<Sender>& sender, std::string identifier) {
  return [weak = std::weak_ptr<Sender>(sender), identifier = std::move(identifier)] {
    if (auto strong = weak.lock()) strong->cancelRequestWithCommandIdentifier(identifier);
  };
}

}  // namespace

void ZVFirmwareUploadForm::send(const std::shared_ptr<ZVControlCommandSender>& sender, const ZVControlForm& form,
                                const Layout& layout, const std::optional<std::string>& identifier,
                                ZVHTTPClientProgressBlock progressBlock, CancelBlock cancelBlock,
                                ZVCommandCompletionBlock completion) {
  if (ZVRequestArguments{}.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto target = ZVControlCommandExecutor::request(form, {}, *sender, &error);
  auto upload = target ? request(target->url(), layout, newBoundary(), &error) : std::nullopt;
  if (!upload) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  if (!identifier) {
    sender->sendRequest(std::move(upload), std::move(completion));
    return;
  }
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
  sender->sendZVCommandRequest(std::move(upload), identifier, std::move(completion),
                               progressReporting(std::move(progressBlock), std::move(cancelBlock),
                                                 canceller(sender, identifier)));
}

std::string ZVFirmwareUploadForm::newBoundary() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<uint32_t> value;
  char text[32];
  std::snprintf(text, sizeof text, "Boundary+%08X%08X", value(generator), value(generator));
  return text;
}

std::optional<platform::URLRequest> ZVFirmwareUploadForm::request(const platform::URL& url, const Layout& layout,
                                                                  std::string_view boundary,
                                                                  platform::ErrorPtr* error) {
  const std::string delimiter = "--" + std::string(boundary);
  platform::Bytes body;
  for (const auto& [name, value] : layout.fields) {
    append(body, delimiter + "\r\n");
    append(body, "Content-Disposition: form-data; name=" + (layout.quotedNames ? "\"" + name + "\"" : name) + "\r\n\r\n");
    append(body, value + "\r\n");
  }
  if (layout.file) {
    const FilePart& file = *layout.file;
    const auto size = platform::FileManager::fileSize(file.path);
    std::ifstream stream(file.path, std::ios::binary);
    if (!size || !stream) {
      return fail(error, ZVSDKErrorCodeInvalidRequest, "firmware file not readable");
    }
    if (file.offset > *size) return fail(error, ZVSDKErrorCodeInvalidParameter, "upload offset beyond the firmware file");
    append(body, delimiter + "\r\n");
    append(body, "Content-Disposition: form-data; name=\"file\"; filename=\"" + file.fileName + "\"\r\n");
    append(body, "Content-Type: application/zip\r\n\r\n");
    const size_t start = body.size();
    body.resize(start + (*size - file.offset));
    stream.seekg(static_cast<std::streamoff>(file.offset));
    stream.read(reinterpret_cast<char*>(body.data() + start), static_cast<std::streamsize>(*size - file.offset));
    if (static_cast<uint64_t>(stream.gcount()) != *size - file.offset) {
      return fail(error, ZVSDKErrorCodeInvalidRequest, "firmware file not readable");
    }
    append(body, "\r\n");
  }
  append(body, delimiter + "--\r\n");

  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  request.setTimeoutInterval(kTimeout);
  request.setValue("multipart/form-data; boundary=" + std::string(boundary), "Content-Type");
  request.setValue(std::to_string(body.size()), "Content-Length");
  request.setHTTPBody(std::move(body));
  return request;
}

ZVHTTPClientProgressBlock ZVFirmwareUploadForm::progressReporting(ZVHTTPClientProgressBlock progressBlock,
                                                                  CancelBlock cancelBlock,
                                                                  std::function<void()> cancel) {
  return [progressBlock = std::move(progressBlock), cancelBlock = std::move(cancelBlock),
          cancel = std::move(cancel)](const std::shared_ptr<platform::Progress>& progress) {
    if (cancelBlock) {
      bool stop = false;
      cancelBlock(&stop);
      if (stop && cancel) cancel();
    }
    if (progressBlock) progressBlock(progress);
  };
}
