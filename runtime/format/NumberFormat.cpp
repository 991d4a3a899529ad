/*
 * Turns numbers into text by way of a decimal digit string with a scale. Integers and
 * floating-point values are first converted to Digits, which RoundNumber then cuts to the length a
 * format asks for and the Append functions lay out with the culture's symbols. Laying out does not
 * round, so rounding has to come first; it also brings zero to one form and clears its sign.
 * Hexadecimal and plain integer text skip the digit form, and the round-trip text skips the
 * rounding because its digits are already the shortest exact ones.
 */
#include "runtime/format/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace rt {

namespace {

// A decimal number 0.d1d2d3... x 10^scale, the digits without trailing zeros.
struct Digits {
    // 1234.5 is "12345" with scale 4, and 0.05 is "5" with scale -1. Zero is the empty string with
    // scale 0.
    std::string d;
    int scale = 0;
    bool negative = false;
};

// The scale counts from the front of the digits, so dropping trailing zeros leaves the value
// alone: 1200 goes from "1200" to "12", both with scale 4.
void TrimZeros(Digits& n) {
    while (!n.d.empty() && n.d.back() == '0') n.d.pop_back();
    if (n.d.empty()) n.scale = 0;
}

// The longest uint64_t has 20 decimal digits, which fits the buffer.
Digits FromMagnitude(uint64_t mag, bool negative) {
    Digits n;
    n.negative = negative;
    if (mag == 0) return n;
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, mag);
    n.d.assign(buf, r.ptr);
    n.scale = int(n.d.size());
    TrimZeros(n);
    return n;
}

// Correctly rounded to `precision` significant digits (to_chars works on the
// exact binary value); precision 0 gives the shortest digits that read back.
template <class F>
Digits FromFloating(F v, int precision) {
    // The value must be finite, as the parsing below relies on an exponent in the text; the
    // callers return early for NaN and infinity. Negative zero leaves here with its sign set.
    Digits n;
    n.negative = std::signbit(v);
    if (v == 0) return n;
    char buf[64];
    auto r = precision > 0 ? std::to_chars(buf, buf + sizeof buf, std::fabs(v),
                                           std::chars_format::scientific, precision - 1)
                           : std::to_chars(buf, buf + sizeof buf, std::fabs(v),
                                           std::chars_format::scientific);
    std::string_view s(buf, size_t(r.ptr - buf));
    size_t e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.') n.d += c;
    std::string_view ex = s.substr(e + 1);
    // from_chars does not accept a leading plus sign, which to_chars writes for exponents of zero
    // and above.
    if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
    int exp = 0;
    std::from_chars(ex.data(), ex.data() + ex.size(), exp);
    // Scientific text has one digit before the point and Digits has none, hence the extra one:
    // 12.5 is "1.25e+01", giving "125" and scale 2.
    n.scale = exp + 1;
    TrimZeros(n);
    return n;
}

// Keeps `pos` digits, rounding half away from zero; a result of zero loses
// its sign.
void RoundNumber(Digits& n, int pos) {
    int len = int(n.d.size());
    int i = 0;
    while (i < pos && i < len) ++i;
    // Nines before the cut are dropped as the carry passes through them. If all go, the number
    // becomes a single 1 one place higher: 0.996 kept to two digits turns "996" with scale 0 into
    // "1" with scale 1.
    if (i == pos && i < len && n.d[size_t(i)] >= '5') {
        while (i > 0 && n.d[size_t(i - 1)] == '9') --i;
        if (i > 0) {
            ++n.d[size_t(i - 1)];
        } else {
            ++n.scale;
            n.d[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && n.d[size_t(i - 1)] == '0') --i;
    }
    if (i == 0) {
        n.scale = 0;
        n.negative = false;
    }
    n.d.resize(size_t(i));
}

// Reads digits from the front and yields '0' once they run out, which restores the trailing zeros
// that Digits drops. It holds a reference, so the Digits must outlive it.
struct Cursor {
    const std::string& d;
    size_t i = 0;
    char Next() { return i < d.size() ? d[i++] : '0'; }
    bool More() const { return i < d.size(); }
};

void AppendExponent(std::string& out, int value, char expChar, int minDigits, const Culture& c) {
    out += expChar;
    if (value < 0) {
        out += c.NegativeSign();
        value = -value;
    } else {
        out += c.PositiveSign();
    }
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    for (int k = int(r.ptr - buf); k < minDigits; ++k) out += '0';
    out.append(buf, r.ptr);
}

// Expects n already rounded to `decimals` places, since digits beyond them are simply not written.
void AppendFixed(std::string& out, const Digits& n, int decimals, bool group, const Culture& c) {
    Cursor cur{n.d};
    int digPos = n.scale;
    if (digPos > 0) {
        std::string intPart;
        for (int k = 0; k < digPos; ++k) intPart += cur.Next();
        if (group) {
            // The first group takes what is left over from threes: seven digits split as 1, 3 and
            // 3. A remainder of zero becomes a full group, or the text would start with a
            // separator.
            size_t first = intPart.size() % 3;
            if (first == 0) first = 3;
            out.append(intPart, 0, first);
            for (size_t k = first; k < intPart.size(); k += 3) {
                out += c.GroupSeparator();
                out.append(intPart, k, 3);
            }
        } else {
            out += intPart;
        }
    } else {
        out += '0';
    }
    if (decimals > 0) {
        out += c.DecimalSeparator();
        // A negative scale stands for zeros between the point and the first digit. 0.001 has scale
        // -2, so four decimals give two zeros, then "1", then a padding zero.
        if (digPos < 0) {
            int zeros = std::min(-digPos, decimals);
            out.append(size_t(zeros), '0');
            decimals -= zeros;
        }
        while (decimals-- > 0) out += cur.Next();
    }
}

void AppendGeneral(std::string& out, const Digits& n, int maxDigits, char expChar,
                   const Culture& c) {
    Cursor cur{n.d};
    int digPos = n.scale;
    bool scientific = false;
    // With 15 digits, 1E+15 has scale 16 and takes the exponent form, while 0.0001 has scale -3
    // and is still written out. In exponent form one digit goes before the point.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    if (digPos > 0) {
        do out += cur.Next();
        while (--digPos > 0);
    } else {
        out += '0';
    }
    if (cur.More() || digPos < 0) {
        out += c.DecimalSeparator();
        for (; digPos < 0; ++digPos) out += '0';
        while (cur.More()) out += cur.Next();
    }
    if (scientific) AppendExponent(out, n.scale - 1, expChar, 2, c);
}

