#pragma once
// The messages between an XPC connection and its listener on a Unix-domain stream socket. Each
// frame is a 4-byte big-endian length followed by that many bytes of one JSON object:
//   call:  {"call": "<selector>", "args": [...], "serial": n}   (serial 0: no reply wanted)
//   reply: {"reply": n, "args": [...]}
// Arguments are loose values in their JSON form (no bytes or dates). A frame longer than
// kMaxFrameSize, or one that is not such an object, is malformed and ends the link. Pure
// functions, except readMessage/writeMessage, which block on the socket they are given.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/xpc/UnixSocket.h"

namespace platform {

struct XPCMessage {
  enum class Kind { Call, Reply };
  Kind kind = Kind::Call;
  std::string selector;  // calls only
  uint64_t serial = 0;   // pairs a reply with its call
  Value::Array arguments;
};

class XPCWireFormat {
 public:
  static constexpr uint32_t kMaxFrameSize = 1u << 20;

  // The whole frame, header included; nothing when an argument has no JSON form.
  static std::optional<Bytes> encode(const XPCMessage& message);
  static std::optional<XPCMessage> decode(ByteView payload);

  enum class ReadResult { Message, Closed, Malformed };
  static ReadResult readMessage(const UnixSocket& socket, XPCMessage& message);
  static bool writeMessage(const UnixSocket& socket, const XPCMessage& message);
};

}  // namespace platform
