/*
 * Checks a client that collects usage events and writes them to a local file, one line for each
 * event. The fixture installs a manual clock before a test, so the transmission interval passes
 * only when the test advances it. A test starts the client with a secret and a set of services,
 * tracks events, then advances the clock or flushes and reads the file back. The cases cover the
 * interval, refused starts, file modes and what happens when the file is full.
 */
#include "platform/desktop/LocalUsageReportClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/TestFolder.h"

using namespace std::chrono_literals;
using platform::LocalUsageReportClient;
using platform::UsageReportService;

namespace {

constexpr const char* kSecret = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

class LocalUsageReportClientTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  // The current clock is shared state outside the fixture, so the manual one must not stay
  // installed for tests that run later.
  void TearDown() override { platform::Clock::setCurrent(nullptr); }

  std::string written() const {
    // A file that does not exist yet reads as empty text, so tests can compare with "" whether or
    // not the client has created it.
    return std::filesystem::exists(file()) ? platform::testing::TestFolder::read(file()) : std::string();
  }
  std::filesystem::path file() const { return folder / "state" / "usage.jsonl"; }
  // Waits until the client's queue has written something (real time only as a guard).
  bool eventuallyWritten() const {
    // Uses the steady clock because the manual one stands still here and the guard would never
    // expire.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (written().empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<platform::ManualClock> clock;
};

TEST_F(LocalUsageReportClientTest, EventsAreWrittenAtEachTransmissionIntervalWithoutTheSecret) {
  LocalUsageReportClient client(file());
  client.trackEvent("before start");  // dropped
  client.setTransmissionInterval(300);
  client.start(kSecret, {UsageReportService::UsageEvents, UsageReportService::CrashReports});
  ASSERT_TRUE(client.isStarted());
  client.trackEvent("Camera Found");
  client.trackEvent("RNDIS Info", platform::UsageEventProperties{{"camera-ip", "172.26.102.55"}});
  clock->advance(299s);  // nothing falls due yet
  EXPECT_EQ(written(), "");
  // 299 s and 1 s add up to the interval of 300 s, so the write falls due exactly now. It happens
  // on the client's queue, hence the wait that follows.
  clock->advance(1s);
  ASSERT_TRUE(eventuallyWritten());
  const std::string text = written();
  EXPECT_NE(text.find("\"event\":\"Camera Found\""), std::string::npos);
  EXPECT_NE(text.find("\"properties\":{\"camera-ip\":\"172.26.102.55\"}"), std::string::npos);
  EXPECT_EQ(text.find("before start"), std::string::npos);
  EXPECT_EQ(text.find(kSecret), std::string::npos);
  // Two lines for the two events tracked after start(); the earlier one adds none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(LocalUsageReportClientTest, WithoutAWellFormedSecretOrTheEventServiceNothingIsKept) {
  // In order: empty, no UUID at all, last group one digit short, an underscore in place of a
  // hyphen, and a final G that is not a hex digit.
  for (const char* secret : {"", "not-a-uuid", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F", "0F1E2D3C_4B5A-6978-8796-A5B4C3D2E1F0",
                             "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG"}) {
    LocalUsageReportClient client(file());
    client.start(secret, {UsageReportService::UsageEvents});
    EXPECT_FALSE(client.isStarted()) << secret;
  }
  LocalUsageReportClient crashesOnly(file());
  // The secret is well formed here, so the missing UsageEvents service alone keeps the client from
  // starting.
  crashesOnly.start(kSecret, {UsageReportService::CrashReports});
  crashesOnly.trackEvent("x");
  crashesOnly.flush();
  EXPECT_FALSE(crashesOnly.isStarted());
  EXPECT_EQ(written(), "");
}

TEST_F(LocalUsageReportClientTest, TheFileAndTheFoldersMadeForItArePrivateWhateverTheUmask) {
  // Under this umask, files and folders made with the usual default modes would get 0644 and 0755,
  // so the 0600 and 0700 below must come from the client.
  platform::testing::ScopedUmask mask(022);
  // Neither "state" nor "zelvo" exists yet, so the client has to make both, and both are checked.
  const std::filesystem::path nested = folder / "state" / "zelvo" / "usage.jsonl";
  LocalUsageReportClient client(nested);
  client.start(kSecret, {UsageReportService::UsageEvents});
  client.trackEvent("Camera Found");
  client.flush();
  EXPECT_EQ(platform::testing::modeOf(nested), 0600);
  EXPECT_EQ(platform::testing::modeOf(nested.parent_path()), 0700);
  EXPECT_EQ(platform::testing::modeOf(nested.parent_path().parent_path()), 0700);
  EXPECT_NE(platform::testing::TestFolder::read(nested).find("Camera Found"), std::string::npos);
}

TEST_F(LocalUsageReportClientTest, AFullFileBecomesThePreviousOneAndANewOneBegins) {
  // Leaves 10 bytes below the limit. The event name alone has 12 characters, so the next line
  // cannot fit.
  const std::string big(LocalUsageReportClient::kMaxFileSize - 10, 'x');
  platform::testing::TestFolder::read(file());  // none yet
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << big;
  std::filesystem::path previous = file();
  // += appends to the file name itself and gives "usage.jsonl.1"; the / operator would add a
  // folder level.
  previous += ".1";
  std::ofstream(previous) << "older";
  LocalUsageReportClient client(file());
  client.start(kSecret, {UsageReportService::UsageEvents});
  client.trackEvent("Camera Found");
  client.flush();
  EXPECT_EQ(platform::testing::TestFolder::read(previous), big);  // the one before it is gone
  EXPECT_NE(written().find("Camera Found"), std::string::npos);
  // A short file shows that the new one began empty and did not carry over the old content.
  EXPECT_LT(written().size(), 200u);
}

}  // namespace
