/*
 * Runs HTTP, HTTPS and file transfers through one libcurl multi handle owned by one thread.
 * Callers on other threads queue closures with post(), and run() executes them between rounds of
 * libcurl work. begin() turns a task into a Transfer, libcurl's callbacks fill it, and complete()
 * or abort() hands it to finishTransfer(), which gives the task its result. The map of transfers
 * has no lock because it is touched on the transfer thread alone, while the work queue and the
 * accepting and stopping flags are shared under mutex_. A clean stop needs shutdown() first: the
 * thread ends after the queue and the map are both empty.
 */
#include "platform/net/URLSessionEngine.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRedaction.h"

namespace platform {

namespace {

// Global libcurl set-up must not race with itself, so engines created on several threads at once
// share this single call.
void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool verboseFromEnvironment() {
  const char* value = std::getenv("ZELVO_CURL_VERBOSE");
  return value && std::strcmp(value, "1") == 0;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The back also loses CR and LF because libcurl passes header lines with their line ending: "
  // 42\r\n" becomes "42".
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// RFC 9110 tokens: methods and header names.
bool isToken(std::string_view text) {
  static constexpr std::string_view kPunctuation = "!#$%&'*+-.^_`|~";
  // Empty text is no token, and neither is text with a space, so a method such as "GET /x" is
  // refused in begin(). The cast matters: isalnum is undefined for a negative char, which a byte
  // above 127 may be.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kPunctuation.find(c) != std::string_view::npos;
  });
}

// A value may not end the header line early.
bool isFieldValue(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// The header lines to send: the session's extra headers that the request does not set itself,
// then the request's own. An empty value is sent as "Name:" (curl's "Name;" form). A header that
// would break the request's framing is left out.
curl_slist* headerList(const URLRequest& request, const HTTPHeaderFields& additional) {
  // The caller owns the returned list; begin() stores it in the Transfer, whose destructor frees
  // it.
  curl_slist* list = nullptr;
  auto append = [&list](const std::string& name, const std::string& value) {
    if (!isToken(name) || !isFieldValue(value)) return;
    // curl reads "Accept:" as an order to drop that header, so an empty value needs the semicolon
    // form to be sent at all. The "Expect:" line further down relies on that dropping.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  };
  for (const auto& [name, value] : additional) {
    if (!request.valueForHTTPHeaderField(name)) append(name, value);
  }
  for (const auto& [name, value] : request.allHTTPHeaderFields()) append(name, value);
  // No "Expect: 100-continue" round trip before a body, unless the request asks for one.
  if (!request.valueForHTTPHeaderField("Expect")) list = curl_slist_append(list, "Expect:");
  return list;
}

}  // namespace

// The state of one running request, owned by transfers_ and used on the transfer thread. libcurl
// keeps raw pointers to it as callback data, so it has to stay at one heap address; moving the
// unique_ptr into the map leaves that address alone.
struct URLSessionEngine::Transfer {
  URLSessionEngine* engine = nullptr;
  // Keeps the task alive, and with it the request, body and certificate check that the callbacks
  // read by pointer or reference.
  URLSessionTaskPtr task;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connectTo = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  Bytes received;
  FILE* downloadFile = nullptr;
  std::filesystem::path downloadPath;
  // The most the download may write: the size its task expects, else the reply's Content-Length
  // (when not content-encoded, as that counts the encoded bytes), else the session's ceiling.
  int64_t clientExpectsToReceive = URLSessionTask::kTransferSizeUnknown;
  bool contentEncoded = false;
  // The reply's status is not a success: its body is not the file asked for.
  bool badStatus = false;
  // This flag and the two after it record why a callback stopped the transfer. libcurl reports
  // just a general failure then, and complete() uses the flags to choose the precise error code.
  bool writeFailed = false;
  bool readFailed = false;
  bool tooLarge = false;
  // Zero means no deadline is scheduled on the configuration's clock; timeoutToken follows the
  // same rule.
  Clock::Token deadlineToken = 0;

  // Borrowed from the task's body or its request, so it is valid as long as the task is held here.
  const Bytes* uploadBytes = nullptr;
  FILE* uploadFile = nullptr;
  // A streamed body, read in the pieces curl asks for; the task's request keeps the stream.
  std::unique_ptr<HTTPBodyStream::Reader> uploadStream;
  // Position in uploadBytes alone; files and streams keep their own. It stays at or below the
  // body's size, which onRead's subtraction depends on.
  size_t uploadOffset = 0;
  int64_t uploadSize = URLSessionTask::kTransferSizeUnknown;

  HTTPHeaderFields responseHeaders;
  bool paused = false;

  // The idle limit. With a timeoutClock, checkTimeout() compares it with the time since
  // lastActivity; otherwise libcurl measures the silence.
  Clock::Duration timeout{0};
  Clock::Token timeoutToken = 0;
  Clock::TimePoint lastActivity{};

  int64_t sent = 0;
  // Counts body bytes accepted so far, for downloads as well, where received stays empty.
  int64_t received_count = 0;
  int64_t expectedToReceive = URLSessionTask::kTransferSizeUnknown;

  // The easy handle goes first because it still points at the two lists. It must already be out of
  // the multi handle, which finishTransfer() sees to; a transfer dropped early in begin() was not
  // yet added.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (connectTo) curl_slist_free_all(connectTo);
    if (downloadFile) std::fclose(downloadFile);
    if (uploadFile) std::fclose(uploadFile);
  }

  void reportCounters() {
    task->setCounters(sent, uploadSize, received_count, expectedToReceive);
  }

  bool isHTTP() const {
    const std::string scheme = task->originalRequest().url().scheme();
    return scheme == "http" || scheme == "https";
  }

  // A file URL has no status to judge, so it does not count as an error. For HTTP anything outside
  // 200 to 299 does: 206 passes, 304 and 404 do not.
  bool hasErrorStatus() const {
    if (!isHTTP()) return false;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status < 200 || status > 299;
  }

  // The first known bound wins, and a negative size counts as unknown. If the task expects 500
  // bytes and the reply announces 800, the limit is 500; with no expectation it is 800, or the
  // ceiling when the reply is content-encoded. An expected size of 0 is a real bound and admits no
  // byte.
  uint64_t downloadLimit(uint64_t ceiling) const {
    if (clientExpectsToReceive >= 0) return static_cast<uint64_t>(clientExpectsToReceive);
    if (expectedToReceive >= 0 && !contentEncoded) return static_cast<uint64_t>(expectedToReceive);
    return ceiling;
  }
};

std::shared_ptr<URLSessionEngine> URLSessionEngine::create(URLSessionConfiguration configuration) {
  initializeCurlOnce();
  auto engine = std::shared_ptr<URLSessionEngine>(new URLSessionEngine(std::move(configuration)));
  // The thread keeps the engine alive until it has stopped.
  engine->thread_ = std::thread([self = engine] { self->run(); });
  return engine;
}

URLSessionEngine::URLSessionEngine(URLSessionConfiguration configuration)
    : configuration_(std::move(configuration)), verbose_(configuration_.verbose || verboseFromEnvironment()) {
  multi_ = curl_multi_init();
  // Transfers above this number for one host wait inside libcurl for a connection. Zero or less
  // leaves libcurl's own setting in place.
  if (configuration_.httpMaximumConnectionsPerHost > 0) {
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(configuration_.httpMaximumConnectionsPerHost));
  }
}

