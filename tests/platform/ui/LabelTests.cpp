/*
 * Checks that a label's fitting width follows its characters: at font size 10, "01:05" has five
 * and is 30 wide, 6 for each.
 */
#include <gtest/gtest.h>

#include "platform/ui/Label.h"

namespace {

TEST(LabelTest, FittingSizeCountsCharactersNotBytes) {
  platform::Label label;
  label.setFontSize(10);
  label.setStringValue("01:05");
  EXPECT_EQ(label.fittingSize(), (platform::Size{30, 13}));
  label.setStringValue("\xC3\xA9t\xC3\xA9");  // three characters in five bytes
  EXPECT_EQ(label.fittingSize().width, 18);
  label.setStringValue("");
  label.sizeToFit();
  EXPECT_EQ(label.frame().size, (platform::Size{0, 13}));
}

}  // namespace
