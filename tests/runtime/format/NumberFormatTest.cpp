/*
 * Fixes the text of numbers for the standard format letters, first with an explicit culture and
 * then for the culture-free functions meant for stored values. Doubles, floats and integers each
 * have their own entry point, because the digits shown by default and the hexadecimal form depend
 * on the original type. A format that is not supported for the type gives the default text instead
 * of an error. The round-trip functions at the end keep digits that the ordinary text drops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/format/NumberFormat.h"

namespace {

const rt::Culture& Inv() {
    return rt::Culture::Invariant();
}
// The lookup result is dereferenced unchecked, so de-DE has to be among the known cultures.
const rt::Culture& De() {
    return *rt::Culture::Find("de-DE");
}
const rt::Culture& Fr() {
    return *rt::Culture::Find("fr-FR");
}

struct DoubleCase {
    double v;
    const char* format;
    const char* text;
};

TEST(NumberFormatTest, DoubleStandardFormatsInvariant) {
    const double inf = std::numeric_limits<double>::infinity();
    // The default text turns to an exponent from 1E+15 upwards and below 0.0001, with at least two
    // exponent digits; E writes at least three. P multiplies by 100 before rounding, so -0.1234
    // with P1 is -12.34, shown as -12.3 %.
    const DoubleCase cases[] = {
        {1234.5678, "", "1234.5678"},
        {0.1 + 0.2, "", "0.3"},  // 15 significant digits
        {1.0 / 3, "", "0.333333333333333"},
        {1e15, "", "1E+15"},
        {123456789012345.0, "", "123456789012345"},
        {0.0001, "", "0.0001"},
        {0.00001, "", "1E-05"},
        {-2.5e-10, "", "-2.5E-10"},
        {-0.0, "", "0"},
        {std::nan(""), "", "NaN"},
        {inf, "F2", "Infinity"},
        {-inf, "", "-Infinity"},
        {1234.5678, "F2", "1234.57"},
        {1234.5678, "F", "1234.57"},
        {2.5, "F0", "3"},  // half away from zero
        {0.125, "F2", "0.13"},
        {1.005, "F2", "1.01"},   // rounded to 15 digits first, as the platform does
        {-0.001, "F2", "0.00"},  // rounds to zero: no sign
        {0.5, "F4", "0.5000"},
        {1234567.891, "N2", "1,234,567.89"},
        {-1234.5, "N0", "-1,235"},
        {999.999, "N2", "1,000.00"},
        {0.5, "P", "50.00 %"},
        {-0.1234, "P1", "-12.3 %"},
        {1234.5678, "E", "1.234568E+003"},
        {1234.5678, "e2", "1.23e+003"},
        {-0.00012, "E1", "-1.2E-004"},
        {0.0, "E", "0.000000E+000"},
        {1234.5678, "G3", "1.23E+03"},
        {1234.5678, "g3", "1.23e+03"},
        {0.1, "G17", "0.10000000000000001"},  // G above 15 switches to 17 digits
        {3.5, "D", "3.5"},                    // integer-only formats give the default text
        {3.5, "C", "3.5"},                    // unsupported standard format
        {3.5, "0.00", "3.5"},                 // custom patterns are not supported
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::FormatDouble(c.v, c.format, Inv()), c.text) << c.v << " " << c.format;
}

TEST(NumberFormatTest, CultureSeparators) {
    EXPECT_EQ(rt::FormatDouble(3.5, "", De()), "3,5");
    EXPECT_EQ(rt::FormatDouble(1234567.891, "N2", De()), "1.234.567,89");
    // There is no grouping in the E format, so only the decimal separator changes.
    EXPECT_EQ(rt::FormatDouble(1234.5678, "E2", De()), "1,23E+003");
    // French groups with a no-break space. The literal is split because a hex escape takes in all
    // hex digits that follow, and "234" would become part of it.
    EXPECT_EQ(rt::FormatDouble(1234.5, "N1", Fr()),
              "1\xC2\xA0"
              "234,5");
    EXPECT_EQ(rt::FormatInt64(1234567, "N0", De()), "1.234.567");
    EXPECT_EQ(rt::FormatDouble(0.25, "P0", De()), "25 %");
}

TEST(NumberFormatTest, FloatUsesSevenDigits) {
    // Seven digits are enough for 1234567, but 16777216 has eight and is rounded to 1.677722E+07.
    // F10 pads the rounded 0.1 with zeros, whereas G9 brings out the stored error as 0.100000001.
    const struct {
        float v;
        const char* format;
        const char* text;
    } cases[] = {
        {0.1f, "", "0.1"},           {3.14159265f, "", "3.141593"},
        {1.0f / 3, "", "0.3333333"}, {1234567.0f, "", "1234567"},
        {1e7f, "", "1E+07"},         {16777216.0f, "", "1.677722E+07"},
        {1e-5f, "", "1E-05"},        {0.1f, "F10", "0.1000000000"},
        {0.1f, "G9", "0.100000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::FormatSingle(c.v, c.format, Inv()), c.text) << c.v << " " << c.format;
}

TEST(NumberFormatTest, IntegerFormats) {
    struct Case {
        int64_t v;
        // Width of the original integer, needed because v has already been widened to 64 bits: -1
        // in hexadecimal is "ff" for one byte and eight F digits for four.
        int bytes;
        const char* format;
        const char* text;
    };
    // The D precision counts digits without the sign, so -42 with D5 has six characters. The
    // smallest int64 has no positive counterpart in its type, so its magnitude cannot come from a
    // plain negation.
    const Case cases[] = {
        {42, 4, "", "42"},
        {42, 4, "D5", "00042"},
        {-42, 4, "D5", "-00042"},
        {255, 4, "X", "FF"},
        {255, 4, "x4", "00ff"},
        {-1, 4, "X", "FFFFFFFF"},  // two's complement of the original width
        {-1, 8, "X", "FFFFFFFFFFFFFFFF"},
        {-1, 1, "x", "ff"},
        {1234567, 4, "N0", "1,234,567"},
        {1234, 4, "F1", "1234.0"},
        {12345, 4, "G2", "1.2E+04"},
        {42, 4, "E1", "4.2E+001"},
        {3, 4, "P0", "300 %"},
        {std::numeric_limits<int64_t>::min(), 8, "", "-9223372036854775808"},
        {std::numeric_limits<int64_t>::min(), 8, "N0", "-9,223,372,036,854,775,808"},
        {7, 4, "Q", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::FormatInt64(c.v, c.format, Inv(), c.bytes), c.text) << c.v << " " << c.format;
    // This value lies beyond int64, so it needs the unsigned entry point; passed as signed it
    // would read as -1.
    EXPECT_EQ(rt::FormatUInt64(std::numeric_limits<uint64_t>::max(), "", Inv()),
              "18446744073709551615");
    EXPECT_EQ(rt::FormatUInt64(std::numeric_limits<uint64_t>::max(), "X", Inv()),
              "FFFFFFFFFFFFFFFF");
}

TEST(NumberFormatTest, InvariantTextForStoredValues) {
    EXPECT_EQ(rt::InvariantToString(0.1), "0.1");
    EXPECT_EQ(rt::InvariantToString(1e20), "1E+20");
    EXPECT_EQ(rt::InvariantToString(0.1 + 0.2), "0.3");
    EXPECT_EQ(rt::InvariantToString(0.1f), "0.1");
    EXPECT_EQ(rt::InvariantToString(1e7f), "1E+07");
    EXPECT_EQ(rt::InvariantToString(-7), "-7");
    EXPECT_EQ(rt::InvariantToString(uint8_t(200)), "200");
    EXPECT_EQ(rt::InvariantToString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    {
        rt::ScopedCulture german("de-DE");  // the current culture never leaks in
        EXPECT_EQ(rt::InvariantToString(2.5), "2.5");
    }

    // Enough digits are kept to read the same value back: 0.1 + 0.2 keeps its final 4, where the
    // ordinary text gives 0.3. Negative zero is the exception, as its sign is dropped. The switch
    // to an exponent still comes at 1E+15.
    const struct {
        double v;
        const char* text;
    } roundTrip[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e20, "1E+20"},
        {1e15, "1E+15"},
        {1e14, "100000000000000"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {1.5e-5, "1.5E-05"},
        {0.00012345678901234567, "0.00012345678901234567"},
        {5e-324, "5E-324"},
        {-1.5, "-1.5"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& c : roundTrip) EXPECT_EQ(rt::InvariantToStringRoundTrip(c.v), c.text);
    // The ordinary text of this float would be 1.677722E+07, which reads back as a different
    // number.
    EXPECT_EQ(rt::InvariantToStringRoundTrip(16777216.0f), "16777216");
    EXPECT_EQ(rt::InvariantToStringRoundTrip(0.1f), "0.1");
}

}  // namespace
