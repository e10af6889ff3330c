/*
 * Drives the network-management provisioner against a scripted sender, so each reply, its order
 * and its timing are chosen by the test. A list request starts with a scan, whose result gives a
 * scan identifier and a total; pages of entries are then asked for until the total has arrived,
 * each expected to carry the same identifier. Connects go out as one of two commands, depending on
 * whether a password is given. Completions arrive on the main queue, so the tests must run that
 * queue while they wait.
 */
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementProvisioner.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/ScriptedCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectNewAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementGetAPEntriesCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntriesResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementScanResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using cameratest::answer;
using cameratest::ScriptedCamera;
using Entries = ZVNetworkManagementProvisioner::Entries;
using platform::Value;

const std::string kScanStart(kZVCameraCommand_NetworkStartApScan);
const std::string kGetEntries(kZVCameraCommand_NetworkGetApList);

// Names continue from the given offset, so pages built one after another join up: entriesNamed(10,
// 10) gives net10 to net19.
std::vector<ZVNetworkManagementAPEntry> entriesNamed(int from, int count) {
  std::vector<ZVNetworkManagementAPEntry> entries;
  for (int i = from; i < from + count; ++i) {
    entries.emplace_back("net" + std::to_string(i), 3, 2412, true, false, false, false);
  }
  return entries;
}

ZVCommandResponsePtr scanFound(int64_t scanId, int64_t total) {
  return answer(Value::object(std::make_shared<const ZVNetworkManagementScanResult>(scanId, total, 0)));
}

ZVCommandResponsePtr page(int64_t scanId, std::vector<ZVNetworkManagementAPEntry> entries) {
  return answer(Value::object(std::make_shared<const ZVNetworkManagementAPEntriesResult>(scanId, std::move(entries))));
}

// (start index, number of entries) of every get-entries request.
std::vector<std::pair<int64_t, int64_t>> pageRequests(const cameratest::ScriptedSender& sender) {
  std::vector<std::pair<int64_t, int64_t>> requests;
  for (const auto& command : sender.commands()) {
    // Other commands, such as the scan start, fail the cast and are left out, so the list holds
    // page requests alone, in the order sent.
    if (const auto get = std::dynamic_pointer_cast<ZVNetworkManagementGetAPEntriesCommand>(command)) {
      requests.emplace_back(get->startIndex(), get->numberOfEntries());
    }
  }
  return requests;
}

struct ListOutcome {
  bool done = false;
  bool onMain = false;
  std::optional<Entries> entries;
  platform::ErrorPtr error;
  // The callback keeps a pointer to this outcome, which must outlive it. done is set last, after
  // the values a waiting test will read.
  ZVNetworkManagementProvisioner::APListCompletion completion() {
    return [this](std::optional<Entries> e, platform::ErrorPtr err) {
      onMain = platform::DispatchQueue::isMainThread();
      entries = std::move(e);
      error = std::move(err);
      done = true;
    };
  }
};

class ZVNetworkManagementProvisionerTest : public ::testing::Test {
 protected:
  // Declared before the provisioner, which is built from wired.camera; members are initialised in
  // this order.
  ScriptedCamera wired{ZVNetworkTypeBLE};
  std::shared_ptr<ZVNetworkManagementProvisioner> provisioner = ZVNetworkManagementProvisioner::create(wired.camera);

  ListOutcome list() {
    ListOutcome outcome;
    provisioner->requestWiFiAPList(outcome.completion());
    EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return outcome.done; }));
    return outcome;
  }
};

// The sender ignores the count asked for and serves 10, 10 and 5 entries. The next offset is
// therefore what has arrived so far, and the count is what is left: (0, 25), (10, 15), (20, 5).
// The pages end at 25, the scan's total.
TEST_F(ZVNetworkManagementProvisionerTest, TwentyFiveEntriesArriveInThreePagesAskedFromEachOffset) {
  std::vector<size_t> pageSizes{10, 10, 5};
  size_t served = 0;
  int next = 0;
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
    if (command->identifier() == kScanStart) return scanFound(4, 25);
    const int size = static_cast<int>(pageSizes[served++]);
    auto entries = entriesNamed(next, size);
    next += size;
    return page(4, entries);
  });
  const auto outcome = list();
  EXPECT_TRUE(outcome.onMain);
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.entries);
  ASSERT_EQ(outcome.entries->size(), 25u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ((*outcome.entries)[i].ssid(), "net" + std::to_string(i));
  EXPECT_EQ(pageRequests(*wired.sender), (std::vector<std::pair<int64_t, int64_t>>{{0, 25}, {10, 15}, {20, 5}}));
  EXPECT_FALSE(provisioner->fetcher()->isFetching());
}

TEST_F(ZVNetworkManagementProvisionerTest, AScanThatFoundNothingGivesAnEmptyListWithoutAskingForEntries) {
  // Every command would get this same scan result, so the list of identifiers below is what shows
  // that no page was asked for.
  wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) { return scanFound(4, 0); });
  const auto outcome = list();
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.entries);
  EXPECT_TRUE(outcome.entries->empty());
  EXPECT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kScanStart}));
}

