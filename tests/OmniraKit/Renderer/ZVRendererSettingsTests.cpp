/*
 * Tests the values a client hands to the renderer: the settings object, the lookup of options by
 * key with their fallbacks, and the per-frame data. Options travel as one dictionary value inside
 * the settings, and the lookup functions turn a missing key into a default. The settings and frame
 * tests also change the originals afterwards, to show that what was stored does not follow.
 */
#include "OmniraKit/Renderer/ZVRendererSettings.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

namespace {

platform::simd_float4x4 identity() {
  platform::simd_float4x4 m;
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

TEST(ZVRendererSettings, StoresEveryValueAndARendererCopyIsIndependent) {
  platform::Dictionary options;
  options[kZVRendererNadirFixKey] = platform::Value(true);
  ZVRendererSettings client({3840, 1920}, {1920, 1080}, ZVRendererOutputProjectionEAC, true, ZVRendererStitchLevelWarp,
                            platform::Value(options));
  EXPECT_EQ(client.workingTextureSize(), (platform::Size{3840, 1920}));
  EXPECT_EQ(client.punchTextureSize(), (platform::Size{1920, 1080}));
  // Compared with the bare number so that the numeric value of the constant is fixed too, not just
  // the round trip; the same goes for the stitch level.
  EXPECT_EQ(client.outputProjection(), 2u);
  EXPECT_TRUE(client.fullScreen());
  EXPECT_EQ(client.stitchLevel(), 2u);
  EXPECT_TRUE(ZVRendererOptionBool(client.options(), kZVRendererNadirFixKey, false));

  // The copy is taken before the client changes its settings. Replacing the client's options with
  // an empty value must not empty the dictionary seen through the copy.
  const ZVRendererSettings renderers = client;
  client.setOutputProjection(ZVRendererOutputProjectionPunch);
  client.setOptions(platform::Value());
  EXPECT_EQ(renderers.outputProjection(), 2u);
  EXPECT_TRUE(ZVRendererOptionBool(renderers.options(), kZVRendererNadirFixKey, false));
}

TEST(ZVRendererOptionKeys, NoOptionsGiveTheDefaults) {
  const ZVRendererSettings settings({64, 64}, {64, 64}, 0, false, 0, platform::Value());
  struct Switch {
    std::string_view key;
    bool fallback;
  };
  const Switch switches[] = {
      {kZVRendererIQPartAKey, kZVRendererIQPartADefault},
      {kZVRendererMultibandKey, kZVRendererMultibandDefault},
      {kZVRendererIQGtmKey, kZVRendererIQGtmDefault},
      {kZVRendererIQPartBKey, kZVRendererIQPartBDefault},
      {kZVRendererIQSharpeningKey, kZVRendererIQSharpeningDefault},
      {kZVRendererStabilizationKey, kZVRendererStabilizationDefault},
  };
  for (const Switch& s : switches) {
    // The first check pins the default itself and the second shows that a lookup without options
    // returns it.
    EXPECT_TRUE(s.fallback) << s.key;
    EXPECT_TRUE(ZVRendererOptionBool(settings.options(), s.key, s.fallback)) << s.key;
  }
  EXPECT_FALSE(ZVRendererOptionBool(settings.options(), kZVRendererNadirFixKey, kZVRendererNadirFixDefault));
  for (std::string_view slider : {kZVColorTempSliderValueKey, kZVTintSliderValueKey, kZVGTMSliderValueKey,
                                  kZVSharpenSliderValueKey})
    EXPECT_EQ(ZVRendererOptionSliderValue(settings.options(), slider), 128) << slider;
}

// Integers serve as switches, with 0 for off and 1 for on. A slider value of 200 passes unchanged,
// while 1 << 20 = 1048576 is held at 65535.
TEST(ZVRendererOptionKeys, PresentValuesWinAndSlidersAreCappedAt16Bits) {
  platform::Dictionary options;
  options[kZVRendererMultibandKey] = platform::Value(int32_t{0});
  options[kZVRendererNadirFixKey] = platform::Value(int32_t{1});
  options[kZVGTMSliderValueKey] = platform::Value(uint64_t{200});
  options[kZVSharpenSliderValueKey] = platform::Value(uint64_t{1} << 20);
  const platform::Value v(options);
  // The fallback is the opposite of the stored value here and in the next check, so a lookup that
  // missed the key would give the wrong answer.
  EXPECT_FALSE(ZVRendererOptionBool(v, kZVRendererMultibandKey, true));
  EXPECT_TRUE(ZVRendererOptionBool(v, kZVRendererNadirFixKey, false));
  EXPECT_EQ(ZVRendererOptionSliderValue(v, kZVGTMSliderValueKey), 200);
  EXPECT_EQ(ZVRendererOptionSliderValue(v, kZVSharpenSliderValueKey), 65535);
  // Presence is about the key and not its value: this entry is 0 and still counts as present.
  EXPECT_TRUE(ZVRendererOptionPresent(v, kZVRendererMultibandKey));
  EXPECT_FALSE(ZVRendererOptionPresent(v, kZVRendererWarpKey));
}

// Dictionaries are searched by these strings, so a changed spelling would make a client's option
// silently fall back to its default. The texture bit key is the one whose text lacks the leading
// k.
TEST(ZVRendererOptionKeys, KeysAreTheirOwnNamesExceptTheTextureBitKey) {
  EXPECT_EQ(kZVRendererTextureBitValueKey, "ZVRendererTextureBitValueKey");
  EXPECT_EQ(kZVRendererIQPartAKey, "kZVRendererIQPartAKey");
  EXPECT_EQ(kZVSharpenSliderValueKey, "kZVSharpenSliderValueKey");
  EXPECT_EQ(kZVWindowSizeKey, "kZVWindowSizeKey");
}

TEST(ZVFrameData, KeepsAbsentIndexesAbsentAndCopiesBothMatrices) {
  platform::simd_float4x4 stabilization = identity();
  platform::simd_float4x4 orientation = identity();
  orientation.columns[3] = {1, 2, 3, 1};
  // Two null buffers are enough, as the frame keeps the list and its length without looking into
  // the images. The three empty indexes must stay empty and not turn into 0, which is a valid
  // frame index.
  ZVFrameData frame({nullptr, nullptr}, 2, stabilization, std::nullopt, std::nullopt, std::nullopt, orientation,
                    nullptr);
  // Both locals are changed after construction; if the frame referred to them, the 5 and the 9
  // would show up in the checks below.
  stabilization.columns[0].x = 5;
  orientation.columns[3].x = 9;
  EXPECT_EQ(frame.frameStabilizationMatrix(), identity());
  EXPECT_EQ(frame.frameIORIMatrix().columns[3], (platform::simd_float4{1, 2, 3, 1}));
  EXPECT_EQ(frame.expectedNumberOfPixelBuffers(), 2);
  EXPECT_EQ(frame.pixelBuffers().size(), 2u);
  EXPECT_FALSE(frame.frameERSStabilizationArrayIndex());
  EXPECT_FALSE(frame.warpFileFrameIndex());
  EXPECT_FALSE(frame.nadirFileFrameIndex());
  EXPECT_FALSE(frame.frameMetadata());

  frame.setNadirFileFrameIndex(7);
  // The values are given by position: exposure and gain for the front lens, then the same for the
  // back lens. The fourth, 3, is therefore the back gain.
  frame.setFrameMetadata(std::make_shared<ZVSphericalFrameMetadata>(ZVSphericalFrameMetadata{0.01, 2, 0.02, 3, 1.5}));
  EXPECT_EQ(frame.nadirFileFrameIndex(), 7);
  EXPECT_EQ(frame.frameMetadata()->backSensorGain, 3);
}

}  // namespace
