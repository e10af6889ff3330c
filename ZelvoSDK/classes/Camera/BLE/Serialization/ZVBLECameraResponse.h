#pragma once
// One decoded BLE answer: the protobuf feature (0 for command replies), the response identifier,
// the decoded result and a failure found inside an otherwise readable answer. A response made
// with an error holds no data; a serializer may still attach the message that carried a failure
// result through the mutable form. Immutable once handed out (the mutable form is
// ZVMutableBLECameraResponse, edited only by the serializer building it), so any thread may read
// it.

#include <cstdint>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCameraResponse.h"

class ZVBLECameraResponse;
class ZVMutableBLECameraResponse;
using ZVBLECameraResponsePtr = std::shared_ptr<const ZVBLECameraResponse>;

class ZVBLECameraResponse : public ZVCameraResponse {
 public:
  ZVBLECameraResponse(platform::Value data, uint64_t feature, uint64_t identifier, platform::ErrorPtr error);
  ~ZVBLECameraResponse() override = default;

  uint64_t feature() const { return feature_; }
  uint64_t identifier() const { return identifier_; }
  // Bytes, text, a dictionary, a parsed message or status object in the object slot, or null.
  const platform::Value& data() const override { return data_; }
  const platform::ErrorPtr& error() const override { return error_; }

  // Deep copies of the data, keeping feature, identifier and the same error object.
  std::shared_ptr<ZVBLECameraResponse> copy() const;
  std::shared_ptr<ZVMutableBLECameraResponse> mutableCopy() const;

  // "<class> (<address>) data: <data> feature:<n> id:<n> error: <description>".
  std::string description() const;

 protected:
  virtual const char* className() const { return "ZVBLECameraResponse"; }

  void setData(platform::Value data) { data_ = std::move(data); }
  void setFeature(uint64_t feature) { feature_ = feature; }
  void setIdentifier(uint64_t identifier) { identifier_ = identifier; }
  void setError(platform::ErrorPtr error) { error_ = std::move(error); }

 private:
  platform::Value data_;
  uint64_t feature_;
  uint64_t identifier_;
  platform::ErrorPtr error_;
};

class ZVMutableBLECameraResponse final : public ZVBLECameraResponse {
 public:
  using ZVBLECameraResponse::ZVBLECameraResponse;

  using ZVBLECameraResponse::setData;
  using ZVBLECameraResponse::setError;
  using ZVBLECameraResponse::setFeature;
  using ZVBLECameraResponse::setIdentifier;

 protected:
  const char* className() const override { return "ZVMutableBLECameraResponse"; }
};
