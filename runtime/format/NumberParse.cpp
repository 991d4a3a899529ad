/*
 * Converts text to integers and doubles through std::from_chars, so the C locale has no say.
 * Integers pass through ParseInteger, which checks sign and range itself. Doubles are first
 * rebuilt as a clean ASCII string, by ScanPlain for the strict form or by the culture-aware
 * parser, which drops grouping, currency and culture signs on the way. Both then meet in
 * ParseClean, so overflow and underflow come out the same whichever way the text arrived. No state
 * is kept between calls.
 */
#include "runtime/format/NumberParse.h"
#include "runtime/core/Utf.h"

#include <charconv>
#include <limits>
#include <string>

namespace rt {

namespace {

bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// ASCII digits only; the digits of other scripts end a number just as a letter does.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty prefix never matches. The digit loop of TryParseNumberAny relies on this: an empty
// group separator would otherwise match and move on by zero bytes forever.
bool StartsWith(std::string_view s, std::string_view p) {
    return !p.empty() && s.substr(0, p.size()) == p;
}
// The length test must come before the subtraction, which would wrap around when s is the shorter
// one.
bool EndsWith(std::string_view s, std::string_view p) {
    return !p.empty() && s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// `clean` is "[-]digits[.digits][e[-]digits]", already validated. from_chars
// reports both overflow and underflow as out of range: tell them apart by the
// decimal exponent of the leading digit.
bool ParseClean(std::string_view clean, double& value) {
    double v = 0;
    auto r =
        std::from_chars(clean.data(), clean.data() + clean.size(), v, std::chars_format::general);
    // Success needs the whole string consumed, not just a valid start.
    if (r.ec == std::errc() && r.ptr == clean.data() + clean.size()) {
        value = v;
        return true;
    }
    if (r.ec != std::errc::result_out_of_range) {
        value = 0;
        return false;
    }
    bool negative = !clean.empty() && clean[0] == '-';
    size_t i = negative ? 1 : 0;
    long magnitude = 0;
    bool seenDigit = false, pastPoint = false;
    long intDigits = 0, leadingFracZeros = 0;
    for (; i < clean.size() && clean[i] != 'e' && clean[i] != 'E'; ++i) {
        char c = clean[i];
        if (c == '.') {
            pastPoint = true;
            continue;
        }
        // Zeros before the first significant digit do not count as integer digits, but those after
        // the point push the leading digit further down, so they are counted apart.
        if (!seenDigit && c == '0') {
            if (pastPoint) ++leadingFracZeros;
            continue;
        }
        seenDigit = true;
        if (!pastPoint) ++intDigits;
    }
    long exp = 0;
    if (i < clean.size()) {
        ++i;
        bool expNeg = i < clean.size() && clean[i] == '-';
        if (expNeg || (i < clean.size() && clean[i] == '+')) ++i;
        // The clamp keeps a very long exponent from overflowing; the sign of the result is all
        // that matters below.
        for (; i < clean.size(); ++i) exp = std::min(exp * 10 + (clean[i] - '0'), 100000000L);
        if (expNeg) exp = -exp;
    }
    // Power of ten of the leading digit. "123e400" gives 2 + 400 = 402, an overflow; "0.001e-400"
    // has two leading zeros after the point and gives -3 - 400 = -403, an underflow.
    magnitude = (intDigits > 0 ? intDigits - 1 : -(leadingFracZeros + 1)) + exp;
    if (magnitude >= 0) {
        value = 0;
        return false;  // too large for a double
    }
    // Underflow succeeds and keeps the sign, so "-1e-400" reads as -0.0.
    value = negative ? -0.0 : 0.0;
    return true;
}

// Scans digits [. digits] [e [sign] digits] from s[i]; appends the clean form.
bool ScanPlain(std::string_view s, size_t& i, std::string& out) {
    size_t digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) out += s[i];
    if (i < s.size() && s[i] == '.') {
        out += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) out += s[i];
    }
    // At least one digit is needed on either side of the point, so "." alone fails while "5." and
    // ".5" pass.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        size_t expDigits = 0;
        for (; j < s.size() && IsDigit(s[j]); ++j, ++expDigits) exp += s[j];
        if (expDigits == 0) return false;
        out += exp;
        i = j;
    }
    return true;
}

// Strips the sign by hand and checks each character, since from_chars takes no plus sign and would
// stop quietly at trailing text. value stays 0 until a result is certain.
template <class T>
bool ParseInteger(std::string_view s, T& value) {
    value = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    if constexpr (std::is_signed_v<T>) {
        uint64_t mag = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), mag);
        if (r.ec != std::errc()) return false;
        // The negative range reaches one further: for int64_t the limit is 9223372036854775807, or
        // 9223372036854775808 after a minus sign.
        uint64_t limit = negative ? uint64_t(std::numeric_limits<T>::max()) + 1
                                  : uint64_t(std::numeric_limits<T>::max());
        if (mag > limit) return false;
        // Subtracting 1 before the cast and again after negation reaches the minimum without
        // overflow: 9223372036854775808 itself does not fit in int64_t, but one less does.
        value = negative ? T(-int64_t(mag - 1) - 1) : T(mag);
        if (negative && mag == 0) value = 0;
        return true;
    } else {
        T v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc()) return false;
        if (negative && v != 0) return false;
        value = v;
        return true;
    }
}

}  // namespace

