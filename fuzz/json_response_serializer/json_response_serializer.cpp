// The camera's HTTP answers through the JSON response serializer. Input: [status selector]
// [content-type selector] then the body (none when the selector's high bit is set). Whatever the
// camera sends is decoded or refused with an error, never more.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/net/HTTPURLResponse.h"

namespace {

constexpr int kStatusCodes[] = {200, 204, 301, 400, 404, 500, 503, 0};
constexpr const char* kContentTypes[] = {"application/json", "text/json; charset=utf-8", "text/javascript",
                                         "text/html", "application/octet-stream", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int status = kStatusCodes[data[0] % std::size(kStatusCodes)];
  const char* type = kContentTypes[data[1] % std::size(kContentTypes)];
  platform::HTTPHeaderFields headers;
  if (*type) headers.emplace_back("Content-Type", type);
  auto response = std::make_shared<platform::HTTPURLResponse>(*platform::URL::fromString("http://10.5.5.9/gp/gpControl/status"),
                                                              status, headers);
  const std::optional<platform::Bytes> body = (data[1] & 0x80) ? std::nullopt : std::optional<platform::Bytes>(
                                                                                    platform::Bytes(data + 2, data + size));
  platform::ErrorPtr error;
  const platform::Value object = ZVURLJSONResponseSerializer::serializer()->objectForResponse(response, body, &error);
  (void)object.description();
  if (error) (void)error->description();
  return 0;
}
