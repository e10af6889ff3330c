/*
 * Checks how stitch level, input projection and an options dictionary combine into the renderer's
 * feature flags. A table drives the constructor through single overrides, and a second test
 * replaces the options on a live object to see which rules are applied again.
 */
#include <gtest/gtest.h>

#include "OmniraKit/Legacy/ZVRendererStitchSettings.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

namespace {

// An empty list gives an empty dictionary, which is not the same value as the null options used in
// other cases. A repeated key keeps its last value.
platform::Value options(std::initializer_list<std::pair<std::string_view, bool>> entries) {
  platform::Value d = platform::Value::dictionary({});
  for (const auto& [key, value] : entries) (*d.dictionaryPtr())[key] = platform::Value(value);
  return d;
}

struct FlagCase {
  const char* name;
  uint64_t stitchLevel;
  int64_t inputProjection;
  platform::Value options;
  bool warp, nadir, sharpening, multiband;
};

TEST(ZVRendererStitchSettings, FlagsFollowLevelOptionsAndInputProjection) {
  // Warp needs level 2 or 3 here: level 1 ignores the key being on, and level 2 warps unless the
  // key is off, as the last case shows by setting only multiband.
  const FlagCase cases[] = {
      {"no options", 1, 1, platform::Value(), false, false, true, true},
      {"no options, level 4 forces nadir", 4, 1, platform::Value(), false, true, true, true},
      {"level 1 with the warp key on", 1, 1, options({{kZVRendererWarpKey, true}}), false, false, true, true},
      {"level 2 with the warp key off", 2, 1, options({{kZVRendererWarpKey, false}}), false, false, true, true},
      {"level 3 warps", 3, 1, options({}), true, false, true, true},
      {"level 4 with nadir off still corrects", 4, 1, options({{kZVRendererNadirFixKey, false}}), false, true, true,
       true},
      {"input projection 7 turns sharpening off", 1, 7, options({{kZVRendererIQSharpeningKey, true}}), false, false,
       false, true},
      {"multiband off by key", 2, 1, options({{kZVRendererMultibandKey, false}}), true, false, true, false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZVRendererStitchSettings s(c.stitchLevel, 0, false, true, c.inputProjection, {}, c.options);
    EXPECT_EQ(s.warpEnabled(), c.warp);
    EXPECT_EQ(s.nadirEnabled(), c.nadir);
    EXPECT_EQ(s.useSharpening(), c.sharpening);
    EXPECT_EQ(s.useMultiband(), c.multiband);
    // No case sets a key for these four, so they show the default, which is on.
    EXPECT_TRUE(s.useIQA() && s.useGtm() && s.useIQB() && s.useStabilization());
  }
}

TEST(ZVRendererStitchSettings, SetOptionsRereadsFlagsButLeavesTheSharpeningRuleAlone) {
  ZVRendererStitchSettings s(2, 1, true, true, 7, {}, platform::Value());
  EXPECT_FALSE(s.useSharpening());
  EXPECT_TRUE(s.useScreenSize());
  // Neither key concerns sharpening, so it falls back to its default of on although the projection
  // is still 7.
  s.setOptions(options({{kZVRendererIQPartAKey, false}, {kZVRendererStabilizationKey, false}}));
  EXPECT_FALSE(s.useIQA());
  EXPECT_FALSE(s.useStabilization());
  EXPECT_TRUE(s.useSharpening()) << "only the constructor limits sharpening to input projection 1";
  EXPECT_TRUE(s.options().isDictionary());
  // Null options restore the defaults; the earlier false for part A is not remembered.
  s.setOptions(platform::Value());
  EXPECT_TRUE(s.options().isNull());
  EXPECT_TRUE(s.useIQA());
}

}  // namespace
