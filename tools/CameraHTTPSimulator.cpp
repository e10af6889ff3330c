/*
 * Serves HTTP/1.1 on an IPv4 socket, in plain text or over TLS, with one thread accepting
 * connections and one more for each connection. A connection's thread parses a request, hashes its
 * body, finds the answer (exact route, prefix route, then the built-in camera replies), cuts it to
 * a requested range, records the request and delivers the answer in the manner the response asks
 * for. One mutex guards the routes, the recorded requests, the client sockets and the stall
 * counters, and one condition variable wakes both waiting tests and stalled deliveries.
 */
#include "tools/CameraHTTPSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/foundation/Digest.h"

namespace test_support {

namespace {

// Checked only when the buffer holds no complete head, and before the next read, so the buffer can
// pass this limit by up to one 16 KiB chunk.
constexpr size_t kMaxHead = 64 * 1024;

// Compares without regard to case, as HTTP header names need. The casts matter because tolower is
// undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Turns "%41" into "A". An incomplete or non-hexadecimal escape such as "%4" or "%zz" is copied as
// it stands, and "+" stays a plus sign.
std::string decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string_view reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The TLS session of the connection this thread serves (one thread per connection), if any.
thread_local SSL* connectionTLS = nullptr;

ssize_t sendSome(int fd, const char* data, size_t size) {
  // SSL_write takes its length as an int, so a very large body is capped at 1 GiB a call;
  // sendAll's loop sends the rest.
  if (connectionTLS) return SSL_write(connectionTLS, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
  // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE.
  return ::send(fd, data, size, MSG_NOSIGNAL);
}

ssize_t receiveSome(int fd, char* data, size_t size) {
  if (connectionTLS) return SSL_read(connectionTLS, data, static_cast<int>(size));
  return ::recv(fd, data, size, 0);
}

// Repeats after short writes until everything is out; false means the connection ended or failed,
// perhaps with part of the data already sent. A size of zero succeeds without touching the socket.
bool sendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = sendSome(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Buffered reads from one connection.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  // Up to and including "\r\n\r\n"; none when the peer closed or the head is too long.
  std::optional<std::string> readHead() {
    while (true) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Only the head leaves the buffer. Bytes that arrived with it are the start of the body or
        // the next request, and later reads take them first.
        std::string head = buffer_.substr(0, end + 4);
        buffer_.erase(0, end + 4);
        return head;
      }
      if (buffer_.size() > kMaxHead || !fill()) return std::nullopt;
    }
  }

  // Gives the line without its "\r\n"; an empty line is therefore an empty string, while none
  // means that the peer closed before a line was complete.
  std::optional<std::string> readLine() {
    while (true) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (!fill()) return std::nullopt;
    }
  }

  // `count` bytes, into `sink` a piece at a time.
  bool readExactly(uint64_t count, const std::function<void(const char*, size_t)>& sink) {
    while (count > 0) {
      if (buffer_.empty() && !fill()) return false;
      // Takes no more than `count`, so that bytes of a following request stay in the buffer. With
      // 10 bytes wanted and 16 buffered, the sink gets 10 and 6 remain.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer_.size()));
      sink(buffer_.data(), n);
      buffer_.erase(0, n);
      count -= n;
    }
    return true;
  }

