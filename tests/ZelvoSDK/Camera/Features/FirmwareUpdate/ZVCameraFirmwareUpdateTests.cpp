// The firmware update feature against the loopback camera: the second generation's decision table
// (start a complete upload of this file, resume it at the camera's count, delete another file's
// upload first, never start or resume what the camera can't name), its uploads read back by an
// independent multipart reader, the reply statuses, the first generation waiting for "done", the
// storage, battery and status rules, the updater choice, and cancelling.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "ZelvoSDK/Camera/Control/Commands/MultipartReader.h"
#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Media/LoopbackCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdate.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterProvider.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV1.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV2.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "support/TestTools.h"

using platform::Value;
using test_support::SimulatedRequest;
using test_support::SimulatedResponse;

namespace {

// The camera's "/zv/zvSoftUpdate": the upload it holds (SHA-1, bytes, complete), what each request
// answers, and every request as "GET <request>" or "POST <fields>".
class SoftUpdateEndpoint {
 public:
  // The route captures this, so the endpoint must stay at the same address for as long as the
  // simulator can call it.
  explicit SoftUpdateEndpoint(test_support::CameraHTTPSimulator& simulator) {
    simulator.route("/zv/zvSoftUpdate", [this](const SimulatedRequest& request) { return answer(request); });
  }

  // Guards the fields below, which the route handler reads and changes while a test sets them up
  // or reads them.
  std::mutex mutex;
  // The upload the camera claims to hold. Uploads that arrive do not change it: a test sets it
  // before each update, and only a delete clears it.
  std::string sha1;
  uint64_t bytesComplete = 0;
  bool complete = false;
  // A step without an entry is answered with status 0, so a test names only the step it wants
  // refused.
  std::map<std::string, int> statuses;  // request value (or "upload", "complete") to reply status
  std::vector<std::string> log;
  std::vector<multipart::Part> lastUpload;

  // Returns a copy made under the lock, so the caller can compare it while more requests come in.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex);
    return log;
  }

 private:
  // Takes no lock itself, because answer() calls it with the mutex already held and a std::mutex
  // must not be locked twice by one thread. The extra text has to start with a comma, as it is
  // placed inside the JSON object after the status.
  SimulatedResponse reply(const std::string& step, const std::string& extra = "") {
    const auto found = statuses.find(step);
    return SimulatedResponse::json(R"({"status":)" + std::to_string(found == statuses.end() ? 0 : found->second) + extra + "}");
  }

  SimulatedResponse answer(const SimulatedRequest& request) {
    std::lock_guard lock(mutex);
    if (request.method == "GET") {
      const std::string value = request.queryValue("request").value_or("");
      log.push_back("GET " + value);
      if (value == "progress") {
        return reply(value, R"(,"sha1":")" + sha1 + R"(","bytes_complete":)" + std::to_string(bytesComplete) +
                                R"(,"complete":)" + (complete ? "true" : "false"));
      }
      if (value == "delete") {
        // The comma operator puts both changes under the condition: a delete with a scripted
        // status leaves the upload where it was. The complete flag is not touched; the tests that
        // reach a delete have it false.
        if (!statuses.count("delete")) sha1.clear(), bytesComplete = 0;
      }
      return reply(value);
    }
    const std::string type = request.header("Content-Type").value_or("");
    // Nine is the length of "boundary=". The header must contain it, since the rest of the value
    // is taken as the boundary.
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    const auto parts = multipart::readMultipart(std::string(request.body.begin(), request.body.end()), boundary);
    if (!parts) {
      log.push_back("POST unreadable");
      return SimulatedResponse::empty(400);
    }
    std::string fields;
    for (const auto& part : *parts) {
      // A file part is logged by name and size only, as in "file(firmware.zip:5000)", and a plain
      // field with its value, as in "offset=0". This keeps expected lines short; the bytes
      // themselves are kept in lastUpload.
      fields += " " + part.name + (part.fileName ? "(" + *part.fileName + ":" + std::to_string(part.content.size()) + ")"
                                                 : "=" + part.content);
    }
    log.push_back("POST" + fields);
    // Uploading and marking the upload complete are both POSTs to one path. Only the upload has a
    // part with a file name, so that decides which scripted status applies.
    const bool isUpload = std::any_of(parts->begin(), parts->end(), [](const auto& p) { return p.fileName.has_value(); });
    if (isUpload) lastUpload = *parts;
    return reply(isUpload ? "upload" : "complete");
  }
};