URLSessionEngine::~URLSessionEngine() {
  if (thread_.joinable()) {
    // The thread holds a reference to the engine, so the last one may be released on that very
    // thread. A thread cannot join itself, hence the detach; run() has returned by then, so the
    // multi handle is free to be cleaned up.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void URLSessionEngine::setChallengeHandler(ChallengeHandler handler) {
  std::lock_guard lock(mutex_);
  challengeHandler_ = std::move(handler);
}

// Errors made in this engine take their URL from here, so the configured query items are replaced
// before the URL reaches a caller.
ErrorPtr URLSessionEngine::errorFor(int64_t code, const URL& url) const {
  return makeURLError(code, redactQueryItems(url.absoluteString(), configuration_.redactedQueryItems));
}

// Queues work for the transfer thread. False means the thread has stopped and the work will not
// run, so a caller starting a task must finish it itself. stopped_ is set under the same lock that
// finds the queue empty, so work accepted here is not lost.
bool URLSessionEngine::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    work_.push_back(std::move(work));
  }
  // Ends the poll in run() early; without it new work could wait up to a second. curl_multi_wakeup
  // may be called from a thread other than the one driving the handle, and a wake-up sent before
  // the poll begins still counts.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return true;
}

// Asks the challenge handler first for HTTPS when one is set, and otherwise queues begin()
// directly. The task is known to libcurl only after begin() has run.
void URLSessionEngine::start(const URLSessionTaskPtr& task) {
  ChallengeHandler challenge;
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) {
      task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorCancelled, task->originalRequest().url()));
      return;
    }
    // Copied so that it can be called without the lock: a handler that answers at once leads
    // straight into post(), which takes mutex_ again.
    challenge = challengeHandler_;
  }
  const URL& url = task->originalRequest().url();
  if (challenge && url.scheme() == "https") {
    URLAuthenticationChallenge question;
    question.protectionSpace.host = url.host();
    question.protectionSpace.port = url.port().value_or(443);
    question.protectionSpace.protocol = "https";
    question.protectionSpace.authenticationMethod = std::string(kURLAuthenticationMethodServerTrust);
    // A weak reference, so that a challenge still waiting for its answer does not keep the engine
    // alive.
    std::weak_ptr<URLSessionEngine> weak = shared_from_this();
    challenge(question, [weak, task](URLSessionAuthChallengeDisposition disposition, std::optional<URLCredential> credential) {
      auto self = weak.lock();
      if (!self) return;
      if (disposition == URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge) {
        self->cancel(task);
        return;
      }
      // Trust needs both the UseCredential answer and a credential with trustsServer set. Other
      // answers that get this far begin the task with trust false, which leaves libcurl's
      // certificate checks on.
      const bool trust = disposition == URLSessionAuthChallengeDisposition::UseCredential && credential &&
                         credential->trustsServer;
      if (!self->post([self, task, trust] { self->begin(task, trust); })) {
        task->finish(std::nullopt, std::nullopt, nullptr, self->errorFor(kURLErrorCancelled, task->originalRequest().url()));
      }
    });
    return;
  }
  auto self = shared_from_this();
  if (!post([self, task] { self->begin(task, false); })) {
    task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorCancelled, url));
  }
}

