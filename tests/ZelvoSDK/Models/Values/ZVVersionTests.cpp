/*
 * Checks how a dotted version text is split into generation, model, major, minor and revision, and
 * what is built on those parts: texts, numbers, equality, ordering, archiving and file names. The
 * components stay optional texts, so an absent one differs from an empty one, and numbers are
 * derived only on request. Equality and ordering follow separate rules and can disagree: majors
 * "01" and "1" are equivalent in order but not equal.
 */
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Text = std::optional<std::string>;

// A sixth component is dropped. Two dots in a row give an empty component, not an absent one, and
// an empty text still has an empty generation.
TEST(ZVVersionTests, ParsesUpToFiveComponents) {
  struct Case {
    std::string text;
    Text generation, model, major, minor, revision;
  };
  const Case cases[] = {
      {"AB1.02.03.04.05", "AB1", "02", "03", "04", "05"},
      {"AB1.02.03.04", "AB1", "02", "03", "04", std::nullopt},
      {"AB1.02.03.04.05.06", "AB1", "02", "03", "04", "05"},
      {"1.2", "1", "2", std::nullopt, std::nullopt, std::nullopt},
      {"AB1..03", "AB1", "", "03", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"KN3.21.01.40a.x", "KN3", "21", "01", "40a", "x"},
  };
  for (const auto& c : cases) {
    const ZVVersion version(c.text);
    EXPECT_EQ(version.generation(), c.generation) << c.text;
    EXPECT_EQ(version.model(), c.model) << c.text;
    EXPECT_EQ(version.major(), c.major) << c.text;
    EXPECT_EQ(version.minor(), c.minor) << c.text;
    EXPECT_EQ(version.revision(), c.revision) << c.text;
  }
  // An absent component reads as 0, so the number alone does not show whether a major was given.
  EXPECT_EQ(ZVVersion("1.2").majorNumber(), 0);
  EXPECT_FALSE(ZVVersion::versionWithString(std::nullopt));
  ASSERT_TRUE(ZVVersion::versionWithString("KN3.21.01.40.07"));
  EXPECT_EQ(ZVVersion::versionWithString("KN3.21.01.40.07")->revisionNumber(), 7);
}

// The two arguments are split separately. Joined first, "KN3" and "2" would become "KN3.2" and the
// 2 would land in the model instead of the major.
TEST(ZVVersionTests, CatalogueVersionTakesFamilyAndNumbersApart) {
  const auto version = ZVVersion::versionWithCatalogVersion("01.40.07", "KN3.21");
  EXPECT_EQ(version.fullVersionStringValue(), "KN3.21.01.40.07");
  const auto partial = ZVVersion::versionWithCatalogVersion("2", "KN3");
  EXPECT_EQ(partial.generation(), "KN3");
  EXPECT_EQ(partial.model(), std::nullopt);
  EXPECT_EQ(partial.major(), "2");
  EXPECT_EQ(partial.minor(), std::nullopt);
}

// stringValue() leaves out generation and model. In the full text an absent revision takes its dot
// with it, while absent major and minor keep theirs.
TEST(ZVVersionTests, VersionTexts) {
  EXPECT_EQ(ZVVersion("AB1.02.03.04.05").stringValue(), "03.04.05");
  EXPECT_EQ(ZVVersion("AB1.02.03.04").stringValue(), "03.04");
  EXPECT_EQ(ZVVersion("AB1.02.03.04.05").fullVersionStringValue(), "AB1.02.03.04.05");
  EXPECT_EQ(ZVVersion("AB1.02.03.04").fullVersionStringValue(), "AB1.02.03.04");
  // Absent components read as empty texts.
  EXPECT_EQ(ZVVersion("1.2").fullVersionStringValue(), "1.2..");
  const ZVVersion version("AB1.02.03.04");
  // The description contains the object's address, which changes between runs, so only the text
  // around it is compared.
  EXPECT_NE(version.description().find("<ZVVersion: 0x"), std::string::npos);
  EXPECT_NE(version.description().find(", version: AB1.02.03.04>"), std::string::npos);
}

// This is not an equivalence relation. "AB1" does not even equal itself, and a version without a
// revision equals both .05 and .06, which differ from each other, so it cannot serve as key
// equality in a container.
TEST(ZVVersionTests, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"AB1.02.03.04", "AB1.02.03.04", true},
      {"AB1.02.03.04", "CD2.02.03.04", true},     // the generation plays no part
      {"AB1.02.03.04.05", "AB1.02.03.04", true},  // a revision on one side only is ignored
      {"AB1.02.03.04.05", "AB1.02.03.04.06", false},
      {"AB1.02.03.04", "AB1.02.03.4", false},  // texts, not numbers
      {"AB1", "AB1", false},                   // without a model nothing is equal
      {"AB1.02.03", "AB1.02.03", false},       // nor without a minor
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZVVersion(c.a).isEqualToVersion(ZVVersion(c.b)), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(ZVVersion(c.b).isEqualToVersion(ZVVersion(c.a)), c.equal) << c.b << " " << c.a;
  }
}

