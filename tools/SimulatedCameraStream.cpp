/*
 * Sends a short encoded H.264 clip over UDP again and again at the frame rate, while a second
 * thread listens for keep-alives. `start` fetches or encodes the clip, claims a new session
 * number, joins the former sending thread and launches its own; a sender quits once the current
 * session is no longer its own. The mutex guards the session, the streaming flag, the last
 * keep-alive time, the clip cache and the observer. The one condition variable wakes both the
 * sender's pacing wait and the callers of the wait methods.
 */
#include "tools/SimulatedCameraStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

#include "tools/StreamFixtures/H264StreamMaker.h"
#include "tools/StreamFixtures/LTPDatagramWriter.h"

namespace test_support {

namespace {

using zelvo::fixtures::H264AccessUnit;
using zelvo::fixtures::H264StreamMaker;
using zelvo::fixtures::H264StreamSettings;
using zelvo::fixtures::LTPDatagramSettings;
using zelvo::fixtures::LTPDatagramWriter;

constexpr uint16_t kVideoPid = 4113;
// In the 90 kHz clock of MPEG time stamps, 3003 ticks are 1001/30000 s, one frame at 29.97 a
// second. The step is fixed: a stream paced at 60 frames a second still carries these stamps.
constexpr int64_t kPtsStep = 3003;
constexpr size_t kHeaderSize = 12;
constexpr size_t kPacketSize = 188;

sockaddr_in ipv4(const std::string& address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

// Whether an LTP datagram carries the start of a video access unit.
bool startsVideoUnit(const std::vector<uint8_t>& slot) {
  // The payload length is big-endian in header bytes 10 and 11: 0x05 and 0x24 give 1316 bytes,
  // which is seven packets of 188.
  const size_t payload = (static_cast<size_t>(slot[10]) << 8) | slot[11];
  for (size_t at = kHeaderSize; at + kPacketSize <= kHeaderSize + payload && at + kPacketSize <= slot.size();
       at += kPacketSize) {
    const uint8_t* p = slot.data() + at;
    // The PID is 13 bits, the low five of byte 1 and all of byte 2. Bit 0x40 of byte 1 marks the
    // start of a unit, so bytes 0x50 0x11 start one on PID 0x1011, which is 4113.
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    if ((p[1] & 0x40) != 0 && pid == kVideoPid) return true;
  }
  return false;
}

// Measures the calling thread alone, so differences mean something only between two calls on the
// same thread.
uint64_t threadCPUNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

// Shared as const once cached, so a sender can go on reading it without the lock. The settings
// stay with the units because the muxer is given them again on each pass.
struct SimulatedCameraStream::Clip {
  H264StreamSettings settings;
  std::vector<H264AccessUnit> units;
};

std::pair<int, int> SimulatedCameraStream::frameSizeForResolution(uint64_t resolution) {
  switch (resolution) {
    case 4: return {848, 480};
    case 12: return {1920, 1080};
    default: return {1280, 720};
  }
}

SimulatedCameraStream::Settings SimulatedCameraStream::small() {
  Settings settings;
  settings.frameSizeOverride = std::make_pair(320, 240);
  settings.clipFrames = 6;
  settings.gopSize = 3;
  settings.framesPerSecond = 60;
  return settings;
}

bool SimulatedCameraStream::available() { return H264StreamMaker::encoderAvailable(); }

SimulatedCameraStream::SimulatedCameraStream(Settings settings) : settings_(std::move(settings)), hostPort_(settings_.hostPort) {
  keepAliveSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sendSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (keepAliveSocket_ < 0 || sendSocket_ < 0) throw std::runtime_error("camera stream: no socket");
  const sockaddr_in listen = ipv4(settings_.cameraAddress, settings_.keepAlivePort);
  // A constructor that throws gets no destructor call, so the sockets are closed by hand here.
  if (::bind(keepAliveSocket_, reinterpret_cast<const sockaddr*>(&listen), sizeof(listen)) != 0) {
    ::close(keepAliveSocket_);
    ::close(sendSocket_);
    throw std::runtime_error("camera stream: keep-alive port " + std::to_string(settings_.keepAlivePort) + " is taken");
  }
  // Port 0 lets the system choose, so the real port has to be read back after binding.
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  ::getsockname(keepAliveSocket_, reinterpret_cast<sockaddr*>(&bound), &length);
  keepAlivePort_ = ntohs(bound.sin_port);
  // Port 0 again: the stream comes from the camera's address, with a source port the system picks.
  const sockaddr_in source = ipv4(settings_.cameraAddress, 0);
  ::bind(sendSocket_, reinterpret_cast<const sockaddr*>(&source), sizeof(source));
  // A 4K frame is a few hundred datagrams sent at once.
  const int size = 4 * 1024 * 1024;
  ::setsockopt(sendSocket_, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  keepAliveThread_ = std::thread([this] { listenForKeepAlives(); });
}

SimulatedCameraStream::~SimulatedCameraStream() {
  stop();
  // The listener sees this flag within its 50 ms poll. The sockets are closed only after both
  // threads are joined, as both use them.
  closing_.store(true);
  keepAliveThread_.join();
  ::close(keepAliveSocket_);
  ::close(sendSocket_);
}

void SimulatedCameraStream::setHostPort(uint16_t port) { hostPort_.store(port); }

void SimulatedCameraStream::setFrameSentObserver(std::function<void(uint64_t)> observer) {
  std::lock_guard lock(mutex_);
  frameSentObserver_ = std::move(observer);
}

std::shared_ptr<const SimulatedCameraStream::Clip> SimulatedCameraStream::clipFor(uint64_t resolution, std::string* error) {
  const auto size = settings_.frameSizeOverride.value_or(frameSizeForResolution(resolution));
  {
    std::lock_guard lock(mutex_);
    // Keyed by picture size, not by resolution number: 7 and an unknown number share the 1280×720
    // clip, and with an override every number shares one.
    if (auto found = clips_.find(size); found != clips_.end()) return found->second;
  }
  auto clip = std::make_shared<Clip>();
  clip->settings = H264StreamSettings::sized(size.first, size.second, settings_.clipFrames, settings_.gopSize);
  clip->settings.firstPts = 0;
  clip->settings.ptsStep = kPtsStep;
  clip->settings.encoderThreads = 0;
  // Encoding runs without the lock, so status calls and the keep-alive thread are not held up by
  // it.
  auto units = H264StreamMaker::encode(clip->settings, error);
  if (!units || units->empty()) return nullptr;
  clip->units = std::move(*units);
  std::lock_guard lock(mutex_);
  // Two callers may have encoded the same size at once. `emplace` keeps the first clip, and both
  // callers get that one.
  return clips_.emplace(size, std::move(clip)).first->second;
}

bool SimulatedCameraStream::prepare(uint64_t resolution, std::string* error) { return clipFor(resolution, error) != nullptr; }

bool SimulatedCameraStream::start(uint64_t resolution, std::string* error) {
  auto clip = clipFor(resolution, error);
  if (!clip) return false;
  std::thread previous;
  uint64_t session = 0;
  {
    std::lock_guard lock(mutex_);
    session = ++session_;
    streaming_ = true;
    // Without this, the time of an old keep-alive could end the new stream at its first frame.
    lastKeepAlive_ = std::chrono::steady_clock::now();
    previous = std::move(streamThread_);
  }
  changed_.notify_all();
  // Joined outside the lock, because the old sender needs the mutex to see that its session is
  // over.
  if (previous.joinable()) previous.join();
  std::lock_guard lock(mutex_);
  // Another `start` or a `stop` may have run during the join. The later call then decides what
  // happens, and this one launches no thread though it returns true.
  if (session_ == session) streamThread_ = std::thread([this, clip, session] { stream(clip, session); });
  return true;
}

void SimulatedCameraStream::stop() {
  std::thread previous;
  {
    std::lock_guard lock(mutex_);
    ++session_;
    streaming_ = false;
    previous = std::move(streamThread_);
  }
  changed_.notify_all();
  if (previous.joinable()) previous.join();
}

bool SimulatedCameraStream::isStreaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

std::vector<std::string> SimulatedCameraStream::keepAlives() const {
  std::lock_guard lock(mutex_);
  return keepAlives_;
}

bool SimulatedCameraStream::waitForKeepAlives(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return keepAlives_.size() >= count; });
}

bool SimulatedCameraStream::waitForFrames(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count runs from construction and is not reset by a restart: with 10 frames already sent,
  // waiting for 15 takes five more.
  return changed_.wait_for(lock, timeout, [&] { return framesSent_.load() >= count; });
}

bool SimulatedCameraStream::waitUntilStopped(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !streaming_; });
}