void URLSessionEngine::cancel(const URLSessionTaskPtr& task) {
  auto self = shared_from_this();
  const bool posted = post([self, task] {
    if (self->transfers_.count(task->taskIdentifier())) {
      self->abort(task->taskIdentifier(), kURLErrorCancelled);
    } else {
      // Not begun yet (a challenge is pending, or the start is queued behind this): it never will.
      task->finish(std::nullopt, std::nullopt, nullptr, self->errorFor(kURLErrorCancelled, task->originalRequest().url()));
    }
  });
  if (!posted) task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorCancelled, task->originalRequest().url()));
}

// Takes effect when the transfer thread reaches the closure, so a few more bytes may arrive after
// the call returns. Pausing twice changes nothing.
void URLSessionEngine::pause(const URLSessionTaskPtr& task) {
  auto self = shared_from_this();
  post([self, id = task->taskIdentifier()] {
    auto it = self->transfers_.find(id);
    if (it == self->transfers_.end() || it->second->paused) return;
    it->second->paused = true;
    curl_easy_pause(it->second->easy, CURLPAUSE_ALL);
  });
}

void URLSessionEngine::unpause(const URLSessionTaskPtr& task) {
  auto self = shared_from_this();
  post([self, id = task->taskIdentifier()] {
    auto it = self->transfers_.find(id);
    if (it == self->transfers_.end() || !it->second->paused) return;
    // Cleared before the resume call because libcurl may deliver held-back data from inside
    // curl_easy_pause. Activity is noted as well, so the time spent paused is not taken for
    // silence.
    it->second->paused = false;
    self->noteActivity(*it->second);
    curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
  });
}

// Refuses new tasks at once, but asks the thread to stop through the queue, so that starts queued
// earlier are handled first. Just the first call counts: a later one returns without keeping its
// whenIdle or its choice to cancel.
void URLSessionEngine::shutdown(bool cancelTransfers, std::function<void()> whenIdle) {
  auto self = shared_from_this();
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return;
    accepting_ = false;
    whenIdle_ = std::move(whenIdle);
  }
  post([self, cancelTransfers] {
    if (cancelTransfers) {
      std::vector<uint64_t> ids;
      // The identifiers are copied first because abort() erases from the map, which would
      // invalidate the iterator of a loop over it.
      for (const auto& entry : self->transfers_) ids.push_back(entry.first);
      for (uint64_t id : ids) self->abort(id, kURLErrorCancelled);
    }
    std::lock_guard lock(self->mutex_);
    self->stopRequested_ = true;
  });
}