 private:
  bool fill() {
    char chunk[16 * 1024];
    const ssize_t n = receiveSome(fd_, chunk, sizeof chunk);
    // The end of the stream and an error are treated alike: no more data will come.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
};

// The part of a whole answer that a "Range: bytes=first-[last]" request asks for.
SimulatedResponse withRange(SimulatedResponse response, const SimulatedRequest& request) {
  const auto range = request.header("Range");
  if (!range || !response.honoursRange || response.status != 200 || range->rfind("bytes=", 0) != 0) return response;
  const std::string spec = range->substr(6);
  const size_t dash = spec.find('-');
  if (dash == std::string::npos || dash == 0 || spec.find(',') != std::string::npos) return response;
  const uint64_t size = response.body.size();
  uint64_t first = 0;
  // The last valid index, which also serves as the default for an open range. The test for zero
  // keeps an empty body from wrapping round to a huge number.
  uint64_t last = size == 0 ? 0 : size - 1;
  try {
    first = std::stoull(spec.substr(0, dash));
    // An end past the body is cut back to its last byte: "bytes=90-500" of 100 bytes ends at 99.
    if (dash + 1 < spec.size()) last = std::min<uint64_t>(last, std::stoull(spec.substr(dash + 1)));
  } catch (const std::exception&) {
    return response;
  }
  // An empty body refuses every range that gets this far, since `first` is then at least `size`; a
  // reversed range such as "bytes=20-10" is refused too.
  if (first >= size || last < first) {
    SimulatedResponse refused = SimulatedResponse::empty(416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  response.status = 206;
  response.headers.emplace_back("Content-Range",
                                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  // `last` is inclusive and the iterator range is not, hence the added one.
  response.body = platform::Bytes(response.body.begin() + static_cast<std::ptrdiff_t>(first),
                                  response.body.begin() + static_cast<std::ptrdiff_t>(last + 1));
  return response;
}

// A length byte followed by the text: "SIMCAM" becomes 6 and its six characters. The length has to
// fit in one byte, so the text may have at most 255.
platform::Bytes legacyString(std::string_view text) {
  platform::Bytes out{static_cast<uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace

std::optional<std::string> SimulatedRequest::header(std::string_view name) const {
  // When a header is repeated, the first one counts; headerCount tells whether there were more.
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return std::nullopt;
}

size_t SimulatedRequest::headerCount(std::string_view name) const {
  return static_cast<size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); }));
}

std::vector<std::pair<std::string, std::optional<std::string>>> SimulatedRequest::rawQueryItems() const {
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  if (!query || query->empty()) return items;
  size_t start = 0;
  // Keeps the order, duplicates and escapes of the query. "a=1&b&" gives a with "1", b with no
  // value, and an empty name with no value for the part after the last "&". Only the first "=" of
  // a part separates, so "c=d=e" gives c with "d=e".
  while (true) {
    const size_t amp = query->find('&', start);
    const std::string part = query->substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t eq = part.find('=');
    if (eq == std::string::npos) {
      items.emplace_back(part, std::nullopt);
    } else {
      items.emplace_back(part.substr(0, eq), part.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return items;
}

std::optional<std::string> SimulatedRequest::queryValue(std::string_view name) const {
  for (const auto& [key, value] : rawQueryItems()) {
    // Decoding happens after the split, so an escaped "&" or "=" stays inside its name or value. A
    // name without "=" yields an empty string, which differs from the empty optional for an absent
    // name.
    if (decoded(key) == name) return value ? decoded(*value) : std::string();
  }
  return std::nullopt;
}

SimulatedResponse SimulatedResponse::json(std::string_view text, int status) {
  SimulatedResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = platform::Bytes(text.begin(), text.end());
  return r;
}

SimulatedResponse SimulatedResponse::bytes(platform::Bytes body, std::string_view contentType, int status) {
  SimulatedResponse r;
  r.status = status;
  if (!contentType.empty()) r.headers = {{"Content-Type", std::string(contentType)}};
  r.body = std::move(body);
  return r;
}

SimulatedResponse SimulatedResponse::text(std::string_view text, std::string_view contentType, int status) {
  return bytes(platform::Bytes(text.begin(), text.end()), contentType, status);
}

SimulatedResponse SimulatedResponse::empty(int status) {
  SimulatedResponse r;
  r.status = status;
  return r;
}

CameraHTTPSimulator::CameraHTTPSimulator(uint16_t port) : CameraHTTPSimulator(std::string(host()), port) {}

CameraHTTPSimulator::CameraHTTPSimulator(const std::string& bindAddress, uint16_t port) : address_(bindAddress) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("simulator: socket failed");
  // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1) {
    ::close(listenFd_);
    throw std::runtime_error("simulator: not an IPv4 address");
  }
  address.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("simulator: bind failed");
  }
  // With port 0 the kernel picks a free port; reading the bound address back gives the number that
  // baseURL() needs.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (wake_.fd() < 0) throw std::runtime_error("simulator: no wake event");
  // Started last, when the socket, the port and the wake event are ready for the thread, and no
  // later step can throw while it runs.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

CameraHTTPSimulator::~CameraHTTPSimulator() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting the sockets down ends reads and writes that client threads are blocked in. The
    // descriptors stay open here, since each client thread closes its own.
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  wake_.signal();
  // Once the accept thread has ended, nothing adds to clientThreads_ any more, so the swap below
  // gets every client thread.
  acceptThread_.join();
  {
    std::lock_guard lock(mutex_);
    threads.swap(clientThreads_);
  }
  // Joined without the mutex, because a client thread has to take it to remove its socket before
  // it can end.
  for (auto& t : threads) t.join();
  ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

std::string CameraHTTPSimulator::baseURL() const { return "http://" + address_ + ":" + std::to_string(port_); }

void CameraHTTPSimulator::route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A second handler for the same path replaces the first.
  routes_[std::move(path)] = std::move(handler);
}

void CameraHTTPSimulator::respond(std::string path, SimulatedResponse response) {
  route(std::move(path), [response](const SimulatedRequest&) { return response; });
}

void CameraHTTPSimulator::routePrefix(std::string prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  // Prefixes are tried in the order they were added and the first match wins, so a longer prefix
  // has to be added before a shorter one that covers it.
  prefixRoutes_.emplace_back(std::move(prefix), std::move(handler));
}

void CameraHTTPSimulator::setBodyKeepLimit(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  bodyKeepLimit_ = bytes;
}

void CameraHTTPSimulator::setLegacyPassword(std::string password) {
  std::lock_guard lock(mutex_);
  legacyPassword_ = std::move(password);
}

std::vector<SimulatedRequest> CameraHTTPSimulator::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t CameraHTTPSimulator::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void CameraHTTPSimulator::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool CameraHTTPSimulator::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts the requests recorded since the last clearRequests(), not those since the start; false
  // when the time runs out first.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

size_t CameraHTTPSimulator::stalledCount() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

bool CameraHTTPSimulator::waitForStalled(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return stalled_ >= count; });
}

