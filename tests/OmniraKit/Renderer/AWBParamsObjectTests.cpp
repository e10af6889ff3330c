/*
 * Checks that the flat AWBParamsObject record and awb::params carry the same settings, and that
 * the entry points taking the flat record give the same result as AWBWrapper. distinctRecord and
 * sameFields serve the copy tests, while tintedImage feeds one set of statistics to both ways of
 * running the engine. The context is set up by initAWB2 before executeAWB2 runs on it.
 */
#include "OmniraKit/Renderer/AWBParamsObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"

namespace {

// The numeric fields all differ, so a copy that crosses two of them shows up in sameFields. The
// matrix runs from -100 to 196, which also covers negative entries.
awb::params distinctRecord() {
  awb::params p;
  p.scaleR = 301;
  p.scaleB = 402;
  p.scaleR_D50tuning = 503;
  p.scaleB_D50tuning = 604;
  p.scaleR_resultsAWB = 705;
  p.scaleB_resultsAWB = 806;
  p.colorTemperature = 4321;
  for (int i = 0; i < 9; ++i) p.colorMatrix[i] = static_cast<int16_t>(i * 37 - 100);
  p.exposureTime = 123456;
  p.gain = 654321;
  p.callRate = 7;
  p.disable = true;
  p.useDebug = true;
  p.nbCurrentFrame = 99;
  p.usePRM = true;
  p.deltaColorTemp = 140;
  p.tint = 90;
  return p;
}

// Compares just the fields that the flat record carries. jsonPath and desat_slope are left out
// because a copy back must leave them as the target had them.
bool sameFields(const awb::params& a, const awb::params& b) {
  return a.scaleR == b.scaleR && a.scaleB == b.scaleB && a.scaleR_D50tuning == b.scaleR_D50tuning &&
         a.scaleB_D50tuning == b.scaleB_D50tuning && a.scaleR_resultsAWB == b.scaleR_resultsAWB &&
         a.scaleB_resultsAWB == b.scaleB_resultsAWB && a.colorTemperature == b.colorTemperature &&
         std::memcmp(a.colorMatrix, b.colorMatrix, sizeof(a.colorMatrix)) == 0 && a.exposureTime == b.exposureTime &&
         a.gain == b.gain && a.callRate == b.callRate && a.disable == b.disable && a.useDebug == b.useDebug &&
         a.nbCurrentFrame == b.nbCurrentFrame && a.usePRM == b.usePRM && a.deltaColorTemp == b.deltaColorTemp &&
         a.tint == b.tint;
}

TEST(AWBParamsObject, EveryKeptFieldGoesThereAndBackAndTheRestStays) {
  const awb::params source = distinctRecord();
  AWBParamsObject object{};
  copyToAWBParamsObject(&source, &object);
  EXPECT_EQ(object.colorTemperature, 4321);
  EXPECT_EQ(object.colorMatrix[8], 8 * 37 - 100);

  awb::params target;
  target.jsonPath = "/tmp/awb";
  target.desat_slope = 512;
  copyFromAWBParamsObject(&object, &target);
  EXPECT_TRUE(sameFields(source, target));
  EXPECT_EQ(target.jsonPath, "/tmp/awb");
  EXPECT_EQ(target.desat_slope, 512);
  // A null on either side must be a no-op; these two calls pass by returning.
  copyFromAWBParamsObject(nullptr, &target);
  copyToAWBParamsObject(&source, nullptr);
}

// A grey scene under a blue-ish light: three planes of 90 × 60.
std::vector<uint16_t> tintedImage() {
  std::vector<uint16_t> image(3 * 90 * 60);
  for (size_t i = 0; i < 90 * 60; ++i) {
    // Red rises along a row from 9000 to 12560 and blue down the rows from 30000 to 33540, so
    // nothing wraps in 16 bits or reaches saturation.
    image[i] = static_cast<uint16_t>(9000 + (i % 90) * 40);
    image[90 * 60 + i] = 20000;
    image[2 * 90 * 60 + i] = static_cast<uint16_t>(30000 + (i / 90) * 60);
  }
  return image;
}

TEST(AWBParamsObject, TheFlatRecordRunsTheEngineAsTheWrapperDoes) {
  const std::vector<uint16_t> image = tintedImage();
  auto stats = std::make_unique<awb::stats>();
  // The height comes before the width here and in both execute calls.
  computeThumbnails2(image.data(), 60, 90, stats.get());
  EXPECT_EQ(stats->g[0], 20000);
  EXPECT_EQ(stats->noSat[1349], 65535);

  auto context = std::make_unique<QMRCC_AWB_Context>();
  AWBParamsObject object{};
  initAWB2(&object, context.get());
  EXPECT_EQ(object.colorTemperature, 5000);
  EXPECT_EQ(object.deltaColorTemp, 128);
  executeAWB2(stats.get(), &object, context.get(), 60, 90);

  // The wrapper gets the same statistics, so a difference can come only from the settings or the
  // context.
  AWBWrapper wrapper;
  wrapper.executeAWBWithStats(stats.get(), 60, 90);
  EXPECT_EQ(object.scaleR, wrapper.scaleR());
  EXPECT_EQ(object.scaleB, wrapper.scaleB());
  EXPECT_EQ(object.colorTemperature, wrapper.colorTemperature());
  EXPECT_EQ(std::memcmp(object.colorMatrix, wrapper.colorMatrix(), sizeof(object.colorMatrix)), 0);
  EXPECT_NE(object.scaleR, object.scaleB) << "a tinted scene needs unequal gains";
}

TEST(AWBParamsObject, TheKeptEntryPointsChangeNothing) {
  const awb::params source = distinctRecord();
  AWBParamsObject object{};
  copyToAWBParamsObject(&source, &object);
  // Taken after the fields are filled, so a call that resets the record to zero is noticed.
  AWBParamsObject before = object;
  auto context = std::make_unique<QMRCC_AWB_Context>();
  uninitAWB(&object, context.get());
  updateAWBInputParams(&object, context.get());
  ensureSanity(&object);
  EXPECT_EQ(std::memcmp(&before, &object, sizeof(object)), 0);
}

}  // namespace
