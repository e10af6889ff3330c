/*
 * Checks the parameters that even out exposure between two lenses, as computed through plain
 * record functions. initLEC puts the centre into the record and the input, updateLECInputParams
 * takes in the values of both lenses, and computeLECParams then writes its floats into
 * PreStitchParams; the computed helper runs the last two in that order. The final test covers the
 * copies between this record and lec::params.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "OmniraKit/Renderer/liblocalexpocomp/LECParamsObject.h"

namespace {

// Marks the slots that computeLECParams does not write; slots 4 and 5 must still hold it
// afterwards.
constexpr float kUntouched = -7.0f;

PreStitchParams untouched() {
  PreStitchParams p;
  std::fill(std::begin(p.values), std::end(p.values), kUntouched);
  return p;
}

// Besides building the record, this checks that initLEC writes the centre into the input cut to a
// whole number, 752.9 becoming 752.
LECParamsObject initialised(float cx, float cy) {
  LECParamsObject object{};
  vrqpre::inputParams input{};
  initLEC(&object, &input, cx, cy);
  EXPECT_EQ(input.centerX, static_cast<uint32_t>(cx));
  EXPECT_EQ(input.centerY, static_cast<uint32_t>(cy));
  return object;
}

// The record is taken by value, so the update changes a copy and one initialised object can serve
// several calls without carrying exposure over from one to the next.
PreStitchParams computed(LECParamsObject object, vrqpre::inputParams current, vrqpre::inputParams other) {
  updateLECInputParams(&object, &current, &other);
  PreStitchParams out = untouched();
  computeLECParams(1504, 1400, &object, &out);
  return out;
}

TEST(LECParamsObject, EqualProductsAndProductsBelowTheLibraryLimitBothCountAsEquallyExposed) {
  const LECParamsObject object = initialised(752.9f, 700.2f);
  // 4096 × 1000 and 2048 × 2000 are both 4,096,000: gain and time differ, but the products that
  // count are equal.
  const PreStitchParams equal = computed(object, {4096, 1000, 752, 700}, {2048, 2000, 752, 700});
  // The second product is twice the first, yet both lie under the limit, so the outcome must be
  // that of equal lenses.
  const PreStitchParams dark = computed(object, {10, 5, 752, 700}, {1, 100, 752, 700});  // 50 and 100
  // Slots 4 and 5 are left out because they belong to the caller.
  for (int i : {0, 1, 2, 3, 6, 7, 8}) EXPECT_FLOAT_EQ(equal.values[i], dark.values[i]) << i;
  EXPECT_FLOAT_EQ(equal.values[0], 752);  // the record's centre, as integers
  EXPECT_FLOAT_EQ(equal.values[1], 700);
  EXPECT_FLOAT_EQ(equal.values[7], 752);  // max(1504, 1400) / 2
  EXPECT_FLOAT_EQ(equal.values[8], 1.0f);
  EXPECT_TRUE(std::isfinite(dark.values[6]));
  // The caller's own positions stay.
  EXPECT_EQ(equal.values[4], kUntouched);
  EXPECT_EQ(equal.values[5], kUntouched);
}

TEST(LECParamsObject, TheDarkerLensIsRaisedTowardTheOther) {
  const LECParamsObject object = initialised(752, 700);
  // Equal times with gains of 1024 and 4096 make this lens four times darker than the other.
  const PreStitchParams darker = computed(object, {1024, 1000, 752, 700}, {4096, 1000, 752, 700});
  const PreStitchParams same = computed(object, {1024, 1000, 752, 700}, {1024, 1000, 752, 700});
  // A curve that rises toward the edge for the darker lens, next to none for equal lenses.
  EXPECT_GT(darker.values[6], 1.0f);
  // Equal lenses are allowed a slope of up to 1/1023 and not held to exactly 0.
  EXPECT_LE(same.values[6], 1.0f / 1023);
  EXPECT_NE(darker.values[2], same.values[2]);  // thresholds follow the exposure ratio
  for (int i : {2, 3}) {
    EXPECT_GE(darker.values[i], 0.0f);
    EXPECT_LE(darker.values[i], 1.0f);
  }
  EXPECT_LT(darker.values[2], darker.values[3]);  // inner threshold inside the outer one
}

TEST(LECParamsObject, RecordCopiesKeepEveryFieldAndHoldCentresInRange) {
  lec::params record{};
  const lec::imageCircle circle{100, 200};
  lec::initLEC(&record, &circle);
  // Four different numbers make a swap of gain and time, or of the current and the other image,
  // visible after the round trip.
  record.shootingCurrentImage = {11, 12};
  record.shootingOtherImage = {13, 14};
  LECParamsObject object{};
  copyToLECParamsObject(&record, &object);
  lec::params back{};
  copyFromLECParamsObject(&object, &back);
  EXPECT_TRUE(std::equal(std::begin(back.thLow), std::end(back.thLow), record.thLow));
  EXPECT_TRUE(std::equal(std::begin(back.thHigh), std::end(back.thHigh), record.thHigh));
  EXPECT_TRUE(std::equal(std::begin(back.idxDeltaEv), std::end(back.idxDeltaEv), record.idxDeltaEv));
  EXPECT_EQ(back.shootingCurrentImage.gain, 11u);
  EXPECT_EQ(back.shootingCurrentImage.exposureTime, 12u);
  EXPECT_EQ(back.shootingOtherImage.gain, 13u);
  EXPECT_EQ(back.shootingOtherImage.exposureTime, 14u);
  EXPECT_EQ(back.imageCircle.centerX, 100);
  EXPECT_EQ(back.imageCircle.centerY, 200);
  EXPECT_EQ(back.max_deltaEV, record.max_deltaEV);
  EXPECT_EQ(back.mid_weight, record.mid_weight);
  EXPECT_EQ(back.strategy, record.strategy);
  struct Row {
    float in;
    uint16_t out;
  };
  // Converting a float to uint16_t is undefined in C++ when the value is out of range or NaN, so
  // the copy has to limit it first: -5 goes to 0, 1e9 to 65535 and NaN to 0, while 12.9 just loses
  // its fraction.
  for (const Row& r : {Row{-5.0f, 0}, Row{1e9f, 65535}, Row{NAN, 0}, Row{12.9f, 12}}) {
    object.centerX = r.in;
    copyFromLECParamsObject(&object, &back);
    EXPECT_EQ(back.imageCircle.centerX, r.out) << r.in;
  }
}

}  // namespace
