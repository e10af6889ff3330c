/*
 * Sends a keep-alive datagram over UDP each time the command is executed with its toggle set, and
 * closes the socket when executed with it clear. Both Wi-Fi entry points reduce their sender to an
 * IP address and share one path from there. The socket and its destination persist between
 * executions, so the same object must be executed repeatedly, and once more with the toggle clear
 * to stop.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_LiveStreamKeepAlive,
    // Both Wi-Fi transports send the datagram themselves (see the execute operations).
    .bleRefusal = "BLE live stream keep-alive not supported.",
};

// Both helpers accept a null error, giving an empty text and code 0, so the log calls below need
// no checks.
std::string errorText(const platform::ErrorPtr& error) { return error ? error->localizedDescription() : ""; }
int64_t errorCode(const platform::ErrorPtr& error) { return error ? error->code() : 0; }

}  // namespace

const ZVCommandDescription& ZVLTPStreamKeepAliveCommand::description() const { return kDescription; }

void ZVLTPStreamKeepAliveCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  // A missing sender becomes an empty address, which matters only when a socket has to be opened.
  execute(sender ? sender->ipAddress() : std::string(), completionBlock);
}

void ZVLTPStreamKeepAliveCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  execute(sender ? sender->ipAddress() : std::string(), completionBlock);
}

void ZVLTPStreamKeepAliveCommand::execute(const std::string& ipAddress,
                                          const ZVCommandCompletionBlock& completionBlock) {
  // Nothing is returned from the send, so the completion reports success even when no datagram
  // went out. It runs on the calling thread, before this method returns.
  sendKeepAlive(ipAddress);
  if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData({}, nullptr));
}

void ZVLTPStreamKeepAliveCommand::sendKeepAlive(const std::string& ipAddress) {
  // The toggle starts clear, so setToggle(true) must come before the first send. Stopping twice is
  // harmless, as the second call finds no socket.
  if (!toggle_) {
    if (socket_) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "closing outgoing socket: %d", socket_->descriptor());
      socket_.reset();
    }
    return;
  }
  // The address is looked at only while no socket is open. A camera whose address changes is
  // reached after a stop and a new start, not by passing the new address.
  if (!socket_) {
    const auto address = platform::UDPSocket::ipv4Address(ipAddress, port_);
    // Leaving here or after a failed open keeps socket_ empty, so the next execution tries again
    // from the beginning.
    if (ipAddress.empty() || !address) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "can't start keepalive, IP address is %s",
            ipAddress.empty() ? "(null)" : ipAddress.c_str());
      return;
    }
    platform::ErrorPtr error;
    socket_ = platform::UDPSocket::open(&error);
    if (!socket_) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "socket failed with error: %lld (%s)",
            static_cast<long long>(errorCode(error)), errorText(error).c_str());
      return;
    }
    // Stored only once the socket is open, so the destination and its logged text belong to the
    // current socket.
    destination_ = *address;
    destinationAddress_ = ipAddress;
  }
  platform::ErrorPtr error;
  const auto* bytes = reinterpret_cast<const uint8_t*>(kKeepAliveMessage.data());
  // A failed send leaves the socket open, and the next execution reuses it.
  if (!socket_->sendTo(platform::ByteView(bytes, kKeepAliveMessage.size()), destination_, &error)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "failed to send keepalive with error: %lld (%s)",
          static_cast<long long>(errorCode(error)), errorText(error).c_str());
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "sending keepalive, socket/ip %d/%s", socket_->descriptor(),
        destinationAddress_.c_str());
}
