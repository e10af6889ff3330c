// What the media and diagnostics commands do beyond one request: the chapter fan-out of a delete,
// the log list's URLs, and, through the real client to the camera simulator on 127.0.0.1, a
// cancelled list request that was still queued, a resumed upload as the camera receives it, and
// the second-generation cancel aborting a running upload.

#include <gtest/gtest.h>

#include <fstream>

#include "../../HTTP/HTTPTestSupport.h"
#include "../CommandTestDoubles.h"
#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandV3.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/FileManager.h"
#include "tools/CameraHTTPSimulator.h"

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;

namespace cmdtest {
namespace {

// Drives media, log and firmware commands through two set-ups. The first half runs them against a
// scripted client that records each request, so the exact URLs and the moment of completion can be
// checked. The second half sends them through the real HTTP client to a simulator whose replies
// can be held back, which is how a request is kept running while another waits or is cancelled.
// Results come back through completion recorders, and some of them arrive on the main queue, so
// the tests wait for those before they read the last response.
ZVCameraMediaPtr chapterItem() {
  auto item = std::make_shared<ZVCameraMedia>();
  item->folder = "100ZELVO";
  item->name = "ZV010050.MP4";
  item->type = ZVCameraMediaTypeVideo;
  item->setChapter("1");
  item->lowResolutionFileName = "ZV010050.LRV";
  item->thumbnailFileName = "ZV010050.THM";
  return item;
}

class MediaCommandBehaviourTest : public CommandTest {};

TEST_F(MediaCommandBehaviourTest, AChapterDeleteSendsOneRequestPerFileAndCompletesOnceWithTheVideosReply) {
  // The reply repeats the URL it answers, so the data in the completion shows which of the three
  // requests it came from.
  client->setResponder([](const platform::URLRequest& request, bool) {
    return ScriptedReply{platform::Dictionary{{"deleted", request.url().absoluteString()}}};
  });
  zvtest::CompletionRecorder done;
  ZVDeleteFileCommand(chapterItem()).executeWithZVControlCommandSender(control, done.block());
  // The recorded order is the video, then its low-resolution file, then its thumbnail. All three
  // are out when execute returns, although the completion has yet to run.
  EXPECT_EQ(client->urls(), (std::vector<std::string>{
                                "http://172.20.110.51:80/zv/zvMediaOp?p=del&f=100ZELVO/ZV010050.MP4",
                                "http://172.20.110.51:80/zv/zvMediaOp?p=del&f=100ZELVO/ZV010050.LRV",
                                "http://172.20.110.51:80/zv/zvMediaOp?p=del&f=100ZELVO/ZV010050.THM",
                            }));
  EXPECT_EQ(done.calls(), 0);  // handed to the main queue
  waitFor(done);
  // Counting again after settling catches a companion's reply that would complete the command a
  // second time.
  settle();
  EXPECT_EQ(done.calls(), 1);
  EXPECT_EQ(done.last()->data().find("deleted")->string(),
            "http://172.20.110.51:80/zv/zvMediaOp?p=del&f=100ZELVO/ZV010050.MP4");
}

TEST_F(MediaCommandBehaviourTest, AChapterDeleteReportsTheVideosFailureNotACompanions) {
  client->setResponder([](const platform::URLRequest& request, bool) {
    // Only the video's URL contains ".MP4". The .LRV and .THM requests succeed with an empty
    // dictionary, so a completion taken from either of them would carry no error and fail the
    // test.
    if (request.url().absoluteString().find(".MP4") != std::string::npos) {
      return ScriptedReply{{}, ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::string("gone"))};
    }
    return ScriptedReply{platform::Dictionary()};
  });
  zvtest::CompletionRecorder done;
  ZVDeleteFileCommand(chapterItem()).executeWithZVControlCommandSender(control, done.block());
  waitFor(done);
  ASSERT_TRUE(done.last()->error());
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));
}

