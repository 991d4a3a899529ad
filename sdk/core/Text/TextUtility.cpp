/*
 * Changes the case of UTF-8 text by culture and detects right-to-left characters. ToCase picks the
 * conversion; the work itself is done by ICU on UTF-16 strings, with LocaleOf turning a culture
 * into an ICU locale. Sentence case is built here piece by piece, since each piece needs its own
 * capital. The direction checks join surrogate pairs into code points and search one sorted range
 * table. The code keeps no changing state between calls.
 */
#include "sdk/core/Text/TextUtility.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "runtime/core/Exceptions.h"
#include "runtime/core/Utf.h"
#include "runtime/format/Culture.h"
#include "sdk/core/Exceptions.h"

namespace Quorvane::Utility {

namespace {

// Falls back from a null culture to the current one, and from none or the invariant one to ICU's
// root locale, whose casing rules belong to no language. Culture names use hyphens and ICU names
// underscores, so "tr-TR" becomes "tr_TR".
icu::Locale LocaleOf(const TextUtility::CulturePtr& culture) {
    std::shared_ptr<const rt::Culture> c = culture ? culture : rt::Culture::Current();
    if (!c || c->IsInvariant()) return icu::Locale::getRoot();
    std::string name = c->Name();
    std::replace(name.begin(), name.end(), '-', '_');
    return icu::Locale(name.c_str());
}

std::string ToUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString FromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string Upper(std::string_view text, const icu::Locale& locale) {
    icu::UnicodeString s = FromUtf8(text);
    return ToUtf8(s.toUpper(locale));
}

std::string Lower(std::string_view text, const icu::Locale& locale) {
    icu::UnicodeString s = FromUtf8(text);
    return ToUtf8(s.toLower(locale));
}

bool IsWhite(char32_t c) {
    return u_isUWhiteSpace(UChar32(c));
}

// Cuts white space by whole code points, so a multi-byte space goes entirely or not at all. The
// result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t at = begin;
        if (!IsWhite(rt::DecodeUtf8(text, at))) break;
        begin = at;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For a final U+3000, stored as E3 80
    // 80, start moves back two bytes to E3 before decoding; begin stops it from running past the
    // front.
    while (end > begin) {
        // Step back to the start of the last code point.
        size_t start = end - 1;
        while (start > begin && (uint8_t(text[start]) & 0xC0) == 0x80) --start;
        size_t at = start;
        if (!IsWhite(rt::DecodeUtf8(text, at))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// The strong right-to-left ranges, inclusive, in ascending order.
constexpr std::array<std::pair<char32_t, char32_t>, 66> kRightToLeft = {{
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},
    {0x05D0, 0x05EA},   {0x05F0, 0x05F4},   {0x0608, 0x0608},   {0x060B, 0x060B},
    {0x060D, 0x060D},   {0x061B, 0x061B},   {0x061E, 0x064A},   {0x066D, 0x066F},
    {0x0671, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06EF},   {0x06FA, 0x070D},
    {0x0710, 0x0710},   {0x0712, 0x072F},   {0x074D, 0x07A5},   {0x07B1, 0x07B1},
    {0x07C0, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x07FA},   {0x0800, 0x0815},
    {0x081A, 0x081A},   {0x0824, 0x0824},   {0x0828, 0x0828},   {0x0830, 0x083E},
    {0x0840, 0x0858},   {0x085E, 0x085E},   {0x200F, 0x200F},   {0xFB1D, 0xFB1D},
    {0xFB1F, 0xFB28},   {0xFB2A, 0xFB36},   {0xFB38, 0xFB3C},   {0xFB3E, 0xFB3E},
    {0xFB40, 0xFB41},   {0xFB43, 0xFB44},   {0xFB46, 0xFBC1},   {0xFBD3, 0xFD3D},
    {0xFD50, 0xFD8F},   {0xFD92, 0xFDC7},   {0xFDF0, 0xFDFC},   {0xFE70, 0xFE74},
    {0xFE76, 0xFEFC},   {0x10800, 0x10805}, {0x10808, 0x10808}, {0x1080A, 0x10835},
    {0x10837, 0x10838}, {0x1083C, 0x1083C}, {0x1083F, 0x10855}, {0x10857, 0x1085F},
    {0x10900, 0x1091B}, {0x10920, 0x10939}, {0x1093F, 0x1093F}, {0x10A00, 0x10A00},
    {0x10A10, 0x10A13}, {0x10A15, 0x10A17}, {0x10A19, 0x10A33}, {0x10A40, 0x10A47},
    {0x10A50, 0x10A58}, {0x10A60, 0x10A7F}, {0x10B00, 0x10B35}, {0x10B40, 0x10B55},
    {0x10B58, 0x10B72}, {0x10B78, 0x10B7F},
}};

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes each unit in hexadecimal without padding, separated by spaces: 0x0041 then 0xD83D gives
// "41 D83D". Digits come out lowest first, so they are buffered and popped in reverse. Four places
// are enough for 16 bits, and the do loop still writes "0" for a zero unit.
std::string HexDump(std::u16string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i) out += ' ';
        char buf[4];
        int n = 0;
        unsigned v = text[i];
        do {
            buf[n++] = kDigits[v & 0xF];
            v >>= 4;
        } while (v);
        while (n) out += buf[--n];
    }
    return out;
}

}  // namespace