void URLSessionEngine::waitUntilStopped() {
  // Two threads may close the same session at once; one joins, the other waits for it here.
  std::lock_guard lock(joinMutex_);
  // On the transfer thread this returns at once, since joining itself could not succeed. After one
  // join the thread is no longer joinable, so further calls fall through.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Builds the Transfer, configures its easy handle and gives both over to the map and the multi
// handle. It runs on the transfer thread. A failure on the way finishes the task and returns, and
// the Transfer's destructor releases whatever was opened so far.
void URLSessionEngine::begin(const URLSessionTaskPtr& task, bool trustServer) {
  // The task may have been cancelled while its challenge was pending or its start was queued.
  if (task->state() == URLSessionTaskState::Completed) return;
  {
    std::lock_guard lock(mutex_);
    // Catches a challenge answered after the stop request. While shutdown's closure is still
    // queued stopRequested_ is false, so starts ahead of it go through.
    if (!accepting_ && stopRequested_) {
      task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorCancelled, task->originalRequest().url()));
      return;
    }
  }
  const URLRequest& request = task->originalRequest();
  if (!isToken(request.httpMethod())) {
    task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorBadURL, request.url()));
    return;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->engine = this;
  transfer->task = task;
  transfer->easy = curl_easy_init();
  CURL* easy = transfer->easy;
  Transfer* raw = transfer.get();

  // Bodies: from memory or from a file.
  if (task->body_.file) {
    // The first body found is used: the task's file, then the task's bytes, then the request's
    // bytes, then the request's stream.
    transfer->uploadFile = std::fopen(task->body_.file->c_str(), "rb");
    if (!transfer->uploadFile) {
      task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorFileDoesNotExist, request.url()));
      return;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(*task->body_.file, ec);
    transfer->uploadSize = ec ? 0 : static_cast<int64_t>(size);
  } else if (task->body_.bytes) {
    transfer->uploadBytes = &*task->body_.bytes;
  } else if (request.httpBody()) {
    transfer->uploadBytes = &*request.httpBody();
  } else if (request.httpBodyStream()) {
    transfer->uploadStream = request.httpBodyStream()->open();
    transfer->uploadSize = static_cast<int64_t>(request.httpBodyStream()->length());
  }
  if (transfer->uploadBytes) transfer->uploadSize = static_cast<int64_t>(transfer->uploadBytes->size());

  if (task->kind() == URLSessionTaskKind::Download) {
    std::string pattern = (FileManager::temporaryDirectory() / "download-XXXXXX").string();
    // mkstemp creates the file and writes its real name over the X's in pattern, which is why
    // pattern serves as the download path afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0 || !(transfer->downloadFile = fdopen(fd, "wb"))) {
      if (fd >= 0) ::close(fd);
      task->finish(std::nullopt, std::nullopt, nullptr, errorFor(kURLErrorCannotCreateFile, request.url()));
      return;
    }
    transfer->downloadPath = pattern;
    transfer->clientExpectsToReceive = task->countOfBytesClientExpectsToReceive();
  }

  curl_easy_setopt(easy, CURLOPT_URL, request.url().absoluteString().c_str());
  // run() gets back from a finished easy handle to its Transfer through this pointer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, raw);
  // Without this libcurl may use signals for its time-outs, which does not suit a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A 3xx reply is delivered as the answer, or fails a download as a bad status.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLSessionEngine::onWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLSessionEngine::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLSessionEngine::onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, raw);
  if (trustServer) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (request.serverCertificateCheck() && request.url().scheme() == "https") {
    // The request's check is the verification: it runs in the handshake, on a connection of this
    // request's own, so that no connection verified by other means is reused for it.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // No resumed session either: a resumed handshake would skip the check.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &URLSessionEngine::onSSLContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, raw);
  }
  if (verbose_) {
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &URLSessionEngine::onDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, raw);
  }

  // Method and body.
  const std::string& method = request.httpMethod();
  if (transfer->uploadBytes || transfer->uploadFile || transfer->uploadStream) {
    // The POST option makes libcurl send a body through onRead, whatever the method. CUSTOMREQUEST
    // then changes just the method's name, so a PUT with 10 bytes goes out as PUT with a
    // Content-Length of 10.
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->uploadSize));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &URLSessionEngine::onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, raw);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &URLSessionEngine::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, raw);
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    // Tells libcurl to expect no body; a HEAD reply may announce a Content-Length for bytes that
    // do not follow.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // A POST without a body needs its zero length stated, or libcurl would read one through its
    // read callback, by default from standard input. The size comes before COPYPOSTFIELDS because
    // that option uses it to know how much to copy.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  transfer->headers = headerList(request, configuration_.httpAdditionalHeaders);
  // libcurl keeps the pointer and does not copy the list, so the Transfer holds it until the
  // handle is gone. The same goes for connectTo.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  for (const auto& entry : configuration_.connectTo) transfer->connectTo = curl_slist_append(transfer->connectTo, entry.c_str());
  if (transfer->connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer->connectTo);

  // Time-out: seconds without a byte moving.
  const double seconds =
      request.timeoutInterval() > 0 ? request.timeoutInterval() : configuration_.timeoutIntervalForRequest;
  if (seconds > 0) {
    transfer->timeout = secondsToDuration(seconds);
    if (configuration_.timeoutClock) {
      // With a clock, libcurl gets no time-out from here; the scheduled check alone decides when
      // the request has stalled.
      transfer->lastActivity = configuration_.timeoutClock->now();
      armTimeout(*transfer, transfer->timeout);
    } else {
      // Connecting is limited in milliseconds, silence in whole seconds rounded up: 2.5 s gives
      // 2500 ms and 3 s, and 0.2 s gives 200 ms and 1 s, as a low-speed time of 0 would switch the
      // check off.
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000.0)));
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, std::ceil(seconds))));
    }
  }

  // Deadline: the whole request, for replies held in memory.
  if (seconds > 0 && task->kind() == URLSessionTaskKind::Data) {
    // With no resource limit set, a request time-out of 10 s gives a deadline of 40 s. Bytes
    // arriving do not extend it, and neither does a pause when it is kept on the clock.
    const double resource = configuration_.timeoutIntervalForResource > 0
                                ? configuration_.timeoutIntervalForResource
                                : seconds * URLSessionConfiguration::kResourceTimeoutFactor;
    if (configuration_.timeoutClock) {
      std::weak_ptr<URLSessionEngine> weak = shared_from_this();
      const uint64_t identifier = task->taskIdentifier();
      // The clock's callback just queues the abort, since transfers_ may be used on the transfer
      // thread only. If the task has ended meanwhile, abort() finds no entry and does nothing.
      transfer->deadlineToken = configuration_.timeoutClock->scheduleAfter(secondsToDuration(resource), [weak, identifier] {
        if (auto self = weak.lock()) self->post([self, identifier] { self->abort(identifier, kURLErrorTimedOut); });
      });
    } else {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(resource * 1000.0)));
    }
  }

  const uint64_t id = task->taskIdentifier();
  transfer->reportCounters();
  // transfer is null after this move, which is why the identifier and easy were taken out before.
  // From here on finishTransfer() is what ends the request.
  transfers_.emplace(id, std::move(transfer));
  curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
}

