/*
 * Describes the daemon's calls to the XPC layer and, on the receiving side, turns a selector with
 * untyped arguments into a method call. The table in xpcInterface() and the branches of dispatch()
 * cover the same nine selectors, so a new call needs an entry in both. Replies are packed into
 * arrays that ZelvoWebcamDaemonProxy unpacks by position.
 */
#include "app/ZelvoWebcamDaemonProtocol.h"

using platform::Value;

std::shared_ptr<const platform::XPCInterface> ZelvoWebcamDaemonProtocol::xpcInterface() {
  // Built once on first use, even under concurrent calls, and then shared. The flag is true for
  // the three calls that answer through a reply.
  static const auto interface = std::make_shared<const platform::XPCInterface>(
      std::string(kZelvoWebcamDaemonProtocolName),
      std::vector<platform::XPCInterface::Method>{
          {std::string(kSelectorStartWebCam), false},
          {std::string(kSelectorPauseWebCam), false},
          {std::string(kSelectorEnableRenderer), false},
          {std::string(kSelectorSetFOV), false},
          {std::string(kSelectorGetCameraStatus), true},
          {std::string(kSelectorGetPreferedResolution), true},
          {std::string(kSelectorSetPreferedResolution), false},
          {std::string(kSelectorKillDaemon), false},
          {std::string(kSelectorGetAnalyticEvent), true},
      });
  return interface;
}

std::optional<uint64_t> ZelvoWebcamDaemonProtocol::unsignedArgument(const Value::Array& arguments, size_t index) {
  // Nothing is converted: a missing element, a boolean, a non-integer or a negative number gives
  // none.
  if (index >= arguments.size()) return std::nullopt;
  const Value& v = arguments[index];
  if (!v.isInteger() || v.isBool()) return std::nullopt;
  // A UInt64 skips the sign test, because values from 2^63 up don't fit in int64_t.
  if (v.type() != Value::Type::UInt64 && v.toInt64() < 0) return std::nullopt;
  return v.toUInt64();
}

bool ZelvoWebcamDaemonProtocol::dispatch(ZelvoWebcamDaemonProtocol& object, const std::string& selector,
                                         const Value::Array& arguments, const platform::XPCListener::Reply& reply) {
  // Copies the reply, since the object may answer after dispatch() has returned; true from
  // dispatch() means called, not answered.
  auto unsignedReply = [reply](uint64_t value) {
    if (reply) reply({Value(value)});
  };
  if (selector == kSelectorStartWebCam) {
    object.startWebCam();
  } else if (selector == kSelectorPauseWebCam) {
    object.pauseWebCam();
  } else if (selector == kSelectorKillDaemon) {
    object.killDaemon();
  } else if (selector == kSelectorEnableRenderer) {
    if (arguments.size() != 1 || !arguments[0].isBool()) return false;
    object.enableRenderer(arguments[0].toBool());
  } else if (selector == kSelectorSetFOV || selector == kSelectorSetPreferedResolution) {
    const auto value = unsignedArgument(arguments, 0);
    // The size test turns away extra arguments, which unsignedArgument() doesn't notice.
    if (!value || arguments.size() != 1) return false;
    if (selector == kSelectorSetFOV) {
      object.setFOV(*value);
    } else {
      object.setPreferedResolution(*value);
    }
  } else if (selector == kSelectorGetCameraStatus) {
    object.getCameraStatus(unsignedReply);
  } else if (selector == kSelectorGetPreferedResolution) {
    object.getPreferedResolution(unsignedReply);
  } else if (selector == kSelectorGetAnalyticEvent) {
    object.getAnalyticEvent([reply](Value dictionary, platform::ErrorPtr error) {
      if (!reply) return;
      // Stays a default Value on success, so that the reply has two elements either way, as the
      // proxy requires.
      Value errorValue;
      if (error) {
        errorValue = Value::dictionary({{"domain", error->domain()},
                                        {"code", error->code()},
                                        {"description", error->localizedDescription()}});
      }
      reply({std::move(dictionary), std::move(errorValue)});
    });
  } else {
    return false;
  }
  return true;
}
