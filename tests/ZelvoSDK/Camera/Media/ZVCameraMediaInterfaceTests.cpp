// The camera's media interface against the loopback camera: the list (sorted, cancelled, the
// multi-card form), array deletes with verification and one retry against a card that keeps or
// refuses some files, group and single deletes, tags refused for the wrong kind of item, the URL
// builders with hostile names, frame rates and playability of real small videos, metadata, the
// polling interval while downloads run, and the offload delegate on a camera without offload.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "LoopbackCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaDeleteRun.h"
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaInterface.h"
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaOffload.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "support/TestTools.h"

using platform::Value;
using test_support::SimulatedRequest;
using test_support::SimulatedResponse;

namespace {

// The folder that `FakeCard` lists its files in. Many expected paths and replies below spell it
// out as "100ZELVO", so a change here has to be made there as well.
constexpr const char* kFolder = "100ZELVO";

// A reply given on another thread and read on the main thread; held by the callback too, so one
// that comes after a failed wait lands safely.
template <typename T>
class Reply {
 public:
  std::function<void(T)> callback() const {
    return [state = state_](T value) {
      // The value and the thread flag are written under one lock, so a reader that sees the value
      // also sees the flag that belongs to it.
      std::lock_guard lock(state->mutex);
      state->value = std::move(value);
      state->onMain = platform::DispatchQueue::isMainThread();
    };
  }
  bool arrived() const {
    std::lock_guard lock(state_->mutex);
    return state_->value.has_value();
  }
  // Returns a copy taken under the lock, or nothing while no reply has come. A second reply would
  // replace the first.
  std::optional<T> value() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }
  bool cameOnMain() const {
    std::lock_guard lock(state_->mutex);
    return state_->onMain;
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<T> value;
    bool onMain = false;
  };
  // Shared rather than held directly, because the callback may outlive this object and must still
  // have a mutex and a slot to write to.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The card as the simulator serves it: the list of what is stored, and deletes that remove a
// file, keep it (the camera accepts but still lists it) or fail.
class FakeCard {
 public:
  // Both handlers capture `this`, so the card has to stay alive and in place for as long as the
  // simulator may call them.
  explicit FakeCard(test_support::CameraHTTPSimulator& simulator) {
    simulator.route("/zv/zvMediaList", [this](const SimulatedRequest&) { return list(); });
    simulator.route("/zv/zvControl/command/storage/delete", [this](const SimulatedRequest& request) {
      const std::string path = request.queryValue("p").value_or("");
      std::lock_guard lock(mutex_);
      // Recorded before the outcome is chosen, so refused and ignored deletes count in `deletesOf`
      // as well.
      deleteRequests.push_back(path);
      // Checked before `kept`, so a path in both sets fails. The file stays on the card either way
      // and is still listed.
      if (failing.contains(path)) return SimulatedResponse::json(R"({"error":1})", 500);
      // `files` holds bare names, so the folder is cut off: in "100ZELVO/ZELV0001.JPG" the slash
      // is at index 8 and the name starts at 9. A path without a slash is used whole, as npos + 1
      // wraps to 0.
      if (!kept.contains(path)) files.erase(path.substr(path.find('/') + 1));
      return SimulatedResponse::json("{}");
    });
  }

  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    files.insert(name);
  }
  size_t deletesOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(deleteRequests.begin(), deleteRequests.end(), path));
  }

  // Guards the sets and the request log, which both the handlers and the tests use. It is public
  // so that a test which installs its own list route can lock it too.
  std::mutex mutex_;
  std::set<std::string> files;  // names in kFolder
  std::set<std::string> kept;     // "folder/name"
  std::set<std::string> failing;  // "folder/name"
  std::vector<std::string> deleteRequests;

 private:
  // Takes the lock itself, so it must not be called with `mutex_` held: the mutex is not
  // recursive.
  SimulatedResponse list() {
    std::lock_guard lock(mutex_);
    std::string entries;
    // Creation times rise in name order, as the set is sorted: three files get 1000, 1001 and
    // 1002. A list sorted by creation date therefore comes back in name order, and the tests can
    // predict which item is deleted first.
    int created = 1000;
    for (const auto& name : files) {
      entries += (entries.empty() ? "" : ",") + std::string(R"({"n":")") + name + R"(","s":100,"cre":)" +
                 std::to_string(created++) + "}";
    }
    return SimulatedResponse::json(std::string(R"({"id":"1","media":[{"d":")") + kFolder + R"(","fs":[)" + entries + "]}]}");
  }
};

class ZVCameraMediaInterfaceTest : public loopback_camera::LoopbackCameraTest {
 protected:
  void SetUp() override {
    LoopbackCameraTest::SetUp();
    // The commands listed here decide what the interface supports. The multi-card list and the
    // audio track command are left out on purpose of the checks that expect them to be
    // unsupported.
    makeCamera({std::string(kZVCameraCommand_MediaList), std::string(kZVCameraCommand_DeleteFileId),
                std::string(kZVCameraCommand_MediaMetadata), std::string(kZVCameraCommand_TagoraAddPhotoMoment),
                std::string(kZVCameraCommand_TagoraAddVideoPlaybackMoment),
                std::string(kZVCameraCommand_MediaGetTelemetryTrack)});
  }

  // Builds a new interface over the same camera at each call, so a request and its cancellation,
  // or a start and its stop, go through different objects in these tests.
  ZVCameraMediaInterface media() const { return ZVCameraMediaInterface(camera); }

  // Requests the list and waits for it on the main thread. An error or a missing reply fails the
  // test without ending it, and the caller then gets an empty list.
  ZVCameraMediaInterface::MediaList list() {
    std::optional<ZVCameraMediaInterface::MediaList> items;
    bool done = false;
    media().requestMediaListWithCompletion([&](std::optional<ZVCameraMediaInterface::MediaList> listed, platform::ErrorPtr error) {
      EXPECT_FALSE(error) << (error ? error->description() : "");
      items = std::move(listed);
      done = true;
    });
    EXPECT_TRUE(waitMain([&] { return done; }));
    return items.value_or(ZVCameraMediaInterface::MediaList());
  }

  // What one array delete reported. `completions` is a count, so that a completion called twice is
  // noticed, and `results` stays empty when no item is left to report.
  struct ArrayDelete {
    std::vector<uint64_t> percents;
    std::optional<ZVCameraMediaInterface::DeleteResults> results;
    int completions = 0;
  };
  ArrayDelete deleteAll(const ZVCameraMediaInterface::MediaList& items) {
    ArrayDelete run;
    media().deleteMediaWithArray(
        items, [&](const ZVCameraMediaPtr&, uint64_t percent, platform::ErrorPtr) { run.percents.push_back(percent); },
        [&](std::optional<ZVCameraMediaInterface::DeleteResults> results) {
          run.results = std::move(results);
          ++run.completions;
        });
    EXPECT_TRUE(waitMain([&] { return run.completions > 0; }));
    // Runs what is still queued on the main queue after the first completion, so that a second
    // completion waiting there is counted before the run is returned.
    platform::DispatchQueue::drainMain();
    return run;
  }

  // Makes an item by hand, without a list request, so a test can use names, types and storage
  // sources that the card does not serve.
  static ZVCameraMediaPtr item(std::string folder, std::string name, uint64_t type = ZVCameraMediaTypeVideo,
                               uint64_t storageSource = 0) {
    auto media = std::make_shared<ZVCameraMedia>();
    media->folder = std::move(folder);
    media->name = std::move(name);
    media->type = type;
    media->storageSource = storageSource;
    return media;
  }

  // The simulator belongs to the base class and so exists before this member is built. The routes
  // are in place before `SetUp` makes the camera.
  FakeCard card{simulator};
};

TEST_F(ZVCameraMediaInterfaceTest, TheListComesSortedByCreationDate) {
  // The entries are out of order, with creation times 30, 10 and 20, so passing them on as
  // received would fail the comparison.
  simulator.respond("/zv/zvMediaList", SimulatedResponse::json(
      R"({"id":"1","media":[{"d":"100ZELVO","fs":[{"n":"ZELV0003.JPG","cre":30},{"n":"ZELV0001.JPG","cre":10},)"
      R"({"n":"ZELV0002.MP4","cre":20,"ls":5}]}]})"));
  const auto items = list();
  std::vector<std::string> names;
  for (const auto& media : items) names.push_back(*media->name);
  EXPECT_EQ(names, (std::vector<std::string>{"ZELV0001.JPG", "ZELV0002.MP4", "ZELV0003.JPG"}));
  // Both answers follow from the commands given in `SetUp`, which have the plain media list but
  // not its multi-card form.
  EXPECT_TRUE(media().isCameraRollSupported());
  EXPECT_FALSE(media().supportsMultiCardMediaList());
}

TEST_F(ZVCameraMediaInterfaceTest, CancellingTheListEndsTheCallersRequestWithErrorSix) {
  simulator.respond("/zv/zvMediaList", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  platform::ErrorPtr error;
  bool done = false;
  media().requestMediaListWithCompletion([&](std::optional<ZVCameraMediaInterface::MediaList> listed, platform::ErrorPtr e) {
    EXPECT_FALSE(listed);
    error = e;
    done = true;
  });
  // Waits until the simulator is holding the request, so that the cancellation meets one that is
  // really under way and not one still to be sent.
  ASSERT_TRUE(simulator.waitForStalled(1));
  media().cancelMediaListRequest();
  ASSERT_TRUE(waitMain([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled)) << error->description();
  simulator.releaseStalled();
}

TEST_F(ZVCameraMediaInterfaceTest, AnArrayOfSixtyFiveIsVerifiedAfterThirtySixtyAndAtTheEnd) {
  for (int i = 1; i <= 65; ++i) {
    char name[16];
    // Four digits keep name order equal to number order, and the 12 characters with their
    // terminator fit in the 16 bytes.
    std::snprintf(name, sizeof name, "ZELV%04d.JPG", i);
    card.add(name);
  }
  const auto items = list();
  ASSERT_EQ(items.size(), 65u);
  // Drops the request made by `list()` above, so that the counts and positions below start with
  // the first delete.
  simulator.clearRequests();
  const auto run = deleteAll(items);
  EXPECT_EQ(run.completions, 1);
  // No results means that all items were confirmed as gone; failures would be listed here.
  EXPECT_FALSE(run.results);
  EXPECT_EQ(requestsFor("/zv/zvMediaList"), 3u);
  ASSERT_EQ(run.percents.size(), 65u);
  // The value 100 is kept for the last item: the 64th of 65 is at 98 percent.
  EXPECT_EQ(std::count(run.percents.begin(), run.percents.end(), 100u), 1);
  EXPECT_EQ(run.percents.back(), 100u);
  EXPECT_TRUE(std::is_sorted(run.percents.begin(), run.percents.end()));
  // The list request of a verification goes out behind the deletes issued before it.
  const auto requests = simulator.requests();
  std::vector<size_t> lists;
  for (size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].path == "/zv/zvMediaList") lists.push_back(i);
  }
  // Positions count from 0. Thirty deletes take 0 to 29 and the first list is 30; thirty more take
  // 31 to 60 and the second list is 61; the last five take 62 to 66 and the final list is 67.
  EXPECT_EQ(lists, (std::vector<size_t>{30, 61, 67}));
  EXPECT_TRUE(card.files.empty());
}

TEST_F(ZVCameraMediaInterfaceTest, AnItemStillListedIsRetriedOnceThenReportedOnceWithAnError) {
  for (const char* name : {"ZELV0001.JPG", "ZELV0002.JPG", "ZELV0003.JPG"}) card.add(name);
  // Two ways to stay on the card: the delete of the second file is accepted without effect, while
  // that of the third is answered with status 500.
  card.kept.insert("100ZELVO/ZELV0002.JPG");
  card.failing.insert("100ZELVO/ZELV0003.JPG");
  const auto run = deleteAll(list());
  EXPECT_EQ(run.percents, (std::vector<uint64_t>{33, 66, 100}));  // the retry reports no progress
  ASSERT_TRUE(run.results);
  ASSERT_EQ(run.results->size(), 2u);
  // Looked up by name, so the test does not depend on the order in which the failures are
  // reported.
  std::map<std::string, platform::ErrorPtr> byName;
  for (const auto& result : *run.results) byName[*result->media()->name] = result->error();
  // Checked before indexing, because `operator[]` on a map would add a null entry for a name that
  // was not reported.
  ASSERT_TRUE(byName.count("ZELV0002.JPG"));
  ASSERT_TRUE(byName["ZELV0002.JPG"]);
  // The camera accepted this delete, so there is no request error to pass on, and the SDK's own
  // error is reported for a file that is still listed.
  EXPECT_TRUE(byName["ZELV0002.JPG"]->is(ZVSDKErrorDomain, ZVSDKErrorCodeRequestFailed));
  ASSERT_TRUE(byName.count("ZELV0003.JPG"));
  ASSERT_TRUE(byName["ZELV0003.JPG"]);
  EXPECT_EQ(byName["ZELV0003.JPG"]->code(), platform::kURLErrorBadServerResponse);  // the failed delete's own
  // Deleted once, then once more.
  EXPECT_EQ(card.deletesOf("100ZELVO/ZELV0002.JPG"), 2u);
  EXPECT_EQ(card.deletesOf("100ZELVO/ZELV0003.JPG"), 2u);
  // The file that was confirmed as gone is not part of the retry.
  EXPECT_EQ(card.deletesOf("100ZELVO/ZELV0001.JPG"), 1u);
}

// A multi-card camera whose verification list comes back empty-handed: an empty array holds no
// list, so nothing is confirmed and every item is reported with SDK error 9; a list of a card
// with no files left confirms them all.
TEST_F(ZVCameraMediaInterfaceTest, AVerificationReplyWithoutAListConfirmsNothing) {
  struct Row {
    const char* what;
    const char* listReply;
    bool confirmed;
  };
  const Row rows[] = {
      {"empty array", "[]", false},
      {"a card without files", R"([{"id":"1","media":[{"d":"100ZELVO","fs":[]}]}])", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Replaces the camera made in `SetUp` with one that lists the multi-card command, so
    // verification uses the other list path.
    makeCamera({std::string(kZVCameraCommand_MediaListEx), std::string(kZVCameraCommand_DeleteFileId)});
    ASSERT_TRUE(media().supportsMultiCardMediaList());
    // The reply is fixed and does not follow the card. The deletes succeed in both rows, and what
    // differs is whether the reply holds a list that can confirm them.
    simulator.respond("/zv/zvMediaListEx", SimulatedResponse::json(row.listReply));
    for (const char* name : {"ZELV0001.JPG", "ZELV0002.JPG"}) card.add(name);
    // The items are made by hand because neither list reply names a file that could be deleted.
    const auto run = deleteAll({item(kFolder, "ZELV0001.JPG"), item(kFolder, "ZELV0002.JPG")});
    EXPECT_EQ(run.completions, 1);
    EXPECT_TRUE(card.files.empty()) << "the camera took both deletes";
    if (row.confirmed) {
      EXPECT_FALSE(run.results);
      continue;
    }
    ASSERT_TRUE(run.results);
    ASSERT_EQ(run.results->size(), 2u);
    for (const auto& result : *run.results) {
      ASSERT_TRUE(result->error()) << *result->media()->name;
      EXPECT_TRUE(result->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData)) << result->error()->description();
    }
  }
}

TEST_F(ZVCameraMediaInterfaceTest, ThreeItemsReportThirdsOfTheWay) {
  for (const char* name : {"ZELV0001.JPG", "ZELV0002.JPG", "ZELV0003.JPG"}) card.add(name);
  const auto run = deleteAll(list());
  // Percentages are cut, not rounded: 1 of 3 gives 33, 2 of 3 gives 66 rather than 67, and 3 of 3
  // gives exactly 100.
  EXPECT_EQ(run.percents, (std::vector<uint64_t>{33, 66, 100}));
  EXPECT_FALSE(run.results);
}

TEST_F(ZVCameraMediaInterfaceTest, AGroupIsDeletedMemberByMemberAndAMemberLeavesItsGroup) {
  // Takes the place of the card's own list with one that holds a single group entry of four files.
  // Members no longer on the card are named in "m": with only the third left, it holds
  // "1","2","4".
  simulator.route("/zv/zvMediaList", [this](const SimulatedRequest&) {
    std::lock_guard lock(card.mutex_);
    std::string missing;
    for (int i = 1; i <= 4; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "G002%04d.JPG", i);
      if (!card.files.contains(name)) missing += (missing.empty() ? "\"" : ",\"") + std::to_string(i) + "\"";
    }
    return SimulatedResponse::json(R"({"id":"1","media":[{"d":"100ZELVO","fs":[{"n":"G0020001.JPG","g":"002","b":1,"l":4,"t":"b","s":400,"m":[)" +
                                   missing + "]}]}]}");
  });
  for (const char* name : {"G0020001.JPG", "G0020002.JPG", "G0020003.JPG", "G0020004.JPG"}) card.add(name);
  // The delete of this member is accepted but has no effect, so the group's deletion has to end in
  // an error although no request failed.
  card.kept.insert("100ZELVO/G0020003.JPG");
  auto items = list();
  ASSERT_EQ(items.size(), 1u);
  const auto group = std::dynamic_pointer_cast<ZVCameraMediaGroup>(items[0]);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->groupItems.size(), 4u);

  std::vector<uint64_t> percents;
  // Two levels: an empty optional means that the completion has not run, and a null pointer inside
  // it means that it ran without an error.
  std::optional<platform::ErrorPtr> outcome;
  media().deleteMedia(group, [&](const ZVCameraMediaPtr&, uint64_t percent, platform::ErrorPtr) { percents.push_back(percent); },
                      [&](platform::ErrorPtr error) { outcome = error; });
  ASSERT_TRUE(waitMain([&] { return outcome.has_value(); }));
  // One report for each of the four members, 25 percent apart. The member that stays on the card
  // still counts as progress.
  EXPECT_EQ(percents, (std::vector<uint64_t>{25, 50, 75, 100}));
  ASSERT_TRUE(*outcome);
  // All four deletes were answered with success, so this error comes from finding a member still
  // listed.
  EXPECT_TRUE((*outcome)->is(platform::kURLErrorDomain, -3004));

  // A member on its own: deleted, it leaves its group.
  card.kept.clear();
  // A copy of the pointer, which keeps the member alive and comparable after the group has let go
  // of it.
  const auto member = group->groupItems[2];
  outcome.reset();
  media().deleteMedia(member, nullptr, [&](platform::ErrorPtr error) { outcome = error; });
  ASSERT_TRUE(waitMain([&] { return outcome.has_value(); }));
  EXPECT_FALSE(*outcome);
  // Three of four: the group's failed deletion above left its members in place, and this single
  // one took out just its own.
  EXPECT_EQ(group->groupItems.size(), 3u);
  EXPECT_EQ(std::find(group->groupItems.begin(), group->groupItems.end(), member), group->groupItems.end());

  outcome.reset();
  std::vector<std::pair<ZVCameraMediaPtr, uint64_t>> reports;
  media().deleteMedia(nullptr, [&](const ZVCameraMediaPtr& m, uint64_t percent, platform::ErrorPtr) { reports.emplace_back(m, percent); },
                      [&](platform::ErrorPtr error) { outcome = error; });
  // Asserted without waiting, because a null item is refused before `deleteMedia` returns. The
  // progress handler is still called once, with the null item.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE((*outcome)->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidRequest));
  EXPECT_EQ(zvtest::developerMessage(*outcome), "Invalid argument");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, nullptr);
}