// Schedules one check. It must be called with a timeoutClock set, and the callback carries the
// identifier rather than the Transfer, which may be gone when the check runs.
void URLSessionEngine::armTimeout(Transfer& transfer, std::chrono::nanoseconds delay) {
  std::weak_ptr<URLSessionEngine> weak = shared_from_this();
  const uint64_t id = transfer.task->taskIdentifier();
  transfer.timeoutToken = configuration_.timeoutClock->scheduleAfter(delay, [weak, id] {
    if (auto self = weak.lock()) self->post([self, id] { self->checkTimeout(id); });
  });
}

void URLSessionEngine::noteActivity(Transfer& transfer) {
  if (configuration_.timeoutClock) transfer.lastActivity = configuration_.timeoutClock->now();
}

// Activity does not reschedule the timer; it just moves lastActivity, and the check works out what
// remains. With a 10 s limit and the last byte at 7 s, the check at 10 s finds 3 s of silence and
// comes back after 7 s more, at 17 s.
void URLSessionEngine::checkTimeout(uint64_t identifier) {
  auto it = transfers_.find(identifier);
  if (it == transfers_.end()) return;
  Transfer& transfer = *it->second;
  // This timer has fired, so finishTransfer() must not try to cancel it.
  transfer.timeoutToken = 0;
  const auto now = configuration_.timeoutClock->now();
  // Silence is expected while paused, so the full limit starts afresh.
  if (transfer.paused) {
    transfer.lastActivity = now;
    armTimeout(transfer, transfer.timeout);
    return;
  }
  const auto idle = now - transfer.lastActivity;
  if (idle >= transfer.timeout) {
    abort(identifier, kURLErrorTimedOut);
  } else {
    armTimeout(transfer, transfer.timeout - idle);
  }
}

