#include "app/AppConfiguration.h"

#include <gtest/gtest.h>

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
      {"stray", "-UsageReportSecrt", "0f1e2d3c-secret", "-DaemonUserID", "root", "-DaemonSocketPath"},
      platform::UserDefaults(std::nullopt), &problems);
  EXPECT_EQ(c.daemonUserID, 0u);
  EXPECT_TRUE(c.usageReportSecret.empty());
  ASSERT_EQ(problems.size(), 4u);
  for (const auto& p : problems) EXPECT_EQ(p.find("secret"), std::string::npos) << p;
}

}  // namespace
