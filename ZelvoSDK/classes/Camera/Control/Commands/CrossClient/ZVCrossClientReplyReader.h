#pragma once
// Reads the reply message of the two cross-client queries: parses the payload bytes as M, maps
// its generic result to an SDK error and, on success, makes the response's data from the message.
// A parse failure or a refused result keeps the payload bytes in the error's developer data (a
// response carries data or an error); a reply that carries an error passes unchanged. Stateless.

#include <functional>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

class ZVCrossClientReplyReader {
 public:
  ZVCrossClientReplyReader() = delete;

  template <class M>
  static ZVCommandResponsePtr read(const ZVCommandResponsePtr& reply, const std::function<platform::Value(const M&)>& data) {
    if (!reply || reply->error()) return reply;
    const platform::Bytes* bytes = reply->data().bytesPtr();
    platform::ErrorPtr error;
    auto message = ZVProtoBuf::safeParseFromData<M>(bytes ? platform::ByteView(*bytes) : platform::ByteView(), &error);
    if (message && !error) error = ZVSDKError::errorWithProtoBufGenericResult(message->result());
    if (error) return ZVCommandResponse::commandResponseWithData({}, ZVSDKError::errorByAddingDeveloperData(error, reply->data()));
    return ZVCommandResponse::commandResponseWithData(data(*message), nullptr);
  }
};
