/*
 * Converts numbers to text and back with to_chars and from_chars, which ignore the locale, and
 * rounds half to even. FloatText and DoubleText share GeneralText and differ only in their digit
 * count. Failed parsing or conversion yields an empty optional, not a substitute number.
 */
#include "toolkit/Actors/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace Gearkit::Actors {
namespace {

// General format with `precision` significant digits: fixed notation unless
// the decimal exponent is -5 or below or at least the precision, trailing zeros
// dropped, exponent written as E+XX with at least two digits.
template <class F>
std::string GeneralText(F v, int precision) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Negative zero also compares equal to 0 and so loses its sign.
    if (v == 0) return "0";
    char buf[64];
    // The exponent is read after rounding, so 999999999999999.9 at 15 digits becomes 1E+15.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
    std::string s(buf, r.ptr);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    auto ePos = s.find('e');
    int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= precision) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        int a = std::abs(exponent);
        if (a < 10) out += '0';
        out += std::to_string(a);
    } else if (exponent < 0) {
        // For 0.00012 the digits are "12" and the exponent is -4, which puts three zeros after the
        // point.
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // 1234.5 has exponent 3, so four digits precede the point; 1500 has only the digits "15"
        // and is padded with two zeros.
        size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return out;
}

}  // namespace

std::string IntText(int32_t v) {
    return std::to_string(v);
}
std::string FloatText(float v) {
    return GeneralText(v, 7);
}
std::string DoubleText(double v) {
    return GeneralText(v, 15);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int32_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end pointer must reach the end of the text, or "12a" would pass as 12.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<float> ParseFloat(std::string_view text) {
    if (text.empty()) return std::nullopt;
    float v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    // from_chars accepts "inf" and "nan", which are refused here.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

float RoundHalfEven(float v) {
    // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}
double RoundHalfEven(double v) {
    return std::nearbyint(v);
}

std::optional<int32_t> RoundHalfEvenToInt(double v) {
    double r = std::nearbyint(v);
    // Written as a negated range test because comparisons with NaN are false. The rounded value is
    // tested: 2147483647.4 still fits, 2147483647.5 does not.
    if (!(r >= double(std::numeric_limits<int32_t>::min()) &&
          r <= double(std::numeric_limits<int32_t>::max())))
        return std::nullopt;
    return int32_t(r);
}

}  // namespace Gearkit::Actors
