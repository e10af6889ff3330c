/*
 * Checks what registering and unregistering the program at login does to the .desktop files of an
 * autostart folder. Programs and entries are real files in a private folder, and a test judges the
 * outcome by the file names left there and by what a newly made list reads back. No LXStartup
 * object is kept from one step to the next, so whatever a later step sees must have come from
 * disk. The table test near the end sets out which existing entries are kept and which are written
 * afresh.
 */
#include "app/LXStartup.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace fs = std::filesystem;
using platform::testing::TestFolder;

namespace {

class LXStartupTest : public ::testing::Test {
 protected:
  // An executable at `relative` in the test's folder.
  fs::path program(const std::string& relative) {
    const fs::path path = folder.write(relative, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    // Canonical, so that it compares equal to a resolved path even when the temporary folder is
    // reached through a symbolic link.
    return fs::canonical(path);
  }
  fs::path autostart() const { return folder / "config" / "autostart"; }
  LXStartup startup(const fs::path& self) const {
    // A new object on each call stands for a new launch of the program at `self`.
    return LXStartup(std::make_shared<platform::LoginItemsList>(autostart()), self);
  }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a missing folder, or a file in its place, gives an empty list and
    // doesn't throw.
    for (const auto& e : fs::directory_iterator(autostart(), ec)) files.push_back(e.path().filename());
    // Directory order is unspecified. Sorting goes by byte, so capitals come first:
    // "ZelvoWebcam.desktop" stands before "editor.desktop" in the expected lists.
    std::sort(files.begin(), files.end());
    return files;
  }
  // The program an entry starts, when it resolves.
  std::optional<fs::path> target(const std::string& entry) const {
    const auto items = platform::LoginItemsList(autostart()).items();
    // A list that can't be read counts as empty. No value therefore means either that the entry is
    // absent or that its program doesn't resolve.
    for (const auto& item : items.value_or(std::vector<platform::LoginItem>{})) {
      if (item.entry.filename() == entry) return item.program;
    }
    return std::nullopt;
  }