TEST_F(MediaCommandBehaviourTest, AChapterWithAHostileCompanionNameSendsNothing) {
  auto item = chapterItem();
  // The folder and the video's own name are still good. One companion named ".." is enough to
  // refuse the whole delete, so the names have to be checked before the first request goes out, or
  // the video would be gone while the command reports an error.
  item->audioFileName = "..";
  zvtest::CompletionRecorder done;
  ZVDeleteFileCommand(item).executeWithZVControlCommandSender(control, done.block());
  // No wait is needed here: the refusal is reported before execute returns, unlike the completion
  // of a fan-out that was sent.
  ASSERT_EQ(done.calls(), 1);
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
  EXPECT_TRUE(client->requests().empty());
}

TEST_F(MediaCommandBehaviourTest, TheNewerDeleteOfAChapterIsOneRequest) {
  zvtest::CompletionRecorder done;
  // The item still has its proxy and thumbnail names, but this command sends the video's path
  // alone and completes before execute returns.
  ZVDeleteFileCommandV3(chapterItem()).executeWithZVControlCommandSender(control, done.block());
  EXPECT_EQ(client->urls(), std::vector<std::string>{
                                "http://172.20.110.51:80/zv/zvControl/command/storage/delete?p=100ZELVO/ZV010050.MP4"});
  EXPECT_EQ(done.calls(), 1);
}

// A response without an array gives an empty vector, just as an empty list does, so callers check
// the error or the kind of data separately.
std::vector<std::string> urlsOf(const ZVCommandResponsePtr& response) {
  std::vector<std::string> urls;
  if (const auto* array = response->data().arrayPtr()) {
    for (const auto& value : *array) urls.push_back(value.objectAs<platform::URL>()->absoluteString());
  }
  return urls;
}

TEST_F(MediaCommandBehaviourTest, TheLogListBecomesDownloadURLsThatStayInTheLogsFolder) {
  const auto base = control->baseURL();
  struct Row {
    const char* reply;
    std::vector<std::string> urls;
  };
  // The rows cover, in order: names joined as folder/file; an empty list; a folder without "fs",
  // which adds nothing, beside a space escaped as %20; and names that would leave the folder. In
  // the last row, folder ".." loses its file and folder "1" loses "../../x" and "..", while "ok"
  // still comes through, so a bad entry is dropped without failing the list.
  for (const Row& row : {
           Row{R"([{"d":"100","fs":[{"n":"a.log"},{"n":"b.log"}]}])",
               {"http://172.20.110.51:80/logs/100/a.log", "http://172.20.110.51:80/logs/100/b.log"}},
           Row{"[]", {}},
           Row{R"([{"d":"100"},{"d":"101","fs":[{"n":"c d.log"}]}])", {"http://172.20.110.51:80/logs/101/c%20d.log"}},
           Row{R"([{"d":"..","fs":[{"n":"a.log"}]},{"d":"1","fs":[{"n":"../../x"},{"n":".."},{"n":"ok"}]}])",
               {"http://172.20.110.51:80/logs/1/ok"}},
       }) {
    SCOPED_TRACE(row.reply);
    const auto response =
        ZVSystemLogListCommand::logFileURLs(*platform::Value::fromJSON(std::string_view(row.reply)), base);
    EXPECT_FALSE(response->error());
    // An empty list is still an array, which keeps "no logs" apart from the null data of the
    // failed conversion below.
    EXPECT_TRUE(response->data().isArray());
    EXPECT_EQ(urlsOf(response), row.urls);
  }
  const auto notAnArray = ZVSystemLogListCommand::logFileURLs(platform::Dictionary(), base);
  ASSERT_TRUE(notAnArray->error());
  EXPECT_EQ(zvtest::developerMessage(notAnArray->error()), "Invalid response data");
  EXPECT_TRUE(notAnArray->data().isNull());
}