TEST_F(ZVCameraMediaInterfaceTest, TagsOfTheWrongKindAreRefusedWithoutARequest) {
  struct Row {
    uint64_t type;
    // Chooses the call: true tags a moment in a video, false removes the tag of a photo. Each row
    // pairs a call with a type it does not accept.
    bool moment;
    const char* message;
  };
  for (const Row& row : {Row{ZVCameraMediaTypeBurst, true, "Tag moment during playback only supports Videos."},
                         Row{ZVCameraMediaTypePhoto, true, "Tag moment during playback only supports Videos."},
                         Row{ZVCameraMediaTypeContinuousShot, false, "tagPhotoMedia only supports Photos."},
                         Row{ZVCameraMediaTypeVideo, false, "tagPhotoMedia only supports Photos."}}) {
    std::optional<platform::ErrorPtr> error;
    const auto target = item(kFolder, "ZELV0001.MP4", row.type);
    if (row.moment) {
      media().tagMoment(1500, target, [&](platform::ErrorPtr e) { error = e; });
    } else {
      media().deleteTagPhotoMedia(target, [&](platform::ErrorPtr e) { error = e; });
    }
    // There is no wait here, as the refusal has to arrive before the call returns.
    ASSERT_TRUE(error.has_value()) << row.type;
    ASSERT_TRUE(*error);
    EXPECT_TRUE((*error)->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
    EXPECT_EQ(zvtest::developerMessage(*error), row.message);
  }
  // Checked before the accepted tag below, which does send a request.
  EXPECT_EQ(simulator.requestCount(), 0u);

  std::optional<platform::ErrorPtr> error;
  // The counterpart to the refusals: the new naming type counts as a video, so the tag goes out
  // with the moment passed on unchanged as 1500.
  media().tagMoment(1500, item(kFolder, "ZELV0001.MP4", ZVCameraMediaTypeVideoNewNaming), [&](platform::ErrorPtr e) { error = e; });
  ASSERT_TRUE(waitMain([&] { return error.has_value(); }));
  EXPECT_FALSE(*error);
  EXPECT_EQ(simulator.requests().at(0).target,
            "/zv/zvControl/command/storage/tag_moment/playback?p=100ZELVO/ZELV0001.MP4&tag=1500&tag_enable=1");
}

TEST_F(ZVCameraMediaInterfaceTest, URLsOfEachFileStayInTheirFolder) {
  const std::string base = simulator.baseURL();
  // Keeps a missing URL distinct from an empty one, so that comparing with an expected text fails
  // if no URL was built.
  const auto text = [](const std::optional<platform::URL>& url) {
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
  };
  auto second = item(kFolder, "ZELV0001.MP4", ZVCameraMediaTypeVideo, 1);
  second->audioFileName = "ZELV0001.WAV";
  // Storage source 1 moves the video itself to "videos2", while the separate audio file of the
  // same item is still taken from "videos".
  EXPECT_EQ(text(media().highResolutionURLForMedia(second)), base + "/videos2/DCIM/100ZELVO/ZELV0001.MP4");
  EXPECT_EQ(text(media().cadrixAudioURLForMedia(second)), base + "/videos/DCIM/100ZELVO/ZELV0001.WAV");
  EXPECT_EQ(text(media().lowResolutionURLForMedia(item(kFolder, "ZELV0002.JPG", ZVCameraMediaTypePhoto))),
            base + "/zv/zvMediaMetadata?p=100ZELVO/ZELV0002.JPG&t=scr");
  // A video without a low resolution file size has no low resolution URL, whereas the photo above
  // gets its screen-sized image.
  EXPECT_FALSE(media().lowResolutionURLForMedia(item(kFolder, "ZELV0003.MP4")));
  // The question mark is escaped to %3F so that it stays part of the file name in the query value.
  EXPECT_EQ(text(media().thumbnailURLForMedia(item(kFolder, "ZELV0012.MP4?y"))),
            base + "/zv/zvMediaMetadata?p=100ZELVO/ZELV0012.MP4%3Fy");
  // A slash inside a name becomes %2F, so "ZELV0012.MP4/../x" remains one path segment and the
  // dots cannot climb out of the folder.
  EXPECT_EQ(text(media().highResolutionURLForMedia(item(kFolder, "ZELV0012.MP4/../x"))),
            base + "/videos/DCIM/100ZELVO/ZELV0012.MP4%2F..%2Fx");
  EXPECT_EQ(text(media().telemetryTrackURLForMedia(item("100ZELVO/../x", "ZELV0012.MP4"))),
            base + "/zv/zvMediaMetadata?p=100ZELVO%2F..%2Fx/ZELV0012.MP4&t=tracks&trackNames=telemetry");
  // The folder ".." is a whole segment with no slash to escape, so escaping would not help and no
  // URL is given.
  EXPECT_FALSE(media().highResolutionURLForMedia(item("..", "ZELV0012.MP4")));
  auto raw = item(kFolder, "ZELV0002.JPG", ZVCameraMediaTypePhoto, 1);
  // Without a raw file name there is nothing to point to; once it is set below, the URL uses
  // "videos" even though the storage source is 1.
  EXPECT_FALSE(media().rawPhotoURLForMedia(raw));
  raw->rawPhotoFileName = "ZELV0002.ZVR";
  EXPECT_EQ(text(media().rawPhotoURLForMedia(raw)), base + "/videos/DCIM/100ZELVO/ZELV0002.ZVR");
  // A command the camera does not list gives no URL.
  EXPECT_FALSE(media().audioTrackURLForMedia(item(kFolder, "ZELV0001.MP4")));
  EXPECT_EQ(simulator.requestCount(), 0u);
}

TEST_F(ZVCameraMediaInterfaceTest, FrameRatesOfServedVideosAreRoundedUp) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TemporaryFolder folder;
  // Makes a small media file with ffmpeg in the temporary folder and returns its bytes, so that
  // the simulator serves real files made during the test.
  const auto make = [&](const std::string& name, const std::string& arguments) {
    int status = 0;
    testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + (folder / name).string() +
                                "' 2>&1",
                            &status);
    EXPECT_EQ(status, 0);
    return testsupport::ReadFileBytes(folder / name);
  };
  simulator.respond("/videos/DCIM/100ZELVO/ZELV0001.MP4",
                    SimulatedResponse::bytes(make("a.mp4", "-f lavfi -i testsrc=size=64x48:rate=24000/1001 -t 0.3 -c:v mpeg4")));
  simulator.respond("/videos/DCIM/100ZELVO/ZELV0002.MP4",
                    SimulatedResponse::bytes(make("b.m4a", "-f lavfi -i sine=duration=0.3 -c:a aac")));
  // 2000 equal bytes, which are no media file; used below for the playability of something that
  // cannot be opened as a video.
  simulator.respond("/videos/DCIM/100ZELVO/ZELV0003.MP4", SimulatedResponse::bytes(std::vector<uint8_t>(2000, 7)));

  struct Row {
    ZVCameraMediaPtr media;
    double rate;
  };
  // The first file runs at 24000/1001, about 23.976 frames a second, and is rounded up to 24. The
  // second has sound but no video track, and the answer is 30.
  for (const Row& row : {Row{item(kFolder, "ZELV0001.MP4"), 24}, Row{item(kFolder, "ZELV0002.MP4"), 30}}) {
    // A `Reply` is needed instead of a plain local because the answer comes on another thread,
    // which the last check of the loop confirms.
    Reply<double> rate;
    media().requestVideoFrameRateForMedia(row.media, rate.callback());
    ASSERT_TRUE(waitMain([&] { return rate.arrived(); }));
    EXPECT_EQ(rate.value(), row.rate) << *row.media->name;
    EXPECT_FALSE(rate.cameOnMain());
  }
  std::optional<double> photo;
  media().requestVideoFrameRateForMedia(item(kFolder, "ZELV0004.JPG", ZVCameraMediaTypePhoto), [&](double r) { photo = r; });
  // A photo is answered with 0 before the call returns, so a plain local is enough and no file has
  // to be served.
  ASSERT_TRUE(photo.has_value());
  EXPECT_EQ(*photo, 0);

  // Playability: the low resolution from the sizes alone, the high resolution from the file.
  const auto playability = [&](auto request, const ZVCameraMediaPtr& target) {
    Reply<uint64_t> state;
    (media().*request)(target, state.callback());
    EXPECT_TRUE(waitMain([&] { return state.arrived(); }));
    // 99 stands for no reply and differs from each value expected below, so a failed wait cannot
    // pass as an answer.
    return state.value().value_or(99);
  };
  const auto low = &ZVCameraMediaInterface::requestVideoLowResolutionPlayabilityForMedia;
  const auto high = &ZVCameraMediaInterface::requestVideoHighResolutionPlayabilityForMedia;
  auto proxied = item(kFolder, "ZELV0001.MP4");
  proxied->lowResolutionMediaFileSize = 10;
  // The same file name gives different answers: without a low resolution size the result is 3, and
  // with a size of 10 it is 2.
  EXPECT_EQ(playability(low, item(kFolder, "ZELV0001.MP4")), 3u);
  EXPECT_EQ(playability(low, proxied), 2u);
  EXPECT_EQ(playability(low, item(kFolder, "ZELV0004.JPG", ZVCameraMediaTypePhoto)), 2u);
  EXPECT_EQ(playability(high, item(kFolder, "ZELV0001.MP4")), 2u);
  EXPECT_EQ(playability(high, item(kFolder, "ZELV0003.MP4")), 1u);
  EXPECT_EQ(playability(high, item(kFolder, "ZELV0004.JPG", ZVCameraMediaTypePhoto)), 2u);
}