void CameraHTTPSimulator::releaseStalled() {
  {
    std::lock_guard lock(mutex_);
    // A generation rather than a flag: it frees the deliveries stalled at this moment, and one
    // that stalls later waits for the next release.
    ++releaseGeneration_;
  }
  changed_.notify_all();
}

void CameraHTTPSimulator::acceptLoop() {
  while (true) {
    if (!wake_.waitFor(listenFd_)) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, for example when the client has already gone, costs only that connection;
    // the loop goes back to waiting.
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    // Checked under the mutex that the destructor holds when it shuts the clients down. A socket
    // added after that would never be shut down, and joining its thread could wait without end.
    if (stopping_) {
      ::close(fd);
      return;
    }
    clients_.insert(fd);
    clientThreads_.emplace_back([this, fd] { serve(fd); });
  }
}

bool CameraHTTPSimulator::useTLS(const std::string& certificateFile, const std::string& privateKeyFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_file(context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    // The context set before, if any, stays in use after a failure. SSL_CTX_free accepts null, so
    // a context that was never made needs no case of its own.
    SSL_CTX_free(context);
    return false;
  }
  std::lock_guard lock(mutex_);
  // OpenSSL counts references, and each open session holds one to its context, so connections
  // already running keep the old one; later connections get the new one.
  SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
  tlsContext_ = context;
  return true;
}

