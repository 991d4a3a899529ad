#pragma once
// Helpers for showing localised text: case conversion by a named format,
// sentence case split at a delimiter, and right-to-left detection. Texts are
// UTF-8; the right-to-left checks also take UTF-16, the unit the positions
// and the error dump count in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rt {
class Culture;
}

namespace Quorvane::Utility {

enum class TextCaseFormat : int32_t {
    Raw = 0,
    UpperCase = 1,
    LowerCase = 2,
    SentenceCase = 3,
    TitleCase = 4
};

struct TextUtility {
    using CulturePtr = std::shared_ptr<const rt::Culture>;

    // A null culture means the current culture. Any other format value is an
    // ArgumentOutOfRangeException on "format".
    static std::string ToCase(std::string_view text, TextCaseFormat format,
                              CulturePtr culture = nullptr);
    static std::string ToSentenceCase(std::string_view text, std::string_view delimiter = ".",
                                      CulturePtr culture = nullptr);
    // Lower case in the given culture, then each word's first letter upper
    // case in the current culture.
    static std::string ToTitleCase(std::string_view text, CulturePtr culture = nullptr);
    // The text in the case format; the text is never reordered.
    static std::string GetNonWrappedVisualStringFromBdiString(std::string_view text,
                                                              bool rightToLeft,
                                                              TextCaseFormat format,
                                                              CulturePtr culture = nullptr);

    static bool IsAnyCharacterRightToLeft(std::string_view text);
    // An unpaired surrogate is reported through Exceptions::Throw; the
    // answer is then false.
    static bool IsAnyCharacterRightToLeft(std::u16string_view text);
    // The code point at a UTF-16 position (joining a surrogate pair); false
    // for a position outside the text.
    static bool IsCharacterRAndAlCat(std::u16string_view text, size_t position);
    static bool IsCharacterRAndAlCat(std::string_view text, size_t position);
    // Whether the code point is of the strong right-to-left classes (R, AL)
    // in the blocks up to U+10B7F.
    static bool IsRightToLeftCodePoint(char32_t codePoint);
};

}  // namespace Quorvane::Utility
