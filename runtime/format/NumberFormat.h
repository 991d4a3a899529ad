#pragma once
// Number text in the platform's forms.
//
// Floating-point values are first rounded to the platform's precision, 15
// significant digits for double and 7 for float (17 and 9 when a "G" or "E"
// format asks for more), then laid out; later rounding to a format's
// precision goes half away from zero on those digits. Negative zero and
// values that round to zero print without a sign.
//
// Standard formats: D (integers), X/x (integers, two's complement of the
// value's own width), F, N, G, E/e, P, each with an optional precision of up
// to two digits. Any other format text (custom patterns, C, R) gives the
// default "G" text: formatting never fails on a format part.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/format/Culture.h"

namespace rt {

std::string FormatDouble(double v, std::string_view format, const Culture& culture);
std::string FormatSingle(float v, std::string_view format, const Culture& culture);
// bytes: the width of the original integer type (for X of negative values).
std::string FormatInt64(int64_t v, std::string_view format, const Culture& culture, int bytes = 8);
std::string FormatUInt64(uint64_t v, std::string_view format, const Culture& culture,
                         int bytes = 8);

// Invariant text for anything stored or sent (JSON, preferences, queries):
// the platform's general format in the invariant culture. Doubles keep 15
// significant digits and floats 7, with trailing zeros dropped; the exponent
// form ("1E+15", "1E-05", at least two exponent digits) is used when the
// decimal exponent reaches the digit count or falls below -4. "NaN",
// "Infinity", "-Infinity" for the special values. Such text does not always
// read back to the same double; use InvariantToStringRoundTrip where it must.
std::string InvariantToString(double v);
std::string InvariantToString(float v);
template <std::integral T>
requires(!std::same_as<T, bool>) std::string InvariantToString(T v) {
    if constexpr (std::is_signed_v<T>)
        return FormatInt64(int64_t(v), {}, Culture::Invariant(), int(sizeof(T)));
    else
        return FormatUInt64(uint64_t(v), {}, Culture::Invariant(), int(sizeof(T)));
}

// The shortest text that reads back to exactly the same value, laid out as
// the platform's round-trip format does: "0.1", "0.30000000000000004",
// "1E+20", "1.2345678901234567E-05". The exponent form is used when the
// decimal exponent reaches max(15, digits) for double (max(7, digits) for
// float) or falls below -4.
std::string InvariantToStringRoundTrip(double v);
std::string InvariantToStringRoundTrip(float v);

}  // namespace rt