// Each round runs the queued work, lets libcurl move data, collects finished transfers, then
// sleeps until a socket, a time-out or a wake-up needs it.
void URLSessionEngine::run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  while (true) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      // Taken out in one swap so that the items run without the lock; they may take mutex_
      // themselves, as begin() and shutdown's closure do.
      work.swap(work_);
      // Stopping needs all three conditions, so a graceful shutdown goes on serving transfers
      // until the last has ended.
      if (work.empty() && stopRequested_ && transfers_.empty()) {
        stopped_ = true;
        break;
      }
    }
    for (auto& item : work) item();
    int running = 0;
    curl_multi_perform(multi, &running);
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      // The message is not valid once its handle leaves the multi handle, which happens inside
      // complete(). The identifier and result are therefore passed by value.
      if (transfer) complete(transfer->task->taskIdentifier(), message->data.result);
    }
    {
      std::lock_guard lock(mutex_);
      if (!work_.empty()) continue;
      // The last transfer may have ended in this round; polling now would put off the stop by up
      // to a second.
      if (stopRequested_ && transfers_.empty()) continue;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  std::function<void()> whenIdle;
  {
    std::lock_guard lock(mutex_);
    whenIdle = std::move(whenIdle_);
  }
  // Called on the transfer thread without the lock, after stopped_ is set, so the callback may use
  // the engine although new work is refused.
  if (whenIdle) whenIdle();
}

// Turns libcurl's result into the task's error code. Later tests win, so a cause recorded by a
// callback replaces the general code, and a download's bad status replaces those.
void URLSessionEngine::complete(uint64_t identifier, int curlResult) {
  auto it = transfers_.find(identifier);
  if (it == transfers_.end()) return;
  int64_t code = urlErrorCodeForCurlCode(curlResult);
  if (it->second->writeFailed) code = kURLErrorCannotWriteToFile;
  if (it->second->readFailed) code = kURLErrorRequestBodyStreamExhausted;
  if (it->second->tooLarge) code = kURLErrorDataLengthExceedsMaximum;
  // A download answered with an error status fails, whether or not its body came.
  if (it->second->downloadFile && (it->second->badStatus || (code == 0 && it->second->hasErrorStatus()))) {
    it->second->badStatus = true;
    code = kURLErrorBadServerResponse;
  }
  finishTransfer(it, code);
}

void URLSessionEngine::abort(uint64_t identifier, int64_t urlErrorCode) {
  auto it = transfers_.find(identifier);
  if (it == transfers_.end()) return;
  finishTransfer(it, urlErrorCode);
}

// The single way out for a transfer that was begun. The order matters: take it from the map,
// detach it from the multi handle, read the reply's details from the easy handle, release
// everything, and finish the task last.
void URLSessionEngine::finishTransfer(std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it, int64_t code) {
  // Moved out first because the erase destroys the map's entry and invalidates the iterator.
  std::unique_ptr<Transfer> transfer = std::move(it->second);
  transfers_.erase(it);
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
  // A token other than zero implies that timeoutClock is set, so the pointer needs no test of its
  // own.
  if (transfer->timeoutToken) configuration_.timeoutClock->cancel(transfer->timeoutToken);
  if (transfer->deadlineToken) configuration_.timeoutClock->cancel(transfer->deadlineToken);

  URLSessionTaskPtr task = transfer->task;
  const URLRequest& request = task->originalRequest();
  URLResponsePtr response;
  ErrorPtr error;
  // A download refused for its status gets both a response and an error, so the caller can read
  // the status and headers. Other failures carry no response.
  if (code == 0 || transfer->badStatus) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &effective);
    URL url = effective ? URL::fromString(effective).value_or(request.url()) : request.url();
    const std::string scheme = url.scheme();
    if (scheme == "http" || scheme == "https") {
      response = std::make_shared<HTTPURLResponse>(url, static_cast<int>(status), std::move(transfer->responseHeaders));
    } else {
      response = std::make_shared<URLResponse>(url, std::nullopt, transfer->received_count, std::nullopt);
    }
  }
  if (code != 0) error = errorFor(code, request.url());
  transfer->reportCounters();

  std::optional<Bytes> data;
  std::optional<std::filesystem::path> location;
  if (transfer->downloadFile) {
    std::fclose(transfer->downloadFile);
    transfer->downloadFile = nullptr;
    // The caller gets the path just when there is no error; otherwise the partial file is removed,
    // and a failure to remove it is ignored.
    if (error) {
      std::error_code ec;
      std::filesystem::remove(transfer->downloadPath, ec);
    } else {
      location = transfer->downloadPath;
    }
  } else if (!error) {
    data = std::move(transfer->received);
  }
  // Frees the handle and closes an upload file before the task is told, so none of it is still
  // held when the completion runs.
  transfer.reset();
  task->finish(std::move(data), std::move(location), std::move(response), std::move(error));
}

