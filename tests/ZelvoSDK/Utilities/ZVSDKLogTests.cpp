/*
 * Tests the component log: a level for each component, one on/off switch, both kept in user
 * defaults, and a writer that a host can replace. The fixture swaps in in-memory defaults, zeroes
 * the levels while the switch is on, then leaves logging off and collects lines in gLines through
 * recordLine. Tests that need levels to count therefore switch logging on themselves. The restart
 * tests at the end do without the fixture: they run this binary again as child processes sharing
 * one defaults directory, because the first read after loading happens once per process.
 */
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Owns copies of the text, so a record doesn't depend on how long the handler's pointers stay
// valid. An empty component stands for a null name.
struct Line {
  std::optional<std::string> component;
  int32_t level;
  std::string file;
  int32_t line;
  std::string message;
};

std::mutex gLinesMutex;
std::vector<Line> gLines;

void recordLine(const char* component, int32_t level, const char* file, int32_t line, const char* message) {
  std::lock_guard lock(gLinesMutex);
  gLines.push_back({component ? std::optional<std::string>(component) : std::nullopt, level, file, line, message});
}

std::vector<Line> recordedLines() {
  std::lock_guard lock(gLinesMutex);
  return gLines;
}

// Registered ids run from 0 to 26, so 27 is the first past the end; passed to setLevel it stands
// for the whole table.
constexpr uint64_t kComponentCount = 27;

class ZVSDKLogTest : public ::testing::Test {
 protected:
  // Levels live in the process and outlast a test, so they are zeroed here. A level set while
  // logging is off is dropped, hence the order: enable, zero, clear the defaults, load.
  void SetUp() override {
    // The restore the library queued when it loaded has run before the defaults are replaced.
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    // Comes before setEnable, which writes the switch to the standard defaults at once.
    platform::UserDefaults::useInMemoryStandard();
    ZVSDKLog::setEnable(true);
    ZVSDKLog::setLevel(0, kComponentCount);
    // Drops the key setEnable just wrote; load then finds no switch and turns logging off, while
    // the zeroed levels stay in memory.
    defaults().clear();
    ZVSDKLog::load();  // the switch is absent again: logging off
    {
      std::lock_guard lock(gLinesMutex);
      gLines.clear();
    }
    ZVSDKLog::setLogHandler(&recordLine);
  }
  void TearDown() override { ZVSDKLog::setLogHandler(nullptr); }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
};

}  // namespace

TEST_F(ZVSDKLogTest, LibraryRegistersItsComponentsWithDottedNames) {
  EXPECT_EQ(ZVSDKLog::numberOfComponents(), kComponentCount);
  EXPECT_EQ(ZVLOG_ZelvoSDK, 0);
  EXPECT_EQ(ZVLOG_ZelvoSDK_BLE_Seserializer, 15);
  EXPECT_EQ(ZVLOG_ZelvoSDK_Camera_Webcam, 25);
  EXPECT_EQ(ZVLOG_ZelvoSDK_Camera_Feature_Webcam, 26);
  EXPECT_EQ(ZVSDKLog::componentName(ZVLOG_ZelvoSDK), "ZelvoSDK");
  EXPECT_EQ(ZVSDKLog::componentName(ZVLOG_ZelvoSDK_Camera_Feature_Keep_Alive), "ZelvoSDK.Camera.Feature.Keep.Alive");
  EXPECT_STREQ(ZVLOG_GET_COMPONENT_NAME(ZVLOG_ZelvoSDK_WiFi_NetworkMonitor), "ZelvoSDK.WiFi.NetworkMonitor");
  EXPECT_EQ(ZVSDKLog::componentName(kComponentCount), "All");
  EXPECT_EQ(ZVLOG_GET_COMPONENT_NAME(27), nullptr);
  EXPECT_EQ(ZVLOG_GET_COMPONENT_NAME(-1), nullptr);
}

TEST_F(ZVSDKLogTest, WithTheSwitchAbsentEveryLevelReadsZeroAndNothingChanges) {
  EXPECT_FALSE(ZVSDKLog::isEnabled());
  ZVSDKLog::setLevel(ZVSDKLogLevelDebug, 3);
  ZVSDKLog::setLevel(ZVSDKLogLevelDebug, kComponentCount);
  for (uint64_t id : {uint64_t{0}, uint64_t{3}, uint64_t{26}, uint64_t{27}, uint64_t{1000}}) {
    EXPECT_EQ(ZVSDKLog::levelForComponent(id), 0) << id;
  }
  ZVLOG(ZVLOG_ZelvoSDK, ZVSDKLogLevelCritical, "dropped");
  EXPECT_TRUE(recordedLines().empty());

  // Reads give 0 while logging is off, so a level that was stored but masked shows up only after
  // switching on.
  ZVSDKLog::setEnable(true);
  EXPECT_EQ(ZVSDKLog::levelForComponent(3), 0) << "a level set while off must not have been stored";
}

