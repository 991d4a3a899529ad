#pragma once
// UTF-8 is the text form everywhere; these helpers serve the algorithms that
// are defined on UTF-16 code units. Malformed input never throws: an invalid
// UTF-8 sequence (each maximal ill-formed subpart) and a lone UTF-16
// surrogate both become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF
// are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the code point starting at utf8[pos] and advances pos past it
// (U+FFFD for an ill-formed subpart). pos must be below utf8.size().
char32_t DecodeUtf8(std::string_view utf8, size_t& pos);
// The number of UTF-16 code units the text takes (the platform's length).
size_t Utf16Length(std::string_view utf8);

// Equal when only the case of ASCII letters differs (culture-free, as for
// keywords such as "true" or "NaN").
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace rt