bool CameraHTTPSimulator::makeSelfSignedCertificate(const std::string& certificateFile,
                                                    const std::string& privateKeyFile) {
  auto quoted = [](const std::string& path) {
    std::string text = "'";
    // Inside single quotes the shell takes everything literally except a single quote, which has
    // to close the quoting, be escaped and open it again: a'b becomes 'a'\''b'.
    for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
  };
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=camera -keyout " +
      quoted(privateKeyFile) + " -out " + quoted(certificateFile) + " >/dev/null 2>&1";
  // Zero only when the openssl command was found and succeeded, since its output is discarded.
  return std::system(command.c_str()) == 0;
}

void CameraHTTPSimulator::serve(int fd) {
  // TLS writes go through write(), which raises SIGPIPE when the client has hung up: keep it
  // pending on this thread (it goes with the thread) rather than let it end the test process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL* tls = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Read under the mutex, because useTLS may swap the context while connections are being
    // accepted. Without a context the connection is served as plain HTTP.
    if (tlsContext_) tls = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
  }
  if (tls) {
    SSL_set_fd(tls, fd);
    // A client that refuses the certificate ends the connection here.
    if (SSL_accept(tls) == 1) connectionTLS = tls;
  }
  // connectionTLS is set only by a completed handshake, so a failed one skips the requests and
  // goes straight to the clean-up.
  if (!tls || connectionTLS) serveRequests(fd);
  if (tls) {
    // The closing message belongs to an established session, so it is sent only after a successful
    // handshake.
    if (connectionTLS) SSL_shutdown(tls);
    SSL_free(tls);
    connectionTLS = nullptr;
  }
  // Removing and closing under one lock keeps the destructor from shutting down a descriptor
  // number that is already closed and perhaps reused.
  std::lock_guard lock(mutex_);
  clients_.erase(fd);
  ::close(fd);
}

void CameraHTTPSimulator::serveRequests(int fd) {
  // One reader for the whole connection, since it may already hold the start of the next request
  // when a client sends several in a row.
  Reader reader(fd);
  while (true) {
    auto head = reader.readHead();
    if (!head) break;
    SimulatedRequest request;
    // Request line.
    const size_t lineEnd = head->find("\r\n");
    const std::string requestLine = head->substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // For "GET /a?x=1 HTTP/1.1" the two spaces enclose the target "/a?x=1". With no space, or a
    // single one, the line lacks a part and the connection ends without an answer.
    if (sp1 == std::string::npos || sp2 == sp1) break;
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t question = request.target.find('?');
    // Without a "?" the position is npos and the whole target is the path. "/a?" gives an empty
    // query, which stays distinct from no query at all.
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    // Headers, empty values included.
    size_t start = lineEnd + 2;
    while (start < head->size()) {
      const size_t end = head->find("\r\n", start);
      // The blank line that ends the head gives end == start. A line without a colon is skipped
      // and parsing goes on.
      if (end == start || end == std::string::npos) break;
      const std::string line = head->substr(start, end - start);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
      start = end + 2;
    }
    // Body.
    if (auto expect = request.header("Expect"); expect && sameName(*expect, "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      sendAll(fd, kContinue.data(), kContinue.size());
    }
    bool bodyOK = true;
    uint64_t keepLimit = 0;
    {
      std::lock_guard lock(mutex_);
      keepLimit = bodyKeepLimit_;
    }
    platform::Sha1 digest;
    bool kept = true;
    // Hash and length always cover the whole body, even when its bytes are not kept. With a limit
    // of 10 and two pieces of 8, the first is stored; the second brings the length to 16, the
    // stored bytes are dropped, and `body` stays empty with a bodyLength of 16.
    const auto sink = [&](const char* data, size_t size) {
      const auto bytes = reinterpret_cast<const uint8_t*>(data);
      digest.update(platform::ByteView(bytes, size));
      request.bodyLength += size;
      if (kept && request.bodyLength > keepLimit) {
        kept = false;
        // Swapping with an empty temporary gives the memory back, which clear() would not have to
        // do.
        platform::Bytes().swap(request.body);
      }
      if (kept) request.body.insert(request.body.end(), bytes, bytes + size);
    };
    if (auto encoding = request.header("Transfer-Encoding"); encoding && sameName(*encoding, "chunked")) {
      while (bodyOK) {
        auto sizeLine = reader.readLine();
        if (!sizeLine) {
          bodyOK = false;
          break;
        }
        // The size is hexadecimal, and parsing stops at the first other character, so "1a;x" is a
        // chunk of 26 bytes.
        const size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) {
          reader.readLine();
          break;
        }
        // Each chunk is followed by a line end of its own, which has to be consumed before the
        // next size line.
        bodyOK = reader.readExactly(size, sink) && reader.readLine().has_value();
      }
    } else if (auto length = request.header("Content-Length")) {
      bodyOK = reader.readExactly(std::stoull(*length), sink);
    }
    if (!bodyOK) break;
    const auto sha1 = digest.finish();
    request.bodySHA1 = platform::hexString(sha1);

    const size_t now = ++inFlight_;
    size_t seen = maxInFlight_.load();
    // Raises the maximum without a lock. A failed exchange loads the current value into `seen`:
    // with now = 3 and seen = 2, another thread storing 4 makes the exchange fail, seen becomes 4
    // and the loop ends.
    while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
    }
    SimulatedResponse response = withRange(answer(request), request);
    {
      std::lock_guard lock(mutex_);
      // Recorded after the handler has run but before delivery, so a test can wait for a request
      // whose answer stalls or is dropped, while a handler does not yet find its own request in
      // the list.
      requests_.push_back(request);
    }
    changed_.notify_all();
    const bool keepOpen = deliver(fd, std::move(response));
    // Lowered only when delivery is over, so a stalled or slow answer still counts as in flight.
    --inFlight_;
    auto connection = request.header("Connection");
    if (!keepOpen || (connection && sameName(*connection, "close"))) break;
  }
}