TEST_F(ZVSDKLogTest, LevelIsSeenRightAfterItIsSet) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelDebug, 3);
  EXPECT_EQ(ZVSDKLog::levelForComponent(3), ZVSDKLogLevelDebug);
  EXPECT_EQ(ZVSDKLog::levelForComponent(2), 0);
}

TEST_F(ZVSDKLogTest, IdBeyondTheComponentsSetsAllAndReadsComponentZero) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelDebug, kComponentCount);
  for (uint64_t id = 0; id < kComponentCount; ++id) EXPECT_EQ(ZVSDKLog::levelForComponent(id), ZVSDKLogLevelDebug) << id;

  // Changes component 0 alone while the others stay at Debug, so Critical read from id 1000 must
  // come from component 0.
  ZVSDKLog::setLevel(ZVSDKLogLevelCritical, 0);
  EXPECT_EQ(ZVSDKLog::levelForComponent(1000), ZVSDKLogLevelCritical);
  EXPECT_EQ(ZVSDKLog::levelForComponent(std::numeric_limits<uint64_t>::max()), ZVSDKLogLevelCritical);
}

TEST_F(ZVSDKLogTest, SwitchingOffKeepsTheLevelsForLater) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelInfo, 4);
  ZVSDKLog::setEnable(false);
  EXPECT_EQ(ZVSDKLog::levelForComponent(4), 0);
  EXPECT_FALSE(defaults().boolForKey("zelvo.sdk.log.enable"));
  ZVSDKLog::setEnable(true);
  EXPECT_TRUE(defaults().boolForKey("zelvo.sdk.log.enable"));
  EXPECT_EQ(ZVSDKLog::levelForComponent(4), ZVSDKLogLevelInfo);
}

TEST_F(ZVSDKLogTest, LevelsAreSavedAndRestoredUnderTheDottedKeys) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelInfo, ZVLOG_ZelvoSDK_Camera_Webcam);
  ZVSDKLog::setLevel(ZVSDKLogLevelTrace, ZVLOG_ZelvoSDK_OTA);
  ZVSDKLog::save();
  EXPECT_EQ(defaults().integerForKey("loglevel.component.ZelvoSDK.Camera.Webcam"), ZVSDKLogLevelInfo);
  EXPECT_EQ(defaults().integerForKey("loglevel.component.ZelvoSDK.OTA"), ZVSDKLogLevelTrace);
  EXPECT_TRUE(defaults().object("loglevel.component.ZelvoSDK").has_value());

  defaults().remove("loglevel.component.ZelvoSDK.OTA");
  // Memory now differs from the defaults for both components: load must bring Webcam back from
  // Critical to Info, and it leaves OTA at Error because that key is gone.
  ZVSDKLog::setLevel(ZVSDKLogLevelCritical, ZVLOG_ZelvoSDK_Camera_Webcam);
  ZVSDKLog::setLevel(ZVSDKLogLevelError, ZVLOG_ZelvoSDK_OTA);
  ZVSDKLog::load();
  EXPECT_EQ(ZVSDKLog::levelForComponent(ZVLOG_ZelvoSDK_Camera_Webcam), ZVSDKLogLevelInfo);
  EXPECT_EQ(ZVSDKLog::levelForComponent(ZVLOG_ZelvoSDK_OTA), ZVSDKLogLevelError) << "no saved level: kept";
}

TEST_F(ZVSDKLogTest, LoadTakesTheSwitchAndLevelsAnotherRunSaved) {
  defaults().set("zelvo.sdk.log.enable", platform::Value(true));
  defaults().set("loglevel.component.ZelvoSDK.BLE", platform::Value(ZVSDKLogLevelDebug));
  ZVSDKLog::load();
  EXPECT_TRUE(ZVSDKLog::isEnabled());
  EXPECT_EQ(ZVSDKLog::levelForComponent(ZVLOG_ZelvoSDK_BLE), ZVSDKLogLevelDebug);
  EXPECT_EQ(ZVSDKLog::levelForComponent(ZVLOG_ZelvoSDK_MDNS), 0);
}

TEST_F(ZVSDKLogTest, SaveDoesNothingWhileOff) {
  ZVSDKLog::save();
  EXPECT_FALSE(defaults().object("loglevel.component.ZelvoSDK").has_value());
}

