#pragma once
// The one answer a command's completion receives. An error always wins over data: a response
// that holds an error holds no data, however it was made. Immutable once built (the mutable form
// is ZVMutableCommandResponse), so responses move freely between queues.

#include <functional>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCameraResponse.h"

class ZVCommandResponse;
class ZVMutableCommandResponse;

using ZVCommandResponsePtr = std::shared_ptr<const ZVCommandResponse>;
// Completion of every command processor and execute operation. It may be empty; when set, it runs
// exactly once.
using ZVCommandCompletionBlock = std::function<void(ZVCommandResponsePtr)>;

class ZVCommandResponse : public ZVCameraResponse {
 public:
  // Keeps `data` only when `error` is null.
  explicit ZVCommandResponse(platform::Value data = {}, platform::ErrorPtr error = nullptr);
  ~ZVCommandResponse() override = default;

  static std::shared_ptr<ZVCommandResponse> commandResponseWithData(platform::Value data, platform::ErrorPtr error);

  // Calls `completion`, when set, with a response holding no data and `error`. The answer of
  // every refusal known before a transport is used.
  static void completeWithError(const ZVCommandCompletionBlock& completion, platform::ErrorPtr error);

  const platform::Value& data() const override { return data_; }
  const platform::ErrorPtr& error() const override { return error_; }

  // An immutable response with a deep copy of the data and the same error object, whatever the
  // class of this one.
  std::shared_ptr<ZVCommandResponse> copy() const;
  // A mutable response with a deep copy of the data and the same error object.
  std::shared_ptr<ZVMutableCommandResponse> mutableCopy() const;

  // "<class> (<address>) data: <data>  error: <localized description>"; "(null)" for what is
  // absent.
  std::string description() const;

 protected:
  virtual const char* className() const { return "ZVCommandResponse"; }

  // Stored only while no error is held.
  void setData(platform::Value data);
  // A non-null error drops the data.
  void setError(platform::ErrorPtr error);

 private:
  platform::Value data_;
  platform::ErrorPtr error_;
};
