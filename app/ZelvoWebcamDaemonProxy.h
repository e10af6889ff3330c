#pragma once
// The daemon's operations sent through an XPC connection's remote-object proxy, as fire-and-forget
// calls: a call made while the daemon can't be reached is lost (the connection's handlers report
// the failure), unless the proxy was given an error handler, which then runs instead of the reply.
// Replies run on the connection's queue; a reply that is not of the expected form is dropped.
// Any thread.

#include <memory>

#include "app/ZelvoWebcamDaemonProtocol.h"
#include "platform/xpc/XPCConnection.h"

class ZelvoWebcamDaemonProxy final : public ZelvoWebcamDaemonProtocol {
 public:
  // A null connection drops every call.
  explicit ZelvoWebcamDaemonProxy(std::shared_ptr<platform::XPCConnection> connection,
                                  platform::XPCConnection::ErrorHandler failed = nullptr)
      : connection_(std::move(connection)), failed_(std::move(failed)) {}

  void startWebCam() override;
  void pauseWebCam() override;
  void enableRenderer(bool enable) override;
  void setFOV(uint64_t lens) override;
  void getCameraStatus(UnsignedReply reply) override;
  void getPreferedResolution(UnsignedReply reply) override;
  void setPreferedResolution(uint64_t resolution) override;
  void killDaemon() override;
  void getAnalyticEvent(AnalyticEventReply reply) override;
  // A property can't be read across the connection without blocking; the program never reads it,
  // and the proxy answers 0.
  uint64_t preferedResolution() override { return 0; }

 private:
  void send(std::string_view selector, platform::Value::Array arguments = {});
  void ask(std::string_view selector, UnsignedReply reply);
  platform::XPCRemoteObjectProxy proxy() const;
  bool unreachable() const;

  std::shared_ptr<platform::XPCConnection> connection_;
  platform::XPCConnection::ErrorHandler failed_;
};
