/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 is the single reader
 * of UTF-8: Utf8ToUtf16 and Utf16Length both loop over it, so they agree on how malformed bytes
 * are counted. AppendUtf8 is the matching writer, and Utf16ToUtf8 feeds it after joining surrogate
 * pairs. No state is kept between calls.
 */
#include "runtime/core/Utf.h"

namespace rt {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
inline bool IsCont(unsigned char b) {
    return (b & 0xC0) == 0x80;
}
}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

char32_t DecodeUtf8(std::string_view s, size_t& pos) {
    // The first byte is consumed even when it is invalid, which guarantees that the loops calling
    // this function make progress.
    auto b0 = static_cast<unsigned char>(s[pos++]);
    if (b0 < 0x80) return b0;
    int len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Bytes outside the three lead ranges (80 to C1 and F5 to FF) cannot start a well-formed
    // sequence and are replaced one by one.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 1; i < len; ++i) {
        if (pos >= s.size()) return kReplacement;
        auto b = static_cast<unsigned char>(s[pos]);
        // A byte that does not fit is left unread, so it starts the next decode: E2 41 gives
        // U+FFFD and then "A".
        if (i == 1 ? (b < lo || b > hi) : !IsCont(b)) return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for the whole result, since a code point takes no more UTF-16 units than UTF-8 bytes.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600, giving the pair D83D DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD here
    }
    return out;
}

size_t Utf16Length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) n += DecodeUtf8(s, i) >= 0x10000 ? 2 : 1;
    return n;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // ASCII folding keeps the length, so differing sizes settle the answer.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace rt
