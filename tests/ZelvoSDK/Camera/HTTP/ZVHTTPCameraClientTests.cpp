/*
 * Runs ZVHTTPCameraClient against a simulated camera and checks its retries, its one-at-a-time
 * queue, its cancelling and what it logs. A test scripts the camera's reply for a path, sends
 * requests whose closures write into an Outcome, then runs the main queue until the result is in.
 * Resend intervals run on the fixture's clock, which the tests advance by hand, so no test sits
 * through a real interval. A stalled reply keeps a request on the wire until releaseStalled(),
 * which lets a test act while that request is running and others are queued behind it.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"

#include <gtest/gtest.h>

#include "HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;

namespace {

// What the closures of one request received, on the main queue.
struct Outcome {
  // Counters rather than flags, so that a closure called twice shows up as 2.
  int successes = 0;
  int failures = 0;
  platform::Value object;
  platform::ErrorPtr error;
  // Exactly one ending means calls() == 1; a request that reported both success and failure would
  // give 2.
  int calls() const { return successes + failures; }
};

class ZVHTTPCameraClientTest : public http_test::HTTPTest {
 protected:
  // The path is appended to the base URL as it stands, so callers start it with a slash. Local
  // cache data is ignored, which makes requestCount() a true count of sends, and the time-out is 5
  // seconds.
  std::optional<platform::URLRequest> request(std::string_view path) {
    return platform::URLRequest(*platform::URL::fromString(camera.baseURL() + std::string(path)),
                                platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 5.0);
  }

  // The closure keeps a reference, so the Outcome must outlive the request. A test has to see its
  // requests end, or cancel them, before its locals go out of scope.
  ZVHTTPClientSuccessBlock success(Outcome& outcome) {
    return [&outcome](const std::shared_ptr<ZVHTTPClient>&, const platform::Value& object) {
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      ++outcome.successes;
      outcome.object = object;
    };
  }
  ZVHTTPClientFailureBlock failure(Outcome& outcome) {
    return [&outcome](const std::shared_ptr<ZVHTTPClient>&, const platform::ErrorPtr& error) {
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      ++outcome.failures;
      outcome.error = error;
    };
  }

  // Runs the main queue until the client has put a failed request aside for its resend.
  void waitForResend() {
    // The assertion leaves this helper and not the calling test, which carries on after a time-out
    // with the failure recorded.
    ASSERT_TRUE(waitMain([&] { return clock->pendingCount() > 0; }));
  }

  void TearDown() override {
    // Fixture members live until after TearDown, so the client is released by hand here, ahead of
    // the base fixture's own teardown.
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  // Declared before the client, so members are built camera first and destroyed client first.
  CameraHTTPSimulator camera;
  std::shared_ptr<ZVHTTPCameraClient> client = ZVHTTPCameraClient::create();
  std::shared_ptr<ZVURLJSONResponseSerializer> json = ZVURLJSONResponseSerializer::serializer();
};

// A missing error counts as not cancelled, so a check on it fails instead of dereferencing null.
bool isCancelled(const platform::ErrorPtr& error) {
  return error && error->is(platform::kURLErrorDomain, platform::kURLErrorCancelled);
}

}  // namespace

// Three retries at 2.0 seconds make four sends. Round 1 sees one request and ends with the second
// going out; round 3 ends with the fourth. Just one failure is reported, and it arrives after the
// last send.
TEST_F(ZVHTTPCameraClientTest, RetriesAreCountedAndSpacedOnTheClock) {
  // The body is valid JSON, so the error expected below comes from the status 500 and not from
  // parsing.
  camera.respond("/zv/zvControl/status", SimulatedResponse::json(R"({"error":1})", 500));
  Outcome outcome;
  client->sendRequest(request("/zv/zvControl/status"), json, success(outcome), failure(outcome), 3, 2.0);
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    waitForResend();
    // Nothing more goes out until the interval has passed on the clock.
    EXPECT_EQ(camera.requestCount(), attempt);
    EXPECT_EQ(outcome.calls(), 0);
    // 1999 ms and then 1 ms more probe both sides of the 2000 ms interval: the resend is still
    // pending after the first step and gone from the clock after the second.
    clock->advance(1999ms);
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(1ms);
    EXPECT_EQ(clock->pendingCount(), 0u);
    ASSERT_TRUE(waitMain([&] { return camera.requestCount() == attempt + 1; }));
  }
  ASSERT_TRUE(waitMain([&] { return outcome.calls() > 0; }));
  EXPECT_EQ(clock->pendingCount(), 0u) << "no resend after the last attempt";
  EXPECT_EQ(camera.requestCount(), 4u);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), kZVURLResponseSerializerErrorDomain);
  EXPECT_EQ(outcome.error->code(), ZVURLResponseSerializerErrorBadServerResponse);
}

TEST_F(ZVHTTPCameraClientTest, ACancelledRequestIsNeverRetried) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  Outcome outcome;
  // Five retries are allowed, so a cancellation treated like an ordinary failure would leave a
  // resend on the clock.
  client->sendRequest(request("/zv/zvControl/status"), json, "status", success(outcome), failure(outcome), 5, 1.0);
  ASSERT_TRUE(camera.waitForStalled(1));
  client->cancelRequest("status");
  ASSERT_TRUE(waitMain([&] { return outcome.calls() > 0; }));
  // Released after the outcome is in, which shows that the failure came from the cancel and not
  // from the camera's reply.
  camera.releaseStalled();
  EXPECT_EQ(clock->pendingCount(), 0u);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_TRUE(isCancelled(outcome.error));
  EXPECT_EQ(camera.requestCount(), 1u);
}

TEST_F(ZVHTTPCameraClientTest, OneRequestIsOnTheWireAtATime) {
  camera.respond("/camera/se", SimulatedResponse::bytes({0}).with(SimulatedResponse::Delivery::Stall));
  Outcome first, second;
  client->sendRequest(request("/camera/se"), ZVURLHTTPResponseSerializer::serializer(), success(first), failure(first));
  client->sendRequest(request("/zv/zvControl/info"), json, success(second), failure(second));
  ASSERT_TRUE(camera.waitForStalled(1));
  EXPECT_FALSE(camera.waitForRequests(2, 100ms)) << "the second request waits for the first";
  camera.releaseStalled();
  ASSERT_TRUE(waitMain([&] { return first.calls() == 1 && second.calls() == 1; }));
  EXPECT_EQ(first.successes, 1);
  EXPECT_EQ(second.successes, 1);
  // Requests are recorded in order of arrival, so index 1 is the second one sent.
  EXPECT_EQ(camera.requests().at(1).path, "/zv/zvControl/info");
  // Covers the whole run, where the 100 ms wait above looks at one moment.
  EXPECT_EQ(camera.maxConcurrentRequests(), 1u);
}

TEST_F(ZVHTTPCameraClientTest, CancellingAQueuedRequestEndsItOnceUnsent) {
  camera.respond("/camera/se", SimulatedResponse::bytes({0}).with(SimulatedResponse::Delivery::Stall));
  Outcome running, queued;
  // Occupies the wire, so the next request is still in the queue when it is cancelled.
  client->sendRequest(request("/camera/se"), nullptr, success(running), failure(running));
  client->sendRequest(request("/zv/zvControl/info"), json, "queued", success(queued), failure(queued), 3, 1.0);
  ASSERT_TRUE(camera.waitForStalled(1));
  client->cancelRequest("queued");
  ASSERT_TRUE(waitMain([&] { return queued.calls() == 1; }));
  EXPECT_TRUE(isCancelled(queued.error));
  camera.releaseStalled();
  ASSERT_TRUE(waitMain([&] { return running.calls() == 1; }));
  // Gives a second callback or a late send the chance to appear before the counts are checked.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(clock->pendingCount(), 0u);
  EXPECT_EQ(queued.calls(), 1);
  EXPECT_EQ(camera.requestCount(), 1u);
  // Without a serializer the result is the raw body.
  EXPECT_EQ(running.object, platform::Value(platform::Bytes{0}));
}

// Both requests carry the identifier "same". The first is stalled on the wire and the second
// queued, and the cancel must reach the second while the first goes on to succeed.
TEST_F(ZVHTTPCameraClientTest, TheLaterRequestOfAnIdentifierIsTheOneCancelled) {
  camera.respond("/camera/se", SimulatedResponse::bytes({0}).with(SimulatedResponse::Delivery::Stall));
  Outcome earlier, later;
  client->sendRequest(request("/camera/se"), nullptr, "same", success(earlier), failure(earlier));
  client->sendRequest(request("/zv/zvControl/info"), json, "same", success(later), failure(later));
  ASSERT_TRUE(camera.waitForStalled(1));
  client->cancelRequest("same");
  // No request carries this identifier; the earlier one must still succeed afterwards.
  client->cancelRequest("nobody");
  ASSERT_TRUE(waitMain([&] { return later.calls() == 1; }));
  EXPECT_TRUE(isCancelled(later.error));
  camera.releaseStalled();
  ASSERT_TRUE(waitMain([&] { return earlier.calls() == 1; }));
  EXPECT_EQ(earlier.successes, 1);
}

// Between two attempts a cancel calls neither closure, unlike a cancel of a running or queued
// request, which fails with the cancelled error. A caller must not wait for a completion in this
// case.
TEST_F(ZVHTTPCameraClientTest, CancellingARequestThatWaitsForItsResendEndsItSilently) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json("{}", 503));
  Outcome outcome;
  client->sendRequest(request("/zv/zvControl/status"), json, "poll", success(outcome), failure(outcome), 2, 2.0);
  waitForResend();
  client->cancelRequest("poll");
  // Well past the 2-second interval, so a resend that was still scheduled would be due by now.
  clock->advance(10s);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(outcome.calls(), 0);
  EXPECT_EQ(camera.requestCount(), 1u);
}

// One retry means two sends in total: a 404 is retried just like a 500.
TEST_F(ZVHTTPCameraClientTest, A404WithOneRetryIsSentTwiceAndFailsWithTheStatusError) {
  camera.respond("/zv/zvControl/setting/2/9", SimulatedResponse::json(R"({"error":404})", 404));
  Outcome outcome;
  client->sendRequest(request("/zv/zvControl/setting/2/9"), json, success(outcome), failure(outcome), 1, 0.5);
  waitForResend();
  clock->advance(500ms);
  ASSERT_TRUE(waitMain([&] { return camera.requestCount() == 2; }));
  ASSERT_TRUE(waitMain([&] { return outcome.calls() == 1; }));
  EXPECT_EQ(outcome.error->code(), ZVURLResponseSerializerErrorBadServerResponse);
  EXPECT_EQ(camera.requestCount(), 2u);
}

TEST_F(ZVHTTPCameraClientTest, CancelAllEndsRunningAndQueuedAndDropsPendingResends) {
  camera.respond("/a", SimulatedResponse::json("{}", 500));
  camera.respond("/b", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  Outcome pending, running, queued;
  client->sendRequest(request("/a"), json, success(pending), failure(pending), 1, 5.0);
  // The first request has to be waiting for its resend before the others are sent. While it waits
  // it does not hold the wire, so "/b" can go out.
  waitForResend();
  client->sendRequest(request("/b"), json, success(running), failure(running));
  client->sendRequest(request("/c"), json, success(queued), failure(queued));
  ASSERT_TRUE(camera.waitForStalled(1));
  client->cancelAllRequests();
  ASSERT_TRUE(waitMain([&] { return running.calls() == 1 && queued.calls() == 1; }));
  camera.releaseStalled();
  clock->advance(10s);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(isCancelled(running.error));
  EXPECT_TRUE(isCancelled(queued.error));
  EXPECT_EQ(pending.calls(), 0);
  // One send of "/a" and one of "/b"; "/c" and the resend of "/a" did not reach the camera.
  EXPECT_EQ(camera.requestCount(), 2u);
}

TEST_F(ZVHTTPCameraClientTest, FailuresAreLoggedWithThePasswordMasked) {
  camera.respond("/camera/se", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::DropConnection));
  Outcome outcome;
  client->sendRequest(request("/camera/se?t=zevezozor&p=%01"), ZVURLHTTPResponseSerializer::serializer(),
                      success(outcome), failure(outcome));
  ASSERT_TRUE(waitMain([&] { return outcome.calls() == 1; }));
  EXPECT_EQ(outcome.error->code(), platform::kURLErrorNetworkConnectionLost);
  bool sawError = false;
  for (const auto& line : loggedLines()) {
    EXPECT_EQ(line.find("zevezozor"), std::string::npos) << line;
    if (line.rfind("ZelvoSDK.WiFi.Command.Sender: error: ", 0) == 0) {
      sawError = true;
      // Just the value of "t" is masked. The other item stays readable, still percent-encoded.
      EXPECT_NE(line.find("/camera/se?t=***&p=%01"), std::string::npos) << line;
    }
  }
  // Without this the loop would also pass if no error line had been logged.
  EXPECT_TRUE(sawError);
}
