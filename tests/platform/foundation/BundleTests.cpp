/*
 * Opens a bundle from a folder of JSON files written for each test, then checks string lookup,
 * info values, resource paths and the registry of bundles. Damaged or unsuitable files must lead
 * to fallbacks rather than failures, whereas a path that is not a folder gives no bundle. The
 * registry and the main bundle are shared by the whole process, so the last test undoes its
 * changes.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"
#include "platform/foundation/ValuePrinter.h"

namespace platform {
namespace {

using platform::testing::TestFolder;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("B/Info.json", R"({"CFBundleIdentifier": "com.zelvo.probe", "CFBundleShortVersionString": "1.2"})");
    folder_.write("B/Localizable.strings.json", R"({"hello": "Hallo", "number": 5})");
    folder_.write("B/ZVSDKError.strings.json", R"({"ZVSDKErrorCode_3": "BLE Response timed out."})");
    // Cut off in the middle, so this table cannot be parsed and lookups in it must fall back.
    folder_.write("B/Broken.strings.json", R"({"a": )");
    folder_.write("B/uuid.data", "x");
    bundle_ = Bundle::open(folder_ / "B");
    ASSERT_TRUE(bundle_);
  }

  TestFolder folder_;
  std::shared_ptr<Bundle> bundle_;
};

// An empty table name means Localizable, and an empty default means the key itself is returned. A
// found text wins over the default: "hello" with default "Hi" still gives "Hallo".
TEST_F(BundleTest, StringLookupFallsBackToDefaultThenKey) {
  struct Case {
    const char* key;
    const char* defaultValue;
    const char* table;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"hello", "", "", "Hallo"},
      {"hello", "Hi", "Localizable", "Hallo"},
      {"missing", "", "", "missing"},
      {"missing", "Fallback", "", "Fallback"},
      {"number", "", "", "number"},  // not text
      {"ZVSDKErrorCode_3", "", "ZVSDKError", "BLE Response timed out."},
      {"hello", "", "ZVSDKError", "hello"},
      {"x", "", "NoSuchTable", "x"},
      {"a", "d", "Broken", "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "/" + c.key);
    EXPECT_EQ(bundle_->localizedString(c.key, c.defaultValue, c.table), c.expected);
  }
}

TEST_F(BundleTest, InfoDictionaryAndResources) {
  EXPECT_EQ(bundle_->identifier(), "com.zelvo.probe");
  ASSERT_NE(bundle_->infoValue("CFBundleShortVersionString"), nullptr);
  EXPECT_EQ(*bundle_->infoValue("CFBundleShortVersionString"), Value("1.2"));
  EXPECT_EQ(bundle_->infoValue("CFBundleVersion"), nullptr);
  EXPECT_EQ(bundle_->resourcePath("uuid", "data"), folder_ / "B/uuid.data");
  // The file exists with another extension, and that does not count as a match.
  EXPECT_EQ(bundle_->resourcePath("uuid", "json"), std::nullopt);

  folder_.write("Bad/Info.json", "[1, 2]");  // not an object
  // The folder still opens, but its info reads as null, so there is no identifier and lookups
  // return the key.
  auto bad = Bundle::open(folder_ / "Bad");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->infoDictionary().isNull());
  EXPECT_EQ(bad->identifier(), std::nullopt);
  EXPECT_EQ(bad->localizedString("k"), "k");

  EXPECT_EQ(Bundle::open(folder_ / "B/uuid.data"), nullptr);
  EXPECT_EQ(Bundle::open(folder_ / "absent"), nullptr);
}

TEST_F(BundleTest, RegisteredBundlesAreFoundByIdentifier) {
  // Opening a bundle in SetUp() does not register it.
  EXPECT_EQ(Bundle::withIdentifier("com.zelvo.probe"), nullptr);
  Bundle::registerBundle("com.zelvo.probe", bundle_);
  EXPECT_EQ(Bundle::withIdentifier("com.zelvo.probe"), bundle_);
  // Registering null removes the entry, so later tests do not find this bundle.
  Bundle::registerBundle("com.zelvo.probe", nullptr);
  EXPECT_EQ(Bundle::withIdentifier("com.zelvo.probe"), nullptr);

  // Kept so that the process-wide main bundle can be restored at the end.
  const auto previous = Bundle::main();
  Bundle::setMain(bundle_);
  EXPECT_EQ(Bundle::main(), bundle_);
  EXPECT_EQ(Bundle::withIdentifier("com.zelvo.probe"), bundle_);  // the main bundle by its own identifier
  Bundle::setMain(previous);
}

}  // namespace
}  // namespace platform
