#pragma once
// The live stream's UDP socket and its read source. Made with the stream's server, it starts the
// camera's stream through the server and then binds the server's local port on the address of
// the interface that reaches the camera, and takes datagrams only from the camera's address (the
// rest are dropped and counted); the camera's first datagram gives its stream's source port, and
// the socket is then connected to that address and port so that the kernel drops every other
// sender, a flood included, before it can fill the socket's buffer. Made without one, it is a plain client: it binds a port the
// system chooses on every local address and takes datagrams from anyone.
//
// The receive buffer is raised (kReceiveBufferSize) so that a short stall of the parser does not
// lose datagrams at 4K bitrates. No address or port is shared with another socket.
//
// Every start and stop carries a generation: a start whose server answers after a later stop has
// begun never arms the socket. Starting an armed reader again keeps its socket. Stopping cancels
// the read source and returns only once its cancel handler has closed the socket.
//
// start and stop come from the downloader's operation queue; events, read() and the socket's
// closing run on the reader's serial queue.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagramReader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPServerControl.h"
#include "platform/dispatch/DispatchReadSource.h"

class ZVLTPSocketDatagramReader final : public ZVLTPDatagramReader,
                                        public std::enable_shared_from_this<ZVLTPSocketDatagramReader> {
 public:
  static constexpr int kReceiveBufferSize = 4 * 1024 * 1024;

  // None makes a client-only reader.
  static std::shared_ptr<ZVLTPSocketDatagramReader> create(std::shared_ptr<ZVLTPServerControl> server = nullptr);
  ~ZVLTPSocketDatagramReader() override;

  void startWithCompletionBlock(Completion completion) override;
  void stopWithCompletionBlock(Completion completion) override;
  uint64_t read(uint8_t* buffer, uint64_t length) override;
  const platform::DispatchQueuePtr& queue() const override { return queue_; }
  std::shared_ptr<ZVLTPDatagramReaderDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<ZVLTPDatagramReaderDelegate> delegate) override;

  const std::shared_ptr<ZVLTPServerControl>& server() const { return server_; }
  bool isArmed() const;
  // -1 while closed.
  int socketDescriptor() const { return socket_.load(); }
  // The bound port, 0 while closed.
  uint16_t boundPort() const;
  uint64_t bytesAvailable() const { return bytesAvailable_.load(); }
  // Datagrams refused by the reader itself: from another address than the camera's before the
  // stream's source was known, or from another source queued before the socket was connected.
  uint64_t foreignDatagramCount() const { return foreignDatagrams_.load(); }
  // The camera's address and port the open socket is connected to, once known. On the reader's
  // queue.
  const std::optional<sockaddr_in>& streamSource() const { return streamSource_; }
  // The receive buffer the system granted the open socket, 0 while closed.
  int receiveBufferSize() const;

  // The steps of a start and a stop.
  void startLTPServerWithCompletion(Completion completion);
  void stopLTPServerWithCompletion(Completion completion);
  void startLTPClient();
  void stopLTPClient();

 private:
  explicit ZVLTPSocketDatagramReader(std::shared_ptr<ZVLTPServerControl> server);

  // Under mutex_.
  void startLTPClientLocked();
  void stopLTPClientLocked();
  bool openSocket();
  // Closes `descriptor` when it is still the open socket.
  void closeSocket(int descriptor);

  const std::shared_ptr<ZVLTPServerControl> server_;
  const platform::DispatchQueuePtr queue_;
  std::atomic<int> socket_{-1};
  std::atomic<uint64_t> bytesAvailable_{0};
  std::atomic<uint64_t> foreignDatagrams_{0};

  // The source and the generation. Held while a stop waits for the source's last event, which
  // must therefore take no lock of this one.
  mutable std::mutex mutex_;
  std::shared_ptr<platform::DispatchReadSource> readSource_;
  uint64_t generation_ = 0;
  // Written only while no source exists, read by the events of the next one.
  bool filterSender_ = false;
  in_addr sender_{};
  // Set by the reader's queue on the camera's first datagram; cleared while no source exists.
  std::optional<sockaddr_in> streamSource_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<ZVLTPDatagramReaderDelegate> delegate_;
};