SimulatedResponse CameraHTTPSimulator::answer(const SimulatedRequest& request) {
  // Copied under the mutex and called after it is released, so that a handler can call the
  // simulator's own methods, which lock the same mutex, and slow handlers do not hold up other
  // connections.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = routes_.find(request.path); it != routes_.end()) {
      handler = it->second;
    } else {
      for (const auto& [prefix, prefixHandler] : prefixRoutes_) {
        if (request.path.rfind(prefix, 0) == 0) {
          handler = prefixHandler;
          break;
        }
      }
    }
  }
  return handler ? handler(request) : builtIn(request);
}

bool CameraHTTPSimulator::deliver(int fd, SimulatedResponse response) {
  using Delivery = SimulatedResponse::Delivery;
  // False tells serveRequests to close the connection; here not a single byte of the answer has
  // been sent.
  if (response.delivery == Delivery::DropConnection) return false;
  if (response.delivery == Delivery::Stall) {
    std::unique_lock lock(mutex_);
    const uint64_t generation = releaseGeneration_;
    ++stalled_;
    changed_.notify_all();
    // The condition variable is shared with the waits for requests, so most wake-ups mean nothing
    // here. Only a changed generation or the shutdown ends the stall; after a release the answer
    // is sent whole, in the normal way.
    changed_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
    --stalled_;
    if (stopping_) return false;
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  if (response.delivery == Delivery::Endless) {
    // Framed by the connection's end, which never comes while the peer reads.
    head += "Connection: close\r\n\r\n";
    if (!sendAll(fd, head.data(), head.size())) return false;
    // The body is sent again and again until a write fails, so it must not be empty: sending
    // nothing always succeeds and would never notice that the peer has gone.
    if (response.body.empty()) response.body.assign(4096, 'z');
    while (sendAll(fd, response.body.data(), response.body.size())) {
    }
    return false;
  }
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
  if (!sendAll(fd, head.data(), head.size())) return false;
  if (response.delivery != Delivery::Slow) return sendAll(fd, response.body.data(), response.body.size());
  // A piece size of zero would never advance the offset. A body of 10 bytes in pieces of 4 goes
  // out as 4, 4 and 2, with a delay before the second and the third.
  const size_t piece = std::max<size_t>(1, response.pieceSize);
  for (size_t offset = 0; offset < response.body.size(); offset += piece) {
    if (offset > 0) std::this_thread::sleep_for(response.pieceDelay);
    if (!sendAll(fd, response.body.data() + offset, std::min(piece, response.body.size() - offset))) return false;
  }
  return true;
}

SimulatedResponse CameraHTTPSimulator::builtIn(const SimulatedRequest& request) {
  const std::string& path = request.path;
  const bool legacy = path.rfind("/camera/", 0) == 0 || path.rfind("/morvek/", 0) == 0;
  if (legacy) {
    std::string password;
    {
      std::lock_guard lock(mutex_);
      password = legacyPassword_;
    }
    // A request without "t" gives an empty optional, which equals no string, so it is refused even
    // when the password is empty.
    if (request.queryValue("t") != password) return SimulatedResponse::empty(403);
    if (path == "/camera/se") return SimulatedResponse::bytes(defaultCameraSettings());
    if (path == "/camera/sx") return SimulatedResponse::bytes(defaultExtendedSettings());
    if (path == "/morvek/se") return SimulatedResponse::bytes(defaultMorvekStatus());
    if (path == "/morvek/sd") {
      // A zero byte, then the password with its length in front: "abc" is answered with 0, 3, 'a',
      // 'b', 'c'.
      platform::Bytes reply{0};
      const auto text = legacyString(password);
      reply.insert(reply.end(), text.begin(), text.end());
      return SimulatedResponse::bytes(reply);
    }
    if (path == "/camera/cv") {
      platform::Bytes reply{0, 1, 19};
      for (auto part : {legacyString("ZV1.02.03"), legacyString("ZELVO-SIM")}) reply.insert(reply.end(), part.begin(), part.end());
      return SimulatedResponse::bytes(reply);
    }
    if (path == "/camera/cc") return SimulatedResponse::bytes({0, 0, 0x03});
    if (path == "/morvek/cv") {
      platform::Bytes reply{0, 4, 7, 0x12, 0x34, 1, 0, 2, 4, 1, 2, 3, 0x04, 0x41, 0x69, 0x0A, 0xBC, 0x0D};
      const auto ssid = legacyString("SIMCAM");
      reply.insert(reply.end(), ssid.begin(), ssid.end());
      return SimulatedResponse::bytes(reply);
    }
    // Any other legacy path with the right password is acknowledged with a single zero byte.
    return SimulatedResponse::bytes({0});
  }
  if (path == "/zv/zvControl/status") {
    // A camera with its stream on says its system is ready and streaming is supported, so that the
    // command gate lets the webcam and the keep-alive through.
    if (stream_) {
      return SimulatedResponse::json(
          R"({"status":{"1":0,"2":4,"8":0,"55":1,"69":1,"82":1,"104":1},"settings":{"2":9,"3":1,"47":7}})");
    }
    return SimulatedResponse::json(R"({"status":{"1":0,"2":4,"8":0,"69":1,"104":1},"settings":{"2":9,"3":1}})");
  }
  if (path == "/zv/zvControl") return SimulatedResponse::json(webcamCameraDescription());
  if (path == "/zv/zvControl/info") {
    return SimulatedResponse::json(
        R"({"info":{"model_number":21,"model_name":"SIMCAM","firmware_version":"ZV21.01.01.10.00","serial_number":"C3461324698765","ap_mac":"0441690abc0d","ap_ssid":"SIMCAM"}})");
  }
  if (path.rfind("/zv/zvWebcam/", 0) == 0) {
    if (stream_) {
      const std::string command = path.substr(std::string_view("/zv/zvWebcam/").size());
      // Only these commands and STOP touch the stream; others, and every command while no stream
      // is enabled, just get the success reply below.
      if (command == "STARTLTP" || command == "PREVIEWLTP") {
        uint64_t resolution = 0;
        // A missing resolution, or one that does not start with a number, is passed on as 0, and
        // the stream decides whether it can start with that.
        if (const auto res = request.queryValue("res")) resolution = std::strtoull(res->c_str(), nullptr, 10);
        if (!stream_->start(resolution)) return SimulatedResponse::json(R"({"status":1,"error":1})", 500);
      } else if (command == "STOP") {
        stream_->stop();
      }
    }
    return SimulatedResponse::json(R"({"status":2,"error":0})");
  }
  // Has to come before the general "/zv/zvControl/" case, which also matches these paths and would
  // answer them with an empty object.
  if (constexpr std::string_view sensorPrefix = "/zv/zvControl/command/ble/"; path.rfind(sensorPrefix, 0) == 0) {
    const auto reply = sensors_.answer(
        std::string_view(path).substr(sensorPrefix.size()),
        [&request](std::string_view name) { return request.queryValue(name); });
    return SimulatedResponse::json(reply.json, reply.status);
  }
  if (path.rfind("/zv/zvControl/", 0) == 0) return SimulatedResponse::json("{}");
  if (path == "/zv/zvMediaList") return SimulatedResponse::json(R"({"id":"1","media":[]})");
  return SimulatedResponse::empty(404);
}

std::string CameraHTTPSimulator::webcamCameraDescription() {
  // Setting 47 is the webcam's window size, in the protocol's codes: 4 (480 lines), 7 (720), 12 (1080).
  return R"({
  "schema_version": 5,
  "info": {"model_number": 21, "model_name": "SIMCAM", "firmware_version": "ZV21.01.01.10.00",
           "serial_number": "SIM0000000001", "required_networks": ["WIFI"]},
  "modes": [],
  "commands": [{"key": "ZVCAMERA_WEBCAM", "network_types": ["WIFI"]},
               {"key": "ZVCAMERA_SET_DATE_AND_TIME_ID", "network_types": ["WIFI"]},
               {"key": "ZVCAMERA_ANALYTICS_SET_CLIENT_INFO", "network_types": ["WIFI"]}],
  "settings": [{"id": 47, "options": [{"value": 4}, {"value": 7}, {"value": 12}]}],
  "filters": [], "display_hints": []
})";
}

