#pragma once
// Keeps the camera's live-preview stream flowing: executed on a Wi-Fi sender with `toggle` set it
// sends the datagram "_ZVHD_:1:0:2:0" to the camera's address at the stream port, from a UDP socket
// it opens on the first send and reuses (with the address of that first send); executed with
// `toggle` clear it closes the socket and sends nothing. It completes at once with an empty
// response either way: failures are only logged (component "ZelvoSDK_Stream"). BLE refuses it.
//
// The command owns its socket, so one object serves one stream. Its user (the live-preview
// server's timer) executes it from one queue at a time; it takes no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <netinet/in.h>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/net/UDPSocket.h"

class ZVLTPStreamKeepAliveCommand : public ZVDescribedCommand {
 public:
  static constexpr std::string_view kKeepAliveMessage = "_ZVHD_:1:0:2:0";

  explicit ZVLTPStreamKeepAliveCommand(uint16_t port) : port_(port) {}

  uint16_t port() const { return port_; }
  bool toggle() const { return toggle_; }
  void setToggle(bool toggle) { toggle_ = toggle; }
  // The open socket's descriptor, -1 while none is open.
  int socketDescriptor() const { return socket_ ? socket_->descriptor() : -1; }

  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  void sendKeepAlive(const std::string& ipAddress);
  void execute(const std::string& ipAddress, const ZVCommandCompletionBlock& completionBlock);

  const uint16_t port_;
  bool toggle_ = false;
  std::unique_ptr<platform::UDPSocket> socket_;
  sockaddr_in destination_{};
  std::string destinationAddress_;
};
