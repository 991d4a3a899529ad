#pragma once
// UTF-8 checks for the JSON reader and writer, over runtime/core's decoder.

#include <cstddef>
#include <string_view>

#include "runtime/core/Utf.h"

namespace Quorvane::Serialization::Json::Utf8 {

// Length of the well-formed character starting at p (1 to 4), or 0 when the
// bytes there are not valid UTF-8. *cp receives the code point.
inline size_t Decode(const char* p, const char* end, char32_t* cp) {
    if (static_cast<unsigned char>(*p) < 0x80) {
        *cp = char32_t(*p);
        return 1;
    }
    std::string_view s(p, size_t(end - p));
    size_t pos = 0;
    char32_t c = rt::DecodeUtf8(s, pos);
    if (c == 0xFFFD && s.substr(0, pos) != "\xEF\xBF\xBD") return 0;
    *cp = c;
    return pos;
}

// The platform's notion of white space (space separators, line and paragraph
// separators, and the ASCII and Latin-1 control spaces).
inline bool IsWhiteSpace(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace Quorvane::Serialization::Json::Utf8
