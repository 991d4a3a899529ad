/*
 * Checks two kinds of number reading: strict parsers that take one plain form whatever the
 * culture, and a lenient one that follows a culture's separators and currency sign. Each reports
 * success by its return value and writes the number to an output argument, which a failure must
 * set to zero. The strict ones take no surrounding blanks, so trimming is a separate step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/format/NumberParse.h"

namespace {

TEST(NumberParseTest, StrictIntegers) {
    // One sign and decimal digits are allowed, nothing else; leading zeros do not mean octal, so
    // 007 is 7. Each limit is paired with its neighbour one step beyond, which has to fail and not
    // wrap.
    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"+5", true, 5},
        {"007", true, 7},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1,000", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1.0", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a failure that leaves the output untouched is
        // caught.
        int64_t v = 99;
        EXPECT_EQ(rt::TryParseInt64(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    uint64_t u = 1;
    EXPECT_TRUE(rt::TryParseUInt64("18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(rt::TryParseUInt64("18446744073709551616", u));
    EXPECT_FALSE(rt::TryParseUInt64("-1", u));
    // A negative text is refused and clears the output, yet "-0" below is accepted, since its
    // value fits.
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(rt::TryParseUInt64("-0", u));
}

TEST(NumberParseTest, StrictDoubles) {
    // 123456789e302 is about 1.2E+310, beyond the largest double although the written exponent
    // alone would fit. "inf" and "nan" are refused here, while the spellings NaN and -Infinity are
    // accepted further down.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.1", true, 0.1},
        {"-1.5e-3", true, -1.5e-3},
        {"+.5E+2", true, 50},
        {"5.", true, 5},
        {".5", true, 0.5},
        {"1E+20", true, 1e20},
        {"00012", true, 12},
        {"1.7976931348623157e308", true, 1.7976931348623157e308},
        {"1e-400", true, 0},  // too small reads as zero
        {"1e400", false, 0},  // too large fails
        {"123456789e302", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"0x1p3", false, 0},
        {" 1", false, 0},
        {"1,5", false, 0},
        {"1e", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"1_000", false, 0},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(rt::TryParseDouble(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = 0;
    EXPECT_TRUE(rt::TryParseDouble("-1e-400", v));
    // Negative zero compares equal to zero, so only the sign bit shows that the minus survived the
    // underflow.
    EXPECT_TRUE(std::signbit(v));
    EXPECT_TRUE(rt::TryParseDouble("NaN", v) && std::isnan(v));
    EXPECT_TRUE(rt::TryParseDouble("-Infinity", v) &&
                v == -std::numeric_limits<double>::infinity());
    EXPECT_EQ(rt::TrimNumberWhite("\t 12 \r\n"), "12");
}

TEST(NumberParseTest, AnyNumberStyle) {
    // Parentheses and a trailing minus both negate. Group separators are dropped without checking
    // the group size, so "1,2,3" is 123, but one before the first digit is refused. For fr-FR an
    // ordinary space groups as well as the no-break space.
    const struct {
        const char* culture;
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"", "  1,234.5  ", true, 1234.5},
        {"", "(12)", true, -12},
        {"", "12-", true, -12},
        {"", "+12", true, 12},
        {"",
         "\xC2\xA4"
         "12",
         true, 12},
        {"", "12 \xC2\xA4", true, 12},
        {"", "1e3", true, 1000},
        {"", "-1.5E-2", true, -0.015},
        {"", "1,2,3", true, 123},
        {"", "NaN", true, std::numeric_limits<double>::quiet_NaN()},
        {"", "-Infinity", true, -std::numeric_limits<double>::infinity()},
        {"", "abc", false, 0},
        {"", "", false, 0},
        {"", "(12", false, 0},
        {"", "--12", false, 0},
        {"", ",12", false, 0},
        {"", "1.2.3", false, 0},
        {"", "1e", false, 0},
        {"en-US", "$1,000.25", true, 1000.25},
        {"de-DE", "1.234,5", true, 1234.5},
        {"de-DE", "3,5 \xE2\x82\xAC", true, 3.5},
        {"de-DE", "3.5", true, 35},  // "." groups digits there
        {"fr-FR",
         "1\xC2\xA0"
         "234,5",
         true, 1234.5},
        {"fr-FR", "1 234,5", true, 1234.5},
    };
    for (const auto& c : cases) {
        double v = 99;
        auto culture = rt::Culture::Find(c.culture);
        ASSERT_TRUE(culture) << c.culture;
        EXPECT_EQ(rt::TryParseNumberAny(c.text, *culture, v), c.ok) << c.culture << " " << c.text;
        // NaN is unequal to itself, so an equality check would fail even on the right answer.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_EQ(v, c.value) << c.culture << " " << c.text;
    }
}

}  // namespace