TEST_F(ZVNetworkManagementProvisionerTest, AFailedScanGivesNoListAndItsError) {
  wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) {
    return answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady, std::string("Scanning never started")));
  });
  const auto outcome = list();
  EXPECT_FALSE(outcome.entries);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), ZVSDKErrorCodeDeviceNotReady);
}

// Pages that end a fetch before the total arrived: another scan's page, and a page without
// entries (asking the same offset again would never end).
TEST_F(ZVNetworkManagementProvisionerTest, APageOfAnotherScanOrAnEmptyPageEndsTheFetchWithCode9) {
  for (bool otherScan : {true, false}) {
    bool first = true;
    wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
      // With a total of 20, the first page brings 10 entries and leaves 10 open, so a second page
      // must be asked for. That one carries scan 5 instead of 4, or no entries, and the 10 already
      // received are not handed out.
      if (command->identifier() == kScanStart) return scanFound(4, 20);
      if (first) {
        first = false;
        return page(4, entriesNamed(0, 10));
      }
      return otherScan ? page(5, entriesNamed(10, 10)) : page(4, {});
    });
    const auto outcome = list();
    EXPECT_FALSE(outcome.entries);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), ZVSDKErrorCodeInvalidData);
    EXPECT_EQ(outcome.error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(),
              "Scan results changed while retrieving.");
    EXPECT_FALSE(provisioner->fetcher()->isFetching()) << "a new fetch may start";
  }
  // The sender records across both rounds of the loop: two page requests in each, 2 * 2 = 4.
  EXPECT_EQ(pageRequests(*wired.sender).size(), 4u);
}

TEST_F(ZVNetworkManagementProvisionerTest, ASecondListWhileAFetchRunsIsRefusedAndTheFirstGoesOn) {
  // The return type is spelled out because one branch gives a response and the other nullptr, from
  // which no common type can be deduced.
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) -> ZVCommandResponsePtr {
    if (command->identifier() == kScanStart) return scanFound(4, 3);
    return nullptr;  // the first page is held
  });
  ListOutcome first;
  provisioner->requestWiFiAPList(first.completion());
  // Waits until the page request is held, so the first fetch is surely running when the second
  // list is asked for.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return wired.sender->heldCount() == 1; }));
  const auto second = list();
  EXPECT_FALSE(second.entries);
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(second.error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Operation already in progress");
  EXPECT_FALSE(first.done);
  // Three entries of scan 4 match the total of 3, so this single page completes the first list.
  wired.sender->answerHeld(Value::object(std::make_shared<const ZVNetworkManagementAPEntriesResult>(4, entriesNamed(0, 3))));
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return first.done; }));
  ASSERT_TRUE(first.entries);
  EXPECT_EQ(first.entries->size(), 3u);
}

// The choice depends on whether a password is present, not on its length: an empty string still
// gives the new-network command, and only nullopt gives the one for a known network.
TEST_F(ZVNetworkManagementProvisionerTest, APasswordEvenAnEmptyOneChoosesTheNewNetworkCommand) {
  struct Case {
    std::optional<std::string> password;
    bool expectNew;
  };
  for (const Case& c : {Case{std::string("hunter2"), true}, Case{std::string(), true}, Case{std::nullopt, false}}) {
    wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) { return answer(Value(5)); });
    bool done = false;
    provisioner->connectToWiFiSSID("home", c.password, 16, [&](platform::ErrorPtr error) {
      EXPECT_FALSE(error);
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      done = true;
    });
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done; }));
    // Commands pile up over the loop, so the last one belongs to the current case.
    const auto command = wired.sender->commands().back();
    if (c.expectNew) {
      const auto connectNew = std::dynamic_pointer_cast<ZVNetworkManagementConnectNewAPCommand>(command);
      ASSERT_TRUE(connectNew);
      EXPECT_EQ(connectNew->password(), *c.password);
      EXPECT_EQ(connectNew->connectionIntent(), 16u);
    } else {
      const auto connect = std::dynamic_pointer_cast<ZVNetworkManagementConnectAPCommand>(command);
      ASSERT_TRUE(connect);
      EXPECT_EQ(connect->ssid(), "home");
    }
  }
}

TEST_F(ZVNetworkManagementProvisionerTest, AReplyAfterTheProvisionerIsGoneIsDropped) {
  wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) -> ZVCommandResponsePtr { return nullptr; });
  bool called = false;
  provisioner->requestWiFiAPList([&](std::optional<Entries>, platform::ErrorPtr) { called = true; });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return wired.sender->heldCount() == 1; }));
  // Drops the fixture's own reference while the scan is still held. The late reply reports a total
  // of 0, which would complete a living provisioner's request with an empty list, so an untouched
  // called shows that the reply was dropped.
  provisioner.reset();
  wired.sender->answerHeld(Value::object(std::make_shared<const ZVNetworkManagementScanResult>(4, 0, 0)));
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(called);
}

// Compares pointers, not contents. The camera has to keep the object, since a request whose
// provisioner is gone never gets its completion.
TEST_F(ZVNetworkManagementProvisionerTest, TheCameraMakesItsProvisionerOnFirstUseAndKeepsIt) {
  const auto made = wired.camera->networkManagementProvisioner();
  ASSERT_TRUE(made);
  EXPECT_EQ(made, wired.camera->networkManagementProvisioner());
}

}  // namespace