namespace {

// Replaces OpenSSL's chain verification: the server's own certificate goes to the request's check.
int checkServerCertificate(X509_STORE_CTX* context, void* argument) {
  const auto* check = static_cast<const ServerCertificateCheck*>(argument);
  X509* certificate = X509_STORE_CTX_get0_cert(context);
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself. The check sees a view of it that ends
  // with the call, as the buffer is freed right after.
  const int length = certificate ? i2d_X509(certificate, &der) : -1;
  bool trusted = false;
  if (length > 0 && check && *check) {
    trusted = (*check)(ByteView(der, static_cast<size_t>(length)));
  }
  OPENSSL_free(der);
  if (!trusted) X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
  return trusted ? 1 : 0;
}

}  // namespace

int URLSessionEngine::onSSLContext(void*, void* sslContext, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const ServerCertificateCheck& check = transfer->task->originalRequest().serverCertificateCheck();
  // OpenSSL gets a pointer to the check, not a copy; the task held by the Transfer keeps it alive.
  // The cast just fits OpenSSL's void* argument, and the callback treats the check as const again.
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &checkServerCertificate,
                                   const_cast<ServerCertificateCheck*>(&check));
  return CURLE_OK;
}

// Takes body bytes into the file or into memory. Returning fewer than were offered makes libcurl
// end the transfer, so each refusal sets its flag first for complete() to read.
size_t URLSessionEngine::onWrite(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->downloadFile) {
    if (transfer->received_count == 0 && transfer->hasErrorStatus()) {
      transfer->badStatus = true;  // an error page: nothing of it goes to the file
      return 0;
    }
    // Up to the bound and not a byte past it; libcurl stops the transfer on the short write.
    const uint64_t limit = transfer->downloadLimit(transfer->engine->configuration_.maximumDownloadSize);
    // The inner min keeps the unsigned subtraction from wrapping. With a limit of 1000 and 900
    // bytes received, a block of 300 has room for 100: those are written, the count becomes 1000
    // and the transfer fails as too large.
    const uint64_t room = limit - std::min<uint64_t>(limit, static_cast<uint64_t>(transfer->received_count));
    const size_t accepted = static_cast<size_t>(std::min<uint64_t>(room, bytes));
    if (accepted > 0 && std::fwrite(data, 1, accepted, transfer->downloadFile) != accepted) {
      transfer->writeFailed = true;
      return 0;
    }
    if (accepted < bytes) {
      transfer->tooLarge = true;
      transfer->received_count += static_cast<int64_t>(accepted);
      transfer->reportCounters();
      return 0;
    }
  } else {
    // Tested before the insert, so the buffer does not grow past the limit; a reply of exactly the
    // maximum size passes.
    if (transfer->received.size() + bytes > transfer->engine->configuration_.maximumResponseBodySize) {
      transfer->tooLarge = true;  // libcurl stops the transfer on a short write
      return 0;
    }
    transfer->received.insert(transfer->received.end(), data, data + bytes);
  }
  transfer->received_count += static_cast<int64_t>(bytes);
  transfer->engine->noteActivity(*transfer);
  transfer->reportCounters();
  return bytes;
}

