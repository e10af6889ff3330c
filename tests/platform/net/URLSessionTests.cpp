/*
 * Runs URLSession against a local camera simulator and checks both ends: the data, response and
 * error a completion brings, and the requests the simulator recorded. The fixture gives each test
 * a new simulator, session and collector; a test that needs another configuration or delegate
 * replaces the session before it makes a task. A path gets its reply before the task is resumed,
 * then the test thread blocks until the completion has come. Where a late or second call matters,
 * the session's delegate queue is drained before anything is counted.
 */
#include "platform/net/URLSession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>

#include <zlib.h>

#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "tests/platform/foundation/TestFolder.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using platform::Bytes;
using platform::URL;
using platform::URLRequest;
using platform::URLSession;
using platform::URLSessionConfiguration;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;

namespace {

// How long a wait for a completion may last: only a run that hangs reaches it, so it is wide for
// slow builds (a TLS handshake under ThreadSanitizer on a loaded machine takes seconds).
constexpr auto kHangNet = 60s;

// What one completion delivered. An empty one is also what a timed-out wait returns, so a test
// that only looks for a missing error relies on waitFirst() to record the failure.
struct DataResult {
  std::optional<Bytes> data;
  platform::URLResponsePtr response;
  platform::ErrorPtr error;
};

// Collects the completions of data tasks; counts them so a second call shows. The handler shares the
// collected state, so a completion arriving after a failed wait has let the collector go lands safely.
class Completions {
 public:
  // Handlers from one collector all feed the same list, so a test with several tasks uses a
  // collector for each to keep their results apart.
  platform::URLSessionTask::DataCompletion handler() {
    return [state = state_](std::optional<Bytes> data, platform::URLResponsePtr response, platform::ErrorPtr error) {
      std::lock_guard lock(state->mutex);
      state->results.push_back({std::move(data), std::move(response), std::move(error)});
      state->cv.notify_all();
    };
  }
  // Returns a copy and leaves the list alone: later waits return the same first result, and
  // count() still sees every call. A time-out marks the test as failed but does not stop it.
  DataResult waitFirst() {
    std::unique_lock lock(state_->mutex);
    // The condition is tested before sleeping, so a completion that came before this wait is not
    // missed.
    EXPECT_TRUE(state_->cv.wait_for(lock, kHangNet, [&] { return !state_->results.empty(); }));
    return state_->results.empty() ? DataResult{} : state_->results.front();
  }
  // Counts what has arrived so far without waiting. To show that no further call comes, drain the
  // session first.
  size_t count() {
    std::lock_guard lock(state_->mutex);
    return state_->results.size();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<DataResult> results;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The path is joined to the base URL as text, so it starts with a slash and brings its own query.
// The result must parse, as it is dereferenced unchecked.
URLRequest requestFor(const CameraHTTPSimulator& camera, std::string_view path) {
  return URLRequest(*URL::fromString(camera.baseURL() + std::string(path)));
}

// Lets everything queued on the session's delegate queue run.
void drain(const std::shared_ptr<URLSession>& session) { session->delegateQueue()->sync([] {}); }

// No error reads as 0, so a table of cases can state success as code 0.
int64_t errorCode(const platform::ErrorPtr& error) { return error ? error->code() : 0; }

// googletest builds a new fixture for each test, so at(0) is that test's first request. Members go
// in reverse order: the fixture lets go of the session before the simulator it talks to.
class URLSessionTest : public ::testing::Test {
 protected:
  void expectStalledRequestTimesOutAfter(URLSessionConfiguration configuration, std::chrono::milliseconds after);

  CameraHTTPSimulator camera;
  std::shared_ptr<URLSession> session = URLSession::create(URLSessionConfiguration::defaultConfiguration());
  Completions completions;
};

}  // namespace

// For a data task an error status is still a delivered reply: the 404 comes with its body and
// without an error.
TEST_F(URLSessionTest, DataTaskDeliversStatusTypeAndBody) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json(R"({"a":1})", 404));
  session->dataTask(requestFor(camera, "/zv/zvControl/status"), completions.handler())->resume();
  auto result = completions.waitFirst();
  ASSERT_FALSE(result.error);
  const auto* http = platform::asHTTPResponse(result.response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 404);
  EXPECT_EQ(http->mimeType(), "application/json");
  // The body {"a":1} is 7 bytes long.
  EXPECT_EQ(http->expectedContentLength(), 7);
  EXPECT_EQ(platform::stringFromBytes(*result.data), R"({"a":1})");
}

