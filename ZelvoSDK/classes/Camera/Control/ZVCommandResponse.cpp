/*
 * Builds, copies and prints command responses, with the constructor and both setters each
 * enforcing that an error displaces data.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"

ZVCommandResponse::ZVCommandResponse(platform::Value data, platform::ErrorPtr error) : error_(std::move(error)) {
  // Tests the member because the parameter has already been moved from and would read as null.
  if (!error_) data_ = std::move(data);
}

std::shared_ptr<ZVCommandResponse> ZVCommandResponse::commandResponseWithData(platform::Value data,
                                                                              platform::ErrorPtr error) {
  return std::make_shared<ZVCommandResponse>(std::move(data), std::move(error));
}

void ZVCommandResponse::completeWithError(const ZVCommandCompletionBlock& completion, platform::ErrorPtr error) {
  // The check is needed because calling an empty std::function throws.
  if (completion) completion(commandResponseWithData({}, std::move(error)));
}

// Value copies are deep, so both copies own their payload; an object in the payload's opaque slot
// (a decoded message) is immutable and shared.
std::shared_ptr<ZVCommandResponse> ZVCommandResponse::copy() const {
  return std::make_shared<ZVCommandResponse>(data_, error_);
}

std::shared_ptr<ZVMutableCommandResponse> ZVCommandResponse::mutableCopy() const {
  return std::make_shared<ZVMutableCommandResponse>(data_, error_);
}

std::string ZVCommandResponse::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string text = std::string(className()) + " (" + address + ") data: ";
  text += data_.isNull() ? "(null)" : data_.description();
  text += "  error: ";
  text += error_ ? error_->localizedDescription() : "(null)";
  return text;
}

void ZVCommandResponse::setData(platform::Value data) {
  // Data offered while an error is held is dropped silently. To turn a failure into a success,
  // clear the error first and then set the data.
  if (!error_) data_ = std::move(data);
}

void ZVCommandResponse::setError(platform::ErrorPtr error) {
  error_ = std::move(error);
  // A null error leaves existing data alone, but data dropped for an earlier error does not come
  // back.
  if (error_) data_ = platform::Value();
}