class ZVCameraFirmwareUpdateTest : public loopback_camera::LoopbackCameraTest {
 protected:
  void SetUp() override {
    LoopbackCameraTest::SetUp();
    std::string content;
    // The letters repeat every 26 bytes, so a piece cut at the wrong offset shows: byte 0 is 'A',
    // but byte 1000 is 'M', since 1000 % 26 is 12.
    for (int i = 0; i < 5000; ++i) content += static_cast<char>('A' + i % 26);
    firmware = folder / "firmware.zip";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its digest is taken.
    std::ofstream(firmware, std::ios::binary) << content;
    sha1 = *ZVUtilities::createSHA1Digest(firmware);
  }

  // Makes a new camera on every call, so nothing from an earlier table row carries over. The
  // result is null if the listed commands do not support the feature.
  std::shared_ptr<ZVCameraFirmwareUpdate> feature(const std::set<std::string>& commands, uint64_t model = 21) {
    makeCamera(commands, model);
    return camera->featureByClass<ZVCameraFirmwareUpdate>();
  }

  platform::URL fileURL() const { return *platform::URL::fromString("file://" + firmware.string()); }

  struct Outcome {
    // Empty until the completion block runs. After that it holds the error, and a null error
    // inside it means success.
    std::optional<platform::ErrorPtr> error;
    std::vector<std::pair<int64_t, int64_t>> progress;  // completed, total
  };
  Outcome update(const std::shared_ptr<ZVCameraFirmwareUpdate>& update) {
    // The blocks share ownership of the outcome, so one that runs after the wait below has given
    // up still writes to live memory. Progress is stored as numbers taken at each report, not as
    // the object, which may move on.
    auto outcome = std::make_shared<Outcome>();
    update->updateWithURL(
        fileURL(),
        [outcome](const std::shared_ptr<platform::Progress>& p) {
          outcome->progress.emplace_back(p->completedUnitCount(), p->totalUnitCount());
        },
        [outcome](platform::ErrorPtr error) { outcome->error = error; });
    EXPECT_TRUE(waitMain([&] { return outcome->error.has_value(); }));
    return *outcome;
  }

  testsupport::TemporaryFolder folder;
  std::filesystem::path firmware;
  std::string sha1;
  // The simulator belongs to the base class, so it already exists when this initializer adds the
  // route.
  SoftUpdateEndpoint endpoint{simulator};
};

// The commands a camera lists decide which updater it gets. These two sets let a test choose a
// generation without the other's commands present.
const std::set<std::string> kSecondGeneration{std::string(kZVCameraCommand_FirmwareUpdateV2)};
const std::set<std::string> kFirstGeneration{
    std::string(kZVCameraCommand_FwupdateDownloadFile), std::string(kZVCameraCommand_FwupdateDownloadStart),
    std::string(kZVCameraCommand_FwupdateDownloadDone), std::string(kZVCameraCommand_FwupdateDownloadCancel)};