TEST_F(MediaCommandBehaviourTest, TheLogListCommandAsksForTheListAndResolvesAgainstItsSender) {
  client->setResponder([](const platform::URLRequest&, bool) {
    return ScriptedReply{*platform::Value::fromJSON(std::string_view(R"([{"d":"7","fs":[{"n":"x.log"}]}])"))};
  });
  zvtest::CompletionRecorder done;
  ZVSystemLogListCommand().executeWithZVControlCommandSender(control, done.block());
  EXPECT_EQ(client->urls(), std::vector<std::string>{"http://172.20.110.51:80/zv/zvLogging?p=getfilelist"});
  ASSERT_EQ(done.calls(), 1);
  EXPECT_EQ(urlsOf(done.last()), std::vector<std::string>{"http://172.20.110.51:80/logs/7/x.log"});
}

// Through the real client: one request at a time, in order.
class MediaCommandsOverHTTPTest : public http_test::HTTPTest {
 protected:
  // The base set-up runs first. The port comes from the running simulator, so the sender is built
  // against whatever port it listens on.
  void SetUp() override {
    http_test::HTTPTest::SetUp();
    client = ZVHTTPCameraClient::create();
    control = ZVControlCommandSender::create(client, "127.0.0.1", camera.port(), "0441690abc0d");
  }
  // Held replies are let go first, so no request is left waiting on the simulator when the sender
  // and then the client are dropped. gtest also runs this after an ASSERT has ended a test early.
  void TearDown() override {
    camera.releaseStalled();
    control.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  // Accepts whatever it is given and adds no items. The list command needs a parser to be built,
  // but in the test below no list reply ever gets as far as being parsed.
  class AnyParser final : public ZVCameraMediaListParser {
   public:
    bool mediaItemsFromJSON(const platform::Value&, uint64_t, std::vector<ZVCameraMediaPtr>&, std::set<std::string>*,
                            platform::ErrorPtr*) const override {
      return true;
    }
  };

  // Declared before the client and the sender, so it is destroyed after them.
  CameraHTTPSimulator camera;
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVControlCommandSender> control;
};

TEST_F(MediaCommandsOverHTTPTest, CancellingAQueuedListRequestEndsItWithErrorSixUnsent) {
  camera.respond("/zv/zvSoftUpdate", SimulatedResponse::json(R"({"status":0})").with(SimulatedResponse::Delivery::Stall));
  camera.respond("/zv/zvMediaList", SimulatedResponse::json(R"({"id":"1"})"));
  zvtest::CompletionRecorder status;
  zvtest::CompletionRecorder listed;
  zvtest::CompletionRecorder cancelled;
  ZVFirmwareUpdateGetStatusCommand().executeWithZVControlCommandSender(control, status.block());
  // The status request must already be held at the camera before the list is asked for. Otherwise
  // the list could go out first and there would be nothing queued to cancel.
  ASSERT_TRUE(camera.waitForStalled(1));
  const auto parser = std::make_shared<AnyParser>();
  ZVMediaListCommand(false, parser).executeWithZVControlCommandSender(control, listed.block());
  ZVMediaListCommand(true, parser).executeWithZVControlCommandSender(control, cancelled.block());
  // The cancel form answers at once, with neither error nor data. The cancelled list reports
  // through its own completion, which is waited for on the main queue.
  EXPECT_EQ(cancelled.calls(), 1);
  EXPECT_FALSE(cancelled.last()->error());
  EXPECT_TRUE(cancelled.last()->data().isNull());
  ASSERT_TRUE(waitMain([&] { return listed.calls() == 1; }));
  ASSERT_TRUE(listed.last()->error());
  EXPECT_TRUE(listed.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled));

  // The status request still completes as usual, and the list never reached the camera.
  camera.releaseStalled();
  ASSERT_TRUE(waitMain([&] { return status.calls() == 1; }));
  EXPECT_FALSE(status.last()->error()) << status.last()->description();
  // Checked only after the status request has ended, since that is when a list still in the queue
  // would have been sent.
  for (const auto& request : camera.requests()) EXPECT_NE(request.path, "/zv/zvMediaList");
}