// ZVSDK_LOG hands lines to the writer although logging is off here, so the level test belongs to
// ZVLOG and not to this layer. Four calls give three lines, because a null format is dropped.
TEST_F(ZVSDKLogTest, HostHandlerSeesDottedNamesAndTheFormattedMessage) {
  ZVSDK_LOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelInfo, "Webcam.cpp", 12, "frame %d of %s", 3, "stream");
  ZVSDK_LOG(99, ZVSDKLogLevelError, "Other.cpp", 7, "no component");
  // With its two brackets the message is 2002 characters long and must arrive whole, so formatting
  // can't rely on a small fixed buffer.
  const std::string longText(2000, 'x');
  ZVSDK_LOG(ZVLOG_ZelvoSDK, ZVSDKLogLevelDebug, "Long.cpp", 1, "<%s>", longText.c_str());
  const char* noFormat = nullptr;
  ZVSDK_LOG(ZVLOG_ZelvoSDK, ZVSDKLogLevelDebug, "None.cpp", 1, noFormat);

  const auto lines = recordedLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].component, "ZelvoSDK.Camera.Webcam");
  EXPECT_EQ(lines[0].level, ZVSDKLogLevelInfo);
  EXPECT_EQ(lines[0].file, "Webcam.cpp");
  EXPECT_EQ(lines[0].line, 12);
  EXPECT_EQ(lines[0].message, "frame 3 of stream");
  EXPECT_EQ(lines[1].component, std::nullopt);
  EXPECT_EQ(lines[2].message, "<" + longText + ">");
  EXPECT_EQ(zvsdk_log_get(), &recordLine);
  ZVSDKLog::setLogHandler(nullptr);
  EXPECT_EQ(zvsdk_log_get(), &zvsdk_os_log);
}

TEST_F(ZVSDKLogTest, CallSiteTestsTheLevelBeforeFormatting) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelInfo, ZVLOG_ZelvoSDK_BLE);
  int evaluated = 0;
  auto argument = [&] { return ++evaluated; };

  // Debug (6) lies above the component's Info (5), so the macro skips the call and argument()
  // isn't evaluated: side effects in log arguments vanish with the line.
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelDebug, "%d", argument());
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(recordedLines().empty());

  // A level equal to the component's passes. This call and the __LINE__ - 1 after it must stay on
  // neighbouring lines, or the expected number is off.
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelInfo, "value %d", argument());
  const int line = __LINE__ - 1;
  EXPECT_EQ(evaluated, 1);
  const auto lines = recordedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].component, "ZelvoSDK.BLE");
  EXPECT_EQ(lines[0].file, "ZVSDKLogTests.cpp");
  EXPECT_EQ(lines[0].line, line);
  EXPECT_EQ(lines[0].message, "value 1");
}

TEST_F(ZVSDKLogTest, LevelNames) {
  const std::pair<int32_t, std::string_view> cases[] = {
      {0, "Off"},     {1, "Unknown"}, {2, "Critical"}, {3, "Error"},   {4, "Unknown"},
      {5, "Info"},    {6, "Debug"},   {7, "Trace"},    {8, "Unknown"}, {-1, "Unknown"},
  };
  for (const auto& [level, name] : cases) EXPECT_EQ(ZVSDKLog::levelName(level), name) << level;
}

TEST_F(ZVSDKLogTest, DefaultWriterWritesKnownLevelsOfRegisteredComponentsOnly) {
  // The numbers 1 and 4 are holes inside the range and 8 lies past its end, so these are not
  // written, and neither is 0. The component's own level plays no part: it is 0 here, with logging
  // off.
  const std::pair<int32_t, bool> cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false},
                                            {5, true},  {6, true},  {7, true}, {8, false}};
  platform::SystemLog::setUseStandardError(true);
  for (const auto& [level, written] : cases) {
    testing::internal::CaptureStderr();
    zvsdk_os_log("ZelvoSDK.Camera", level, "File.cpp", 3, "hello");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("[ZelvoSDK.Camera] hello") != std::string::npos, written) << level << ": " << output;
  }
  // Both lines carry a level that would be written, so the empty output is due to the component:
  // null in one, not registered in the other.
  testing::internal::CaptureStderr();
  zvsdk_os_log(nullptr, ZVSDKLogLevelError, "File.cpp", 3, "no component");
  zvsdk_os_log("Not.Registered", ZVSDKLogLevelError, "File.cpp", 3, "unknown component");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  platform::SystemLog::setUseStandardError(false);
}

