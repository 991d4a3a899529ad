/*
 * Decides whether a font can show a text and supplies a shared default font when it cannot.
 * ValidateText walks the text's UTF-16 units through FontHasCharacter and stops at the first one
 * missing. The default font is process-wide state, and its getter and setter take the same mutex.
 */
#include "sdk/core/Text/FontUtility.h"

#include <mutex>
#include <string>

#include "engine/render/Font.h"
#include "runtime/core/Utf.h"
#include "sdk/core/Log.h"

namespace Quorvane::Utility {

namespace {
std::mutex mutex;
std::shared_ptr<engine::Font> defaultFont;
}  // namespace

std::shared_ptr<engine::Font> FontUtility::DefaultFont() {
    std::lock_guard lock(mutex);
    // Loading under the lock makes simultaneous first callers wait for one load. A null result is
    // not remembered: the next call loads again.
    if (!defaultFont) defaultFont = engine::Font::Load(engine::Font::kBuiltinName);
    return defaultFont;
}

void FontUtility::SetDefaultFont(std::shared_ptr<engine::Font> font) {
    std::lock_guard lock(mutex);
    defaultFont = std::move(font);
}

bool FontUtility::FontHasCharacter(const engine::Font* font, char16_t c) {
    switch (c) {
        case 9: case 10: case 13: case 127: case 160: case 8217:
            return true;
        default:
            return font && font->HasCharacter(char32_t(c));
    }
}

std::shared_ptr<engine::Font> FontUtility::ValidateText(std::shared_ptr<engine::Font> font,
                                                        std::string_view text) {
    const std::u16string units = rt::Utf8ToUtf16(text);
    for (char16_t u : units) {
        // A lone unit of a pair is no character to look up, so text beyond U+FFFF never causes the
        // fallback.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        if (FontHasCharacter(font.get(), u)) continue;
        Log::WarningFormat("Unsupported character {0} ({1}) in text \"{2}\"", u, int32_t(u),
                           std::string(text));
        return DefaultFont();
    }
    return font;
}

}  // namespace Quorvane::Utility
