#include "app/AppCommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = AppCommandLine::Action;

TEST(AppCommandLineTest, HelpVersionSettingsAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"-DaemonSocketPath", "/run/x", "--help"}, Action::Help, ""},  // answered, whatever else is there
      {{"-DaemonSocketPath", "/run/x"}, Action::Run, ""},
      {{"-Frobnicate", "1"}, Action::Invalid, "unknown option -Frobnicate"},
      {{"--verbose"}, Action::Invalid, "unknown option --verbose"},
      {{"stray"}, Action::Invalid, "unexpected argument"},
      {{"-DaemonUserID"}, Action::Invalid, "no value given for -DaemonUserID"},
      {{"-"}, Action::Invalid, "unknown option -"},
      {{"-UsageReportSecret", "x"}, Action::Invalid,
       "the usage report secret is read only from the user defaults or ZELVO_USAGE_REPORT_SECRET, where other users "
       "can't read it"},
  };
  for (const Case& c : cases) {
    const AppCommandLine line = AppCommandLine::parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, c.error) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(AppCommandLine::parse({"-DaemonSocketPath", "/run/x"}).settingArguments,
            (std::vector<std::string>{"-DaemonSocketPath", "/run/x"}));
}

TEST(AppCommandLineTest, AStrayValueIsNeverEchoed) {
  const AppCommandLine line = AppCommandLine::parse({"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"});
  EXPECT_EQ(line.action, Action::Invalid);
  EXPECT_EQ(line.error.find("0f1e"), std::string::npos);
}

TEST(AppCommandLineTest, TheUsageNamesEverySetting) {
  const std::string usage = AppCommandLine::usage("ZelvoWebcam");
  EXPECT_NE(usage.find("usage: ZelvoWebcam"), std::string::npos);
  for (const char* key : {"-DaemonSocketPath", "-DaemonUserID", "-DaemonExecutablePath", "-NotificationDirectory"}) {
    EXPECT_NE(usage.find(key), std::string::npos) << key;
  }
}

}  // namespace