TEST_F(ZVSDKLogTest, LogFileNames) {
  // Index 0 is the plain name; otherwise the suffix is the magnitude less one, so 3 gives .2 and
  // -2 gives .1. The minimum has no positive int64_t counterpart, so it can't simply be negated as
  // a signed number before the subtraction.
  const std::pair<int64_t, std::string> cases[] = {
      {0, "ZelvoSDK.log"},
      {1, "ZelvoSDK.log.0"},
      {-2, "ZelvoSDK.log.1"},
      {3, "ZelvoSDK.log.2"},
      {std::numeric_limits<int64_t>::max(), "ZelvoSDK.log.9223372036854775806"},
      {std::numeric_limits<int64_t>::min(), "ZelvoSDK.log.9223372036854775807"},
  };
  for (const auto& [index, name] : cases) {
    EXPECT_EQ(ZVSDKLog::logFilePathWithIndex(index), ZVSDKLog::logFileDir() / name) << index;
  }
}

TEST_F(ZVSDKLogTest, TotalStorageCountsTheLogFilesOnly) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::FileManager::temporaryDirectory() / "log-storage";
  ASSERT_EQ(platform::FileManager::createDirectory(dir / "sub"), nullptr);
  const char* previous = std::getenv("XDG_STATE_HOME");
  // Copies the value, because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);

  auto write = [&](const fs::path& relative, size_t size) {
    ASSERT_EQ(platform::FileManager::writeFileAtomically(dir / relative, platform::Bytes(size, 'x')), nullptr);
  };
  write("ZelvoSDK.log", 10);
  write("ZelvoSDK.log.0", 5);
  // Neither this file nor the one in sub may count: 10 + 5 gives the 15 expected below, while 122
  // would mean that both were included.
  write("Other.log", 100);
  write("sub/ZelvoSDK.log", 7);

  EXPECT_EQ(ZVSDKLog::totalStorage(), 15u);
  EXPECT_EQ(ZVSDKLog::logFiles().size(), 2u);

  if (saved) {
    ::setenv("XDG_STATE_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

namespace {

constexpr const char* kRestartStepVariable = "ZVSDKLOG_RESTART_STEP";

// Runs this test binary again, alone on the step test, with its standard user defaults in
// `configHome`; true when the step passed.
bool runRestartStep(const std::filesystem::path& configHome, const char* step) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  std::vector<std::string> environment;
  // Drops the two variables that are set again below, since with a duplicate name in the block the
  // inherited value could win.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (!text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with(kRestartStepVariable)) environment.emplace_back(text);
  }
  environment.push_back("XDG_CONFIG_HOME=" + configHome.string());
  environment.push_back(std::string(kRestartStepVariable) + "=" + step);
  // Points into the strings of environment, so nothing may be added to that vector from here on.
  // posix_spawn expects the list to end in a null pointer.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = self.string();
  // Limits the child to the step test; otherwise it would run the restart test too and start
  // children of its own.
  std::string filter = "--gtest_filter=ZVSDKLogRestart.Step";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  // gtest exits with 0 when no test failed, so a failed expectation or a fatal signal in the child
  // comes back as false.
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// One step of the restart test below, in a process of its own (skipped in a plain run).
TEST(ZVSDKLogRestart, Step) {
  const char* step = std::getenv(kRestartStepVariable);
  if (step == nullptr) GTEST_SKIP() << "run by SwitchAndLevelsSavedByOneRunAreInForceAtTheFirstReadOfTheNext";
  if (std::string_view(step) == "save") {
    ZVSDKLog::setEnable(true);
    ZVSDKLog::setLevel(ZVSDKLogLevelDebug, static_cast<uint64_t>(ZVLOG_ZelvoSDK_BLE));
    ZVSDKLog::save();
    return;
  }
  // The very first reads of this process, made without waiting for the logging queue.
  EXPECT_TRUE(ZVSDKLog::isEnabled());
  EXPECT_EQ(ZVSDKLog::levelForComponent(static_cast<uint64_t>(ZVLOG_ZelvoSDK_BLE)), ZVSDKLogLevelDebug);
  EXPECT_EQ(ZVSDKLog::levelForComponent(static_cast<uint64_t>(ZVLOG_ZelvoSDK_MDNS)), 0);
}

TEST(ZVSDKLogRestart, SwitchAndLevelsSavedByOneRunAreInForceAtTheFirstReadOfTheNext) {
  const std::filesystem::path configHome = platform::FileManager::temporaryDirectory() / "log-restart";
  std::error_code ec;
  std::filesystem::remove_all(configHome, ec);
  ASSERT_TRUE(runRestartStep(configHome, "save"));
  // Reads in three fresh processes, since a race between the queued restore and the first read
  // need not show up in a single run.
  for (int run = 0; run < 3; ++run) EXPECT_TRUE(runRestartStep(configHome, "read")) << "run " << run;
  std::filesystem::remove_all(configHome, ec);
}