void SimulatedCameraStream::listenForKeepAlives() {
  char bytes[256];
  while (!closing_.load()) {
    pollfd fd{keepAliveSocket_, POLLIN, 0};
    // The 50 ms limit lets the loop notice `closing_` when no datagrams arrive.
    if (::poll(&fd, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(keepAliveSocket_, bytes, sizeof(bytes), MSG_DONTWAIT);
    if (n < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Any datagram counts, whatever it says, even an empty one. Text beyond 256 bytes is cut
      // off.
      keepAlives_.emplace_back(bytes, static_cast<size_t>(n));
      lastKeepAlive_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
  }
}

void SimulatedCameraStream::stream(std::shared_ptr<const Clip> clip, uint64_t session) {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / settings_.framesPerSecond));
  auto next = clock::now() + settings_.startDelay;
  uint64_t cpu = threadCPUNanoseconds();
  auto countCPU = [&] {
    const uint64_t now = threadCPUNanoseconds();
    senderCPUNanoseconds_.fetch_add(now - cpu);
    cpu = now;
  };
  uint8_t segment = 0;
  uint64_t frame = 0;
  for (int64_t loop = 0;; ++loop) {
    // Each pass over the clip runs its time stamps on from the last one.
    std::vector<H264AccessUnit> units = clip->units;
    // With six frames the second pass adds 1 × 6 × 3003 = 18018, so its first picture comes 3003
    // ticks after the 15015 of the last one.
    for (auto& unit : units) unit.pts += loop * static_cast<int64_t>(units.size()) * kPtsStep;
    const auto ts = settings_.muxerFails ? std::nullopt : H264StreamMaker::transportStream(units, clip->settings, kVideoPid);
    if (!ts) {
      // Nothing more to send: the camera has stopped, and says so to whoever waits.
      {
        std::lock_guard lock(mutex_);
        // A newer session may have set the flag for itself, so only the current one may clear it.
        if (session_ == session) streaming_ = false;
      }
      changed_.notify_all();
      return;
    }
    LTPDatagramSettings ltp;
    ltp.videoPid = kVideoPid;
    ltp.firstSegmentNumber = segment;
    const auto datagrams = LTPDatagramWriter::datagrams(*ts, ltp);
    // One frame: the datagrams up to the end of a segment that holds a video unit's start.
    std::vector<std::pair<size_t, size_t>> frames;
    size_t first = 0;
    bool video = false;
    for (size_t i = 0; i < datagrams.size(); ++i) {
      // Remembered until the segment ends, since the unit's start may lie in an earlier datagram
      // than the one that closes the segment.
      video = video || startsVideoUnit(datagrams[i]);
      if (datagrams[i][0] & 0x02) {
        // Keeps step with the segments sent, so the next pass numbers on from here; after 255
        // comes 0.
        segment = static_cast<uint8_t>(segment + 1);
        // A segment with no video start does not move `first`, so it goes out with the next frame.
        // If datagram 0 closes such a segment and datagram 4 closes one with video, the frame is
        // the range 0 to 5, end excluded.
        if (video) {
          frames.emplace_back(first, i + 1);
          first = i + 1;
          video = false;
        }
      }
    }
    for (const auto& [from, to] : frames) {
      // Called before the wait, so the muxing of a pass is counted along with its first frame.
      countCPU();
      std::function<void(uint64_t)> observer;
      {
        std::unique_lock lock(mutex_);
        // True means the session was replaced or the camera is closing; the flag is left to
        // whoever did that. False means the frame is due, at once if `next` has already passed.
        if (changed_.wait_until(lock, next, [&] { return session_ != session || closing_.load(); })) return;
        if (clock::now() - lastKeepAlive_ > settings_.keepAliveTimeout) {
          // The host has gone quiet: the camera stops sending.
          streaming_ = false;
          changed_.notify_all();
          return;
        }
        observer = frameSentObserver_;
      }
      // Built anew for each frame, so `setHostPort` takes effect from the next one.
      const sockaddr_in host = ipv4(settings_.hostAddress, hostPort_.load());
      for (size_t i = from; i < to; ++i) {
        const auto& slot = datagrams[i];
        const size_t size = kHeaderSize + ((static_cast<size_t>(slot[10]) << 8) | slot[11]);
        ::sendto(sendSocket_, slot.data(), size, 0, reinterpret_cast<const sockaddr*>(&host), sizeof(host));
        datagramsSent_.fetch_add(1);
        if (size > largestDatagram_.load()) largestDatagram_.store(size);
      }
      {
        // Counted under the lock so that a waiter can't miss it.
        std::lock_guard lock(mutex_);
        framesSent_.fetch_add(1);
      }
      changed_.notify_all();
      // Runs without the lock and after the count, so `framesSent()` already includes this frame.
      // The index starts at 0 for each session, unlike that count.
      if (observer) observer(frame);
      ++frame;
      countCPU();
      // Steps from the planned time, not from now, so a late frame is made up for and the rate
      // does not drift.
      next += period;
    }
  }
}

}  // namespace test_support
