/*
 * Checks how a fraction is built from integers, text and doubles, and how it calculates, compares
 * and prints. Results are compared by their stored numerator and denominator, because fractions
 * are not reduced and 2/4 is not the same result as 1/2.
 */
#include "OmniraKit/zvmf/ZVMFRational.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectFraction(const ZVMFRational& r, int n, int d) {
  EXPECT_EQ(r.numerator(), n);
  EXPECT_EQ(r.denominator(), d);
  EXPECT_DOUBLE_EQ(r.real_quotient(), double(n) / d);
}

TEST(ZVMFRational, ConstructorsGiveTheNormalForm) {
  expectFraction(ZVMFRational(), 0, 1);
  expectFraction(ZVMFRational(7), 7, 1);
  expectFraction(ZVMFRational(3, -4), -3, 4);
  expectFraction(ZVMFRational(-3, -4), 3, 4);
  // A zero denominator becomes 1, and a negative one passes its sign to the numerator.
  expectFraction(ZVMFRational(5, 0), 5, 1);
  expectFraction(ZVMFRational(2, 4), 2, 4);  // not reduced
  expectFraction(ZVMFRational(1, 1, 2), 3, 2);
  expectFraction(ZVMFRational("3/4"), 3, 4);
  expectFraction(ZVMFRational("3/0"), 3, 1);
}

TEST(ZVMFRational, DoublesConvertToTheBestApproximation) {
  expectFraction(ZVMFRational(0.5), 1, 2);
  expectFraction(ZVMFRational(0.25), 1, 4);
  expectFraction(ZVMFRational(-0.75), -3, 4);
  expectFraction(ZVMFRational(std::nan("")), 0, 1);
  expectFraction(ZVMFRational(30000.0 / 1001.0), 30000, 1001);
  // Beyond 32 bits the largest value is the closest one.
  expectFraction(ZVMFRational(1e300), 2147483647, 1);
  ZVMF_Rational pair{9, 9};
  // The plain conversion gives 0/0 for NaN, where the class above gives 0/1. The pair starts as
  // 9/9 so that fields left unwritten would show.
  Double2Rational(std::nan(""), 0, &pair);
  EXPECT_EQ(pair.numerator, 0);
  EXPECT_EQ(pair.denominator, 0);
}

TEST(ZVMFRational, ArithmeticDoesNotReduce) {
  expectFraction(ZVMFRational(1, 2) + ZVMFRational(1, 3), 5, 6);
  expectFraction(ZVMFRational(1, 2) - ZVMFRational(1, 3), 1, 6);
  expectFraction(ZVMFRational(1, 2) * ZVMFRational(2, 3), 2, 6);
  expectFraction(ZVMFRational(1, 2) / ZVMFRational(2, 3), 3, 4);
  // With equal denominators only the numerators are added; cross products would give 8/16.
  expectFraction(ZVMFRational(1, 4) + ZVMFRational(1, 4), 2, 4);
  expectFraction(ZVMFRational(1, 2) * 3, 3, 2);
  expectFraction(ZVMFRational(1, 2) / 3, 1, 6);
  expectFraction(3 / ZVMFRational(1, 2), 6, 1);
  expectFraction(1 - ZVMFRational(1, 4), 3, 4);
  ZVMFRational r(1, 2);
  ++r;
  expectFraction(r, 3, 2);
  r *= 1;
  expectFraction(r, 3, 2);
  int whole = 1;
  whole += ZVMFRational(3, 2);
  // 1 + 3/2 is 2.5, and the integer keeps 2.
  EXPECT_EQ(whole, 2);
}

// Equality compares the fields while ordering uses cross products, so 1/2 and 2/4 are unequal and
// yet satisfy <=, as 1 * 4 equals 2 * 2.
TEST(ZVMFRational, ComparisonsFollowTheFieldsAndCrossProducts) {
  EXPECT_FALSE(ZVMFRational(1, 2) == ZVMFRational(2, 4));
  EXPECT_TRUE(ZVMFRational(1, 2) != ZVMFRational(2, 4));
  EXPECT_TRUE(ZVMFRational(1, 2) < ZVMFRational(2, 3));
  EXPECT_TRUE(ZVMFRational(1, 2) <= ZVMFRational(2, 4));
  EXPECT_TRUE(ZVMFRational(3, 4) > 0.5);
}

TEST(ZVMFRational, TextFormsOfTheCallOperator) {
  struct Case {
    const char* text;
    int n, d;
  };
  // A mixed number is folded into one fraction, a comma separates like a slash, and text with too
  // many parts gives 0/1.
  for (const Case& c : {Case{"1 1/2", 3, 2}, Case{"3/4", 3, 4}, Case{"1/2/3/4", 0, 1}, Case{"0.25", 1, 4},
                        Case{"7", 7, 1}, Case{"2,3", 2, 3}}) {
    ZVMFRational r;
    r(c.text);
    EXPECT_EQ(r.numerator(), c.n) << c.text;
    EXPECT_EQ(r.denominator(), c.d) << c.text;
  }
  EXPECT_EQ(ZVMFRational(3, 4).c_string(), "3/4");
  EXPECT_EQ(ZVMFRational(3).c_string(), "3");
  // Swapping 0/5 gives 5/0, whose zero denominator becomes 1, and a denominator of 1 is not
  // printed.
  EXPECT_EQ(ZVMFRational(0, 5).reciprocal().c_string(), "5");
}

}  // namespace