TEST_F(ZVCameraFirmwareUpdateTest, TheSecondGenerationDecidesByTheUploadTheCameraHolds) {
  struct Row {
    const char* what;
    std::string cameraSHA1;  // "file": this file's
    uint64_t bytes;
    bool complete;
    std::vector<std::string> requests;
  };
  // The file starts at the offset sent with it, so offset plus file size is 5000 in each upload
  // here: 0 with 5000 bytes, or 1000 with 4000.
  const std::string full = "POST sha1=<sha1> offset=0 file(firmware.zip:5000)";
  const std::string done = "POST sha1=<sha1> complete=true";
  // The camera's answer to "progress" picks the path. A matching SHA-1 with fewer bytes is
  // resumed, and a matching complete upload goes straight to start. Another file's upload, or a
  // count of 9000 for a file of 5000, is deleted first. A complete upload with an empty SHA-1
  // counts as nothing held, so the whole file is sent without a delete.
  const std::vector<Row> rows = {
      {"nothing on the camera", "", 0, false, {"GET showui", "GET progress", full, done, "GET start"}},
      {"this file, part of it", "file", 1000, false,
       {"GET showui", "GET progress", "POST sha1=<sha1> offset=1000 file(firmware.zip:4000)", done, "GET start"}},
      {"this file, whole", "file", 5000, true, {"GET showui", "GET progress", "GET start"}},
      {"another file", "0123456789012345678901234567890123456789", 300, false,
       {"GET showui", "GET progress", "GET delete", full, done, "GET start"}},
      {"no name for a complete upload", "", 5000, true, {"GET showui", "GET progress", full, done, "GET start"}},
      {"more bytes than this file has", "file", 9000, false,
       {"GET showui", "GET progress", "GET delete", full, done, "GET start"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    {
      std::lock_guard lock(endpoint.mutex);
      endpoint.sha1 = row.cameraSHA1 == "file" ? sha1 : row.cameraSHA1;
      endpoint.bytesComplete = row.bytes;
      endpoint.complete = row.complete;
      endpoint.log.clear();
    }
    const auto update = feature(kSecondGeneration);
    ASSERT_TRUE(update);
    // The local variable hides the fixture's update(), so the call needs this->.
    const auto outcome = this->update(update);
    EXPECT_FALSE(*outcome.error) << (*outcome.error ? (*outcome.error)->description() : "");
    std::vector<std::string> expected;
    for (std::string line : row.requests) {
      const size_t at = line.find("<sha1>");
      // The digest is known only at run time, so the rows hold a six-character placeholder that is
      // replaced here.
      if (at != std::string::npos) line.replace(at, 6, sha1);
      expected.push_back(line);
    }
    EXPECT_EQ(endpoint.requests(), expected);
    // Only the resumed row is checked further. Its progress counts the 1000 bytes the camera
    // already has and is measured against the whole file, so it starts at 1000 or more of 5000 and
    // ends at 5000.
    if (row.bytes == 1000 && !row.complete) {
      ASSERT_FALSE(outcome.progress.empty());
      EXPECT_GE(outcome.progress.front().first, 1000);
      EXPECT_EQ(outcome.progress.front().second, 5000);
      EXPECT_EQ(outcome.progress.back().first, 5000);
      std::lock_guard lock(endpoint.mutex);
      ASSERT_EQ(endpoint.lastUpload.size(), 3u);
      const auto bytes = testsupport::ReadFileBytes(firmware);
      // Part 2 is the file, after the SHA-1 and the offset. It must be the file's tail from byte
      // 1000, not just 4000 bytes from anywhere.
      EXPECT_EQ(endpoint.lastUpload[2].content, std::string(bytes.begin() + 1000, bytes.end()));
    }
  }
}

TEST_F(ZVCameraFirmwareUpdateTest, ARefusedStepEndsTheUpdateWithItsError) {
  struct Row {
    const char* what;
    std::string step;
    int status;
    std::string cameraSHA1;
    int64_t code;
    std::optional<std::string> message;
    size_t requests;
  };
  // The last number in each row is how many requests went out, the refused one included. A refused
  // delete is the third after "showui" and "progress", with no upload following; a refused start
  // is the fifth, after the upload and its completion.
  const std::vector<Row> rows = {
      {"show UI unknown", "showui", 1, "", ZVSDKErrorCodeUnsupported,
       "The server did not recognize the request sent to the endpoint.", 1},
      {"busy", "progress", 6, "", ZVSDKErrorCodeDeviceNotReady, "The server is busy handling another request on this endpoint.",
       2},
      {"a failing delete uploads nothing", "delete", 3, "ffff", ZVSDKErrorCodeInvalidRequest,
       "Invalid request. Firmware Update command response status 3", 3},
      {"upload refused", "upload", 11, "", ZVSDKErrorCodeInvalidRequest,
       "Invalid request. Firmware Update command response status 11", 3},
      {"start above the table", "start", 12, "", ZVSDKErrorCodeUnknown, std::nullopt, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    {
      std::lock_guard lock(endpoint.mutex);
      // Assigning the whole map also removes the previous row's refusal, so each row has a single
      // failing step.
      endpoint.statuses = {{row.step, row.status}};
      endpoint.sha1 = row.cameraSHA1;
      endpoint.log.clear();
    }
    const auto outcome = update(feature(kSecondGeneration));
    ASSERT_TRUE(*outcome.error);
    EXPECT_TRUE((*outcome.error)->is(ZVSDKErrorDomain, row.code)) << (*outcome.error)->description();
    if (row.message) {
      EXPECT_EQ(zvtest::developerMessage(*outcome.error), *row.message);
    } else {
      // Status 12 gives an error with an empty developer message, whereas 3 and 11 are quoted in
      // theirs.
      EXPECT_EQ(zvtest::developerMessage(*outcome.error), "");
    }
    EXPECT_EQ(endpoint.requests().size(), row.requests);
  }
}

TEST_F(ZVCameraFirmwareUpdateTest, AnUnreadableFileFailsBeforeAnythingIsSent) {
  const auto update = feature(kSecondGeneration);
  std::optional<platform::ErrorPtr> error;
  // The error is checked without running the main queue, so the failure has to arrive before
  // updateWithURL returns. A null progress block is allowed.
  update->updateWithURL(*platform::URL::fromString("file://" + (folder / "absent.zip").string()), nullptr,
                        [&](platform::ErrorPtr e) { error = e; });
  ASSERT_TRUE(error.has_value());
  ASSERT_TRUE(*error);
  EXPECT_TRUE((*error)->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidRequest));
  EXPECT_TRUE(endpoint.requests().empty());
}

TEST_F(ZVCameraFirmwareUpdateTest, TheFirstGenerationWaitsForDoneAndPassesOnItsAnswer) {
  // The upload itself is accepted and only "done" fails, so the error can come only from waiting
  // for that last answer.
  simulator.respond("/zv/zvUpdate", SimulatedResponse::json(R"({"status":0})"));
  simulator.respond("/zv/zvControl/command/fwupdate/download/done", SimulatedResponse::json("{}", 500));
  const auto update = feature(kFirstGeneration);
  ASSERT_TRUE(update);
  EXPECT_TRUE(std::dynamic_pointer_cast<ZVCameraFirmwareUpdaterV1>(update->firmwareUpdater()));
  const auto outcome = this->update(update);
  ASSERT_TRUE(*outcome.error);
  const auto requests = simulator.requests();
  std::vector<std::string> paths;
  for (const auto& request : requests) paths.push_back(request.path);
  ASSERT_EQ(paths, (std::vector<std::string>{"/zv/zvControl/command/fwupdate/download/start", "/zv/zvUpdate",
                                             "/zv/zvControl/command/fwupdate/download/done"}));
  // The path leaves out the query, so the parameter sent with "done" is checked on the full
  // target.
  EXPECT_EQ(requests[2].target, "/zv/zvControl/command/fwupdate/download/done?p=0");
  const std::string type = requests[1].header("Content-Type").value_or("");
  const auto parts = multipart::readMultipart(std::string(requests[1].body.begin(), requests[1].body.end()),
                                              type.substr(type.find("boundary=") + 9));
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 4u);
  // Of the four parts the second carries the SHA-1 and the fourth the file, which this generation
  // sends whole.
  EXPECT_EQ((*parts)[1].content, sha1);
  EXPECT_EQ((*parts)[3].content.size(), 5000u);

  // The same feature runs a second update after the failed one, so a failure must not leave it
  // stuck.
  simulator.respond("/zv/zvControl/command/fwupdate/download/done", SimulatedResponse::json("{}"));
  EXPECT_FALSE(*this->update(update).error);
}

TEST_F(ZVCameraFirmwareUpdateTest, TheUpdaterFollowsTheEndpointTheCameraLists) {
  // The camera lists both generations here, and the second must win.
  makeCamera({std::string(kZVCameraCommand_FirmwareUpdateV2), std::string(kZVCameraCommand_FwupdateDownloadFile)});
  EXPECT_TRUE(std::dynamic_pointer_cast<ZVCameraFirmwareUpdaterV2>(ZVCameraFirmwareUpdaterProvider::firmwareUpdaterWithCamera(camera)));
  makeCamera({std::string(kZVCameraCommand_NetworkFwUpdate)});
  EXPECT_FALSE(ZVCameraFirmwareUpdaterProvider::firmwareUpdaterWithCamera(camera));
  const auto networkOnly = camera->featureByClass<ZVCameraFirmwareUpdate>();
  ASSERT_TRUE(networkOnly);
  EXPECT_TRUE(networkOnly->canUpdateOverNetwork());
  // No updater: a direct update and a direct cancel fail with error 7 at once.
  std::optional<platform::ErrorPtr> error;
  networkOnly->updateWithURL(fileURL(), nullptr, [&](platform::ErrorPtr e) { error = e; });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE((*error)->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  // With this status the feature takes a direct update to be running, so the cancel looks for an
  // updater and finds none. Without it the cancel would fail earlier, as nothing to cancel.
  setStatus({{Value(kZVCameraStatus_FwupdateOtaStatus), Value(6)}});
  // Clears the update's error, so the check after the cancel cannot pass on the old one.
  error.reset();
  networkOnly->cancelWithCompletion([&](platform::ErrorPtr e) { error = e; });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE((*error)->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));

  makeCamera({std::string(kZVCameraCommand_Shutter)});
  EXPECT_FALSE(camera->featureByClass<ZVCameraFirmwareUpdate>()) << "kept only while supported";
}

TEST_F(ZVCameraFirmwareUpdateTest, CancellingGoesWhereTheRunningUpdateIs) {
  const auto update = feature(kSecondGeneration);
  // Waits on the main queue because a cancel sent to the camera completes only once its reply is
  // in, while the others may complete at once.
  const auto cancel = [&] {
    std::optional<platform::ErrorPtr> error;
    update->cancelWithCompletion([&](platform::ErrorPtr e) { error = e; });
    EXPECT_TRUE(waitMain([&] { return error.has_value(); }));
    return error.value_or(nullptr);
  };
  const auto none = cancel();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is(ZVSDKErrorDomain, ZVSDKErrorCodeRequestFailed));
  EXPECT_EQ(zvtest::developerMessage(none), "Firmware update not started, nothing to cancel");
  // With no update running the camera must not be asked at all.
  EXPECT_TRUE(endpoint.requests().empty());

  setStatus({{Value(kZVCameraStatus_FwupdateOtaStatus), Value(6)}});
  EXPECT_TRUE(update->isDirectFirmwareUpdateEnabled());
  EXPECT_FALSE(cancel());
  EXPECT_EQ(endpoint.requests(), std::vector<std::string>{"GET canceled"});

  // A network update runs over BLE, which this camera lacks: the cancel option goes out and the
  // camera's gate answers.
  setStatus({{Value(kZVCameraStatus_FwupdateOtaStatus), Value(1)}});
  EXPECT_TRUE(update->isNetworkFirmwareUpdateEnabled());
  EXPECT_TRUE(update->isEnabled());
  const auto network = cancel();
  ASSERT_TRUE(network);
  EXPECT_TRUE(network->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  // The count is still the one from the direct cancel, so the network cancel did not go to the
  // direct update's endpoint.
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

// The camera object goes away, before the call or while a step's command is out: the update or
// the cancel ends once, with SDK error 6, instead of never.
TEST_F(ZVCameraFirmwareUpdateTest, AnUpdateOrCancelWhoseCameraIsGoneCompletesWithError6) {
  using Done = std::function<void(platform::ErrorPtr)>;
  // Made while the camera lives: the call to make once it is gone, or while it goes.
  using Prepare = std::function<std::function<void(Done)>(const std::shared_ptr<ZVCameraFirmwareUpdate>&)>;
  // A row works in two stages: prepare runs while the camera lives and returns the call to make
  // later. Building the updater inside that call would be too late for the rows in which the
  // camera is already gone.
  struct Row {
    const char* what;
    std::set<std::string> commands;
    std::optional<std::string> stalledPath;  // none: the camera is gone before the call
    Prepare prepare;
  };
  using MakeUpdater = ZVCameraFirmwareUpdaterPtr (*)(const std::shared_ptr<ZVCamera>&);
  const MakeUpdater v1 = [](const std::shared_ptr<ZVCamera>& c) -> ZVCameraFirmwareUpdaterPtr {
    return std::make_shared<ZVCameraFirmwareUpdaterV1>(c);
  };
  const MakeUpdater v2 = [](const std::shared_ptr<ZVCamera>& c) -> ZVCameraFirmwareUpdaterPtr {
    return std::make_shared<ZVCameraFirmwareUpdaterV2>(c);
  };
  const auto updating = [this](MakeUpdater make) -> Prepare {
    // The returned call keeps the updater alive but not the camera, so resetting the fixture's
    // pointer can really end the camera.
    return [this, make](const auto&) -> std::function<void(Done)> {
      const auto updater = make(camera);
      return [this, updater](Done done) { updater->updateWithURL(fileURL(), nullptr, done); };
    };
  };
  const auto cancelling = [this](MakeUpdater make) -> Prepare {
    return [this, make](const auto&) -> std::function<void(Done)> {
      const auto updater = make(camera);
      return [updater](Done done) { updater->cancelWithCompletion(done); };
    };
  };
  // A network update has no updater object, so this one goes through the feature itself.
  const Prepare networkUpdate = [](const std::shared_ptr<ZVCameraFirmwareUpdate>& feature) {
    return [feature](Done done) { feature->updateWithProgress(nullptr, done); };
  };
  const std::vector<Row> rows = {
      {"first generation update", kFirstGeneration, std::nullopt, updating(v1)},
      {"first generation cancel", kFirstGeneration, std::nullopt, cancelling(v1)},
      {"second generation update", kSecondGeneration, std::nullopt, updating(v2)},
      {"second generation cancel", kSecondGeneration, std::nullopt, cancelling(v2)},
      {"network update", {std::string(kZVCameraCommand_NetworkFwUpdate)}, std::nullopt, networkUpdate},
      // In this order: what a stalled path answers afterwards would not do for every step.
      {"first generation, gone during the upload", kFirstGeneration, "/zv/zvUpdate", updating(v1)},
      {"first generation, gone during start", kFirstGeneration, "/zv/zvControl/command/fwupdate/download/start",
       updating(v1)},
      // Last: the endpoint's own answers are not put back.
      {"second generation, gone during its first request", kSecondGeneration, "/zv/zvSoftUpdate", updating(v2)},
  };
  const SimulatedResponse accepted = SimulatedResponse::json(R"({"status":0})");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto feature = this->feature(row.commands);
    ASSERT_TRUE(feature);
    const std::weak_ptr<ZVCamera> weak = camera;
    const auto call = row.prepare(feature);
    // The stalled reply would be a success once released. An error after that can therefore come
    // only from the missing camera, not from the answer.
    if (row.stalledPath) simulator.respond(*row.stalledPath, SimulatedResponse(accepted).with(SimulatedResponse::Delivery::Stall));
    // A list rather than a single error, so that a block called twice is noticed.
    auto completions = std::make_shared<std::vector<platform::ErrorPtr>>();
    const Done done = [completions](platform::ErrorPtr error) { completions->push_back(error); };
    if (!row.stalledPath) {
      camera.reset();
      // The feature and the prepared call still exist here, so this also proves that neither of
      // them owns the camera.
      ASSERT_FALSE(weak.lock());
      call(done);
      EXPECT_EQ(completions->size(), 1u) << "on the calling thread";
    } else {
      // The camera may go only once the chosen request is waiting at the simulator; dropped
      // sooner, it would test an earlier step instead.
      call(done);
      // Earlier steps complete on the main queue.
      ASSERT_TRUE(waitMain([&] { return simulator.stalledCount() == 1; }));
      camera.reset();
      // A block already queued may hold it a moment longer; nothing under way may keep it.
      ASSERT_TRUE(waitMain([&] { return !weak.lock(); })) << "nothing under way holds the camera";
      simulator.releaseStalled();
      ASSERT_TRUE(waitMain([&] { return !completions->empty(); }));
      // Takes the stall off this path again, because later rows of the same generation may pass
      // through it.
      simulator.respond(*row.stalledPath, accepted);
    }
    // Lets queued blocks run before the count is checked, so a late second completion would still
    // show up.
    platform::DispatchQueue::drainMain();
    ASSERT_EQ(completions->size(), 1u);
    ASSERT_TRUE(completions->front());
    EXPECT_TRUE(completions->front()->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled)) << completions->front()->description();
  }
}