std::string_view TrimNumberWhite(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

bool TryParseInt64(std::string_view text, int64_t& value) {
    return ParseInteger(text, value);
}
bool TryParseUInt64(std::string_view text, uint64_t& value) {
    return ParseInteger(text, value);
}

bool TryParseDouble(std::string_view s, double& value) {
    value = 0;
    if (s == "NaN") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "Infinity" || s == "+Infinity" || s == "-Infinity") {
        value = s[0] == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        return true;
    }
    std::string clean;
    size_t i = 0;
    // A plus sign is dropped rather than copied, because from_chars rejects it at the start of a
    // number.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') clean += '-';
        ++i;
    }
    // Text left over after the scan, white space included, makes the parse fail.
    if (!ScanPlain(s, i, clean) || i != s.size()) return false;
    return ParseClean(clean, value);
}

// Peels signs, brackets and currency off both ends, then rewrites what remains in the form
// ParseClean expects. The culture's NaN and infinity symbols are tried last, when that leaves no
// complete number.
bool TryParseNumberAny(std::string_view text, const Culture& c, double& value) {
    value = 0;
    std::string_view s = TrimNumberWhite(text);
    if (s.empty()) return false;

    bool negative = false, signSeen = false, parens = false, currencySeen = false;
    const std::string& neg = c.NegativeSign();
    const std::string& pos = c.PositiveSign();
    const std::string& cur = c.CurrencySymbol();
    const std::string& dec = c.DecimalSeparator();
    const std::string& grp = c.GroupSeparator();
    // Where the group separator is a no-break space, a plain space is taken too.
    bool spaceGroups = grp == "\xC2\xA0" || grp == "\xE2\x80\xAF";

    // Leading tokens, in any order.
    for (bool progress = true; progress && !s.empty();) {
        progress = false;
        // signSeen and currencySeen carry over into the trailing loop, so "-5-" or a currency
        // symbol at both ends leaves a token behind and fails.
        if (!parens && !signSeen && s[0] == '(') {
            parens = true;
            s.remove_prefix(1);
            progress = true;
        } else if (!signSeen && StartsWith(s, neg)) {
            signSeen = negative = true;
            s.remove_prefix(neg.size());
            progress = true;
        } else if (!signSeen && StartsWith(s, pos)) {
            signSeen = true;
            s.remove_prefix(pos.size());
            progress = true;
        } else if (!currencySeen && StartsWith(s, cur)) {
            currencySeen = true;
            s.remove_prefix(cur.size());
            progress = true;
        }
        // White space may stand between tokens, as in "- $ 5", so it is trimmed after each match
        // before the next is tried.
        if (progress) s = TrimNumberWhite(s);
    }

    // Trailing tokens, in any order.
    bool closed = false;
    for (bool progress = true; progress && !s.empty();) {
        progress = false;
        if (parens && !closed && s.back() == ')') {
            closed = true;
            s.remove_suffix(1);
            progress = true;
        } else if (!signSeen && EndsWith(s, neg)) {
            signSeen = negative = true;
            s.remove_suffix(neg.size());
            progress = true;
        } else if (!signSeen && EndsWith(s, pos)) {
            signSeen = true;
            s.remove_suffix(pos.size());
            progress = true;
        } else if (!currencySeen && EndsWith(s, cur)) {
            currencySeen = true;
            s.remove_suffix(cur.size());
            progress = true;
        }
        if (progress) s = TrimNumberWhite(s);
    }
    // An opening bracket without its closing one fails at once, before the symbols are tried.
    if (parens && !closed) return false;

    // Digits with grouping, the decimal separator, an exponent.
    std::string clean;
    // Brackets and a minus sign share one '-', so they never cancel out.
    if (negative || parens) clean += '-';
    size_t i = 0, digits = 0;
    // Separators are skipped once a digit has been seen, with no check of group sizes: "1,2,3"
    // reads as 123 where the comma groups.
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            clean += s[i++];
            ++digits;
        } else if (digits > 0 && StartsWith(s.substr(i), grp)) {
            i += grp.size();
        } else if (digits > 0 && spaceGroups && s[i] == ' ') {
            ++i;
        } else {
            break;
        }
    }
    // The culture's separator becomes '.': with "." for groups and "," for decimals, "1.234,5"
    // turns into "1234.5". Grouping is no longer accepted from here on.
    if (StartsWith(s.substr(i), dec)) {
        clean += '.';
        i += dec.size();
        for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) clean += s[i];
    }
    if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (StartsWith(s.substr(j), neg)) {
            exp += '-';
            j += neg.size();
        } else if (StartsWith(s.substr(j), pos)) {
            j += pos.size();
        }
        size_t expDigits = 0;
        for (; j < s.size() && IsDigit(s[j]); ++j, ++expDigits) exp += s[j];
        // Without exponent digits i stays on the 'e', so the length test below rejects the number.
        if (expDigits > 0) {
            clean += exp;
            i = j;
        }
    }
    if (digits > 0 && i == s.size()) return ParseClean(clean, value);

    // Starts again from the original text, since the loops above may have taken the minus sign off
    // a negative infinity symbol.
    std::string_view whole = TrimNumberWhite(text);
    if (rt::EqualsIgnoreCase(whole, c.NaNSymbol())) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (rt::EqualsIgnoreCase(whole, c.PositiveInfinitySymbol())) {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (rt::EqualsIgnoreCase(whole, c.NegativeInfinitySymbol())) {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

}  // namespace rt
