#pragma once
// How one command class travels over each transport, written as one constant per class:
//
//   constexpr ZVCommandDescription kDescription{
//       .identifier = kZVCameraCommand_Shutter,
//       .legacy = ZVLegacyForm{.path = "/morvek/SH"},                     // "p=%01" from the arguments
//       .ble = ZVBLEForm::command(1),                                     // TLV command 1
//       .control = ZVControlForm{.path = "/zv/zvControl/command/shutter", .query = {"p"}},
//   };
//
// A transport without a form refuses with SDK error 7 and its refusal message. What changes from
// one execution to the next (query values, path segments, the legacy parameter bytes, BLE
// parameters) comes from the command as ZVRequestArguments; the generic executor of each transport
// (ZVControlCommandExecutor, ZVLegacyCommandExecutor, ZVBLECommandExecutor) puts form and
// arguments together, sends, and applies the reply rules the form names.
//
// To add a command: derive from ZVDescribedCommand, return the constant from description(), and
// override the argument hooks of the transports whose requests carry parameters. Write an execute
// operation by hand only where the command's behaviour is its own (two requests in a row, a local
// answer, a reply it rewrites); it can still build its requests through the executors. A BLE
// exchange with a time-out of its own or several answers (scans, connects, the delayed clock
// request) runs its request, built by ZVBLECommandExecutor::request(), in a
// ZVBLECameraRequestAsyncTask queued on the sender.
//
// The forms are literal types, so descriptions are compile-time constants that any thread reads;
// ZVRequestArguments is a plain value made for one execution.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

// One query item of a form: a fixed name and value, or a name whose value the command supplies
// (the next entry of ZVRequestArguments::query; an absent value leaves the item out).
struct ZVQueryItemForm {
  constexpr ZVQueryItemForm() = default;
  constexpr ZVQueryItemForm(const char* parameterName) : name(parameterName) {}
  constexpr ZVQueryItemForm(std::string_view parameterName) : name(parameterName) {}
  constexpr ZVQueryItemForm(std::string_view fixedName, std::string_view value)
      : name(fixedName), fixedValue(value), isFixed(true) {}

  // A supplied value that is a file path on the camera ("100ZELVO/ZELV0001.MP4"): each name is
  // escaped on its own and the "/" between them stays, as the camera expects it. A value that
  // ZVMediaFilePath::path() escaped already goes in as it is.
  static constexpr ZVQueryItemForm filePath(std::string_view parameterName) {
    ZVQueryItemForm item(parameterName);
    item.keepsSlashes = true;
    return item;
  }

  std::string_view name;
  std::string_view fixedValue;
  bool isFixed = false;
  bool keepsSlashes = false;
};

// The query items of a form, in the order they are sent. Holds up to kCapacity items; more is a
// compile-time error in a constant description.
class ZVQueryForm {
 public:
  static constexpr size_t kCapacity = 8;

  constexpr ZVQueryForm() = default;
  constexpr ZVQueryForm(std::initializer_list<ZVQueryItemForm> items) {
    for (const ZVQueryItemForm& item : items) {
      if (size_ == kCapacity) throw "a query form holds at most ZVQueryForm::kCapacity items";
      items_[size_++] = item;
    }
  }

  constexpr std::span<const ZVQueryItemForm> items() const { return {items_.data(), size_}; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  std::array<ZVQueryItemForm, kCapacity> items_{};
  size_t size_ = 0;
};

// The parts of one execution that the constant forms leave open.
struct ZVRequestArguments {
  // Fill the path's placeholders in order: "{}" takes one path segment (a "/" in it is escaped),
  // "{*}" a sub-path whose "/" stay separators. Each segment is percent-encoded.
  std::vector<std::string> path = {};
  // Values of the query's non-fixed items, in order.
  std::vector<std::optional<std::string>> query = {};
  // After the query items, "p=" followed by each byte as one percent escape ("p=%01"), which the
  // camera reads as raw bytes: the legacy one-byte parameter, and the clock command's date on both
  // HTTP transports.
  std::vector<uint8_t> bytes = {};
  // BLE: the TLV parameters, or the one serialized message of a protobuf request (none when the
  // message has no bytes).
  std::vector<platform::Bytes> parameters = {};
  // Set when the parameters have no wire form on this transport: the command completes with this
  // error at once and sends nothing.
  platform::ErrorPtr error = nullptr;

  static ZVRequestArguments refused(platform::ErrorPtr error) {
    ZVRequestArguments arguments;
    arguments.error = std::move(error);
    return arguments;
  }
  // The legacy one-byte parameter; a value outside 0 to 255 is refused with SDK error 10, never
  // cut or written with more digits.
  static ZVRequestArguments legacyParameter(int64_t value);