// Called once for each header line. It has to return the full byte count even for lines it
// ignores, because a smaller one would end the transfer.
size_t URLSessionEngine::onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  transfer->engine->noteActivity(*transfer);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: a redirect or an interim reply came before; only the last block counts.
    transfer->responseHeaders.clear();
    transfer->expectedToReceive = URLSessionTask::kTransferSizeUnknown;
    transfer->contentEncoded = false;
    return bytes;
  }
  const size_t colon = line.find(':');
  // The blank line that closes a header block has no colon and ends here.
  if (colon == std::string_view::npos) return bytes;
  std::string name = trimmed(line.substr(0, colon));
  std::string value = trimmed(line.substr(colon + 1));
  if (httpHeaderNameEquals(name, "Content-Encoding") && !httpHeaderNameEquals(value, "identity")) {
    transfer->contentEncoded = true;
  }
  if (httpHeaderNameEquals(name, "Content-Length")) {
    char* end = nullptr;
    const long long length = std::strtoll(value.c_str(), &end, 10);
    // The whole value must be a number: "12x" stops at the x and "-5" is negative, so both leave
    // the expected size unknown.
    if (end && *end == '\0' && length >= 0) transfer->expectedToReceive = length;
  }
  transfer->responseHeaders.emplace_back(std::move(name), std::move(value));
  return bytes;
}

size_t URLSessionEngine::onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t room = size * count;
  if (transfer->uploadFile) {
    const size_t n = std::fread(buffer, 1, room, transfer->uploadFile);
    // Zero alone would mean the end of the body, so a read error has to be told apart and abort
    // the upload.
    if (n == 0 && std::ferror(transfer->uploadFile)) return CURL_READFUNC_ABORT;
    return n;
  }
  if (transfer->uploadStream) {
    const auto n = transfer->uploadStream->read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer), room));
    if (n) return *n;
    transfer->readFailed = true;
    return CURL_READFUNC_ABORT;
  }
  const Bytes& bytes = *transfer->uploadBytes;
  // For a 10-byte body at offset 8 and a buffer of 64 this gives 2, and the next call gives 0,
  // which tells libcurl that the body is complete.
  const size_t n = std::min(room, bytes.size() - transfer->uploadOffset);
  std::memcpy(buffer, bytes.data() + transfer->uploadOffset, n);
  transfer->uploadOffset += n;
  return n;
}

// libcurl rewinds the body through this when it must send it again, for instance after a reused
// connection turned out to be closed.
int URLSessionEngine::onSeek(void* user, int64_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  if (transfer->uploadFile) {
    return std::fseek(transfer->uploadFile, offset, SEEK_SET) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
  }
  if (transfer->uploadStream) {
    return transfer->uploadStream->seek(static_cast<uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
  }
  // An offset equal to the size is allowed and makes the next read return 0; a larger one would
  // break onRead's subtraction.
  if (static_cast<size_t>(offset) > transfer->uploadBytes->size()) return CURL_SEEKFUNC_FAIL;
  transfer->uploadOffset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int URLSessionEngine::onProgress(void* user, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                                 int64_t uploadNow) {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl also calls this when nothing moves, so just a changed count is activity; otherwise a
  // stalled upload would keep renewing its own time-out. Received bytes are noted in onWrite and
  // onHeader.
  if (uploadNow != transfer->sent) {
    transfer->sent = uploadNow;
    transfer->engine->noteActivity(*transfer);
  }
  if (transfer->uploadSize < 0 && uploadTotal > 0) transfer->uploadSize = uploadTotal;
  transfer->reportCounters();
  // Any other value could make libcurl abort the transfer.
  return 0;
}

int URLSessionEngine::onDebug(void* handle, int type, char* data, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const char* prefix;
  switch (type) {
    case CURLINFO_TEXT: prefix = "* "; break;
    case CURLINFO_HEADER_IN: prefix = "< "; break;
    case CURLINFO_HEADER_OUT: prefix = "> "; break;
    default: return 0;  // bodies are not traced
  }
  // Replaced over the whole block before it is split, so the console receives lines from the
  // redacted text only.
  const std::string text =
      redactQueryItems(std::string_view(data, size), transfer->engine->configuration_.redactedQueryItems);
  size_t start = 0;
  // Prints one console line per text line, without the CR and without empty lines: "A\r\n\r\nB"
  // gives two lines, A and B. A last line with no newline is printed too.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) SystemLog::console(std::string(prefix) + line);
    start = end + 1;
  }
  return 0;
}

}  // namespace platform
