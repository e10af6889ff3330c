/*
 * Tests the preference store from typed reads in memory to the JSON file behind it. Changes made
 * with set, remove and clear reach the disk through synchronize, whose result tells whether the
 * save worked. A store built on a path loads that file at construction, so the tests open a second
 * one to see what was really written. One built on nullopt has no file and still reports success.
 * The shared standard store also depends on XDG_CONFIG_HOME and the main bundle, which must be in
 * place before reloadStandard.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TestFolder.h"
#include "platform/foundation/ValuePrinter.h"

namespace platform {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TestFolder;

TEST(UserDefaultsTest, StandardDefaultsPersistUnderTheConfigFolder) {
  TestFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
  folder.write("app/Info.json", R"({"CFBundleName": "DefaultsProbe"})");
  // The main bundle is shared by the whole process, so it is saved here and put back at the end of
  // the test.
  const auto previousMain = Bundle::main();
  Bundle::setMain(Bundle::open(folder / "app"));

  // Bound to this test's folder whatever ran before in this process.
  UserDefaults::reloadStandard();
  UserDefaults& defaults = UserDefaults::standard();
  defaults.set("loglevel.component.ble", 3);
  defaults.set("enabled", true);
  ASSERT_TRUE(defaults.synchronize());

  // The file is named after the bundle's CFBundleName, here DefaultsProbe, and lies in a zelvo
  // folder under XDG_CONFIG_HOME.
  const auto file = folder / "config/zelvo/DefaultsProbe.json";
  ASSERT_TRUE(FileManager::exists(file));
  UserDefaults reread(file);
  EXPECT_EQ(reread.integerForKey("loglevel.component.ble"), 3);
  EXPECT_TRUE(reread.boolForKey("enabled"));

  // Detach the process's defaults from the folder that is about to go.
  UserDefaults::useInMemoryStandard();
  // The in-memory store starts empty and doesn't inherit what was loaded from the file.
  EXPECT_EQ(UserDefaults::standard().object("enabled"), std::nullopt);
  UserDefaults::standard().set("k", 1);
  EXPECT_TRUE(UserDefaults::standard().synchronize());
  EXPECT_EQ(UserDefaults(file).object("k"), std::nullopt);  // the file is no longer written
  Bundle::setMain(previousMain);
}

TEST(UserDefaultsTest, ValuesSurviveAReloadInOrder) {
  TestFolder folder;
  const auto file = folder / "nested/dir/prefs.json";  // folders made on demand
  {
    UserDefaults d(file);
    d.set("z", "last written first");
    d.set("list", Value::array({1, "two"}));
    d.set("a", 2.5);
    d.set("gone", 1);
    d.remove("gone");
    d.set("also gone", 1);
    d.set("also gone", Value());  // storing null removes
    ASSERT_TRUE(d.synchronize());
  }
  UserDefaults d(file);
  auto all = Value::fromJSON(TestFolder::read(file));
  ASSERT_TRUE(all);
  // Keys keep the order in which they were first set, not an alphabetical one, and the two removed
  // keys leave no trace in the file.
  EXPECT_EQ(all->dictionaryPtr()->keys(), (std::vector<Value>{"z", "list", "a"}));
  EXPECT_EQ(d.object("list"), Value::array({1, "two"}));
  EXPECT_EQ(d.object("gone"), std::nullopt);

  d.clear();
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(TestFolder::read(file), "{}");
}

TEST(UserDefaultsTest, TypedReadsConvert) {
  struct Case {
    const char* name;
    std::optional<Value> stored;
    bool asBool;
    int64_t asInteger;
    std::optional<std::string> asString;
  };
  // The three reads convert separately and may disagree. "YES" is true as a bool yet 0 as an
  // integer, 2.5 is cut to 2, and true reads as the string "1". An array has no scalar form, so it
  // gives false, 0 and nullopt.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, false, 0, std::nullopt},
      {"true", Value(true), true, 1, "1"},
      {"2.5", Value(2.5), true, 2, "2.5"},
      {"0", Value(0), false, 0, "0"},
      {"text 12", Value("12"), true, 12, "12"},
      {"text YES", Value("YES"), true, 0, "YES"},
      {"text true", Value("true"), true, 0, "true"},
      {"text no", Value("no"), false, 0, "no"},
      {"text 0", Value("  -0"), false, 0, "  -0"},
      {"array", Value::array({1}), false, 0, std::nullopt},
  };
  UserDefaults d(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The absent case stores nothing, and the remove at the end of the loop keeps one case from
    // showing through in the next.
    if (c.stored) d.set("key", *c.stored);
    EXPECT_EQ(d.boolForKey("key"), c.asBool);
    EXPECT_EQ(d.integerForKey("key"), c.asInteger);
    EXPECT_EQ(d.stringForKey("key"), c.asString);
    d.remove("key");
  }
}

TEST(UserDefaultsTest, AValueJSONCannotHoldLeavesTheFileAsItWas) {
  TestFolder folder;
  const auto file = folder / "prefs.json";
  UserDefaults d(file);
  d.set("ok", 1);
  ASSERT_TRUE(d.synchronize());
  const std::string before = TestFolder::read(file);

  // Raw bytes have no JSON form, so the whole save fails, including the valid "ok" key. The
  // listing below also shows that no temporary file is left over.
  d.set("blob", Value(Bytes{1, 2}));
  EXPECT_FALSE(d.synchronize());
  EXPECT_EQ(TestFolder::read(file), before);
  EXPECT_EQ(FileManager::subpaths(folder.path()), (std::vector<std::filesystem::path>{"prefs.json"}));
}

TEST(UserDefaultsTest, ADamagedFileIsKeptAsideNotOverwritten) {
  TestFolder folder;
  const auto file = folder.write("prefs.json", "{\"half\": ");
  UserDefaults d(file);
  EXPECT_EQ(d.object("half"), std::nullopt);
  // The copy is made while the store is being constructed, before anything can be saved over the
  // original.
  EXPECT_EQ(TestFolder::read(folder / "prefs.json.damaged"), "{\"half\": ");

  d.set("fresh", 1);
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(UserDefaults(file).integerForKey("fresh"), 1);

  // A second damaged file keeps the first copy and goes beside it.
  folder.write("prefs.json", "[1, 2]");
  // "[1, 2]" is valid JSON but not a dictionary, so it is treated as damaged too. The plain
  // .damaged name is taken, so this copy gets a suffix; the loop looks for the prefix because the
  // rest isn't fixed here.
  UserDefaults again(file);
  EXPECT_EQ(TestFolder::read(folder / "prefs.json.damaged"), "{\"half\": ");
  size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("prefs.json.damaged-")) {
      ++copies;
      EXPECT_EQ(TestFolder::read(entry.path()), "[1, 2]");
    }
  }
  EXPECT_EQ(copies, 1u);
}

TEST(UserDefaultsTest, AFileThatCantBeReadIsNeverWrittenOver) {
  TestFolder folder;
  // A link to itself can't be read, even by root; a save would replace it with a new file.
  std::filesystem::create_symlink("prefs.json", folder / "prefs.json");
  UserDefaults d(folder / "prefs.json");
  d.set("k", 1);
  EXPECT_FALSE(d.synchronize());
  // is_symlink examines the link itself, so the loop isn't followed and the check works on a path
  // that can't be opened.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "prefs.json"));
}

TEST(UserDefaultsTest, TheFileIsPrivateWhateverTheUmask) {
  TestFolder folder;
  platform::testing::ScopedUmask mask(022);
  UserDefaults d(folder / "config" / "zelvo" / "prefs.json");
  d.set("UsageReportSecret", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  ASSERT_TRUE(d.synchronize());
  // A plain create under umask 022 would typically leave 0644 and 0755, so these modes have to be
  // set on purpose.
  EXPECT_EQ(platform::testing::modeOf(folder / "config" / "zelvo" / "prefs.json"), 0600);
  EXPECT_EQ(platform::testing::modeOf(folder / "config" / "zelvo"), 0700);
}

TEST(UserDefaultsTest, MemoryOnlyDefaultsWriteNothing) {
  TestFolder folder;
  // Points the default location at the empty test folder, so a stray write there would show up in
  // the final listing.
  ScopedEnv config("XDG_CONFIG_HOME", folder.path().c_str());
  UserDefaults d(std::nullopt);
  d.set("k", "v");
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(d.stringForKey("k"), "v");
  EXPECT_TRUE(FileManager::subpaths(folder.path()).empty());
}

}  // namespace
}  // namespace platform
