#pragma once
// Doubles for the datagram reception tests: a stream server whose start and stop answer when the
// test says so, and a sender of datagrams from a chosen loopback address.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPServerControl.h"
#include "platform/net/UDPSocket.h"

namespace zelvo::streamtest {

class ScriptedServerControl final : public ZVLTPServerControl {
 public:
  // Answer at once with this error (none for success) unless held.
  platform::ErrorPtr startError;
  platform::ErrorPtr stopError;
  bool holdStart = false;
  std::string camera = "127.0.0.1";
  uint16_t port = 0;

  void startWithCompletion(Completion completion) override {
    std::unique_lock lock(mutex_);
    ++starts_;
    if (holdStart) {
      held_.push_back(std::move(completion));
      return;
    }
    auto error = startError;
    lock.unlock();
    completion(error);
  }
  void stopWithCompletion(Completion completion) override {
    {
      std::lock_guard lock(mutex_);
      ++stops_;
    }
    completion(stopError);
  }
  uint16_t localPort() const override { return port; }
  std::optional<std::string> cameraAddress() const override { return camera; }

  // Answers the held starts with `error`.
  void answerHeldStarts(platform::ErrorPtr error) {
    std::vector<Completion> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (auto& completion : held) completion(error);
  }
  int starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Completion> held_;
  int starts_ = 0;
  int stops_ = 0;
};

// Sends datagrams from `address` (any 127.x.y.z works on loopback).
class LoopbackSender {
 public:
  explicit LoopbackSender(const std::string& address = "127.0.0.1") : socket_(platform::UDPSocket::open()) {
    if (socket_) socket_->bind(address, 0);
  }
  bool send(uint16_t port, const platform::Bytes& datagram, const std::string& to = "127.0.0.1") {
    const auto destination = platform::UDPSocket::ipv4Address(to, port);
    return socket_ && destination && socket_->sendTo(platform::ByteView(datagram.data(), datagram.size()), *destination);
  }

 private:
  std::unique_ptr<platform::UDPSocket> socket_;
};

// Whether a datagram socket may bind `port` on `address` now.
inline bool portIsFree(uint16_t port, const std::string& address = "127.0.0.1") {
  auto socket = platform::UDPSocket::open();
  return socket && socket->bind(address, port);
}

}  // namespace zelvo::streamtest