std::string TextUtility::ToCase(std::string_view text, TextCaseFormat format, CulturePtr culture) {
    switch (format) {
        case TextCaseFormat::Raw:
            return std::string(text);
        case TextCaseFormat::UpperCase:
            return Upper(text, LocaleOf(culture));
        case TextCaseFormat::LowerCase:
            return Lower(text, LocaleOf(culture));
        case TextCaseFormat::SentenceCase:
            return ToSentenceCase(text, ".", std::move(culture));
        case TextCaseFormat::TitleCase:
            return ToTitleCase(text, std::move(culture));
    }
    // Reached only by a number cast to the enum that matches no case, since each case above
    // returns.
    throw rt::ArgumentOutOfRangeException("format", std::to_string(int32_t(format)),
                                          "Unsupported TextCaseFormat");
}

// Trims the text, cuts it at each delimiter, and gives each piece a capital first character and a
// lower-case rest. With ".", " hello WORLD. next ONE. " is trimmed, then cut into "hello WORLD", "
// next ONE" and an empty end, giving "Hello world. Next one.".
std::string TextUtility::ToSentenceCase(std::string_view text, std::string_view delimiter,
                                        CulturePtr culture) {
    if (text.empty()) return {};
    std::string_view trimmed = Trim(text);
    if (trimmed.empty()) return {};
    const icu::Locale locale = LocaleOf(culture);
    std::string out;
    // Leading white space inside a piece is kept, so the gap after a full stop survives. A piece
    // of white space only adds nothing, while its delimiter is still written: "a. .b" becomes
    // "A..B".
    auto addPiece = [&](std::string_view piece) {
        size_t at = 0;
        while (at < piece.size()) {
            size_t next = at;
            if (!IsWhite(rt::DecodeUtf8(piece, next))) break;
            at = next;
        }
        if (at == piece.size()) return;  // white space only
        out += piece.substr(0, at);
        size_t firstEnd = at;
        // Decoded only to move firstEnd past the whole first code point; cutting after one byte
        // would split a letter such as "é".
        rt::DecodeUtf8(piece, firstEnd);
        out += Upper(piece.substr(at, firstEnd - at), locale);
        out += Lower(piece.substr(firstEnd), locale);
    };
    // An empty delimiter would be found at start each time without advancing, and the loop below
    // would never end. The whole text counts as one sentence instead.
    if (delimiter.empty()) {
        addPiece(trimmed);
        return out;
    }
    const bool endsWithDelimiter = trimmed.ends_with(delimiter);
    size_t start = 0;
    for (;;) {
        size_t hit = trimmed.find(delimiter, start);
        bool last = hit == std::string_view::npos;
        std::string_view piece = trimmed.substr(start, last ? std::string_view::npos : hit - start);
        if (last) {
            // A text ending with the delimiter leaves an empty last piece.
            if (!endsWithDelimiter) addPiece(piece);
            break;
        }
        addPiece(piece);
        out += delimiter;
        start = hit + delimiter.size();
    }
    return out;
}

