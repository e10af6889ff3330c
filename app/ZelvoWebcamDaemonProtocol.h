#pragma once
// The operations of the webcam daemon, as the program calls them and as a daemon serves them.
// On the program's side the proxy (ZelvoWebcamDaemonProxy) sends them over an XPC connection;
// replies arrive on the connection's queue. A daemon's listener hands the calls it receives to
// dispatch(). The thread rules are those of the implementation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/xpc/XPCInterface.h"
#include "platform/xpc/XPCListener.h"

inline constexpr std::string_view kZelvoWebcamDaemonProtocolName = "ZelvoWebcamDaemonProtocol";
// The daemon's service name; its socket is "/run/zelvo/<name>.socket" unless configured.
inline constexpr std::string_view kZelvoWebcamDaemonServiceName = "com.zelvo.webcam.daemon";

// Posted by the daemon, across processes, whenever its camera state changes.
inline constexpr std::string_view kCameraEventNotification = "cameraEvent";

inline constexpr std::string_view kSelectorStartWebCam = "startWebCam";
inline constexpr std::string_view kSelectorPauseWebCam = "pauseWebCam";
inline constexpr std::string_view kSelectorEnableRenderer = "enableRenderer:";
inline constexpr std::string_view kSelectorSetFOV = "setFOV:";
inline constexpr std::string_view kSelectorGetCameraStatus = "getCameraStatus:";
inline constexpr std::string_view kSelectorGetPreferedResolution = "getPreferedResolution:";
inline constexpr std::string_view kSelectorSetPreferedResolution = "setPreferedResolution:";
inline constexpr std::string_view kSelectorKillDaemon = "killDaemon";
inline constexpr std::string_view kSelectorGetAnalyticEvent = "getAnalyticEvent:";

class ZelvoWebcamDaemonProtocol {
 public:
  using UnsignedReply = std::function<void(uint64_t value)>;
  using AnalyticEventReply = std::function<void(platform::Value dictionary, platform::ErrorPtr error)>;

  virtual ~ZelvoWebcamDaemonProtocol() = default;

  virtual void startWebCam() = 0;
  virtual void pauseWebCam() = 0;
  virtual void enableRenderer(bool enable) = 0;
  // Lens: 0 wide, 1 narrow, 2 linear.
  virtual void setFOV(uint64_t lens) = 0;
  virtual void getCameraStatus(UnsignedReply reply) = 0;
  // Resolution: 0 for 1080, 1 for 720, 2 for 480 lines.
  virtual void getPreferedResolution(UnsignedReply reply) = 0;
  virtual void setPreferedResolution(uint64_t resolution) = 0;
  virtual void killDaemon() = 0;
  virtual void getAnalyticEvent(AnalyticEventReply reply) = 0;
  virtual uint64_t preferedResolution() = 0;

  // The protocol's calls, for the connection's remote interface and a listener's exported one.
  static std::shared_ptr<const platform::XPCInterface> xpcInterface();
  // Makes the call a listener received on `object`; false (nothing called) for a selector outside
  // the protocol or arguments of the wrong kind.
  static bool dispatch(ZelvoWebcamDaemonProtocol& object, const std::string& selector,
                       const platform::Value::Array& arguments, const platform::XPCListener::Reply& reply);
  // A reply value that is an unsigned integer; none for anything else.
  static std::optional<uint64_t> unsignedArgument(const platform::Value::Array& arguments, size_t index);
};
