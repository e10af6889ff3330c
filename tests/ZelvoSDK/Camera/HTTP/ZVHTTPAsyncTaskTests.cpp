/*
 * Follows the HTTP data and download tasks from start to end against a simulated camera. A test
 * creates a task on the fixture's session manager and starts it through run() on a background
 * queue. Two signals come back: the task's handler adds to the deliveries on the main queue, and
 * the run completion raises a counter. The tests wait for the signals they need before they look
 * at results. The cancel tests check that the handler is called once whichever side ends the task
 * first, and the download tests check what is left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPDataAsyncTask.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPDownloadAsyncTask.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/HTTPURLResponse.h"
#include "tools/CameraHTTPSimulator.h"

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;

namespace {

// Holds the three arguments of one handler call, so the size of the deliveries list tells how
// often a handler was called.
struct Delivery {
  platform::Value object;
  platform::URLResponsePtr response;
  platform::ErrorPtr error;
};

// Joins a simulator, a session manager and the record of what the tasks report. The handlers and
// run completions point back at the fixture, so it has to outlive the tasks that use them.
class ZVHTTPAsyncTaskTest : public http_test::HTTPTest {
 protected:
  platform::URLRequest request(std::string_view path) {
    // The optional is read without a check, so a path has to form a valid URL together with the
    // simulator's base URL.
    return platform::URLRequest(*platform::URL::fromString(camera.baseURL() + std::string(path)));
  }

  ZVHTTPAsyncTask::TaskCompletionHandler handler() {
    return [this](const platform::Value& object, const platform::URLResponsePtr& response, const platform::ErrorPtr& error) {
      // The check on the thread also protects the next line: the list has no lock, and the tests
      // read it on the main thread too.
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      deliveries.push_back({object, response, error});
    };
  }

  // Runs `task` as the operation queue would, and reports when its run completion came.
  void run(const std::shared_ptr<ZVHTTPAsyncTask>& task) {
    platform::DispatchQueue::global()->async([task, this] {
      // Counted apart from the deliveries, because a cancelled task can have told its handler long
      // before its run is over. The counter is atomic, as this completion is not tied to the main
      // thread.
      task->runWithCompletion([this](const std::shared_ptr<ZVAsyncTask>&) { ++runCompletions; });
    });
  }

  CameraHTTPSimulator camera;
  std::shared_ptr<ZVSDKURLSessionManager> manager =
      ZVSDKURLSessionManager::create(ZVHTTPCameraClient::defaultSessionConfiguration());
  std::vector<Delivery> deliveries;  // main queue only
  std::atomic<int> runCompletions{0};

  void TearDown() override {
    // The session is ended before the base class drains the main queue, so that blocks it has
    // already queued there run while the fixture is alive.
    manager->invalidateSession();
    http_test::HTTPTest::TearDown();
  }
};

bool isCancelled(const platform::ErrorPtr& error) {
  // A null error counts as not cancelled, so a delivery that succeeded fails the check instead of
  // crashing it.
  return error && error->is(platform::kURLErrorDomain, platform::kURLErrorCancelled);
}

}  // namespace

TEST_F(ZVHTTPAsyncTaskTest, DataTaskSerializesTheReply) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json(R"({"status":{"1":0}})"));
  auto task = ZVHTTPDataAsyncTask::create(manager, request("/zv/zvControl/status"), handler());
  // Set before the run starts, since it decides what the handler gets: with it the JSON body
  // arrives as a parsed value.
  task->setResponseSerializer(ZVURLJSONResponseSerializer::serializer());
  run(task);
  // Handler and run completion are separate signals, so both are awaited before the task's final
  // state is checked.
  ASSERT_TRUE(waitMain([&] { return !deliveries.empty() && runCompletions == 1; }));
  EXPECT_FALSE(deliveries[0].error);
  EXPECT_EQ(deliveries[0].object, *platform::Value::fromJSON(R"({"status":{"1":0}})"));
  EXPECT_TRUE(task->haveCompleted());
  EXPECT_FALSE(task->task()) << "the URL task is dropped once done";
}

TEST_F(ZVHTTPAsyncTaskTest, CancelledBeforeItRunsItEndsOnceWithoutSending) {
  auto task = ZVHTTPDataAsyncTask::create(manager, request("/zv/zvControl/status"), handler());
  // The handler hears of the cancel without the task having been run.
  task->cancel();
  ASSERT_TRUE(waitMain([&] { return !deliveries.empty(); }));
  // A queue may still start a task that was cancelled while waiting. The run must then complete at
  // once, or the queue would never be done with it, and it must not call the handler again.
  run(task);
  ASSERT_TRUE(waitMain([&] { return runCompletions == 1; }));
  // Gives a wrong second delivery the chance to arrive before they are counted.
  platform::DispatchQueue::drainMain();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(isCancelled(deliveries[0].error));
  // Even though nothing was sent, the error names the URL that the request was meant for.
  const auto* failing = deliveries[0].error->userInfoValue(platform::kFailingURLStringErrorKey);
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(failing->string(), camera.baseURL() + "/zv/zvControl/status");
  EXPECT_EQ(camera.requestCount(), 0u);
}

TEST_F(ZVHTTPAsyncTaskTest, CancelledWhileRunningItEndsOnceAndStillCleansUp) {
  // The held reply ensures that the task is still running when it is cancelled.
  camera.respond("/zv/zvControl/status", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  auto task = ZVHTTPDataAsyncTask::create(manager, request("/zv/zvControl/status"), handler());
  run(task);
  ASSERT_TRUE(camera.waitForStalled(1));
  task->cancel();
  ASSERT_TRUE(waitMain([&] { return !deliveries.empty(); }));
  EXPECT_TRUE(isCancelled(deliveries[0].error));
  // No reply had arrived at the time of the cancel, so there is none to hand over.
  EXPECT_FALSE(deliveries[0].response);
  camera.releaseStalled();
  // The URL task's own end (cancelled) completes the run, and calls nobody again.
  ASSERT_TRUE(waitMain([&] { return runCompletions == 1; }));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(task->haveCompleted());
}

TEST_F(ZVHTTPAsyncTaskTest, ACancelRacingTheEndDeliversOnce) {
  // One pass could miss the narrow moment in which cancel and reply meet, so it is tried 20 times.
  // The simulator's request count runs on over the rounds, which is why round 0 waits for 1
  // request and round 19 for 20.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Both records are cleared, or the wait at the end of the round would be met by the results of
    // the round before.
    deliveries.clear();
    runCompletions = 0;
    auto task = ZVHTTPDataAsyncTask::create(manager, request("/zv/zvControl/info"), handler());
    run(task);
    // Cancel as the reply arrives, from another thread, while the end may be on its way.
    ASSERT_TRUE(camera.waitForRequests(static_cast<size_t>(round + 1)));
    task->cancel();
    ASSERT_TRUE(waitMain([&] { return runCompletions == 1 && !deliveries.empty(); }));
    platform::DispatchQueue::drainMain();
    // Either side may win the race, so the test does not ask whether the result is an error or a
    // reply, just that there is a single one.
    EXPECT_EQ(deliveries.size(), 1u);
  }
}

TEST_F(ZVHTTPAsyncTaskTest, UploadProgressIsReportedForABodyAndDroppedForAGet) {
  auto upload = request("/zv/zvUpdate");
  upload.setHTTPMethod("POST");
  upload.setHTTPBody(platform::Bytes(300000, 1));
  auto task = ZVHTTPDataAsyncTask::create(manager, upload, handler());
  // The progress block may run on another thread than the test, so the list is locked both where
  // it is filled and where it is read.
  std::mutex mutex;
  std::vector<double> fractions;
  task->setUploadProgressBlock([&](const std::shared_ptr<platform::Progress>& progress) {
    std::lock_guard lock(mutex);
    fractions.push_back(progress->fractionCompleted());
  });
  run(task);
  ASSERT_TRUE(waitMain([&] { return runCompletions == 1; }));
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(fractions.empty());
    // The last report has to be the full body, and the fractions must not go backwards on the way
    // there.
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  }
  EXPECT_EQ(task->uploadProgress()->totalUnitCount(), 300000);

  std::atomic<int> getCalls{0};
  auto get = ZVHTTPDataAsyncTask::create(manager, request("/zv/zvControl/info"), handler());
  get->setUploadProgressBlock([&](const std::shared_ptr<platform::Progress>&) { ++getCalls; });
  // The counter still stands at 1 from the upload. Without the reset the wait below would end
  // before the GET has run.
  runCompletions = 0;
  run(get);
  ASSERT_TRUE(waitMain([&] { return runCompletions == 1; }));
  // A GET has no body to report on, so the block is never called, and the log says that it was
  // asked for in vain.
  EXPECT_EQ(getCalls.load(), 0);
  const auto lines = loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ZelvoSDK.HTTP.Async.Task: upload progress requested for a GET method"),
            lines.end());
}

TEST_F(ZVHTTPAsyncTaskTest, DownloadReplacesTheFileAtItsDestination) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto directory = std::filesystem::temp_directory_path() / ("zvdownload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto destination = directory / "ZV0001.MP4";
  // The old content is longer on purpose: written over without being cut, the file would hold
  // "new" followed by the rest of the old text.
  std::ofstream(destination) << "old and longer content";
  camera.respond("/videos/DCIM/100ZV/ZV0001.MP4", SimulatedResponse::bytes(platform::bytesFromString("new")));
  auto task = ZVHTTPDownloadAsyncTask::create(manager, request("/videos/DCIM/100ZV/ZV0001.MP4"), destination, handler());
  std::atomic<int> progressCalls{0};
  task->setDownloadProgressBlock([&](const std::shared_ptr<platform::Progress>&) { ++progressCalls; });
  run(task);
  ASSERT_TRUE(waitMain([&] { return !deliveries.empty(); }));
  EXPECT_FALSE(deliveries[0].error);
  // The body goes to the file, so the handler gets a null object along with the response.
  EXPECT_TRUE(deliveries[0].object.isNull());
  ASSERT_NE(platform::asHTTPResponse(deliveries[0].response), nullptr);
  std::ifstream in(destination);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_GT(progressCalls.load(), 0);
  std::filesystem::remove_all(directory);
}

namespace {

// Reads in binary mode, so that the bytes are compared exactly as they are on disk.
std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// An error page or a reply that outgrows the item fails the download, and the file already at the
// destination stays byte for byte what it was.
TEST_F(ZVHTTPAsyncTaskTest, AFailedDownloadLeavesTheFileAtItsDestinationAsItWas) {
  const auto directory = std::filesystem::temp_directory_path() / ("zvdownload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto destination = directory / "ZV0001.MP4";
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end. It is 16 letters and spaces plus the three bytes 0, 1 and 0xFF, so 19.
  const std::string kept("earlier download\0\x01\xff", 19);
  std::ofstream(destination, std::ios::binary) << kept;
  struct Case {
    const char* name;
    SimulatedResponse reply;
    // The size that the caller expects, passed to the task as its limit. The unknown size sets no
    // limit, so the 404 case has to fail by its status alone.
    int64_t itemSize;
    int64_t code;
  };
  // The last two cases share the limit of 10000 bytes. One reply never ends, so the task has to
  // stop it by itself; the other does end, but at 20000 bytes.
  const Case cases[] = {
      {"404 page", SimulatedResponse::text("<html>no such file</html>", "text/html", 404),
       platform::URLSessionTask::kTransferSizeUnknown, platform::kURLErrorBadServerResponse},
      {"endless reply", SimulatedResponse::bytes(platform::Bytes(4096, 9)).with(SimulatedResponse::Delivery::Endless),
       10000, platform::kURLErrorDataLengthExceedsMaximum},
      {"longer than listed", SimulatedResponse::bytes(platform::Bytes(20000, 9)), 10000,
       platform::kURLErrorDataLengthExceedsMaximum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deliveries.clear();
    // Replaces the reply of the round before on the same path, so the three cases run against one
    // destination file.
    camera.respond("/videos/DCIM/100ZV/ZV0001.MP4", c.reply);
    auto task = ZVHTTPDownloadAsyncTask::create(manager, request("/videos/DCIM/100ZV/ZV0001.MP4"), destination,
                                                handler(), c.itemSize);
    // Progress comes on the transfer thread, which may outlast this iteration.
    auto mostWritten = std::make_shared<std::atomic<int64_t>>(0);
    // The block holds its own share of the counter, so a late call after the round has ended still
    // writes to valid memory. It keeps the highest count seen.
    task->setDownloadProgressBlock([mostWritten](const std::shared_ptr<platform::Progress>& progress) {
      *mostWritten = std::max<int64_t>(mostWritten->load(), progress->completedUnitCount());
    });
    run(task);
    ASSERT_TRUE(waitMain([&] { return !deliveries.empty(); }));
    ASSERT_TRUE(deliveries[0].error);
    EXPECT_TRUE(deliveries[0].error->is(platform::kURLErrorDomain, c.code)) << deliveries[0].error->code();
    // Checked in every round: a failed download may neither cut, replace nor remove the earlier
    // file.
    EXPECT_EQ(contentOf(destination), kept);
    // With a known size the count must stop at the limit: of the 20000 bytes no more than 10000
    // may be reported as written. A negative size is the unknown one and has no limit to compare
    // with.
    if (c.itemSize >= 0) {
      EXPECT_LE(mostWritten->load(), c.itemSize);
    }
  }
  std::filesystem::remove_all(directory);
}

// A destination on another file system than the download's temporary file: the file is copied
// beside it and renamed into place, and no staging file is left.
TEST_F(ZVHTTPAsyncTaskTest, ADownloadReplacesAFileOnAnotherFileSystem) {
  // On Linux this is normally a file system in memory, apart from the one that holds the temporary
  // files.
  const std::filesystem::path shm = "/dev/shm";
  struct stat there {}, here {};
  // Different device numbers mean different file systems, between which a plain rename fails. If
  // the path is missing or both are on the same device, the copying path cannot be reached, so the
  // test is skipped and not failed.
  if (::stat(shm.c_str(), &there) != 0 || ::stat(platform::FileManager::temporaryDirectory().c_str(), &here) != 0 ||
      there.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const auto directory = shm / ("zvdownload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto destination = directory / "ZV0001.MP4";
  std::ofstream(destination, std::ios::binary) << "old and longer content";
  camera.respond("/videos/DCIM/100ZV/ZV0001.MP4", SimulatedResponse::bytes(platform::bytesFromString("new")));
  auto task = ZVHTTPDownloadAsyncTask::create(manager, request("/videos/DCIM/100ZV/ZV0001.MP4"), destination, handler());
  run(task);
  ASSERT_TRUE(waitMain([&] { return !deliveries.empty(); }));
  EXPECT_FALSE(deliveries[0].error);
  EXPECT_EQ(contentOf(destination), "new");
  // The directory was made for this test, so the one entry must be the destination itself. A
  // staging file left behind would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(directory);
}
