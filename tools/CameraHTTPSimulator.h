#pragma once
// A camera's HTTP side on 127.0.0.1 (or another address of this host), for tests and the demo: the control API ("/zv/...") and the legacy
// two-letter protocol ("/camera/xx", "/morvek/xx"), each with a built-in answer that a test may
// replace per path. Every request is recorded exactly as it arrived (raw target and query, headers
// in order with empty values kept, body). A path can be made to stall until released, to drop the
// connection without an answer, to fail with any status, or to answer slowly in small pieces.
//
// The server is a small HTTP/1.1 implementation of its own (keep-alive, Content-Length and chunked
// request bodies, "Expect: 100-continue", single byte ranges of an answer), one thread per
// connection, in the clear or, like a camera's secure endpoint, over TLS with a certificate the
// test gives. Every method is thread-safe; handlers run on the connection's thread.
//
// Request bodies are kept whole up to a limit (setBodyKeepLimit); a longer one is read through
// and only its length and SHA-1 are kept, so an upload larger than the test would hold in memory
// can still be checked.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/WakeEvent.h"
#include "platform/foundation/Bytes.h"
#include "tools/SimulatedCameraSensors.h"
#include "tools/SimulatedCameraStream.h"

namespace test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SimulatedRequest {
  std::string method;
  std::string target;                // as sent: "/camera/se?t=...&p=%01"
  std::string path;                  // the target before "?", still percent-encoded
  std::optional<std::string> query;  // after "?", still percent-encoded
  HeaderList headers;                // in the order sent; empty values kept
  platform::Bytes body;              // empty when the body was longer than the keep limit
  uint64_t bodyLength = 0;           // bytes of the body as sent
  std::string bodySHA1;              // lower-case hexadecimal SHA-1 of the body

  // Case-insensitive; none when the header was not sent.
  std::optional<std::string> header(std::string_view name) const;
  size_t headerCount(std::string_view name) const;
  // The query's items in order, names and values as sent (not decoded).
  std::vector<std::pair<std::string, std::optional<std::string>>> rawQueryItems() const;
  // The first item named `name`, decoded; none when absent.
  std::optional<std::string> queryValue(std::string_view name) const;
};

struct SimulatedResponse {
  enum class Delivery {
    Normal,
    Stall,           // held until releaseStalled(); closed unanswered if the simulator stops first
    DropConnection,  // the connection closes without any answer
    Slow,            // the body goes out in pieces of `pieceSize` bytes, `pieceDelay` apart
    Endless,         // no Content-Length; the body is sent again and again until the peer goes
  };

  int status = 200;
  HeaderList headers;  // Content-Length is added
  platform::Bytes body;
  Delivery delivery = Delivery::Normal;
  size_t pieceSize = 256;
  std::chrono::milliseconds pieceDelay{2};

  static SimulatedResponse json(std::string_view text, int status = 200);
  static SimulatedResponse bytes(platform::Bytes body, std::string_view contentType = "application/octet-stream",
                                 int status = 200);
  static SimulatedResponse text(std::string_view text, std::string_view contentType = "text/plain", int status = 200);
  static SimulatedResponse empty(int status);
  // A request with "Range: bytes=a-b" (or "a-") gets 206 and those bytes of a 200 answer's body,
  // 416 when the range starts past the end; other answers ignore Range.
  bool honoursRange = true;
  SimulatedResponse& with(Delivery how) {
    delivery = how;
    return *this;
  }
};

class CameraHTTPSimulator {
 public:
  using Handler = std::function<SimulatedResponse(const SimulatedRequest&)>;

  // Listens on 127.0.0.1 at `port`, or at one the system picks (0). Throws when it can't.
  explicit CameraHTTPSimulator(uint16_t port = 0);
  // Listens on `address` (dotted IPv4) instead: a camera on its own link, in a network namespace.
  CameraHTTPSimulator(const std::string& address, uint16_t port);
  ~CameraHTTPSimulator();
  CameraHTTPSimulator(const CameraHTTPSimulator&) = delete;
  CameraHTTPSimulator& operator=(const CameraHTTPSimulator&) = delete;