TEST_F(URLSessionTest, SendsHeadersAsSetIncludingEmptyOnes) {
  URLSessionConfiguration configuration;
  // X-Both is set on the session and on the request: the request's value must win and go out once,
  // not beside the session's.
  configuration.httpAdditionalHeaders = {{"X-Session", "s"}, {"X-Both", "session"}};
  session = URLSession::create(configuration);
  auto request = requestFor(camera, "/camera/se?t=zevezozor");
  // An empty value must reach the server as a header with nothing in it, neither left out nor
  // filled with a default.
  for (const char* name : {"Accept-Encoding", "Accept-Language", "User-Agent"}) request.setValue("", name);
  request.setValue("request", "X-Both");
  session->dataTask(request, completions.handler())->resume();
  ASSERT_FALSE(completions.waitFirst().error);

  const auto seen = camera.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  for (const char* name : {"Accept-Encoding", "Accept-Language", "User-Agent"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(seen.headerCount(name), 1u);
    EXPECT_EQ(seen.header(name), "");
  }
  EXPECT_EQ(seen.header("X-Session"), "s");
  EXPECT_EQ(seen.headerCount("X-Both"), 1u);
  EXPECT_EQ(seen.header("X-Both"), "request");
}

TEST_F(URLSessionTest, NothingFromARequestCanBreakItsFraming) {
  auto request = requestFor(camera, "/zv/zvControl/info");
  // The line break would turn the rest of the value into a header of its own. The whole header is
  // expected to be left out, not cut short, while the request still goes through.
  request.setValue("x\r\nInjected: yes", "X-Name");
  request.setValue("v", "Bad Name");
  session->dataTask(request, completions.handler())->resume();
  ASSERT_FALSE(completions.waitFirst().error);
  const auto seen = camera.requests().at(0);
  EXPECT_EQ(seen.headerCount("Injected"), 0u);
  EXPECT_EQ(seen.headerCount("X-Name"), 0u);

  Completions badMethod;
  // A method with a line break could write its own request line. Here the task fails instead, and
  // the count staying at 1 shows that nothing was sent.
  request.setHTTPMethod("GET /other HTTP/1.1\r\nX:");
  session->dataTask(request, badMethod.handler())->resume();
  EXPECT_EQ(errorCode(badMethod.waitFirst().error), platform::kURLErrorBadURL);
  EXPECT_EQ(camera.requestCount(), 1u);
}

TEST_F(URLSessionTest, BodiesGoOutWithTheirCounters) {
  const Bytes body(100000, 0x5A);
  auto request = requestFor(camera, "/zv/zvUpdate");
  request.setHTTPMethod("PUT");
  request.setHTTPBody(body);
  auto task = session->dataTask(request, completions.handler());
  // Atomic because the observer may run on another thread than the test's.
  std::atomic<int> observed{0};
  // Set before resume(), so that no change of the counters is missed.
  task->setCountersObserver([&observed](const platform::URLSessionTask&) { ++observed; });
  // The size of the body is known before the task starts.
  EXPECT_EQ(task->countOfBytesExpectedToSend(), 100000);
  task->resume();
  completions.waitFirst();
  EXPECT_EQ(camera.requests().at(0).method, "PUT");
  EXPECT_EQ(camera.requests().at(0).body, body);
  // The body goes out at once, without first asking the server for leave to send it.
  EXPECT_EQ(camera.requests().at(0).headerCount("Expect"), 0u);
  EXPECT_EQ(task->countOfBytesSent(), 100000);
  EXPECT_GT(observed.load(), 0);
}

TEST_F(URLSessionTest, UploadsFromFileAndDownloadsToFile) {
  // The process id keeps test runs that go on side by side out of each other's folder.
  const auto directory = std::filesystem::temp_directory_path() / ("urlsession-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto source = directory / "firmware.bin";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // upload reads it.
  std::ofstream(source, std::ios::binary) << std::string(5000, 'f');
  auto upload = requestFor(camera, "/zv/zvUpdate");
  upload.setHTTPMethod("POST");
  session->uploadTask(upload, source, completions.handler())->resume();
  ASSERT_FALSE(completions.waitFirst().error);
  EXPECT_EQ(camera.requests().at(0).body.size(), 5000u);

  // 4096 bytes in pieces of 1024 make four pieces, so the counters and the file must add up over
  // several writes.
  SimulatedResponse slow = SimulatedResponse::bytes(Bytes(4096, 7));
  slow.delivery = SimulatedResponse::Delivery::Slow;
  slow.pieceSize = 1024;
  camera.respond("/videos/DCIM/100ZV/ZV0001.MP4", slow);
  std::promise<std::optional<std::filesystem::path>> done;
  // Measured inside the handler, the only time the file is sure to exist.
  std::uintmax_t sizeInside = 0;
  auto task = session->downloadTask(
      requestFor(camera, "/videos/DCIM/100ZV/ZV0001.MP4"),
      [&](std::optional<std::filesystem::path> location, platform::URLResponsePtr, platform::ErrorPtr error) {
        EXPECT_FALSE(error);
        if (location) sizeInside = std::filesystem::file_size(*location);
        // Comes last: it releases the test thread, which then reads sizeInside.
        done.set_value(location);
      });
  task->resume();
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(kHangNet), std::future_status::ready);
  const auto location = future.get();
  ASSERT_TRUE(location);
  EXPECT_EQ(sizeInside, 4096u);
  // The promise is fulfilled from inside the handler, so the file may still be there when the wait
  // ends. Draining lets the handler return and the file be removed.
  drain(session);
  EXPECT_FALSE(std::filesystem::exists(*location)) << "the temporary file goes once the handler returns";
  EXPECT_EQ(task->countOfBytesReceived(), 4096);
  EXPECT_EQ(task->countOfBytesExpectedToReceive(), 4096);
  std::filesystem::remove_all(directory);
}

namespace {

// The outcome of one download. `delivered` stays false when no completion came in time, which the
// other fields alone could not tell from an empty result.
struct DownloadResult {
  bool delivered = false;
  std::optional<std::filesystem::path> location;
  platform::URLResponsePtr response;
  platform::ErrorPtr error;
  int64_t received = 0;
};

// Runs one download task to its end; `expects` is the size the caller tells the task.
DownloadResult download(const std::shared_ptr<URLSession>& session, URLRequest request,
                        int64_t expects = platform::URLSessionTask::kTransferSizeUnknown) {
  // Shared with the handler, so a completion that comes after this function has given up still has
  // a promise to fulfil.
  auto result = std::make_shared<std::promise<DownloadResult>>();
  auto task = session->downloadTask(
      std::move(request),
      [result](std::optional<std::filesystem::path> location, platform::URLResponsePtr response, platform::ErrorPtr error) {
        result->set_value({true, std::move(location), std::move(response), std::move(error), 0});
      });
  // Set before resume(), so the bound holds from the first byte.
  task->setCountOfBytesClientExpectsToReceive(expects);
  task->resume();
  auto future = result->get_future();
  if (future.wait_for(kHangNet) != std::future_status::ready) return {};
  DownloadResult done = future.get();
  // The handler fills in 0 because it has no task to ask; the real count is read here, once the
  // task has ended.
  done.received = task->countOfBytesReceived();
  // Waits until the handler has returned, so callers can count leftover files at once. For the
  // same reason a returned location only shows that there was a file: the file itself is gone by
  // now.
  drain(session);
  return done;
}

// The download files the session's temporary folder still holds.
size_t leftoverDownloads() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform::FileManager::temporaryDirectory())) {
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test.
    if (entry.path().filename().string().rfind("download-", 0) == 0) ++count;
  }
  return count;
}

}  // namespace

