/*
 * Checks how argument lists become an action, an error text, a UI choice and the settings passed
 * on. Tables of argument vectors go through AppCommandLine::parse, and the results are compared
 * field by field; chooseUI then turns the requested UI and the two display variables into the UI
 * to start. Several rows hold secret-looking values, because an error text may name an option but
 * must not repeat what was given with it.
 */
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
  // A setting takes the next argument as its value, so -DaemonUserID at the end of the list fails.
  // The name of an unknown option ends at the equals sign: -Frobnicate=0f1e2d3c is reported as
  // -Frobnicate.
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
      // An option's value is never echoed: it may be the secret.
      {{"-UsageReportSecret=0f1e2d3c"}, Action::Invalid,
       "the usage report secret is read only from the user defaults or ZELVO_USAGE_REPORT_SECRET, where other users "
       "can't read it"},
      {{"-Frobnicate=0f1e2d3c", "1"}, Action::Invalid, "unknown option -Frobnicate"},
      {{"--secret=0f1e2d3c"}, Action::Invalid, "unknown option --secret"},
  };
  for (const Case& c : cases) {
    const AppCommandLine line = AppCommandLine::parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, c.error) << ::testing::PrintToString(c.arguments);
  }
  // Name and value come through as two entries in their given order, the shape
  // AppConfiguration::load takes.
  EXPECT_EQ(AppCommandLine::parse({"-DaemonSocketPath", "/run/x"}).settingArguments,
            (std::vector<std::string>{"-DaemonSocketPath", "/run/x"}));
}

TEST(AppCommandLineTest, TheUIIsTheOneAskedForElseTheDesktopWhenThereIsADisplay) {
  using UI = AppCommandLine::UI;
  struct Parsed {
    std::vector<std::string> arguments;
    Action action;
    UI ui;
  };
  const std::vector<Parsed> parsed = {
      {{}, Action::Run, UI::Automatic},
      {{"--ui=desktop"}, Action::Run, UI::Desktop},
      {{"--ui=terminal", "-DaemonSocketPath", "/run/x"}, Action::Run, UI::Terminal},
      {{"--ui=desktop", "--ui=terminal"}, Action::Run, UI::Terminal},  // the last one counts
      {{"--ui=window"}, Action::Invalid, UI::Automatic},
      {{"--ui="}, Action::Invalid, UI::Automatic},
      {{"--ui", "desktop"}, Action::Invalid, UI::Automatic},
  };
  for (const Parsed& p : parsed) {
    const AppCommandLine line = AppCommandLine::parse(p.arguments);
    EXPECT_EQ(line.action, p.action) << ::testing::PrintToString(p.arguments);
    // The UI is compared for runs only; in the Invalid rows the third column is a filler.
    if (p.action == Action::Run) {
      EXPECT_EQ(line.ui, p.ui) << ::testing::PrintToString(p.arguments);
    }
  }
  EXPECT_EQ(AppCommandLine::parse({"--ui=window"}).error, "--ui takes desktop or terminal");

  // A null pointer stands for a variable that is not set and an empty string for one set to
  // nothing; both count as no display, so Automatic then gives Terminal. A UI asked for by name
  // wins either way.
  struct Chosen {
    UI requested;
    const char* wayland;
    const char* display;
    UI chosen;
  };
  const Chosen chosen[] = {
      {UI::Automatic, "wayland-0", nullptr, UI::Desktop}, {UI::Automatic, nullptr, ":0", UI::Desktop},
      {UI::Automatic, "", "", UI::Terminal},              {UI::Automatic, nullptr, nullptr, UI::Terminal},
      {UI::Terminal, "wayland-0", ":0", UI::Terminal},    {UI::Desktop, nullptr, nullptr, UI::Desktop},
  };
  for (const Chosen& c : chosen) {
    EXPECT_EQ(AppCommandLine::chooseUI(c.requested, c.wayland, c.display), c.chosen)
        << (c.wayland ? c.wayland : "(none)") << " " << (c.display ? c.display : "(none)");
  }
  EXPECT_NE(AppCommandLine::usage("ZelvoWebcam").find("--ui=desktop|terminal"), std::string::npos);
}

TEST(AppCommandLineTest, AStrayValueIsNeverEchoed) {
  const AppCommandLine line = AppCommandLine::parse({"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"});
  EXPECT_EQ(line.action, Action::Invalid);
  // Searching for the first four characters also catches a message that quotes just the start of
  // the value.
  EXPECT_EQ(line.error.find("0f1e"), std::string::npos);
}

TEST(AppCommandLineTest, TheUsageNamesEverySetting) {
  const std::string usage = AppCommandLine::usage("ZelvoWebcam");
  EXPECT_NE(usage.find("usage: ZelvoWebcam"), std::string::npos);
  // The secret's option is not looked for here, as parse refuses it.
  for (const char* key : {"-DaemonSocketPath", "-DaemonUserID", "-DaemonExecutablePath", "-NotificationDirectory"}) {
    EXPECT_NE(usage.find(key), std::string::npos) << key;
  }
}

}  // namespace
