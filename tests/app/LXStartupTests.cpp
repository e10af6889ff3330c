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
    return fs::canonical(path);
  }
  fs::path autostart() const { return folder / "config" / "autostart"; }
  LXStartup startup(const fs::path& self) const {
    return LXStartup(std::make_shared<platform::LoginItemsList>(autostart()), self);
  }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(autostart(), ec)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }
  // The program an entry starts, when it resolves.
  std::optional<fs::path> target(const std::string& entry) const {
    const auto items = platform::LoginItemsList(autostart()).items();
    for (const auto& item : items.value_or(std::vector<platform::LoginItem>{})) {
      if (item.entry.filename() == entry) return item.program;
    }
    return std::nullopt;
  }

  TestFolder folder;
};

TEST_F(LXStartupTest, RegistersOnceAcrossLaunches) {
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
  folder.write("config/autostart/zelvo-copy.desktop", "[Desktop Entry]\nType=Application\nExec=" + other.string() + " --x\n");
  folder.write("config/autostart/editor.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c true\n");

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
  fs::remove(gone);
  EXPECT_FALSE(target("ZelvoWebcam.desktop"));
  startup(self).loadAtStartup(true);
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
  folder.write("config/autostart", "a file where the folder should be");
  startup(self).loadAtStartup(true);
  EXPECT_TRUE(fs::is_regular_file(autostart()));
  EXPECT_FALSE(startup(self).existsInStartupItems());
}

}  // namespace