class Delegate : public ZVCameraFirmwareUpdateDelegate {
 public:
  void cameraFirmwareUpdateStatusChanged(const std::shared_ptr<ZVCameraFirmwareUpdate>& feature) override {
    // Reads the status from the feature during the call, so the feature must have stored the new
    // value before it tells the delegate.
    statuses.push_back(feature->status());
  }
  std::vector<uint64_t> statuses;
};

TEST_F(ZVCameraFirmwareUpdateTest, TheStatusFollowsTheCamerasUpdateStatusAndTellsTheDelegateOfChanges) {
  makeCamera(kSecondGeneration);
  // Set before the feature is asked for, so that it starts from 3, which maps to 2.
  setStatus({{Value(kZVCameraStatus_FwupdateOtaStatus), Value(3)}});
  const auto update = camera->featureByClass<ZVCameraFirmwareUpdate>();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->status(), 2u);  // from the camera's status at creation, told to nobody
  const auto delegate = std::make_shared<Delegate>();
  update->setDelegate(delegate);
  // These map to 5, 5, 0, 0 and 4. The delegate hears of changes in the mapped status only, so the
  // 7 after the 2 and the second 12 are silent.
  for (int cameraStatus : {2, 7, 12, 12, 8}) setStatus({{Value(kZVCameraStatus_FwupdateOtaStatus), Value(cameraStatus)}});
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->statuses, (std::vector<uint64_t>{5, 0, 4}));  // 2 and 7 both map to 5

  // The index is the camera's status and the entry is the feature's. Several camera statuses share
  // an entry, for example 5, 10 and 11, which all give 7.
  const std::vector<uint64_t> table = {0, 1, 5, 2, 6, 7, 3, 5, 4, 6, 7, 7, 0, 0};
  for (uint64_t s = 0; s < table.size(); ++s) {
    EXPECT_EQ(ZVCameraFirmwareUpdate::firmwareUpdateStatusWithCameraOTAStatus(s), table[s]) << s;
  }
}