  TestFolder folder;
};

TEST_F(LXStartupTest, RegistersOnceAcrossLaunches) {
  // Space, quotes and a dollar sign all have a meaning in an Exec line, so the path comes back
  // unchanged only if writing and reading agree on the quoting.
  const fs::path self = program("Apps/Zelvo Webcam \"beta\" $1/ZelvoWebcam");
  EXPECT_FALSE(startup(self).existsInStartupItems());
  startup(self).loadAtStartup(true);
  startup(self).loadAtStartup(true);
  EXPECT_EQ(entries(), std::vector<fs::path>{"ZelvoWebcam.desktop"});
  EXPECT_EQ(target("ZelvoWebcam.desktop"), self);
  EXPECT_TRUE(startup(self).existsInStartupItems());
}

TEST_F(LXStartupTest, AnItemOfAnotherCopyIsNotOursAndIsReplaced) {
  const fs::path self = program("new/ZelvoWebcam");
  const fs::path other = program("old/ZelvoWebcam");
  startup(other).loadAtStartup(true);
  // This entry has a file name of its own but starts the other copy, and registering must remove
  // it as well. The editor's entry starts an unrelated program and has to stay.
  folder.write("config/autostart/zelvo-copy.desktop", "[Desktop Entry]\nType=Application\nExec=" + other.string() + " --x\n");
  folder.write("config/autostart/editor.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c true\n");

  // Both copies are called ZelvoWebcam, so the same file name isn't enough: the full path decides
  // whether an item is ours.
  EXPECT_FALSE(startup(self).existsInStartupItems());
  startup(self).loadAtStartup(true);
  EXPECT_EQ(entries(), (std::vector<fs::path>{"ZelvoWebcam.desktop", "editor.desktop"}));
  EXPECT_EQ(target("ZelvoWebcam.desktop"), self);
  EXPECT_TRUE(startup(self).existsInStartupItems());
}

TEST_F(LXStartupTest, AnItemOfADeletedCopyDoesNotResolveAndAFreshOneIsAdded) {
  const fs::path self = program("new/ZelvoWebcam");
  const fs::path gone = program("gone/ZelvoWebcam");
  startup(gone).loadAtStartup(true);
  // The entry file stays behind while the program it names is gone, so it no longer resolves.
  fs::remove(gone);
  EXPECT_FALSE(target("ZelvoWebcam.desktop"));
  startup(self).loadAtStartup(true);
  // The fresh item uses the same file name, so it takes the place of the stale one.
  EXPECT_EQ(target("ZelvoWebcam.desktop"), self);
}

TEST_F(LXStartupTest, RemovingTakesOnlyOurItem) {
  const fs::path self = program("bin/ZelvoWebcam");
  folder.write("config/autostart/editor.desktop", "[Desktop Entry]\nExec=/bin/sh\n");
  startup(self).loadAtStartup(false);  // nothing registered: nothing changes
  EXPECT_EQ(entries(), std::vector<fs::path>{"editor.desktop"});
  startup(self).loadAtStartup(true);
  startup(self).loadAtStartup(false);
  EXPECT_EQ(entries(), std::vector<fs::path>{"editor.desktop"});
  EXPECT_FALSE(startup(self).existsInStartupItems());
}

TEST_F(LXStartupTest, AListThatCantBeReadChangesNothing) {
  const fs::path self = program("bin/ZelvoWebcam");
  // A regular file where the folder belongs makes reading the list fail. Registering must then
  // leave that file alone and not clear it away to make room.
  folder.write("config/autostart", "a file where the folder should be");
  startup(self).loadAtStartup(true);
  EXPECT_TRUE(fs::is_regular_file(autostart()));
  EXPECT_FALSE(startup(self).existsInStartupItems());
}

// What registering does to the entries already there, one case a row.
TEST_F(LXStartupTest, RegisteringKeepsOptOutsAndForeignEntriesAndReplacesOtherCopies) {
  const fs::path self = program("bin/ZelvoWebcam");
  const fs::path other = program("old/ZelvoWebcam");
  const std::vector<std::string> settings = {"-DaemonSocketPath", "/run/zelvo/d.socket"};
  struct Case {
    const char* name;
    std::string existing;          // ZelvoWebcam.desktop before, "" for none
    std::vector<std::string> arguments;
    bool rewritten;                // whether ours is written afresh
  };
  // Ends without a line break on purpose: a row can go on with arguments on the Exec line or start
  // a new line with another key.
  const std::string mine = "[Desktop Entry]\nType=Application\nExec=" + self.string();
  // Being switched off outweighs the rest: such an entry is kept even if it starts another copy,
  // whereas an enabled entry of another copy is replaced. An enabled entry of our own is rewritten
  // only when its arguments differ from the current settings.
  const std::vector<Case> cases = {
      {"nothing yet", "", settings, true},
      {"hidden by the user", mine + "\nHidden=true\n", settings, false},
      {"switched off by the user", mine + "\nX-GNOME-Autostart-enabled=false\n", settings, false},
      {"another copy switched off", "[Desktop Entry]\nExec=" + other.string() + "\nHidden=true\n", settings, false},
      {"ours, same settings", mine + " -DaemonSocketPath /run/zelvo/d.socket\n", settings, false},
      {"ours, other settings", mine + " -DaemonSocketPath /elsewhere\n", settings, true},
      {"another copy", "[Desktop Entry]\nExec=" + other.string() + "\n", settings, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so it is emptied first and no row sees what the one before it
    // wrote.
    fs::remove_all(autostart());
    folder.write("config/autostart/editor.desktop", "[Desktop Entry]\nExec=/bin/sh -c true\n");
    if (!c.existing.empty()) folder.write("config/autostart/ZelvoWebcam.desktop", c.existing);
    const std::string before = c.existing;
    LXStartup(std::make_shared<platform::LoginItemsList>(autostart()), self, c.arguments).loadAtStartup(true);
    const std::string after = TestFolder::read(autostart() / "ZelvoWebcam.desktop");
    // Compares the full text, so an entry that should be kept may not even be reformatted. In the
    // first row `before` is empty, and any written entry counts as a change.
    EXPECT_EQ(after != before, c.rewritten);
    if (c.rewritten) {
      const auto items = platform::LoginItemsList(autostart()).items();
      ASSERT_TRUE(items);
      // Ours and the editor's. More would mean that an entry of another copy had survived.
      ASSERT_EQ(items->size(), 2u);
      EXPECT_EQ((*items)[0].program, self);
      EXPECT_EQ((*items)[0].arguments, c.arguments);
      EXPECT_TRUE((*items)[0].enabled);
    }
    EXPECT_EQ(TestFolder::read(autostart() / "editor.desktop"), "[Desktop Entry]\nExec=/bin/sh -c true\n");
  }
}

TEST_F(LXStartupTest, AFolderThatCantBeWrittenIsReportedInTheLog) {
  const fs::path self = program("bin/ZelvoWebcam");
  // Not even root may make folders under /proc.
  LXStartup startup(std::make_shared<platform::LoginItemsList>("/proc/zelvo-test-none/autostart"), self);
  ::testing::internal::CaptureStderr();
  // The failure must not leave this call as an exception; the log is where it shows.
  startup.loadAtStartup(true);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The first message shows that adding was tried, the second that its failure was noticed.
  EXPECT_NE(log.find("Adding to startup items."), std::string::npos);
  EXPECT_NE(log.find("The startup item could not be written"), std::string::npos);
}

}  // namespace
