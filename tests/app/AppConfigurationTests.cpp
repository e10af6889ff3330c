/*
 * Checks where settings come from when AppConfiguration::load merges arguments, stored defaults
 * and built-in values, and what it reports about arguments it can't use. Each test builds its own
 * UserDefaults, so nothing stored carries over. The secret goes its own way: the environment wins
 * over the defaults, and an argument for it is dropped with a problem.
 */
#include "app/AppConfiguration.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace {

TEST(AppConfigurationTest, ArgumentsOverrideDefaultsWhichOverrideBuiltIns) {
  platform::UserDefaults stored(std::nullopt);
  stored.set(kDaemonSocketPathKey, "/stored/daemon.socket");
  stored.set(kDaemonUserIDKey, int64_t{1000});
  stored.set(kUsageReportSecretKey, "stored-secret");
  std::vector<std::string> problems;
  const auto c = AppConfiguration::load({"-DaemonSocketPath", "/args/daemon.socket", "-DaemonExecutablePath", "/opt/d"},
                                        stored, &problems);
  EXPECT_EQ(c.daemonSocketPath, "/args/daemon.socket");
  EXPECT_EQ(c.daemonExecutablePath, "/opt/d");
  EXPECT_EQ(c.daemonUserID, 1000u);
  EXPECT_EQ(c.usageReportSecret, "stored-secret");
  // Set by neither the arguments nor the stored values, so the built-in value shows through.
  EXPECT_EQ(c.notificationDirectory, AppConfiguration::defaults().notificationDirectory);
  EXPECT_TRUE(problems.empty());

  const auto builtIn = AppConfiguration::load({}, platform::UserDefaults(std::nullopt));
  EXPECT_EQ(builtIn.daemonSocketPath, "/run/zelvo/com.zelvo.webcam.daemon.socket");
  EXPECT_EQ(builtIn.daemonUserID, 0u);
  EXPECT_TRUE(builtIn.usageReportSecret.empty());
}

TEST(AppConfigurationTest, BadArgumentsAreReportedWithoutTheirValues) {
  std::vector<std::string> problems;
  const auto c = AppConfiguration::load(
      {"stray", "-UsageReportSecrt", "0f1e2d3c-secret", "-UsageReportSecrt=0f1e2d3c-secret", "x", "-DaemonUserID",
       "root", "-DaemonSocketPath=secret"},
      platform::UserDefaults(std::nullopt), &problems);
  EXPECT_EQ(c.daemonUserID, 0u);
  EXPECT_TRUE(c.usageReportSecret.empty());
  // Eight arguments make five problems, since an option counts as one with the argument after it:
  // 8 - 3 = 5.
  ASSERT_EQ(problems.size(), 5u);
  // The misspelt option can still be named, because -UsageReportSecrt doesn't contain "secret".
  for (const auto& p : problems) EXPECT_EQ(p.find("secret"), std::string::npos) << p;
}

TEST(AppConfigurationTest, TheSecretComesFromTheDefaultsOrTheEnvironmentNeverTheCommandLine) {
  platform::UserDefaults stored(std::nullopt);
  std::vector<std::string> problems;
  auto c = AppConfiguration::load({"-UsageReportSecret", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "-DaemonSocketPath", "/s"},
                                  stored, &problems);
  // Holds only while the environment variable is unset, because load reads that too.
  EXPECT_TRUE(c.usageReportSecret.empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find("0f1e2d3c"), std::string::npos);
  // The refused option goes together with its value, so neither is passed on.
  EXPECT_EQ(c.startArguments, (std::vector<std::string>{"-DaemonSocketPath", "/s"}));
  EXPECT_FALSE(AppConfiguration::isSettingKey(kUsageReportSecretKey));

  platform::testing::ScopedEnv secret(std::string(kUsageReportSecretVariable).c_str(), "from-the-environment");
  stored.set(kUsageReportSecretKey, "from-the-defaults");
  c = AppConfiguration::load({}, stored);
  EXPECT_EQ(c.usageReportSecret, "from-the-environment");
}

}  // namespace