void AppendScientific(std::string& out, const Digits& n, int digits, char expChar,
                      const Culture& c) {
    Cursor cur{n.d};
    out += cur.Next();
    if (digits != 1) out += c.DecimalSeparator();
    while (--digits > 0) out += cur.Next();
    // Zero has scale 0, which would otherwise give an exponent of -1.
    AppendExponent(out, n.d.empty() ? 0 : n.scale - 1, expChar, 3, c);
}

struct FormatSpecifier {
    char letter = 'G';
    int precision = -1;  // -1: none given
    bool standard = true;
};

// Accepts one letter and up to two digits, so precision stays within 0 to 99. "F" leaves it at -1
// and "F0" sets 0, which callers tell apart. A rejected format leaves the letter at 'G'.
FormatSpecifier ParseFormatSpecifier(std::string_view f) {
    FormatSpecifier s;
    if (f.empty()) return s;
    char l = f[0];
    bool letter = (l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z');
    if (!letter || f.size() > 3) {
        s.standard = false;
        return s;
    }
    int p = 0;
    for (char ch : f.substr(1)) {
        if (ch < '0' || ch > '9') {
            s.standard = false;
            return s;
        }
        p = p * 10 + (ch - '0');
    }
    s.letter = l;
    s.precision = f.size() > 1 ? p : -1;
    return s;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// F, N, P, E and G laid out from digits; `convert` makes the digits for a
// given number of significant digits (floating point) or ignores it.
template <class Convert>
bool FormatFromDigits(std::string& out, FormatSpecifier s, int defaultDigits, Convert convert,
                      const Culture& c) {
    char u = Upper(s.letter);
    switch (u) {
        case 'F':
        case 'N': {
            int decimals = s.precision < 0 ? 2 : s.precision;
            Digits n = convert(0);
            // The scale counts the integer digits, so this position keeps those plus the decimals:
            // 1234.567 with two decimals keeps six digits and gives 1234.57.
            RoundNumber(n, n.scale + decimals);
            if (n.negative) out += c.NegativeSign();
            AppendFixed(out, n, decimals, u == 'N', c);
            return true;
        }
        case 'P': {
            int decimals = s.precision < 0 ? 2 : s.precision;
            Digits n = convert(0);
            // Multiplying by 100 only moves the point, so no digits change: 0.1234 becomes 12.34.
            if (!n.d.empty()) n.scale += 2;
            RoundNumber(n, n.scale + decimals);
            if (n.negative) out += c.NegativeSign();
            AppendFixed(out, n, decimals, true, c);
            out += ' ';
            out += c.PercentSymbol();
            return true;
        }
        case 'E': {
            // The precision counts digits after the point; the one before it is added here.
            int digits = (s.precision < 0 ? 6 : s.precision) + 1;
            Digits n = convert(digits);
            RoundNumber(n, digits);
            if (n.negative) out += c.NegativeSign();
            AppendScientific(out, n, digits, s.letter == 'e' ? 'e' : 'E', c);
            return true;
        }
        case 'G': {
            // "G0" means the same as "G". The digit count also sets where AppendGeneral switches
            // to the exponent form.
            int digits = s.precision < 1 ? defaultDigits : s.precision;
            Digits n = convert(digits);
            RoundNumber(n, digits);
            if (n.negative) out += c.NegativeSign();
            AppendGeneral(out, n, digits, s.letter == 'g' ? 'e' : 'E', c);
            return true;
        }
        default:
            return false;
    }
}

template <class F>
std::string FormatFloating(F v, std::string_view format, const Culture& c, int basePrecision,
                           int extendedPrecision) {
    if (std::isnan(v)) return c.NaNSymbol();
    if (std::isinf(v)) return v > 0 ? c.PositiveInfinitySymbol() : c.NegativeInfinitySymbol();
    FormatSpecifier s = ParseFormatSpecifier(format);
    char u = Upper(s.letter);
    if (!s.standard || (u != 'F' && u != 'N' && u != 'P' && u != 'E' && u != 'G'))
        s = FormatSpecifier{};  // unsupported: the default text
    // The platform keeps base precision unless G or E asks for more digits.
    auto convert = [&](int wanted) {
        // For double, E14 wants 15 digits and stays at the base precision, while E15 wants 16 and
        // is converted with 17. F, N and P pass 0 and keep the base.
        int precision = basePrecision;
        if (u == 'G' && s.precision > basePrecision) precision = extendedPrecision;
        if (u == 'E' && wanted > basePrecision) precision = extendedPrecision;
        return FromFloating(v, precision);
    };
    std::string out;
    FormatFromDigits(out, s, basePrecision, convert, c);
    return out;
}

std::string FormatInteger(uint64_t mag, bool negative, uint64_t raw, std::string_view format,
                          const Culture& c, int bytes) {
    FormatSpecifier s = ParseFormatSpecifier(format);
    if (!s.standard) s = FormatSpecifier{};
    char u = Upper(s.letter);
    std::string out;
    if (u == 'X') {
        // Sign extension is masked off, so an 8-bit -1 prints as FF rather than sixteen digits.
        // Eight bytes are taken apart because shifting a 64-bit value by 64 is undefined.
        uint64_t bits = bytes >= 8 ? raw : (raw & ((uint64_t(1) << (8 * bytes)) - 1));
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
        for (char* p = buf; p != r.ptr; ++p)
            if (s.letter == 'X') *p = Upper(*p);
        for (int k = int(r.ptr - buf); k < s.precision; ++k) out += '0';
        out.append(buf, r.ptr);
        return out;
    }
    // Letters not laid out from digits end up here as plain decimal text. Only D pads, and the
    // sign is not counted: D5 of -42 is "-00042".
    if (u == 'D' || (u == 'G' && s.precision < 1) ||
        (u != 'F' && u != 'N' && u != 'P' && u != 'E' && u != 'G')) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, mag);
        if (negative) out += c.NegativeSign();
        if (u == 'D')
            for (int k = int(r.ptr - buf); k < s.precision; ++k) out += '0';
        out.append(buf, r.ptr);
        return out;
    }
    auto convert = [&](int) { return FromMagnitude(mag, negative); };
    FormatFromDigits(out, s, 20, convert, c);
    return out;
}

}  // namespace