  // For the executors: completes at once, and answers true, when the execution can't go ahead,
  // with this error, or with SDK error 4 when there is no sender to carry it.
  bool completeIfRefused(const ZVCommandCompletionBlock& completion, bool hasSender) const;
};

// What the completion receives after a successful exchange.
enum class ZVControlReply {
  JSON,  // the decoded JSON object (sendRequest)
  Data,  // the raw reply bytes (sendDataRequest)
};

enum class ZVLegacyReply {
  Raw,   // the raw reply bytes (sendLegacyRequest)
  JSON,  // the decoded JSON object (sendZVCommandRequest)
};

// Which of the legacy sender's roots the path hangs off: the camera or its accessory port.
enum class ZVLegacyRoot { Base, Boss };

// The camera's HTTP control API. Every request is a GET built by the sender's requestWithURL().
struct ZVControlForm {
  std::string_view path;
  ZVQueryForm query = {};
  ZVControlReply reply = ZVControlReply::JSON;
  // A reply without error that is not a dictionary completes with SDK error 9.
  bool requiresDictionary = false;
  // The same for a Data reply that is empty.
  bool requiresBytes = false;
  // Seconds; 0 keeps the sender's 5-second time-out.
  double timeout = 0;
  uint64_t retryCount = 0;
  double retryInterval = 0;
};

// The legacy HTTP protocol: a two-letter operation under "/camera/" or "/morvek/" on the camera's
// port, or a path on the accessory's. The sender's requestWithURL() puts the password item "t"
// before the command's own query.
struct ZVLegacyForm {
  std::string_view path;
  ZVLegacyRoot root = ZVLegacyRoot::Base;
  // A parameter byte fixed by the form ("p=%02"); otherwise the arguments' bytes, if any.
  std::optional<uint8_t> parameter = std::nullopt;
  // Query items, for the JSON requests of the accessory.
  ZVQueryForm query = {};
  ZVLegacyReply reply = ZVLegacyReply::Raw;
  bool requiresDictionary = false;
  uint64_t retryCount = 0;
  double retryInterval = 0;
};

// The characteristic pair a BLE request is written to and answered on.
enum class ZVBLEChannel { Command, Settings, Query, SensorData, NetworkManagement };

// How the parameters are laid out: TLV ([command id] then [length][bytes] per parameter) or
// protobuf ([feature id][action id][message bytes]).
enum class ZVBLEPayload { TLV, ProtoBuf };

// Makes the reply serializer of one request; ZVBLEReply<S> for serializer class S.
using ZVBLEReplyFactory = ZVBLEResponseSerializerPtr (*)();
template <class Serializer>
ZVBLEResponseSerializerPtr ZVBLEReply() {
  return std::make_shared<Serializer>();
}

struct ZVBLEForm {
  ZVBLEChannel channel = ZVBLEChannel::Command;
  ZVBLEPayload payload = ZVBLEPayload::TLV;
  uint8_t featureId = 0;
  uint8_t commandId = 0;
  uint8_t responseId = 0;
  // None: the status-byte reply of TLV requests, the generic result of protobuf requests.
  ZVBLEReplyFactory reply = nullptr;
  // A one-byte TLV parameter fixed by the form; otherwise the arguments' parameters.
  std::optional<uint8_t> parameter = std::nullopt;

  // A TLV command on the command characteristic, answered under its own id.
  static constexpr ZVBLEForm command(uint8_t commandId, ZVBLEReplyFactory reply = nullptr) {
    return {ZVBLEChannel::Command, ZVBLEPayload::TLV, 0, commandId, commandId, reply};
  }
  static constexpr ZVBLEForm commandWithParameter(uint8_t commandId, uint8_t parameter) {
    return {ZVBLEChannel::Command, ZVBLEPayload::TLV, 0, commandId, commandId, nullptr, parameter};
  }
  // A protobuf request; its answer comes under the action id with bit 0x80 set.
  static constexpr ZVBLEForm protoBuf(ZVBLEChannel channel, uint8_t featureId, uint8_t actionId,
                                      ZVBLEReplyFactory reply = nullptr) {
    return {channel, ZVBLEPayload::ProtoBuf, featureId, actionId, static_cast<uint8_t>(actionId | 0x80), reply,
            std::nullopt};
  }
};

struct ZVCommandDescription {
  std::string_view identifier;
  std::optional<ZVLegacyForm> legacy = std::nullopt;
  std::string_view legacyRefusal = ZVCommandBase::kUnsupportedMessage;
  std::optional<ZVBLEForm> ble = std::nullopt;
  std::string_view bleRefusal = ZVCommandBase::kUnsupportedMessage;
  std::optional<ZVControlForm> control = std::nullopt;
  std::string_view controlRefusal = ZVCommandBase::kUnsupportedMessage;
};
