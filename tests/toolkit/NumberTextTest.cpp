/*
 * Pins down how numbers become text and how text becomes numbers again. Formatting is checked
 * against fixed tables, while the parsers and the rounding return an empty result for input they
 * can't represent.
 */
#include "toolkit/Actors/NumberText.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Gearkit::Actors {
namespace {

TEST(NumberTextTest, FloatTextHasSevenSignificantDigits) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},
        {0.1f, "0.1"},
        {-2.25f, "-2.25"},
        {3.0f, "3"},
        {0.0f, "0"},
        {100000.0f, "100000"},
        {1e7f, "1E+07"},
        {12345678.0f, "1.234568E+07"},
        {1e-5f, "1E-05"},
        {0.0001f, "0.0001"},
        {1.0f / 3.0f, "0.3333333"},
        {123.4567f, "123.4567"},
    };
    // Exponent form starts at 1e7 and again below 0.0001; 12345678 is rounded to seven digits as
    // 1.234568E+07.
    for (const auto& c : cases) EXPECT_EQ(FloatText(c.v), c.text) << c.v;
}

TEST(NumberTextTest, DoubleTextHasFifteenSignificantDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {7.5, "7.5"},
        {6.0, "6"},
        {0.1 + 0.2, "0.3"},
        {2.9999999999999996, "3"},
        {1e15, "1E+15"},
        {1e14, "100000000000000"},
        {-3.0, "-3"},
        {1e-6, "1E-06"},
        {2147483648.0, "2147483648"},
    };
    // Rounding to fifteen digits hides binary noise: 0.1 + 0.2 is stored slightly above 0.3 but
    // prints as "0.3".
    for (const auto& c : cases) EXPECT_EQ(DoubleText(c.v), c.text) << c.v;
    EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

TEST(NumberTextTest, StrictParsing) {
    EXPECT_EQ(ParseInt32("6"), 6);
    EXPECT_EQ(ParseInt32("-12"), -12);
    // 2147483648 is one more than the largest 32-bit signed value.
    for (const char* bad : {"7.5", "1E+15", "2147483648", "", " 6", "6 ", "+6", "NaN"})
        EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
    EXPECT_EQ(ParseFloat("7.5"), 7.5f);
    EXPECT_EQ(ParseFloat("1E+15"), 1e15f);
    // 1E+39 is beyond the float range, which ends near 3.4E+38.
    for (const char* bad : {"NaN", "Infinity", "1E+39", "", "1,5", "x"})
        EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
}

TEST(NumberTextTest, RoundsHalfToEven) {
    EXPECT_EQ(RoundHalfEvenToInt(2.5), 2);
    EXPECT_EQ(RoundHalfEvenToInt(3.5), 4);
    EXPECT_EQ(RoundHalfEvenToInt(-2.5), -2);
    // Not a tie, so it simply goes to the nearest integer.
    EXPECT_EQ(RoundHalfEvenToInt(19.75), 20);
    EXPECT_FALSE(RoundHalfEvenToInt(3e9).has_value());
    EXPECT_FALSE(RoundHalfEvenToInt(std::nan("")).has_value());
}

}  // namespace
}  // namespace Gearkit::Actors
