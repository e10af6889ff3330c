/*
 * Checks a lock file that lets one holder at a time run. acquire() returns the holder or nothing,
 * and its running flag tells a lock that is already held from any other failure.
 */
#include "platform/desktop/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace {

using platform::SingleInstanceLock;

TEST(SingleInstanceLockTest, OneHolderAtATime) {
  platform::testing::TestFolder folder;
  platform::testing::ScopedUmask mask(022);
  const auto file = folder / "run" / "zelvo" / "Program.lock";
  bool running = true;
  auto first = SingleInstanceLock::acquire(file, &running);
  ASSERT_TRUE(first);
  EXPECT_FALSE(running);
  EXPECT_EQ(platform::testing::modeOf(file.parent_path()), 0700);
  EXPECT_EQ(platform::testing::modeOf(file), 0600);

  // A second open of the file is another holder, as another process would be.
  EXPECT_FALSE(SingleInstanceLock::acquire(file, &running));
  EXPECT_TRUE(running);
  // Destroying the holder gives up the lock, so the next acquire() succeeds on the same file.
  first.reset();
  EXPECT_TRUE(SingleInstanceLock::acquire(file, &running));
  EXPECT_FALSE(running);
}

TEST(SingleInstanceLockTest, AFolderOthersCanEnterIsRefused) {
  platform::testing::TestFolder folder;
  const auto shared = folder / "shared";
  std::filesystem::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  // A refused folder must leave this false and set the error, so that a caller does not take it
  // for another running instance.
  bool running = false;
  platform::ErrorPtr error;
  EXPECT_FALSE(SingleInstanceLock::acquire(shared / "Program.lock", &running, &error));
  EXPECT_FALSE(running);
  EXPECT_TRUE(error);
}

TEST(SingleInstanceLockTest, TheDefaultFileIsInTheRuntimeFolder) {
  platform::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
  EXPECT_EQ(SingleInstanceLock::defaultFile("ZelvoWebcam"), "/run/user/4242/zelvo/ZelvoWebcam.lock");
}

}  // namespace
