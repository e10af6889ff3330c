/*
 * Checks how the manager picks a sender for a command, and that it stays usable while senders come
 * and go. A table of routes combines what the camera advertises, which senders are registered and
 * what they take, and the preferred network; each row is tried as a query and as a processed
 * command. Advertised commands are matched against the senders' public tables, others against
 * their internal ones. Further tests cover missing commands and completions, replacement of
 * senders and command info, and cancelling. The last two have senders call back into the manager
 * and run routing against registration from several threads.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"

namespace {

using zvtest::CompletionRecorder;
using zvtest::FakeCommand;
using zvtest::FakeSender;

// The advertisement, the fake tables and the processed command must agree on one identifier, so
// the helpers and most tests share this constant.
constexpr std::string_view kCommand = kZVCameraCommand_Shutter;

// Says which of a fake sender's two tables will hold kCommand; with both flags false the sender is
// registered but declines it.
struct SenderSpec {
  bool takesPublic = true;
  bool takesInternal = false;
};

// The two tables are filled independently, so a route that consults the wrong one gives a
// different answer and fails its row.
std::shared_ptr<FakeSender> makeSender(ZVNetworkType type, SenderSpec spec) {
  std::set<std::string, std::less<>> publicTable, internalTable;
  if (spec.takesPublic) publicTable.emplace(kCommand);
  if (spec.takesInternal) internalTable.emplace(kCommand);
  return std::make_shared<FakeSender>(type, publicTable, internalTable);
}

// Builds info for a single identifier; as setCommandInfo replaces everything, passing the result
// leaves that command as the only advertised one.
ZVCameraCommandInfoDictionary advertise(std::string_view identifier, std::vector<ZVNetworkType> types) {
  ZVCameraCommandInfoDictionary info;
  info.emplace(std::string(identifier),
               ZVCameraCommandInfo::cameraCommandInfoWithIdentifier(std::string(identifier), types));
  return info;
}

struct RouteCase {
  const char* name;
  std::optional<std::vector<ZVNetworkType>> advertised;  // nothing: the camera does not advertise it
  // An empty optional means that no sender is registered for the network, which differs from
  // kRefuses, where one is present but declines.
  std::optional<SenderSpec> ble;
  std::optional<SenderSpec> wifi;
  // A wish, not a demand: if this network cannot serve the command, another suitable one is taken.
  ZVNetworkType preferred;
  std::optional<ZVNetworkType> chosen;  // nothing: refused
};

constexpr SenderSpec kTakes{true, false};
constexpr SenderSpec kRefuses{false, false};
constexpr SenderSpec kInternal{false, true};
constexpr auto kNone = ZVNetworkTypeNone;
constexpr auto kWiFi = ZVNetworkTypeWiFi;
constexpr auto kBLE = ZVNetworkTypeBLE;

// The preferred network is tried first, then BLE, then Wi-Fi. The second row advertises Wi-Fi
// before BLE and still expects BLE, so the order of the advertisement does not decide. In the
// fourth row Wi-Fi is preferred, but its sender declines and BLE gets the command. An advertised
// command stays within its advertised networks: with only BLE listed and no BLE sender, a willing
// Wi-Fi sender is not used.
const RouteCase kRoutes[] = {
    {"advertised for Wi-Fi only goes to Wi-Fi although BLE lists it", {{kWiFi}}, kTakes, kTakes, kNone, kWiFi},
    {"advertised for both, no preference: BLE first", {{kWiFi, kBLE}}, kTakes, kTakes, kNone, kBLE},
    {"advertised for both, Wi-Fi preferred", {{kWiFi, kBLE}}, kTakes, kTakes, kWiFi, kWiFi},
    {"Wi-Fi preferred but its sender declines: BLE", {{kWiFi, kBLE}}, kTakes, kRefuses, kWiFi, kBLE},
    {"BLE preferred", {{kWiFi, kBLE}}, kTakes, kTakes, kBLE, kBLE},
    {"unknown preferred network falls back in order", {{kWiFi}}, std::nullopt, kTakes, ZVNetworkType(7), kWiFi},
    {"advertised for BLE, no BLE sender", {{kBLE}}, std::nullopt, kTakes, kNone, std::nullopt},
    {"advertised for BLE, BLE sender declines", {{kBLE}}, kRefuses, kTakes, kNone, std::nullopt},
    {"advertised with no network", {{}}, kTakes, kTakes, kNone, std::nullopt},
    {"advertised commands never use the internal tables", {{kWiFi, kBLE}}, kInternal, kInternal, kNone, std::nullopt},
    {"internal command, no preference: BLE first", std::nullopt, kInternal, kInternal, kNone, kBLE},
    {"internal command, Wi-Fi preferred", std::nullopt, kInternal, kInternal, kWiFi, kWiFi},
    {"internal command only Wi-Fi knows", std::nullopt, kRefuses, kInternal, kNone, kWiFi},
    {"internal commands never use the public tables", std::nullopt, kTakes, kTakes, kNone, std::nullopt},
    {"no senders at all", {{kWiFi, kBLE}}, std::nullopt, std::nullopt, kNone, std::nullopt},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class ZVCommandSenderManagerRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ZVCommandSenderManagerRouteTest, ChoosesTheSenderOrRefusesAtOnce) {
  const RouteCase& c = GetParam();
  ZVCommandSenderManager manager;
  // Without this call the manager knows of no advertised commands, which is what sends a row to
  // the internal tables.
  if (c.advertised) manager.setCommandInfo(advertise(kCommand, *c.advertised));
  std::shared_ptr<FakeSender> ble, wifi;
  // The assignment inside the argument keeps a pointer to the fake, so its call count can be read
  // after processing.
  if (c.ble) manager.registerCommandSender(ble = makeSender(kBLE, *c.ble));
  if (c.wifi) manager.registerCommandSender(wifi = makeSender(kWiFi, *c.wifi));

  const auto chosen = manager.commandSenderWithCommandIdentifier(kCommand, c.preferred);
  if (c.chosen) {
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->networkType(), *c.chosen);
  } else {
    EXPECT_EQ(chosen, nullptr);
  }
  // canProcessCommandWithIdentifier takes no preferred network, so its answer is compared only for
  // rows that have none either.
  if (c.preferred == kNone) {
    EXPECT_EQ(manager.canProcessCommandWithIdentifier(kCommand), c.chosen.has_value());
  }

  CompletionRecorder recorder;
  manager.processCommand(std::make_shared<FakeCommand>(std::string(kCommand)), c.preferred, recorder.block());
  ASSERT_EQ(recorder.calls(), 1) << "the fake senders and every refusal answer before returning";
  const auto response = recorder.last();
  // A row without this sender leaves the pointer null and counts as zero calls.
  const int bleCalls = ble ? ble->processed.load() : 0;
  const int wifiCalls = wifi ? wifi->processed.load() : 0;
  if (c.chosen) {
    EXPECT_EQ(response->error(), nullptr);
    // The fake answers with its own network type as data, so this shows which sender ran, and the
    // sum below shows that the other did not.
    EXPECT_EQ(response->data(), platform::Value(static_cast<int64_t>(*c.chosen)));
    EXPECT_EQ(bleCalls + wifiCalls, 1);
  } else {
    EXPECT_EQ(bleCalls + wifiCalls, 0);
    EXPECT_TRUE(response->data().isNull());
    // ASSERT stops the test here on a null error, before the lines below dereference it.
    ASSERT_NE(response->error(), nullptr);
    EXPECT_EQ(response->error()->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(response->error()->code(), 7);
    EXPECT_EQ(zvtest::developerMessage(response->error()), "Command is not supported in this configuration");
  }
}

// Row names contain spaces and punctuation, which GoogleTest does not accept in test names, so
// each goes through testNameOf first.
INSTANTIATE_TEST_SUITE_P(Routes, ZVCommandSenderManagerRouteTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return zvtest::testNameOf(info.param.name); });

TEST(ZVCommandSenderManagerTest, EmptyCompletionBreaksNothing) {
  ZVCommandSenderManager manager;
  manager.setCommandInfo(advertise(kCommand, {kWiFi}));
  auto wifi = makeSender(kWiFi, kTakes);
  manager.registerCommandSender(wifi);

  // Refused without a completion: nothing reaches a sender.
  manager.processCommand(std::make_shared<FakeCommand>("ZVCAMERA_NOWHERE"), nullptr);
  // Command and completion are both missing here, so the manager can neither route nor report and
  // must simply return.
  manager.processCommand(nullptr, nullptr);
  EXPECT_EQ(wifi->processed.load(), 0);

  // Routed without a completion: the command still goes to its sender.
  manager.processCommand(std::make_shared<FakeCommand>(std::string(kCommand)), nullptr);
  EXPECT_EQ(wifi->processed.load(), 1);
  EXPECT_EQ(wifi->identifiers(), std::vector<std::string>{std::string(kCommand)});

  // And the manager answers the next command as before.
  CompletionRecorder recorder;
  manager.processCommand(std::make_shared<FakeCommand>(std::string(kCommand)), recorder.block());
  ASSERT_EQ(recorder.calls(), 1);
  EXPECT_EQ(recorder.last()->error(), nullptr);
  // One call came from the command without a completion and one from the command just answered.
  EXPECT_EQ(wifi->processed.load(), 2);
}

// A null command has no identifier to look up, yet the caller still gets one answer, with the same
// code 7 as an unsupported command.
TEST(ZVCommandSenderManagerTest, MissingCommandIsRefused) {
  ZVCommandSenderManager manager;
  manager.registerCommandSender(makeSender(kWiFi, kTakes));
  CompletionRecorder recorder;
  manager.processCommand(nullptr, recorder.block());
  ASSERT_EQ(recorder.calls(), 1);
  EXPECT_EQ(recorder.last()->error()->code(), 7);
}

// The manager keeps one sender per network type: `second` takes the place of `first` because both
// are Wi-Fi, and a null registration leaves `first` where it was.
TEST(ZVCommandSenderManagerTest, RegistrationReplacesIgnoresNullAndUnregisters) {
  ZVCommandSenderManager manager;
  manager.setCommandInfo(advertise(kCommand, {kWiFi}));
  auto first = makeSender(kWiFi, kTakes);
  auto second = makeSender(kWiFi, kTakes);
  manager.registerCommandSender(first);
  manager.registerCommandSender(nullptr);
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kNone), first);

  manager.registerCommandSender(second);
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kNone), second);

  manager.unregisterCommandSenderWithNetworkType(kBLE);  // nothing there: no effect
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kNone), second);
  manager.unregisterCommandSenderWithNetworkType(kWiFi);
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kNone), nullptr);
}

TEST(ZVCommandSenderManagerTest, CommandInfoGivesSupportedNetworksFirstSeenFirstAndIsReplacedWhole) {
  ZVCommandSenderManager manager;
  ZVCameraCommandInfoDictionary info;
  // Wi-Fi appears under both identifiers but must come out once, giving BLE then Wi-Fi.
  info.emplace("ZVCAMERA_A", ZVCameraCommandInfo("ZVCAMERA_A", {kBLE, kWiFi}));
  info.emplace("ZVCAMERA_B", ZVCameraCommandInfo("ZVCAMERA_B", {kWiFi}));
  manager.setCommandInfo(info);
  EXPECT_EQ(manager.supportedNetworkTypes(), (std::vector<ZVNetworkType>{kBLE, kWiFi}));
  EXPECT_TRUE(manager.isNetworkSupported(kWiFi));
  EXPECT_FALSE(manager.isNetworkSupported(kNone));

  manager.setCommandInfo(advertise("ZVCAMERA_C", {kWiFi}));
  EXPECT_EQ(manager.supportedNetworkTypes(), (std::vector<ZVNetworkType>{kWiFi}));
  // BLE was listed only by ZVCAMERA_A, so merging the new info into the old instead of replacing
  // it would fail here.
  EXPECT_FALSE(manager.isNetworkSupported(kBLE));
  const auto advertised = manager.advertisedSupportedCommands();
  EXPECT_EQ(advertised.size(), 1u);
  EXPECT_TRUE(advertised.contains("ZVCAMERA_C"));
}

TEST(ZVCommandSenderManagerTest, CancelReachesEverySenderOnce) {
  ZVCommandSenderManager manager;
  auto ble = makeSender(kBLE, kTakes);
  auto wifi = makeSender(kWiFi, kTakes);
  manager.registerCommandSender(ble);
  manager.registerCommandSender(wifi);
  manager.cancelPendingOperations();
  EXPECT_EQ(ble->cancelled, 1);
  EXPECT_EQ(wifi->cancelled, 1);
}

// Senders run arbitrary code when asked, when cancelled and when released; none of it may wait on
// the manager's queue for itself. A deadlock here shows as the test's time-out.
TEST(ZVCommandSenderManagerTest, SenderCodeMayCallBackIntoTheManager) {
  ZVCommandSenderManager manager;
  manager.setCommandInfo(advertise(kCommand, {kWiFi, kBLE}));

  auto released = makeSender(kWiFi, kTakes);
  // Starts at -1 so that a callback that never ran can be told from an answer of no, 0, or yes, 1.
  std::atomic<int> answersDuringRelease{-1};
  // Runs from the fake's destructor, in the middle of the registration that replaces it, and both
  // asks the manager a question and starts another registration.
  released->onDestroy = [&] {
    answersDuringRelease = manager.canProcessCommandWithIdentifier(kCommand) ? 1 : 0;
    manager.registerCommandSender(makeSender(kBLE, kTakes));
  };
  manager.registerCommandSender(released);
  released.reset();  // the registry holds the last reference now

  auto replacement = makeSender(kWiFi, kTakes);
  replacement->onAsked = [&] { (void)manager.supportedNetworkTypes(); };
  // Changes the registry while the manager is cancelling its senders, so the cancel must cope with
  // a sender leaving meanwhile.
  replacement->onCancel = [&] {
    (void)manager.commandSenderWithCommandIdentifier(kCommand, kWiFi);
    manager.unregisterCommandSenderWithNetworkType(kBLE);
  };
  manager.registerCommandSender(replacement);  // releases `released` inside the change

  // This query also waits for the registration above, so it has to come before
  // answersDuringRelease is read.
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kWiFi), replacement);
  EXPECT_EQ(answersDuringRelease, 1) << "the released sender's question was answered";
  manager.cancelPendingOperations();
  EXPECT_EQ(replacement->cancelled, 1);
  // BLE is both advertised and preferred, so a BLE sender still registered would win; getting the
  // Wi-Fi replacement shows that it is gone.
  EXPECT_EQ(manager.commandSenderWithCommandIdentifier(kCommand, kBLE), replacement)
      << "the BLE sender registered during the release was unregistered during the cancel";
}

TEST(ZVCommandSenderManagerTest, RoutesRunAlongsideRegistrationChanges) {
  ZVCommandSenderManager manager;
  manager.setCommandInfo(advertise(kCommand, {kWiFi, kBLE}));
  // Registered before any thread starts and never removed, so each route has a sender to fall back
  // on whenever BLE is absent.
  manager.registerCommandSender(makeSender(kWiFi, kTakes));

  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      manager.registerCommandSender(makeSender(kBLE, kTakes));
      manager.unregisterCommandSenderWithNetworkType(kBLE);
      (void)manager.supportedNetworkTypes();  // waits for both changes, so they never pile up
    }
  });
  std::vector<std::thread> routers;
  // Atomic because completions run on all four router threads.
  std::atomic<int> completions{0};
  for (int t = 0; t < 4; ++t) {
    routers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        manager.processCommand(std::make_shared<FakeCommand>(std::string(kCommand)),
                               [&](ZVCommandResponsePtr response) {
                                 EXPECT_EQ(response->error(), nullptr) << "Wi-Fi is always there";
                                 completions.fetch_add(1);
                               });
      }
    });
  }
  // The routers finish before `stop` is set, so registration keeps changing for as long as
  // commands are routed. The fakes answer before processCommand returns, so after these joins no
  // completion is outstanding.
  for (auto& r : routers) r.join();
  stop = true;
  churn.join();
  // Four threads with 500 commands each must give 2000 completions; a lost or repeated answer
  // changes the total.
  EXPECT_EQ(completions, 4 * 500);
}

}  // namespace
