#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONResponseSerializer.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"

namespace {

// 15 window bits, plus 32 to take a gzip or a zlib header, whichever the stream has.
constexpr int kAutoDetectWindowBits = 15 + 32;

// The whole inflated stream, or none when it is not one complete stream or exceeds `limit`.
std::optional<platform::Bytes> inflateStream(platform::ByteView compressed, size_t limit) {
  if (compressed.empty()) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, kAutoDetectWindowBits) != Z_OK) return std::nullopt;
  platform::Bytes output;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  uint8_t chunk[16384];
  // A stream cut short ends with Z_BUF_ERROR: inflate can make no more progress.
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    const size_t produced = sizeof chunk - stream.avail_out;
    if (output.size() + produced > limit) {
      status = Z_MEM_ERROR;
      break;
    }
    output.insert(output.end(), chunk, chunk + produced);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || output.empty()) return std::nullopt;
  return output;
}

}  // namespace

ZVBLECameraResponsePtr ZVBLECameraSettingsJSONResponseSerializer::responseObjectWithData(
    platform::ByteView data, platform::ErrorPtr* error) const {
  auto response = ZVBLECameraResponseSerializer::responseObjectWithData(data, error);
  const platform::Bytes* result = resultBytes(response);
  if (!result) return response;

  auto inflated = inflateStream(*result, kMaximumInflatedLength);
  if (!inflated) {
    setError(error, ZVBLEErrors::invalidJSONData());
    return response;
  }
  auto decoded = response->mutableCopy();
  if (auto json = platform::Value::fromJSON(platform::ByteView(*inflated))) {
    decoded->setData(std::move(*json));
  } else {
    // Settings that do not parse must not pass for a camera without settings.
    auto failure = ZVBLEErrors::invalidJSONData();
    decoded->setData({});
    decoded->setError(failure);
    setError(error, failure);
  }
  return decoded;
}