  // Serves the connections accepted from now on over TLS, with this certificate and its private
  // key (PEM files); false when OpenSSL refuses them.
  bool useTLS(const std::string& certificateFile, const std::string& privateKeyFile);
  // Writes a new self-signed certificate (PEM) and its key, as a camera makes for its secure
  // endpoint, with Debian's openssl program; false when it is missing or fails.
  static bool makeSelfSignedCertificate(const std::string& certificateFile, const std::string& privateKeyFile);

  uint16_t port() const { return port_; }
  static constexpr std::string_view host() { return "127.0.0.1"; }
  const std::string& address() const { return address_; }
  // "http://<address>:<port>"
  std::string baseURL() const;

  // Answers requests for exactly `path` (percent-encoded, without the query); replaces the
  // built-in answer.
  void route(std::string path, Handler handler);
  void respond(std::string path, SimulatedResponse response);
  // Answers every path that starts with `prefix` and has no exact route.
  void routePrefix(std::string prefix, Handler handler);

  // Bodies longer than `bytes` are not kept (see SimulatedRequest::body); unlimited at first.
  void setBodyKeepLimit(uint64_t bytes);

  // The access password the legacy paths expect in "t". A request without it or with another
  // value gets 403 and an empty body.
  void setLegacyPassword(std::string password);
  const std::string& legacyPassword() const { return legacyPassword_; }

  std::vector<SimulatedRequest> requests() const;
  size_t requestCount() const;
  void clearRequests();
  // Waits (real time, as a safety net only) until `count` requests have arrived.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // The most requests that were being answered at one moment.
  size_t maxConcurrentRequests() const { return maxInFlight_.load(); }

  size_t stalledCount() const;
  bool waitForStalled(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Answers every stalled request now.
  void releaseStalled();

  // The live stream: from now on "/zv/zvWebcam/STARTLTP" and "PREVIEWLTP" (with "res") start it
  // and "/zv/zvWebcam/STOP" stops it. Throws when its keep-alive port can't be had.
  SimulatedCameraStream& enableStream(SimulatedCameraStream::Settings settings);
  // None until enabled.
  SimulatedCameraStream* stream() const { return stream_.get(); }
  // The camera's BLE sensor side, which answers "/zv/zvControl/command/ble/..." (see
  // SimulatedCameraSensors).
  SimulatedCameraSensors& sensors() { return sensors_; }
  // The description the init command fetches ("/zv/zvControl"): the webcam command and the
  // webcam's resolution options.
  static std::string webcamCameraDescription();

  // The built-in legacy replies, also handy as fixtures.
  static platform::Bytes defaultCameraSettings();    // "/camera/se", 31 bytes
  static platform::Bytes defaultExtendedSettings();  // "/camera/sx", 54 bytes
  static platform::Bytes defaultMorvekStatus();      // "/morvek/se", 16 bytes

 private:
  void acceptLoop();
  void serve(int fd);
  void serveRequests(int fd);
  SimulatedResponse answer(const SimulatedRequest& request);
  SimulatedResponse builtIn(const SimulatedRequest& request);
  bool deliver(int fd, SimulatedResponse response);

  std::string address_;
  int listenFd_ = -1;
  platform::WakeEvent wake_;
  uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Handler, std::less<>> routes_;
  std::vector<std::pair<std::string, Handler>> prefixRoutes_;
  std::string legacyPassword_ = "zevezozor";
  uint64_t bodyKeepLimit_ = UINT64_MAX;
  std::vector<SimulatedRequest> requests_;
  size_t stalled_ = 0;
  uint64_t releaseGeneration_ = 0;
  bool stopping_ = false;
  std::set<int> clients_;
  void* tlsContext_ = nullptr;  // SSL_CTX*, under mutex_
  std::vector<std::thread> clientThreads_;

  SimulatedCameraSensors sensors_;  // thread-safe on its own
  std::unique_ptr<SimulatedCameraStream> stream_;  // set before requests that use it arrive
  std::atomic<size_t> inFlight_{0};
  std::atomic<size_t> maxInFlight_{0};
};

}  // namespace test_support