std::string FormatDouble(double v, std::string_view format, const Culture& c) {
    return FormatFloating(v, format, c, 15, 17);
}

std::string FormatSingle(float v, std::string_view format, const Culture& c) {
    return FormatFloating(v, format, c, 7, 9);
}

std::string FormatInt64(int64_t v, std::string_view format, const Culture& c, int bytes) {
    // Negating the lowest int64_t would overflow, so one is added before the negation and again
    // afterwards in unsigned arithmetic.
    uint64_t mag = v < 0 ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
    return FormatInteger(mag, v < 0, uint64_t(v), format, c, bytes);
}

std::string FormatUInt64(uint64_t v, std::string_view format, const Culture& c, int bytes) {
    return FormatInteger(v, false, v, format, c, bytes);
}

std::string InvariantToString(double v) {
    return FormatDouble(v, {}, Culture::Invariant());
}
std::string InvariantToString(float v) {
    return FormatSingle(v, {}, Culture::Invariant());
}

namespace {
template <class F>
std::string RoundTrip(F v, int minDigits) {
    const Culture& c = Culture::Invariant();
    if (std::isnan(v)) return c.NaNSymbol();
    if (std::isinf(v)) return v > 0 ? c.PositiveInfinitySymbol() : c.NegativeInfinitySymbol();
    Digits n = FromFloating(v, 0);
    std::string out;
    // Nothing is rounded here, so the sign of negative zero has to be dropped by this test.
    if (n.negative && !n.d.empty()) out += c.NegativeSign();
    // The limit grows with the digits, so the 16-digit integer 1234567890123456 is written in
    // full, while 1E+20 exceeds the minimum of 15 and keeps its exponent.
    AppendGeneral(out, n, std::max(minDigits, int(n.d.size())), 'E', c);
    return out;
}
}  // namespace

std::string InvariantToStringRoundTrip(double v) {
    return RoundTrip(v, 15);
}
std::string InvariantToStringRoundTrip(float v) {
    return RoundTrip(v, 7);
}

}  // namespace rt