TEST_F(ZVCameraMediaInterfaceTest, MetadataOfAVideoAndRefusalsOfWhatHasNone) {
  // The duration is text and the two moments are in falling order, so the checks below also cover
  // the conversion to 3.5 and the sorting of 9 and 4 into 4 and 9.
  simulator.respond("/zv/zvMediaMetadata", SimulatedResponse::json(R"({"dur":"3.5","profile":"52","hc":2,"hi":[9,4]})"));
  std::shared_ptr<const ZVCameraMediaMetadata> metadata;
  bool done = false;
  media().requestMetadataForMedia(item(kFolder, "ZELV0001.MP4"), [&](auto m, platform::ErrorPtr error) {
    EXPECT_FALSE(error);
    metadata = m;
    done = true;
  });
  ASSERT_TRUE(waitMain([&] { return done; }));
  ASSERT_TRUE(metadata);
  EXPECT_DOUBLE_EQ(metadata->duration(), 3.5);
  EXPECT_EQ(metadata->videoFormatLevel(), 11u);
  EXPECT_EQ(metadata->tagMoments(), (std::vector<double>{4, 9}));
  EXPECT_EQ(simulator.requests().at(0).target, "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=videoinfo");

  // A photo, an item of type 0 and a null item are refused alike. The callback has to run before
  // the call returns, as the error is checked without waiting.
  for (const auto& target : {item(kFolder, "ZELV0001.JPG", ZVCameraMediaTypePhoto), item(kFolder, "X", 0), ZVCameraMediaPtr()}) {
    platform::ErrorPtr error;
    media().requestMetadataForMedia(target, [&](auto m, platform::ErrorPtr e) {
      EXPECT_FALSE(m);
      error = e;
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
    EXPECT_EQ(zvtest::developerMessage(error), "Unsupported request.");
  }
}

TEST_F(ZVCameraMediaInterfaceTest, DownloadsSlowThePollingAndTheirEndRestoresIt) {
  const auto updater = statusUpdater();
  ASSERT_TRUE(updater);
  media().startMediaDownloadOperations();
  // The interval changes some time after the call, so it is waited for. The stop must not come
  // before this, or the slow interval might not be seen at all.
  EXPECT_TRUE(waitMain([&] { return updater->timeInterval() == kZVPollingInterval_Low; }));
  media().stopMediaDownloadOperations();
  EXPECT_TRUE(waitMain([&] { return updater->timeInterval() == kZVPollingInterval_Default; }));
  // The slower polling must leave no manual interval behind once the downloads have ended.
  EXPECT_EQ(updater->manualTimeInterval(), 0);
}

// Overrides nothing, since the tests compare which delegate is set and do not expect calls on it.
class OffloadDelegate : public ZVCameraMediaOffloadDelegate {};

TEST_F(ZVCameraMediaInterfaceTest, TheOffloadDelegateNeedsACameraWithOffload) {
  const auto kept = std::make_shared<OffloadDelegate>();
  // Set on the camera directly, past the support check in `ZVCameraMediaOffload`, so that there is
  // a delegate the refused call could wrongly replace.
  camera->setMediaOffloadDelegate(kept);
  ZVCameraMediaOffload offload(camera);
  EXPECT_FALSE(offload.isMediaOffloadSupported());
  platform::ErrorPtr error;
  EXPECT_FALSE(offload.setMediaOffloadDelegate(std::make_shared<OffloadDelegate>(), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  // 21 is the default model number that `makeCamera` puts in the description.
  EXPECT_EQ(zvtest::developerMessage(error), "Delegate not supported on camera 21");
  EXPECT_EQ(offload.mediaOffloadDelegate(), kept);
}

// Has no `SetUp` of its own, so the test makes its camera with just the offload commands.
class OffloadCameraTest : public loopback_camera::LoopbackCameraTest {};

TEST_F(OffloadCameraTest, ADelegateStartsTheOffloadReportsAndNoneStopsThem) {
  makeCamera({std::string(kZVCameraCommand_MediaOffloadEnable), std::string(kZVCameraCommand_MediaOffloadGetStatus)});
  ZVCameraMediaOffload offload(camera);
  ASSERT_TRUE(offload.isMediaOffloadSupported());
  const auto delegate = std::make_shared<OffloadDelegate>();
  platform::ErrorPtr error;
  // The offload reports come through the offload status command, which the camera's status
  // manager holds while a delegate listens.
  const auto offloadStatusRegistered = [&] {
    for (const auto& command : camera->statusUpdateManager()->statusCommands()) {
      if (command->identifier() == kZVCameraCommand_MediaOffloadStatus) return true;
    }
    return false;
  };
  // The starting state is checked first; otherwise the wait after setting the delegate could
  // succeed on a command that was already there.
  EXPECT_FALSE(offloadStatusRegistered());
  EXPECT_TRUE(offload.setMediaOffloadDelegate(delegate, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(offload.mediaOffloadDelegate(), delegate);
  EXPECT_TRUE(waitMain(offloadStatusRegistered));
  // A null delegate is a valid argument that ends the listening. The delegate is gone at once,
  // while the status command may be removed a little later and is waited for.
  EXPECT_TRUE(offload.setMediaOffloadDelegate(nullptr, &error));
  EXPECT_FALSE(offload.mediaOffloadDelegate());
  EXPECT_TRUE(waitMain([&] { return !offloadStatusRegistered(); }));
}

}  // namespace
