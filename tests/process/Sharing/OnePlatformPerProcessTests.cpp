// A process that loads several of our shared libraries has one copy of every process-wide object
// of the platform layer: the main queue, the clock in force, the standard user defaults. A second
// copy (a library that embeds the platform layer instead of linking it) would give a library its
// own main queue that nobody drives, or a clock that a test's manual clock does not replace.

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "PlatformProbe.h"
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using namespace std::chrono_literals;

namespace {

struct Accessor {
  const char* what;
  void* address;
};

// The functions through which every library reaches a process-wide object.
std::vector<Accessor> accessors() {
  return {
      {"DispatchQueue::main", reinterpret_cast<void*>(&platform::DispatchQueue::main)},
      {"MainQueue::shared", reinterpret_cast<void*>(&platform::MainQueue::shared)},
      {"Clock::current", reinterpret_cast<void*>(&platform::Clock::current)},
      {"Clock::setCurrent", reinterpret_cast<void*>(&platform::Clock::setCurrent)},
      {"UserDefaults::standard", reinterpret_cast<void*>(&platform::UserDefaults::standard)},
      {"NotificationCenter::defaultCenter", reinterpret_cast<void*>(&platform::NotificationCenter::defaultCenter)},
  };
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::vector<std::string> loadedLibraries() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &paths);
  return paths;
}

TEST(OnePlatformPerProcess, EveryProcessWideObjectIsDefinedOnceInThePlatformLibrary) {
  std::set<std::string> reached;  // libraries other than platform that see the accessors
  for (const Accessor& accessor : accessors()) {
    Dl_info definition{};
    ASSERT_NE(dladdr(accessor.address, &definition), 0) << accessor.what;
    ASSERT_NE(definition.dli_sname, nullptr) << accessor.what;
    EXPECT_EQ(baseName(definition.dli_fname), ZELVO_PLATFORM_LIBRARY)
        << accessor.what << " is defined outside the platform library";

    // Each library resolves a symbol from itself first, then from what it links: a library that
    // carries its own copy of the platform layer answers with that copy.
    for (const std::string& path : loadedLibraries()) {
      void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (handle == nullptr) continue;
      void* seen = dlsym(handle, definition.dli_sname);
      dlclose(handle);
      if (seen == nullptr) continue;
      EXPECT_EQ(seen, accessor.address) << path << " has its own " << accessor.what;
      if (baseName(path) != ZELVO_PLATFORM_LIBRARY) reached.insert(baseName(path));
    }
  }
  EXPECT_TRUE(reached.count(ZELVO_SDK_LIBRARY)) << "the camera SDK was not checked";
  EXPECT_TRUE(reached.count(ZELVO_PROBE_LIBRARY)) << "the probe library was not checked";
}

class OnePlatformPerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::useInMemoryStandard();
    clock_ = platform::ManualClock::install();
  }
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
    ZVSDKLog::setEnable(false);
  }

  std::shared_ptr<platform::ManualClock> clock_;
};

TEST_F(OnePlatformPerProcessTest, TheProbeLibraryReachesTheProgramsObjects) {
  const PlatformProbeObjects probe = platformProbeObjects();
  EXPECT_EQ(probe.mainQueue, platform::DispatchQueue::main().get());
  EXPECT_EQ(probe.clock, clock_.get());
  EXPECT_EQ(probe.defaults, &platform::UserDefaults::standard());
}

TEST_F(OnePlatformPerProcessTest, TheCameraSDKRunsOnTheProgramsClockAndMainQueue) {
  // The SDK's timer schedules on the clock in force and runs its handler on the main queue: it
  // fires only if both are the ones this program advances and drives.
  int fired = 0;
  bool onMain = false;
  ZVGCDTimer timer(platform::DispatchQueue::main());
  timer.start(1e9, [&] {
    ++fired;
    onMain = platform::MainQueue::shared()->isCurrent();
  });
  clock_->advance(999ms);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(fired, 0);
  clock_->advance(1ms);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(onMain);
}

TEST_F(OnePlatformPerProcessTest, TheCameraSDKWritesTheProgramsDefaults) {
  ZVSDKLog::setEnable(true);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("zelvo.sdk.log.enable"));
  platform::UserDefaults::standard().set("zelvo.sdk.log.enable", platform::Value(false));
  ZVSDKLog::load();
  EXPECT_FALSE(ZVSDKLog::isEnabled());
}

}  // namespace