// An error page is not the file: the task fails, with the reply's response, and keeps nothing.
TEST_F(URLSessionTest, ADownloadAnsweredWithAnErrorStatusFails) {
  struct Case {
    SimulatedResponse reply;
    int status;
  };
  // Replies with a page, without a body, and with a long body of 300000 bytes. The 302 fails here
  // too, though a data task delivers the same status without an error.
  const Case cases[] = {
      {SimulatedResponse::text("<html>Not Found</html>", "text/html", 404), 404},
      {SimulatedResponse::empty(500), 500},
      {SimulatedResponse::empty(302), 302},
      {SimulatedResponse::bytes(Bytes(300000, 1), "application/octet-stream", 503), 503},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    camera.respond("/videos/DCIM/100ZV/ZV0001.MP4", c.reply);
    const auto result = download(session, requestFor(camera, "/videos/DCIM/100ZV/ZV0001.MP4"));
    ASSERT_TRUE(result.delivered);
    EXPECT_EQ(errorCode(result.error), platform::kURLErrorBadServerResponse);
    ASSERT_NE(platform::asHTTPResponse(result.response), nullptr);
    EXPECT_EQ(platform::asHTTPResponse(result.response)->statusCode(), c.status);
    EXPECT_FALSE(result.location);
    // The counter stays at 0 even for the 300000-byte reply, so it counts bytes kept for the file,
    // not bytes sent by the server.
    EXPECT_EQ(result.received, 0) << "nothing of the error page is written";
    EXPECT_EQ(leftoverDownloads(), 0u);
  }
  // A success with an empty body is still a (empty) file.
  camera.respond("/videos/DCIM/100ZV/ZV0002.MP4", SimulatedResponse::empty(200));
  EXPECT_FALSE(download(session, requestFor(camera, "/videos/DCIM/100ZV/ZV0002.MP4")).error);
}