TEST_F(ZVCameraFirmwareUpdateTest, StorageAndBatteryRulesPerModel) {
  struct Row {
    uint64_t model;
    std::optional<int64_t> freeSpace;
    int64_t photos;
    bool available;
  };
  // Free space has a minimum for each model: 350000 for 50, 1200000 for 33 and 200000 for 21,
  // where one less is refused. If free space is missing or 0, the remaining photos decide: for
  // model 50, 50 are too few and 51 enough; for model 21, 28 are too few and 30 enough.
  for (const Row& row : {Row{50, 349999, 0, false}, Row{50, 350000, 0, true}, Row{51, 349999, 0, false},
                         Row{32, 1199999, 0, false}, Row{33, 1200000, 0, true}, Row{21, 199999, 0, false},
                         Row{21, 200000, 0, true}, Row{21, std::nullopt, 30, true}, Row{21, std::nullopt, 28, false},
                         Row{50, 0, 50, false}, Row{50, 0, 51, true}}) {
    SCOPED_TRACE(std::to_string(row.model) + " " + std::to_string(row.freeSpace.value_or(-1)) + " " + std::to_string(row.photos));
    const auto update = feature(kSecondGeneration, row.model);
    ASSERT_TRUE(update);
    platform::Dictionary status{{Value(kZVCameraStatus_StorageRemainingPhotos), Value(row.photos)}};
    // The key is left out for a missing value instead of being set to 0, so both cases are
    // covered.
    if (row.freeSpace) status.set(Value(kZVCameraStatus_StorageRemainingSpace), Value(*row.freeSpace));
    camera->updateStatus(Value(status));
    EXPECT_EQ(update->isStorageAvailableForUpdate(), row.available);
  }

  const auto update = feature(kSecondGeneration);
  EXPECT_TRUE(update->isBatteryLowForUpdate());  // no level at all
  // Level 1 is still low and level 2 is not, so the limit lies between them.
  setStatus({{Value(kZVCameraStatus_SystemInternalBatteryLevel), Value(1)}});
  EXPECT_TRUE(update->isBatteryLowForUpdate());
  setStatus({{Value(kZVCameraStatus_SystemInternalBatteryLevel), Value(2)}});
  EXPECT_FALSE(update->isBatteryLowForUpdate());
  setStatus({{Value(kZVCameraStatus_SystemBattOkayForOta), Value(false)}});
  EXPECT_TRUE(update->isBatteryLowForUpdate());
  // The camera's own verdict outranks the level: level 0 with the flag true is not low.
  setStatus({{Value(kZVCameraStatus_SystemInternalBatteryLevel), Value(0)}, {Value(kZVCameraStatus_SystemBattOkayForOta), Value(true)}});
  EXPECT_FALSE(update->isBatteryLowForUpdate());
  EXPECT_FALSE(update->userCancelled());
  setStatus({{Value(kZVCameraStatus_FwupdateDownloadCancelRequestPending), Value(true)}});
  EXPECT_TRUE(update->userCancelled());
}

}  // namespace