SimulatedCameraStream& CameraHTTPSimulator::enableStream(SimulatedCameraStream::Settings settings) {
  // Calling this again destroys the previous stream, and with it the object that an earlier
  // returned reference names.
  stream_ = std::make_unique<SimulatedCameraStream>(std::move(settings));
  return *stream_;
}

platform::Bytes CameraHTTPSimulator::defaultCameraSettings() {
  platform::Bytes reply(31, 0);
  reply[1] = 0;    // video mode
  reply[9] = 9;    // video resolution
  reply[19] = 3;   // battery level
  reply[22] = 10;  // photos remaining
  return reply;
}

platform::Bytes CameraHTTPSimulator::defaultExtendedSettings() {
  platform::Bytes reply = defaultCameraSettings();
  // Starts with the 31 bytes of the basic settings and pads with zeros to 54; the offsets set
  // below exist only after this.
  reply.resize(54, 0);
  reply[50] = 12;  // video resolution
  reply[51] = 5;   // frame rate
  return reply;
}

platform::Bytes CameraHTTPSimulator::defaultMorvekStatus() {
  // Sixteen bytes, offsets 0 to 15; those not set below stay zero.
  platform::Bytes reply(16, 0);
  reply[1] = 3;   // battery level
  reply[9] = 1;   // camera powered on
  reply[11] = 1;  // camera ready
  reply[13] = 1;  // camera protocol
  reply[14] = 1;  // camera attached
  return reply;
}

}  // namespace test_support