// A reply that never ends stops at the size the caller expects, else at the session's ceiling, and
// not a byte past it; a reply of exactly the expected size is whole.
TEST_F(URLSessionTest, ADownloadStopsAtItsBound) {
  camera.respond("/videos/DCIM/100ZV/ZV0001.MP4",
                 SimulatedResponse::bytes(Bytes(1000, 3)).with(SimulatedResponse::Delivery::Endless));
  camera.respond("/videos/DCIM/100ZV/ZV0002.MP4", SimulatedResponse::bytes(Bytes(5000, 4)));
  URLSessionConfiguration configuration;
  // Applies when the caller gives no expected size; the cases that give one stay well below it.
  configuration.maximumDownloadSize = 70000;
  session = URLSession::create(configuration);
  // A `code` of 0 means success, and only then must there be a file location.
  struct Case {
    std::string path;
    int64_t expects;
    int64_t code;
    int64_t received;
  };
  // The second path has 5000 bytes. Told to expect 4999, the task keeps 4999 and fails on the one
  // byte more; told 5000, it ends without an error. The endless reply stops at 12345 when that is
  // expected, and at the ceiling of 70000 when no size is given.
  const Case cases[] = {
      {"/videos/DCIM/100ZV/ZV0001.MP4", 12345, platform::kURLErrorDataLengthExceedsMaximum, 12345},
      {"/videos/DCIM/100ZV/ZV0001.MP4", platform::URLSessionTask::kTransferSizeUnknown,
       platform::kURLErrorDataLengthExceedsMaximum, 70000},
      {"/videos/DCIM/100ZV/ZV0002.MP4", 4999, platform::kURLErrorDataLengthExceedsMaximum, 4999},
      {"/videos/DCIM/100ZV/ZV0002.MP4", 5000, 0, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " expecting " + std::to_string(c.expects));
    const auto result = download(session, requestFor(camera, c.path), c.expects);
    ASSERT_TRUE(result.delivered);
    EXPECT_EQ(errorCode(result.error), c.code);
    EXPECT_EQ(result.received, c.received);
    EXPECT_EQ(result.location.has_value(), c.code == 0);
    EXPECT_EQ(leftoverDownloads(), 0u);
  }
}