TEST_F(MediaCommandsOverHTTPTest, AResumedUploadReachesTheCameraAsAFormWithTheTailOnly) {
  const auto directory = platform::FileManager::temporaryDirectory() / "zelvo-fw-over-http";
  ASSERT_FALSE(platform::FileManager::createDirectory(directory));
  const auto firmware = directory / "firmware.zip";
  // The temporary stream closes at the end of the statement, so all ten bytes are on disk before
  // the command reads the file.
  std::ofstream(firmware, std::ios::binary) << "0123456789";
  camera.respond("/zv/zvSoftUpdate",
                 SimulatedResponse::json(R"({"status":0,"sha1":"abc","bytes_complete":10,"complete":true})"));

  // Offset 6 of the ten bytes leaves "6789" to send.
  auto upload = std::make_shared<ZVFirmwareUpdateUploadV2Command>(firmware, 6, "abc");
  zvtest::CompletionRecorder done;
  upload->executeWithZVControlCommandSender(control, done.block());
  ASSERT_TRUE(waitMain([&] { return done.calls() == 1; }));
  EXPECT_FALSE(platform::FileManager::removeItem(directory));

  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  const auto reply = done.last()->data().objectAs<ZVFirmwareUpdateCommandResponse>();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->isCompleted());
  EXPECT_EQ(reply->bytesCompleted(), 10u);

  const auto requests = camera.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/zv/zvSoftUpdate");
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
  const std::string contentType = request.header("Content-Type").value_or("");
  // rfind from position 0 matches only at the start, so this is a prefix test. The boundary cut
  // out below keeps its "Boundary+" part.
  ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=Boundary+", 0), 0u) << contentType;
  const std::string boundary = contentType.substr(std::string("multipart/form-data; boundary=").size());
  const std::string body(request.body.begin(), request.body.end());
  EXPECT_NE(body.find("name=\"offset\"\r\n\r\n6\r\n"), std::string::npos);
  // The tail has to sit between the blank line after the part's headers and the closing boundary.
  // Sending the whole file would put "0123456789" there and not match.
  EXPECT_NE(body.find("Content-Type: application/zip\r\n\r\n6789\r\n--" + boundary + "--\r\n"), std::string::npos);
}

TEST_F(MediaCommandsOverHTTPTest, TheSecondGenerationCancelAbortsARunningUploadThenTellsTheCamera) {
  const auto directory = platform::FileManager::temporaryDirectory() / "zelvo-fw-cancel";
  ASSERT_FALSE(platform::FileManager::createDirectory(directory));
  const auto firmware = directory / "firmware.zip";
  std::ofstream(firmware, std::ios::binary) << "0123456789";
  // The upload and the cancel share this path, so the method tells them apart: the POST is held,
  // the cancel is answered at once.
  camera.route("/zv/zvSoftUpdate", [](const test_support::SimulatedRequest& request) {
    auto reply = SimulatedResponse::json(R"({"status":0})");
    if (request.method == "POST") reply.with(SimulatedResponse::Delivery::Stall);
    return reply;
  });
  zvtest::CompletionRecorder uploaded;
  zvtest::CompletionRecorder cancelled;
  // The command is a temporary that ends with this statement, while its upload is still running.
  ZVFirmwareUpdateUploadV2Command(firmware, 0, "abc").executeWithZVControlCommandSender(control, uploaded.block());
  ASSERT_TRUE(camera.waitForStalled(1));
  ZVFirmwareUpdateCancelV2Command().executeWithZVControlCommandSender(control, cancelled.block());
  ASSERT_TRUE(waitMain([&] { return uploaded.calls() == 1 && cancelled.calls() == 1; }));
  EXPECT_FALSE(platform::FileManager::removeItem(directory));
  ASSERT_TRUE(uploaded.last()->error());
  EXPECT_TRUE(uploaded.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled));
  EXPECT_FALSE(cancelled.last()->error()) << cancelled.last()->description();
  // The cancel is the last request the camera saw, after the upload's POST.
  EXPECT_EQ(camera.requests().back().target, "/zv/zvSoftUpdate?request=canceled");
}

}  // namespace
}  // namespace cmdtest
