/*
 * Tests helper functions for digests, time text, file sizes, directory clean-up, delayed
 * main-queue blocks and the computer's display name. File tests write real files in the temporary
 * directory through scratchFile, and one SHA-1 is checked against the sha1sum tool instead of a
 * stored value. The delay tests run on a manual clock, so they step to the exact millisecond
 * without sleeping, while the clean-up test waits in real time for a completion block.
 */
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ManualClockTest.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKInfo.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/foundation/FileManager.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::FileManager;

namespace {

fs::path scratchFile(const std::string& name, const platform::Bytes& bytes) {
  const fs::path path = FileManager::temporaryDirectory() / name;
  EXPECT_EQ(FileManager::writeFileAtomically(path, bytes), nullptr);
  return path;
}

// sha1sum prints 40 hex digits ahead of the file name, so the read stops there. If the tool prints
// less, the shorter string fails the caller's comparison.
std::string sha1sum(const fs::path& path) {
  const std::string command = "sha1sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[41] = {};
  const size_t read = std::fread(digest, 1, 40, pipe);
  ::pclose(pipe);
  return std::string(digest, read);
}

}  // namespace

TEST(ZVUtilities, SHA1OfAFileEqualsSha1sum) {
  // 10,000 bytes: more than two reads of 4096, so the last read is a short one.
  platform::Bytes bytes(10000);
  // The values wrap modulo 256: 7, 38 and so on, with 255 at index 8 and 30 at index 9.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  const fs::path path = scratchFile("sha1-10000.bin", bytes);

  const auto digest = ZVUtilities::createSHA1Digest(path);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size(), 40u);
  EXPECT_EQ(*digest, sha1sum(path));
}