// Closing a session returns once its transfer thread has ended, even from the middle of a TLS
// handshake: nothing of it is left running when the process goes on to exit.
TEST_F(URLSessionTest, InvalidateAndCancelWaitsForTheTransferThread) {
  struct Delegate : platform::URLSessionDelegate {
    // Atomic because the delegate is called on the session's queue while the test thread reads the
    // flag.
    std::atomic<bool> invalid{false};
    void didBecomeInvalid(URLSession&, const platform::ErrorPtr&) override { invalid = true; }
  };
  // A listener that takes the connection and never answers the client's hello.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so the system picks a free one; getsockname() then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  auto delegate = std::make_shared<Delegate>();
  session = URLSession::create(URLSessionConfiguration::defaultConfiguration(), delegate);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/zv/zvControl/info";
  session->dataTask(URLRequest(*URL::fromString(url)), completions.handler())->resume();
  // Polling first puts a limit on the wait; accept() alone would block for as long as no client
  // connects.
  pollfd waiting{listener, POLLIN, 0};
  const int net = static_cast<int>(std::chrono::milliseconds(kHangNet).count());
  ASSERT_EQ(::poll(&waiting, 1, net), 1);
  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  // Data on the accepted connection proves that the client is inside the handshake, the moment at
  // which the session is to be closed.
  pollfd hello{connection, POLLIN, 0};
  ASSERT_EQ(::poll(&hello, 1, net), 1) << "the client's hello arrives: the handshake has begun";

  session->invalidateAndCancel();
  // The thread's last act was to hand the delegate its news: it is queued by now.
  drain(session);
  // Holds only if the call above waited for the thread: had it returned early, the news might not
  // have been queued yet and the drain would have found nothing.
  EXPECT_TRUE(delegate->invalid.load());
  EXPECT_EQ(errorCode(completions.waitFirst().error), platform::kURLErrorCancelled);
  ::close(connection);
  ::close(listener);
}

TEST_F(URLSessionTest, CancelDeliversTheCancelledErrorOnce) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  auto running = session->dataTask(requestFor(camera, "/zv/zvControl/status"), completions.handler());
  running->resume();
  // Cancelling only once the simulator holds the request makes sure that a running transfer is
  // cancelled, not one still waiting to start.
  ASSERT_TRUE(camera.waitForStalled(1));
  running->cancel();
  // The second cancel must not bring a second completion; the count at the end shows it.
  running->cancel();
  const auto result = completions.waitFirst();
  EXPECT_TRUE(result.error && result.error->is(platform::kURLErrorDomain, platform::kURLErrorCancelled));
  EXPECT_FALSE(result.data);
  camera.releaseStalled();

  // Cancelled before it was resumed: it ends at once, and resuming it later sends nothing.
  Completions early;
  auto never = session->dataTask(requestFor(camera, "/zv/zvControl/info"), early.handler());
  never->cancel();
  never->resume();
  EXPECT_EQ(errorCode(early.waitFirst().error), platform::kURLErrorCancelled);

  // A cancel after the end changes nothing.
  Completions late;
  auto finished = session->dataTask(requestFor(camera, "/zv/zvControl/info"), late.handler());
  finished->resume();
  EXPECT_FALSE(late.waitFirst().error);
  finished->cancel();
  // Any second completion already queued runs now, before the counts are read.
  drain(session);
  EXPECT_EQ(completions.count(), 1u);
  EXPECT_EQ(early.count(), 1u);
  EXPECT_EQ(late.count(), 1u);
  EXPECT_EQ(finished->state(), platform::URLSessionTaskState::Completed);
  // The stalled request and the finished one. The task cancelled before its resume adds none.
  EXPECT_EQ(camera.requestCount(), 2u);
}

TEST_F(URLSessionTest, TransportFailuresMapToURLErrors) {
  // A port nobody listens on.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket got a free port from the system and is closed without ever listening, so a
  // connection to this port is refused.
  const int closedPort = ntohs(address.sin_port);
  ::close(probe);

  camera.respond("/drop", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::DropConnection));
  struct Case {
    std::string url;
    int64_t code;
  };
  // One failure for each stage: no connection can be made, the connection is lost before a reply,
  // and a scheme that is refused whatever the host.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", platform::kURLErrorCannotConnectToHost},
      {camera.baseURL() + "/drop", platform::kURLErrorNetworkConnectionLost},
      {"gopher://127.0.0.1/x", platform::kURLErrorUnsupportedURL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A new collector for each case, since waitFirst() keeps returning the first result it ever
    // got.
    Completions one;
    session->dataTask(URLRequest(*URL::fromString(c.url)), one.handler())->resume();
    const auto result = one.waitFirst();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain(), platform::kURLErrorDomain);
    EXPECT_EQ(result.error->code(), c.code);
    EXPECT_FALSE(result.response);
  }
}

