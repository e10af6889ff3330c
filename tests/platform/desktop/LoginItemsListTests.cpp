/*
 * Checks the reading and writing of autostart entries, the .desktop files whose Exec line names a
 * program to run at login. execValue() quotes a program and its arguments into such a line, and
 * parseExec() splits a line back into words. The list itself is tried on real files in a test
 * folder: items() reads them, insertItem() adds one and removeItem() deletes it. The last two
 * return an error that is empty on success, so EXPECT_FALSE on them means that the call worked.
 */
#include "platform/desktop/LoginItemsList.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace fs = std::filesystem;
using platform::LoginItemsList;

namespace {

// Each path holds characters that have a meaning in an Exec line, such as blanks, quotes, $ or %.
// Quoting and parsing must bring it back as one single word.
TEST(LoginItemsListTest, ProgramPathsSurviveTheExecLine) {
  for (const char* path : {"/opt/zelvo/ZelvoWebcam", "/home/a b/Zelvo Webcam/ZelvoWebcam", "/x/\"quoted\"/p",
                           "/x/$HOME/`id`/p", "/x/back\\slash/p", "/x/100%/p", "/x/semi;colon/p"}) {
    SCOPED_TRACE(path);
    const auto exec = LoginItemsList::execValue(path);
    ASSERT_TRUE(exec);
    EXPECT_EQ(LoginItemsList::parseExec(*exec), std::vector<std::string>{path});
  }
  // A line break would end the Exec line inside the entry, so the path is refused, as is an empty
  // one.
  EXPECT_FALSE(LoginItemsList::execValue("/x/new\nline"));
  EXPECT_FALSE(LoginItemsList::execValue(""));
}

TEST(LoginItemsListTest, ExecLinesAsOtherProgramsWriteThem) {
  struct Case {
    const char* exec;
    // nullopt stands for a line that is refused as a whole, which is not the same as a line with
    // no words.
    std::optional<std::vector<std::string>> arguments;
  };
  // The field code %U disappears, %% becomes one percent sign, and two blanks in a row make no
  // empty argument. An open quote or a lone backslash at the end refuses the line.
  const Case cases[] = {
      {"/usr/bin/app %U", std::vector<std::string>{"/usr/bin/app"}},
      {"app --flag  value", std::vector<std::string>{"app", "--flag", "value"}},
      {R"("/a b/app" -x "y z")", std::vector<std::string>{"/a b/app", "-x", "y z"}},
      {R"(app 50%%)", std::vector<std::string>{"app", "50%"}},
      {R"(/a\sb/app)", std::vector<std::string>{"/a", "b/app"}},  // a space from the value level still separates
      {R"("unterminated)", std::nullopt},
      {"trailing\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginItemsList::parseExec(c.exec), c.arguments) << c.exec;
}

TEST(LoginItemsListTest, ItemsResolveToProgramsThatExist) {
  platform::testing::TestFolder folder;
  const auto program = folder.write("bin/tool", "#!/bin/sh\n");
  // The execute permission is what lets this file count as a program; bin/data exists too but
  // resolves to nothing.
  fs::permissions(program, fs::perms::owner_all);
  const auto notExecutable = folder.write("bin/data", "x");
  const auto dir = folder / "autostart";
  folder.write("autostart/a.desktop", "[Desktop Entry]\nExec=" + program.string() + " %U\n");
  folder.write("autostart/b.desktop", "[Desktop Entry]\nExec=/no/such/program\n");
  folder.write("autostart/c.desktop", "[Desktop Entry]\nHidden=true\nExec=" + program.string() + "\n");
  folder.write("autostart/d.desktop", "[Other Group]\nExec=" + program.string() + "\n");
  folder.write("autostart/e.desktop", "[Desktop Entry]\nExec=" + notExecutable.string() + "\n");
  folder.write("autostart/notes.txt", "[Desktop Entry]\nExec=" + program.string() + "\n");
  folder.write("autostart/f.desktop", "[Desktop Entry]\nExec=sh -c true\n");

  const auto items = LoginItemsList(dir).items();
  ASSERT_TRUE(items);
  // Seven files were written, but notes.txt lacks the .desktop ending and is skipped. The checks
  // by index below rely on the items coming in file name order, a to f.
  ASSERT_EQ(items->size(), 6u);
  // A switched-off entry still names its program, and says it is off.
  const std::vector<std::optional<fs::path>> expected = {fs::canonical(program), std::nullopt, fs::canonical(program),
                                                        std::nullopt, std::nullopt, std::nullopt};
  // Stops before the sixth item, because where sh lies depends on the machine; that item is only
  // checked for having a program.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ((*items)[i].program, expected[i]) << (*items)[i].entry;
  EXPECT_TRUE((*items)[0].enabled);
  EXPECT_FALSE((*items)[2].enabled);
  EXPECT_TRUE((*items)[0].arguments.empty());  // a field code expands to nothing
  EXPECT_TRUE((*items)[5].program);  // found on PATH
  // A folder that does not exist gives an empty list and not a failure.
  EXPECT_EQ(LoginItemsList(folder / "missing").items(), std::vector<platform::LoginItem>{});
}

TEST(LoginItemsListTest, InsertWritesAnEntryThatStartsTheProgramAndRemoveTakesIt) {
  platform::testing::TestFolder folder;
  // The blank in the folder name makes the entry depend on correct quoting.
  const auto program = folder.write("my apps/tool", "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  LoginItemsList list(folder / "config" / "autostart");
  // The folder does not exist yet, so insertItem() has to create it as well.
  ASSERT_FALSE(list.insertItem(program, "Tool", "tool"));
  auto items = list.items();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].entry, folder / "config" / "autostart" / "tool.desktop");
  EXPECT_EQ((*items)[0].program, fs::canonical(program));
  EXPECT_NE(platform::testing::TestFolder::read((*items)[0].entry).find("Type=Application\nName=Tool\n"), std::string::npos);
  // The last argument becomes the file name, as "tool" became tool.desktop, so one that leads out
  // of the folder is refused.
  EXPECT_TRUE(list.insertItem(program, "Tool", "../escape"));
  // A line break in the name would start a new line in the entry.
  EXPECT_TRUE(list.insertItem(program, "Bad\nName", "tool"));
  EXPECT_FALSE(list.removeItem((*items)[0]));
  EXPECT_TRUE(list.items()->empty());
  // The item is a copy read before the removal, so it still names the deleted file, and a second
  // removal reports an error.
  EXPECT_TRUE(list.removeItem((*items)[0]));  // gone already
}

TEST(LoginItemsListTest, OptOutsArgumentsAndThePrivateEntry) {
  platform::testing::TestFolder folder;
  platform::testing::ScopedUmask mask(022);
  const auto program = folder.write("bin/tool", "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  // This key switches an entry off without Hidden=true; the value true leaves it on.
  folder.write("autostart/off.desktop", "[Desktop Entry]\nExec=" + program.string() + "\nX-GNOME-Autostart-enabled=false\n");
  folder.write("autostart/on.desktop", "[Desktop Entry]\nExec=" + program.string() + "\nX-GNOME-Autostart-enabled=true\n");
  auto items = LoginItemsList(folder / "autostart").items();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_FALSE((*items)[0].enabled);
  EXPECT_TRUE((*items)[1].enabled);

  LoginItemsList list(folder / "fresh" / "autostart");
  // One argument combines blanks, $, quotes and a percent sign, and must come back from the file
  // unchanged.
  const std::vector<std::string> arguments = {"-DaemonSocketPath", "/run/my dir/$HOME \"q\" 100%"};
  ASSERT_FALSE(list.insertItem(program, "Tool", "tool", arguments));
  items = list.items();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].arguments, arguments);
  // The umask of 022 alone would leave both open to reading by others.
  EXPECT_EQ(platform::testing::modeOf((*items)[0].entry), 0600);
  EXPECT_EQ(platform::testing::modeOf(folder / "fresh" / "autostart"), 0700);
  // The rule against line breaks holds for arguments as well as for the program path.
  EXPECT_EQ(LoginItemsList::execValue(program, {"bad\nline"}), std::nullopt);
}

}  // namespace
