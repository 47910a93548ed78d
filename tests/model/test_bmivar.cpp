// The variable definition: defaults, scaling both ways, the range rule.
#include "model/bmivar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvo;

// A default-constructed definition has type U8, both access levels at -1, zero handle and part
// count, empty name, format and unit, zero factors and bounds, a zero last value and no password
// flag. A change to any of these defaults fails here.
TEST(BmiVar, NewRecordIsNeitherListedNorWritable)
{
    const clsBMIvar v;
    EXPECT_EQ(v.BMIvarType, BmiTypeU8);
    EXPECT_EQ(v.BMIvarReadLevel, -1);
    EXPECT_EQ(v.BMIvarWriteLevel, -1);
    EXPECT_EQ(v.BMIvarNhandle, 0);
    EXPECT_EQ(v.BMIvarHandle, 0);
    EXPECT_TRUE(v.BMIvarName.isEmpty());
    EXPECT_TRUE(v.BMIvarFormat.isEmpty());
    EXPECT_TRUE(v.BMIvarUnit.isEmpty());
    EXPECT_EQ(v.BMIvarDivTo, 0);
    EXPECT_EQ(v.BMIvarMulTo, 0);
    EXPECT_EQ(v.BMIvarLowerRange, 0);
    EXPECT_EQ(v.BMIvarUpperRange, 0);
    EXPECT_EQ(v.BMIvarLastValue, Fixed4(0));
    EXPECT_FALSE(v.BMIdynPassword);
}

// One scaling row. A factor of 0 is not applied, so `eng` is raw × mul ÷ div with each zero factor
// skipped.
struct ScalingCase {
    double mul, div, raw, eng;
};

class BmiVarScaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(BmiVarScaling, RawToEngAndBack)
{
    // RawToEng rescales `x` in place and EngToRaw undoes it, so the same variable runs through
    // both directions.
    const auto c = GetParam();
    clsBMIvar v;
    v.BMIvarMulTo = c.mul;
    v.BMIvarDivTo = c.div;
    double x = c.raw;
    ASSERT_TRUE(v.RawToEng(x));
    EXPECT_DOUBLE_EQ(x, c.eng);
    ASSERT_TRUE(v.EngToRaw(x));
    // Multiplying and dividing by factors such as 64.6 need not invert exactly in double, so the
    // way back is compared within 1e-9 relative to the raw value. Raws below 1 get an absolute
    // 1e-9.
    EXPECT_NEAR(x, c.raw, 1e-9 * std::max(1.0, std::fabs(c.raw)));
}

// Traced: {20, 1000, 50}: 50 × 20 ÷ 1000 = 1.0. {250, 1000, 4}: 4 × 250 ÷ 1000 = 1.0. {0, 10,
// 123}: the multiplier is skipped, so 123 ÷ 10 = 12.3.
INSTANTIATE_TEST_SUITE_P(Factors, BmiVarScaling,
                         ::testing::Values(ScalingCase{3, 0, 20, 60},        // multiplier alone
                                           ScalingCase{0, 10, 123, 12.3},    // divisor alone
                                           ScalingCase{20, 1000, 50, 1.0},   // both
                                           ScalingCase{250, 1000, 4, 1.0},   // 250 ms ticks to seconds
                                           ScalingCase{64.6, 1000, 100, 6.46},
                                           ScalingCase{0, 0, -7.5, -7.5}));  // no factors: unchanged

// 1e10 × 1e300 lies beyond the double range, so RawToEng reports failure and `x` keeps 1e10. Going
// back with divisor 1e300 multiplies 1e10 by it and fails the same way. A NaN input fails too.
TEST(BmiVar, ScalingOverflowFailsAndLeavesTheValue)
{
    clsBMIvar v;
    v.BMIvarMulTo = 1e300;
    double x = 1e10;
    EXPECT_FALSE(v.RawToEng(x));
    EXPECT_EQ(x, 1e10);

    v.BMIvarMulTo = 0;
    v.BMIvarDivTo = 1e300;
    EXPECT_FALSE(v.EngToRaw(x));
    EXPECT_EQ(x, 1e10);

    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(v.RawToEng(nan));
}

struct RangeCase {
    double lower, upper, raw;
    bool accepted;
};

class BmiVarRange : public ::testing::TestWithParam<RangeCase> {};

// InRange applies the inclusive bounds only when upper is strictly greater than lower. Equal or
// inverted bounds accept any raw value.
TEST_P(BmiVarRange, BoundsApplyOnlyWhenUpperExceedsLower)
{
    const auto c = GetParam();
    clsBMIvar v;
    v.BMIvarLowerRange = c.lower;
    v.BMIvarUpperRange = c.upper;
    EXPECT_EQ(v.InRange(c.raw), c.accepted) << c.lower << ".." << c.upper << " raw " << c.raw;
}

// With 10..20, both 10 and 20 pass, while 9, 21 and 20.0001 are refused. With 0..0, 10..10 and
// 20..10, even ±1e9 passes.
INSTANTIATE_TEST_SUITE_P(Bounds, BmiVarRange,
                         ::testing::Values(RangeCase{0, 0, -1e9, true}, RangeCase{0, 0, 1e9, true},
                                           RangeCase{10, 10, 9, true}, RangeCase{10, 10, 21, true},
                                           RangeCase{20, 10, 5, true},  // inverted bounds: off
                                           RangeCase{10, 20, 9, false}, RangeCase{10, 20, 21, false},
                                           RangeCase{10, 20, 10, true}, RangeCase{10, 20, 20, true},
                                           RangeCase{10, 20, 20.0001, false},
                                           RangeCase{2600, 3400, 2599, false}));

// TypeMaximum gives the largest value of each integer type and nothing for the bit type or an
// unknown code such as 12. HandleKey writes "H" and the handle in four zero-padded digits, as in
// 463 → "H0463". Key() applies it to BMIvarHandle.
TEST(BmiVar, TypeMaximumAndKey)
{
    EXPECT_EQ(clsBMIvar::TypeMaximum(BmiTypeU8), 255.0);
    EXPECT_EQ(clsBMIvar::TypeMaximum(BmiTypeS16), 32767.0);
    EXPECT_EQ(clsBMIvar::TypeMaximum(BmiTypeU16), 65535.0);
    EXPECT_EQ(clsBMIvar::TypeMaximum(BmiTypeS32), 2147483647.0);
    EXPECT_EQ(clsBMIvar::TypeMaximum(BmiTypeU32), 4294967295.0);
    EXPECT_FALSE(clsBMIvar::TypeMaximum(BmiTypeBit).has_value());
    EXPECT_FALSE(clsBMIvar::TypeMaximum(12).has_value());

    EXPECT_EQ(clsBMIvar::HandleKey(463), QStringLiteral("H0463"));
    EXPECT_EQ(clsBMIvar::HandleKey(0), QStringLiteral("H0000"));
    clsBMIvar v;
    v.BMIvarHandle = 7;
    EXPECT_EQ(v.Key(), QStringLiteral("H0007"));
}