// A request to a path that never answers, on a manual clock: nothing until `after`, then a time-out.
void URLSessionTest::expectStalledRequestTimesOutAfter(URLSessionConfiguration configuration,
                                                      std::chrono::milliseconds after) {
  // This clock moves only when told to, so seconds of time-out pass without real waiting and the
  // limit can be checked exactly.
  auto clock = std::make_shared<platform::ManualClock>();
  configuration.timeoutClock = clock;
  session = URLSession::create(configuration);
  camera.respond("/camera/se", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  auto request = requestFor(camera, "/camera/se");
  // Five seconds without a byte end the request, unless the configuration sets a shorter limit for
  // the whole of it. `after` must be whichever comes first.
  request.setTimeoutInterval(5.0);
  session->dataTask(request, completions.handler())->resume();
  // Time may move only once the request is under way. A failed assertion here leaves this helper,
  // not the test that called it.
  ASSERT_TRUE(camera.waitForStalled(1));

  // For an `after` of 5000 ms the clock first goes to 4900, where nothing may have been delivered,
  // and then by 100 to exactly 5000, where the time-out is due.
  clock->advance(after - 100ms);
  drain(session);
  EXPECT_EQ(completions.count(), 0u);
  clock->advance(100ms);
  const auto result = completions.waitFirst();
  EXPECT_EQ(errorCode(result.error), platform::kURLErrorTimedOut);
  camera.releaseStalled();
}

TEST_F(URLSessionTest, TimeOutRunsOnTheInjectedClockAndCountsIdleTime) {
  // With no limit set for the whole request, the default is 4 times the request's 5 seconds, so
  // 20, and the idle limit of 5 ends it first.
  expectStalledRequestTimesOutAfter(URLSessionConfiguration{}, 5000ms);
}

TEST_F(URLSessionTest, SuspendedTasksWaitForResume) {
  auto task = session->dataTask(requestFor(camera, "/zv/zvControl/info"), completions.handler());
  EXPECT_EQ(task->state(), platform::URLSessionTaskState::Suspended);
  // Suspends don't add up: after this extra one, a single resume() must still start the task.
  task->suspend();
  drain(session);
  EXPECT_EQ(camera.requestCount(), 0u);
  task->resume();
  // Suspending and resuming a started task must neither lose it nor send it again: one completion,
  // one request.
  task->suspend();
  task->resume();
  EXPECT_FALSE(completions.waitFirst().error);
  EXPECT_EQ(camera.requestCount(), 1u);
}

TEST_F(URLSessionTest, RedactedItemsNeverShowInErrorsOrTheTrace) {
  URLSessionConfiguration configuration;
  configuration.redactedQueryItems = {{"t"}};
  configuration.verbose = true;
  session = URLSession::create(configuration);
  // The dropped connection forces an error, which carries the failing URL that is checked below.
  camera.respond("/camera/se", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::DropConnection));
  // Capturing starts before the task is resumed, so the trace of the request line is caught as
  // well.
  testing::internal::CaptureStderr();
  session->dataTask(requestFor(camera, "/camera/se?t=s3cret&p=%01"), completions.handler())->resume();
  const auto result = completions.waitFirst();
  // Taken before the first assertion, so that a failing one can't leave stderr captured for the
  // tests that follow.
  const std::string trace = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.error);
  const auto* failing = result.error->userInfoValue(platform::kFailingURLStringErrorKey);
  ASSERT_NE(failing, nullptr);
  // Only the value of `t` is replaced; its name and the escaped `p` stay as they were written.
  EXPECT_EQ(failing->string(), camera.baseURL() + "/camera/se?t=***&p=%01");
  EXPECT_NE(trace.find("GET /camera/se?t=***&p=%01"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("s3cret"), std::string::npos);
  EXPECT_EQ(result.error->description().find("s3cret"), std::string::npos);
  // The camera itself got the real value.
  EXPECT_EQ(camera.requests().at(0).queryValue("t"), "s3cret");
}

