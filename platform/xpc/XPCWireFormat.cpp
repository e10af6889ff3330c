/*
 * Turns XPC messages into length-prefixed JSON frames and back. encode() and decode() are not
 * mirror images: the first returns header and payload, the second takes the payload alone. The
 * blocking read and write build on them and add the socket handling.
 */
#include "platform/xpc/XPCWireFormat.h"

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"

namespace platform {

std::optional<Bytes> XPCWireFormat::encode(const XPCMessage& message) {
  Dictionary object;
  if (message.kind == XPCMessage::Kind::Call) {
    object.set("call", message.selector);
    object.set("serial", message.serial);
  } else {
    object.set("reply", message.serial);
  }
  object.set("args", message.arguments);
  const std::optional<std::string> json = Value(std::move(object)).toJSON();
  // The limit covers the JSON text without its header. A text of 300 bytes makes a frame of 304,
  // starting 00 00 01 2C.
  if (!json || json->size() > kMaxFrameSize) return std::nullopt;
  ByteWriter frame;
  frame.reserve(sizeof(uint32_t) + json->size());
  frame.writeU32BE(static_cast<uint32_t>(json->size())).writeString(*json);
  return frame.take();
}

std::optional<XPCMessage> XPCWireFormat::decode(ByteView payload) {
  const std::optional<Value> parsed = Value::fromJSON(payload);
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  const Value* args = parsed->find("args");
  if (!args || !args->isArray()) return std::nullopt;
  XPCMessage message;
  message.arguments = *args->arrayPtr();
  const Value* call = parsed->find("call");
  const Value* reply = parsed->find("reply");
  // Having both "call" and "reply" is refused, so a message has exactly one kind.
  if (call && call->isString() && !reply) {
    const Value* serial = parsed->find("serial");
    if (!serial || !serial->isInteger() || serial->isBool() || serial->toInt64() < 0) return std::nullopt;
    message.kind = XPCMessage::Kind::Call;
    message.selector = call->string();
    message.serial = serial->toUInt64();
    return message;
  }
  // Zero is refused because a call with serial 0 wants no reply, so nothing could match it.
  if (reply && reply->isInteger() && !reply->isBool() && reply->toInt64() > 0 && !call) {
    message.kind = XPCMessage::Kind::Reply;
    message.serial = reply->toUInt64();
    return message;
  }
  return std::nullopt;
}

// `message` changes only when the result is Message.
XPCWireFormat::ReadResult XPCWireFormat::readMessage(const UnixSocket& socket, XPCMessage& message) {
  uint8_t header[4];
  switch (socket.readExact(header, sizeof header)) {
    case UnixSocket::ReadResult::Done: break;
    // An end of stream reported here is an ordinary close; within the payload it counts as
    // malformed.
    case UnixSocket::ReadResult::Closed: return ReadResult::Closed;
    case UnixSocket::ReadResult::Failed: return ReadResult::Malformed;
  }
  const uint32_t size = *ByteReader(header).readU32BE();
  // Checked before the allocation, so a bad header can't claim gigabytes.
  if (size > kMaxFrameSize) return ReadResult::Malformed;
  Bytes payload(size);
  if (size > 0 && socket.readExact(payload.data(), size) != UnixSocket::ReadResult::Done) return ReadResult::Malformed;
  std::optional<XPCMessage> decoded = decode(payload);
  if (!decoded) return ReadResult::Malformed;
  message = std::move(*decoded);
  return ReadResult::Message;
}

bool XPCWireFormat::writeMessage(const UnixSocket& socket, const XPCMessage& message) {
  const std::optional<Bytes> frame = encode(message);
  return frame && socket.writeAll(*frame);
}

}  // namespace platform