TEST(ZVVersionTests, OrderingByDigitRuns) {
  // 400 nines exceed every built-in integer and the range of double, so these cases pass only if
  // digit runs are compared as text: leading zeros dropped, then the longer run is greater, then
  // digit by digit.
  const std::string huge(400, '9');
  struct Case {
    std::string a;
    std::string b;
    std::weak_ordering order;
  };
  const Case cases[] = {
      {"AB1.02.03.10", "AB1.02.03.9", std::weak_ordering::greater},
      {"AB1.02.03.04", "CD2.02.03.05", std::weak_ordering::equivalent},  // other family
      {"AB1.02.03.04", "AB1.03.03.05", std::weak_ordering::equivalent},  // other model
      {"AB1.02.03.04", "AB1.02.04.01", std::weak_ordering::less},
      {"AB1.02.01.04", "AB1.02.1.04", std::weak_ordering::equivalent},  // 01 is 1
      {"AB1.02.03.04.05", "AB1.02.03.04", std::weak_ordering::equivalent},
      {"AB1.02.03.04.05", "AB1.02.03.04.10", std::weak_ordering::less},
      {"AB1.02.03", "AB1.02.03.04", std::weak_ordering::equivalent},  // missing minor skipped
      {"AB1.02." + huge + ".1", "AB1.02." + huge + ".2", std::weak_ordering::less},
      {"AB1.02.1" + huge, "AB1.02." + huge, std::weak_ordering::greater},
      {"AB1.02.000" + huge, "AB1.02." + huge, std::weak_ordering::equivalent},
      {"AB1.02.3b", "AB1.02.3a", std::weak_ordering::greater},
      {"AB1.02.3", "AB1.02.3a", std::weak_ordering::less},
  };
  // Equivalent can also mean not comparable, as with another family or model or a missing
  // component, so it must not be read as the same version.
  for (const auto& c : cases) {
    EXPECT_TRUE(ZVVersion(c.a).compare(ZVVersion(c.b)) == c.order) << c.a << " vs " << c.b;
  }
}

// Number reading takes a sign and the leading digits and stops at the first other character: "4x"
// gives 4 and "x4" gives 0.
TEST(ZVVersionTests, NumbersSaturateInsteadOfOverflowing) {
  const std::string huge(100, '9');
  EXPECT_EQ(ZVVersion("AB1.02." + huge).majorNumber(), INT64_MAX);
  EXPECT_EQ(ZVVersion("AB1.02.-" + huge).majorNumber(), INT64_MIN);
  EXPECT_EQ(ZVVersion("AB1.02.03.x4").minorNumber(), 0);
  EXPECT_EQ(ZVVersion("AB1.02.03.4x").minorNumber(), 4);
}

TEST(ZVVersionTests, ArchiveRoundTripKeepsAbsentComponentsAbsent) {
  platform::Dictionary coder;
  ZVVersion("AB1.02.03.04").encodeWithCoder(coder);
  // Only present components are written, which is why no "revision" key appears; an empty text
  // stored there would come back as a present revision.
  EXPECT_EQ(coder.keys(), (std::vector<platform::Value>{"generation", "model", "major", "minor"}));
  const ZVVersion restored(coder);
  EXPECT_EQ(restored.fullVersionStringValue(), "AB1.02.03.04");
  EXPECT_EQ(restored.revision(), std::nullopt);

  // A value of the wrong type counts as absent and does not stop the remaining components from
  // being read.
  platform::Dictionary wrong{{"generation", 5}, {"model", "02"}};
  const ZVVersion partial(wrong);
  EXPECT_EQ(partial.generation(), std::nullopt);
  EXPECT_EQ(partial.model(), "02");
}

TEST(ZVVersionTests, OnlySafeTextBecomesAFileName) {
  struct Case {
    std::string text;
    Text modelCode;
    Text fileName;
  };
  const Case cases[] = {
      {"KN3.21.01.40.07", "KN3.21", "KN3.21.01.40.07"},
      {"K81.12.02.01", "K81.12", "K81.12.02.01"},
      {"KN3.21", "KN3.21", std::nullopt},  // no major and minor
      {"KN3.21.01.40a", "KN3.21", std::nullopt},
      {"KN3.21.01..07", "KN3.21", std::nullopt},
      {"kn3.21.01.40", std::nullopt, std::nullopt},
      {"KN.21.01.40", std::nullopt, std::nullopt},
      {"KN3.2.01.40", std::nullopt, std::nullopt},
      {"KN3.2x.01.40", std::nullopt, std::nullopt},
      {"../../etc.21.01.40", std::nullopt, std::nullopt},
      {"KN3.21.01.40/../x", "KN3.21", std::nullopt},
      {"K/3.21.01.40", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ZVVersion version(c.text);
    EXPECT_EQ(version.modelCode(), c.modelCode) << c.text;
    EXPECT_EQ(version.fileNameVersionString(), c.fileName) << c.text;
  }
}

}  // namespace