TEST_F(URLSessionTest, InvalidationCancelsRunningTasksAndRefusesNewOnes) {
  struct Delegate : platform::URLSessionDelegate {
    // A promise can be fulfilled only once, so a second call would throw instead of passing
    // unnoticed.
    std::promise<void> invalid;
    void didBecomeInvalid(URLSession&, const platform::ErrorPtr&) override { invalid.set_value(); }
  };
  auto delegate = std::make_shared<Delegate>();
  session = URLSession::create(URLSessionConfiguration::defaultConfiguration(), delegate);
  camera.respond("/zv/zvControl/status", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  session->dataTask(requestFor(camera, "/zv/zvControl/status"), completions.handler())->resume();
  // The request must be running when the session is invalidated, or this would test a task that
  // never started.
  ASSERT_TRUE(camera.waitForStalled(1));
  session->invalidateAndCancel();
  EXPECT_EQ(errorCode(completions.waitFirst().error), platform::kURLErrorCancelled);
  EXPECT_EQ(delegate->invalid.get_future().wait_for(kHangNet), std::future_status::ready);

  Completions after;
  // A task made on an invalidated session still calls its completion, with the cancelled error, so
  // a caller is never left waiting.
  session->dataTask(requestFor(camera, "/zv/zvControl/info"), after.handler())->resume();
  EXPECT_EQ(errorCode(after.waitFirst().error), platform::kURLErrorCancelled);
  camera.releaseStalled();
}

TEST_F(URLSessionTest, ServerTrustChallengeCanRefuseAnHTTPSRequest) {
  struct Delegate : platform::URLSessionDelegate {
    std::atomic<int> asked{0};
    // A plain string is enough: it is written before the challenge is answered, and the test reads
    // it after the task has ended.
    std::string host;
    void didReceiveChallenge(URLSession&, const platform::URLAuthenticationChallenge& challenge,
                             ChallengeCompletion completion) override {
      host = challenge.protectionSpace.host;
      ++asked;
      // Refusing the challenge ends the task with the cancelled error, and the simulator never
      // sees a request.
      completion(platform::URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
    }
  };
  auto delegate = std::make_shared<Delegate>();
  session = URLSession::create(URLSessionConfiguration::defaultConfiguration(), delegate);
  session->dataTask(URLRequest(*URL::fromString("https://127.0.0.1:" + std::to_string(camera.port()) + "/zvPair")),
                    completions.handler())
      ->resume();
  EXPECT_EQ(errorCode(completions.waitFirst().error), platform::kURLErrorCancelled);
  EXPECT_EQ(delegate->asked.load(), 1);
  EXPECT_EQ(delegate->host, "127.0.0.1");
  EXPECT_EQ(camera.requestCount(), 0u);
}

// A request's own certificate check decides in the handshake: it sees the server's certificate
// (its DER bytes), a refusal fails the request before anything is sent, and a session delegate
// that would trust every server can't switch the check off.
TEST_F(URLSessionTest, AServerCertificateCheckDecidesWhetherTheServerIsTrusted) {
  platform::testing::TestFolder folder;
  const std::string pem = (folder / "camera.pem").string(), key = (folder / "camera.key").string();
  // The certificate is made with the openssl tool, so a machine without it skips the test instead
  // of failing it.
  if (!CameraHTTPSimulator::makeSelfSignedCertificate(pem, key)) GTEST_SKIP() << "openssl is not available";
  const std::string der = (folder / "camera.der").string();
  // The check receives the certificate as DER, so the PEM file is converted to have the same bytes
  // to compare with.
  ASSERT_EQ(std::system(("openssl x509 -in '" + pem + "' -outform DER -out '" + der + "'").c_str()), 0);
  std::ifstream derFile(der, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const Bytes expected((std::istreambuf_iterator<char>(derFile)), std::istreambuf_iterator<char>());
  CameraHTTPSimulator secure;
  ASSERT_TRUE(secure.useTLS(pem, key));
  secure.respond("/zvPair", SimulatedResponse::json(R"({"a":1})"));

  struct TrustingDelegate : platform::URLSessionDelegate {
    void didReceiveChallenge(URLSession&, const platform::URLAuthenticationChallenge&,
                             ChallengeCompletion completion) override {
      platform::URLCredential credential;
      credential.trustsServer = true;
      completion(platform::URLSessionAuthChallengeDisposition::UseCredential, credential);
    }
  };
  // One session serves both passes, with a delegate that accepts any server, so a refusal can only
  // come from the request's own check.
  session = URLSession::create(URLSessionConfiguration::defaultConfiguration(), std::make_shared<TrustingDelegate>());
  // The refused pass goes first. After a trusted one the session could still hold an open
  // connection, and a request sent over it would need no handshake and so no check.
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted);
    // Shared with the check, which the request keeps and may call on another thread.
    auto seen = std::make_shared<std::vector<Bytes>>();
    URLRequest request(*URL::fromString("https://127.0.0.1:" + std::to_string(secure.port()) + "/zvPair"));
    request.setServerCertificateCheck([seen, trusted](platform::ByteView certificate) {
      seen->emplace_back(certificate.begin(), certificate.end());
      return trusted;
    });
    Completions done;
    session->dataTask(request, done.handler())->resume();
    const DataResult result = done.waitFirst();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->front(), expected);
    if (trusted) {
      EXPECT_FALSE(result.error) << platform::describeError(result.error);
      // The simulator is the same in both passes, so a count of 1 also shows that the refused pass
      // sent nothing.
      EXPECT_EQ(secure.requestCount(), 1u);
    } else {
      EXPECT_EQ(errorCode(result.error), platform::kURLErrorServerCertificateUntrusted);
      EXPECT_EQ(secure.requestCount(), 0u);
    }
  }
}