TEST(ZVUtilities, SHA1OfAnEmptyFileIsTheEmptyDigestButAnUnreadableFileHasNone) {
  EXPECT_EQ(ZVUtilities::createSHA1Digest(scratchFile("empty.bin", {})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(ZVUtilities::createSHA1Digest(FileManager::temporaryDirectory() / "does-not-exist"), std::nullopt);
  // Opening a directory for reading can succeed on Linux, with the failure showing at the first
  // read, so a read error must give no digest either.
  EXPECT_EQ(ZVUtilities::createSHA1Digest(FileManager::temporaryDirectory()), std::nullopt) << "a directory";
}

TEST(ZVUtilities, SHA512OfASCIIText) {
  EXPECT_EQ(ZVUtilities::createSHA512FromString("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  // Unlike the empty file above, empty text has no digest, and neither has text with bytes outside
  // ASCII.
  EXPECT_EQ(ZVUtilities::createSHA512FromString(""), std::nullopt);
  EXPECT_EQ(ZVUtilities::createSHA512FromString("caf\xC3\xA9"), std::nullopt);
}

TEST(ZVUtilities, DurationToString) {
  // Seconds are rounded and then raised to at least 1: 59.5 becomes 60, shown as 1:00, and 0.2
  // becomes 0, shown as :01. Negative and NaN input end at that lower bound too. 3907 is 3600 + 5
  // * 60 + 7.
  const std::pair<double, std::string> cases[] = {
      {0, ":01"},       {0.2, ":01"},     {0.7, ":01"},      {5, ":05"},         {59.4, ":59"},
      {59.5, "1:00"},   {60, "1:00"},     {307, "5:07"},     {3599, "59:59"},    {3600, "1:00:00"},
      {3907, "1:05:07"}, {-5, ":01"},     {std::nan(""), ":01"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ZVUtilities::durationToString(seconds), text) << seconds;
  // Far beyond any media length: defined, not a crash.
  EXPECT_FALSE(ZVUtilities::durationToString(1e300).empty());
  EXPECT_FALSE(ZVUtilities::durationToString(std::numeric_limits<double>::infinity()).empty());
}

TEST(ZVUtilities, ElapsedTimeToString) {
  struct Case {
    double seconds;
    bool zeros;
    const char* text;
  };
  // Half a second shows as zero here, without the one-second minimum of durationToString; the flag
  // decides whether a zero minute is written.
  const Case cases[] = {
      {0.5, true, "0:00"}, {0.5, false, ":00"}, {59, true, "0:59"}, {59, false, ":59"}, {307, true, "5:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZVUtilities::elapsedTimeToString(c.seconds, c.zeros), c.text) << c.seconds;
}

TEST(ZVUtilities, FileSizeOfAMissingFileIsZeroWithAnError) {
  platform::ErrorPtr error;
  EXPECT_EQ(ZVUtilities::fileSizeForPath(FileManager::temporaryDirectory() / "missing", &error), 0u);
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(ZVUtilities::fileSizeForPath(scratchFile("size.bin", platform::Bytes(123))), 123u);
}

TEST(ZVUtilities, CleanupEmptiesTheDirectoryAndCreatesItAgainWhenAsked) {
  const fs::path dir = FileManager::temporaryDirectory() / "cleanup";
  ASSERT_EQ(FileManager::createDirectory(dir / "deep"), nullptr);
  scratchFile("cleanup/deep/file.bin", platform::Bytes(10));

  auto cleanup = [](const fs::path& path, bool create) {
    platform::DispatchSemaphore done(0, platform::Clock::system());
    ZVUtilities::cleanupDirectory(path, create, [&] { done.signal(); });
    // The block captures done by reference, so the wait has to come before the lambda returns. The
    // limit runs on the system clock, in real time.
    ASSERT_TRUE(done.wait(std::chrono::seconds(10)));
  };
  cleanup(dir, true);
  EXPECT_TRUE(FileManager::isDirectory(dir));
  EXPECT_TRUE(FileManager::subpaths(dir).empty());
  cleanup(dir, false);
  EXPECT_FALSE(FileManager::exists(dir));
}

TEST(ZVUtilities, ResourceBundleGivesTheVersion) {
  const auto bundle = ZVUtilities::frameworkBundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->identifier(), std::string(kZelvoSDKBundleIdentifier));
  EXPECT_EQ(platform::Bundle::withIdentifier(kZelvoSDKBundleIdentifier), bundle);
  EXPECT_EQ(ZVSDKInfo::info()->version(), "0.1.0");
}

// A suite name of its own is needed, since gtest doesn't accept TEST and TEST_F under the same
// name.
class ZVUtilitiesDelayTest : public ManualClockTest {};

TEST_F(ZVUtilitiesDelayTest, DelayedMainQueueBlocksRunOnceTheDelayHasPassed) {
  bool ran = false;
  ZVUtilities::executeBlockOnMainThread([&] { ran = platform::DispatchQueue::main()->isCurrent(); }, 2.0);
  advance(1999ms);
  EXPECT_FALSE(ran);
  advance(1ms);
  EXPECT_TRUE(ran);
}

TEST_F(ZVUtilitiesDelayTest, DelayedBlocksThroughAGlobalQueueStillRunOnMain) {
  std::atomic<bool> ran{false};
  ZVUtilities::executeBlockOnMainThread([&] { ran = platform::DispatchQueue::main()->isCurrent(); }, 1.0,
                                        platform::QueuePriority::Low);
  advance(999ms);
  EXPECT_FALSE(ran);
  // The block passes through a global queue before it reaches main, so the test runs the main
  // queue until it arrives instead of expecting it at once.
  clock_->advance(1ms);
  EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return ran.load(); }));
}

TEST(ZVUtilities, TheFriendlyModelNameIsPrintableTrimmedAndNeverEmpty) {
  struct Case {
    std::optional<std::string_view> productName;
    std::string expected;
  };
  const std::string longName(80, 'x');
  // In the second row the control characters leave a single space, the printable [31m stays, and
  // the two non-ASCII bytes go along with the space before them. The last row is cut from 80
  // characters to 64.
  const Case cases[] = {
      {"ThinkPad X1 Carbon Gen 9\n", "ThinkPad X1 Carbon Gen 9"},
      {"Board\t\x01\x1b[31mRed \xc3\xa9", "Board [31mRed"},
      {"  \n", "Linux computer"},
      {std::nullopt, "Linux computer"},
      {longName, std::string(64, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZVUtilities::friendlyModelName(c.productName), c.expected);
  }
  // Whatever this machine's firmware says, a paired camera is always given a name.
  const auto name = ZVUtilities::mobileDeviceModelAsFriendlyString();
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->empty());
}