namespace {

// A powered-on camera that takes the network update command over BLE, and its update feature.
struct NetworkUpdateCamera {
  // The feature's command is limited to BLE in the description, and its name is also in the set of
  // commands the camera is made with.
  cameratest::WiredCamera wired{
      R"({"info": {"model_number": 21}, "commands": [{"key": "ZVCAMERA_NETWORK_FW_UPDATE", "network_types": ["BLE"]}]})",
      {std::string(kZVCameraCommand_NetworkFwUpdate)}};
  std::shared_ptr<ZVCameraFirmwareUpdate> update;

  NetworkUpdateCamera() {
    wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    update = wired.camera->featureByClass<ZVCameraFirmwareUpdate>();
  }
};

TEST(ZVCameraFirmwareUpdateNetworkTest, ANetworkUpdateStartsOverBLEAndItsStatusCommandFollowsItToTheEnd) {
  NetworkUpdateCamera camera;
  auto& wired = camera.wired;
  const auto update = camera.update;
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->firmwareUpdater());

  // Registering returns the class that was in place before, which is kept to be put back at the
  // end. Null leaves no status command to follow the update, so the next attempt must fail.
  const auto standard = ZVCameraFirmwareUpdate::registerNetworkUpdateStatusCommandClass(nullptr);
  std::optional<platform::ErrorPtr> withoutFollower;
  update->updateWithProgress(nullptr, [&](platform::ErrorPtr error) { withoutFollower = error; });
  ASSERT_TRUE(withoutFollower.has_value());
  EXPECT_TRUE(*withoutFollower && (*withoutFollower)->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));

  // Both blocks are handed to the factory when the update starts. Keeping them lets the test play
  // the camera and decide when progress and the end arrive.
  std::function<void(uint64_t)> report;
  std::function<void(const ZVStatusCommandPtr&, platform::ErrorPtr)> finish;
  const auto statusCommand = std::make_shared<cameratest::FakeStatusCommand>(std::string(kZVCameraCommand_NetworkFirmwareUpdateStatus));
  ZVCameraFirmwareUpdate::registerNetworkUpdateStatusCommandClass([&](auto progress, auto completion) {
    report = progress;
    finish = completion;
    return statusCommand;
  });
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::optional<platform::ErrorPtr> outcome;
  update->setIgnoreFirmwareCatalog(true);
  update->updateWithProgress(
      [&](const std::shared_ptr<platform::Progress>& p) { progress.emplace_back(p->completedUnitCount(), p->totalUnitCount()); },
      [&](platform::ErrorPtr error) { outcome = error; });
  // Two commands, because the first attempt had also sent its own before it failed for want of a
  // status command.
  EXPECT_EQ(wired.bleSender->identifiers(),
            (std::vector<std::string>{std::string(kZVCameraCommand_NetworkFwUpdate), std::string(kZVCameraCommand_NetworkFwUpdate)}));
  ASSERT_TRUE(report && finish);
  // The registration is checked only after the queued blocks have run, and under the updater's
  // mutex.
  platform::DispatchQueue::drainMain();
  {
    std::lock_guard lock(wired.bleUpdater->mutex);
    EXPECT_EQ(wired.bleUpdater->registered, std::vector<std::string>{std::string(kZVCameraCommand_NetworkFirmwareUpdateStatus)});
  }
  // A report is a percentage: 40 becomes 40 of 100.
  report(40);
  report(100);
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{40, 100}, {100, 100}}));
  // Reaching 100 does not end the update; only the status command's completion does.
  EXPECT_FALSE(outcome.has_value());
  finish(statusCommand, nullptr);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(*outcome);
  platform::DispatchQueue::drainMain();
  {
    std::lock_guard lock(wired.bleUpdater->mutex);
    // The status command is removed once the update has ended, so the camera is not left reporting
    // to nobody.
    EXPECT_EQ(wired.bleUpdater->unregistered, std::vector<std::string>{std::string(kZVCameraCommand_NetworkFirmwareUpdateStatus)});
  }
  // The registration outlives this test, while its factory refers to local variables here. The
  // next test also relies on the standard class being back.
  ZVCameraFirmwareUpdate::registerNetworkUpdateStatusCommandClass(standard);
}

TEST(ZVCameraFirmwareUpdateNetworkTest, ByDefaultTheCamerasUpdateStatusCommandFollowsANetworkUpdate) {
  NetworkUpdateCamera camera;
  auto& wired = camera.wired;
  const auto update = camera.update;
  ASSERT_TRUE(update);
  std::optional<platform::ErrorPtr> outcome;
  update->setIgnoreFirmwareCatalog(true);
  update->updateWithProgress(nullptr, [&](platform::ErrorPtr error) { outcome = error; });
  platform::DispatchQueue::drainMain();
  // No end is ever reported here, so the outcome must stay empty. An error would mean that no
  // status command was there to follow the update.
  EXPECT_FALSE(outcome.has_value()) << "the update is followed, not refused";
  std::lock_guard lock(wired.bleUpdater->mutex);
  EXPECT_EQ(wired.bleUpdater->registered, std::vector<std::string>{std::string(kZVCameraCommand_NetworkFirmwareUpdateStatus)});
}

}  // namespace