// A compressed reply is counted after decoding: a small "bomb" can't fill the memory.
TEST_F(URLSessionTest, ARepliesBodyIsLimitedAfterDecoding) {
  const Bytes zeros(4u << 20, 0);
  // compressBound() reckons with the zlib wrapper; the 64 bytes more leave room for the larger
  // gzip one, so a single deflate() call can finish.
  Bytes packed(compressBound(zeros.size()) + 64);
  z_stream stream{};
  // 31 is 15, the largest window, plus 16, which asks zlib for a gzip wrapper.
  ASSERT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);  // gzip
  stream.next_in = const_cast<Bytef*>(zeros.data());
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  // Under 64 KiB packed against a limit of 1 MiB: only counting the 4 MiB of decoded bytes can
  // make the reply fail.
  ASSERT_LT(packed.size(), 64u * 1024);

  auto bomb = SimulatedResponse::bytes(packed);
  bomb.headers.push_back({"Content-Encoding", "gzip"});
  camera.respond("/zv/zvMediaList", bomb);
  URLSessionConfiguration configuration;
  configuration.maximumResponseBodySize = 1u << 20;
  session = URLSession::create(configuration);
  session->dataTask(requestFor(camera, "/zv/zvMediaList"), completions.handler())->resume();
  auto result = completions.waitFirst();
  EXPECT_EQ(errorCode(result.error), platform::kURLErrorDataLengthExceedsMaximum);
  EXPECT_FALSE(result.data);

  // The same reply fits a session that allows it.
  configuration.maximumResponseBodySize = 8u << 20;
  session = URLSession::create(configuration);
  Completions more;
  session->dataTask(requestFor(camera, "/zv/zvMediaList"), more.handler())->resume();
  result = more.waitFirst();
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.data->size(), zeros.size());
}

// A peer that keeps a request alive with a trickle still meets the whole request's deadline.
TEST_F(URLSessionTest, TheWholeRequestHasADeadlineOfItsOwn) {
  URLSessionConfiguration configuration;
  configuration.timeoutIntervalForResource = 3.0;  // before the 5-second wait for a byte
  // At 3 seconds the idle limit of 5 has not been reached, so only the deadline for the whole
  // request can end it then.
  expectStalledRequestTimesOutAfter(configuration, 3000ms);
  EXPECT_EQ(URLSessionConfiguration::kResourceTimeoutFactor, 4.0);  // the default: 4 x the request's
}

TEST_F(URLSessionTest, RedirectsAreNotFollowed) {
  auto moved = SimulatedResponse::empty(302);
  // This address belongs to a range reserved for documentation, so even a client that followed it
  // would reach no real server.
  moved.headers.push_back({"Location", "http://192.0.2.1/elsewhere"});
  camera.respond("/zv/zvMediaList", moved);
  session->dataTask(requestFor(camera, "/zv/zvMediaList"), completions.handler())->resume();
  auto result = completions.waitFirst();
  ASSERT_FALSE(result.error);
  // The redirect itself is the result, without an error; what to do with its Location is left to
  // the caller.
  EXPECT_EQ(platform::asHTTPResponse(result.response)->statusCode(), 302);
  EXPECT_EQ(camera.requests().size(), 1u);
}