std::string TextUtility::ToTitleCase(std::string_view text, CulturePtr culture) {
    icu::UnicodeString s = FromUtf8(text);
    s.toLower(LocaleOf(culture));
    // With a null iterator ICU opens its own word breaker for the locale. Lowering first and then
    // titling turns "HELLO wORLD" into "Hello World".
    s.toTitle(nullptr, LocaleOf(nullptr));
    return ToUtf8(s);
}

std::string TextUtility::GetNonWrappedVisualStringFromBdiString(std::string_view text, bool,
                                                                TextCaseFormat format,
                                                                CulturePtr culture) {
    return ToCase(text, format, std::move(culture));
}

bool TextUtility::IsRightToLeftCodePoint(char32_t cp) {
    // upper_bound finds the first range that starts after cp, so only the range before it can hold
    // cp. U+05D5 lands on 05F0 and steps back to 05D0-05EA, a hit; U+05EB steps back to the same
    // range but lies past its end. This needs the table ascending and without overlaps.
    auto it = std::upper_bound(kRightToLeft.begin(), kRightToLeft.end(), cp,
                               [](char32_t v, const auto& range) { return v < range.first; });
    if (it == kRightToLeft.begin()) return false;
    --it;
    return cp <= it->second;
}

bool TextUtility::IsAnyCharacterRightToLeft(std::string_view text) {
    // The converted string is a temporary that lives until the call returns, so the view into it
    // stays valid throughout.
    return IsAnyCharacterRightToLeft(std::u16string_view(rt::Utf8ToUtf16(text)));
}

bool TextUtility::IsAnyCharacterRightToLeft(std::u16string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        char16_t u = text[i];
        char32_t cp = u;
        size_t step = 1;
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // Each half carries ten bits. D802 DD00 gives 0x10000 + (2 << 10) + 0x100 = 0x10900,
            // which is in the table.
            cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            step = 2;
        } else if (IsHigh(u) || IsLow(u)) {
            const char* failure = IsHigh(u) ? "A high surrogate is not followed by a low surrogate."
                                            : "A low surrogate has no high surrogate before it.";
            Exceptions::Throw(rt::Exception(
                "Exception in Right-To-Left text validation.\nOriginal string:\n" +
                rt::Utf16ToUtf8(text) + "\nHex string dump:\n" + HexDump(text) +
                "\nInner exception:\n" + failure));
            return false;
        }
        // The scan ends at the first match, so an unpaired surrogate after a right-to-left
        // character is not reported.
        if (IsRightToLeftCodePoint(cp)) return true;
        i += step;
    }
    return false;
}

// Unlike the scan above, this reports no broken pairs. A position on the low half, or on an
// unpaired half, looks up the surrogate value itself, which no table range contains, so the answer
// is false.
bool TextUtility::IsCharacterRAndAlCat(std::u16string_view text, size_t position) {
    if (text.empty() || position >= text.size()) return false;
    char32_t cp = text[position];
    if (IsHigh(text[position]) && position + 1 < text.size() && IsLow(text[position + 1]))
        cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[position + 1]) - 0xDC00);
    return IsRightToLeftCodePoint(cp);
}

// The position counts UTF-16 units, not bytes of the given text: in "éa" the "a" is at 1, although
// it is the third byte.
bool TextUtility::IsCharacterRAndAlCat(std::string_view text, size_t position) {
    return IsCharacterRAndAlCat(std::u16string_view(rt::Utf8ToUtf16(text)), position);
}

}  // namespace Quorvane::Utility
