#pragma once
// Whether a font can show a text, with a fallback to the engine's built-in
// font ("Arial.ttf", DejaVu Sans here) when it cannot.

#include <memory>
#include <string_view>

namespace engine {
class Font;
}

namespace Quorvane::Utility {

struct FontUtility {
    // The built-in font, loaded when first asked for; a set font replaces it
    // and setting none goes back to the built-in one.
    static std::shared_ptr<engine::Font> DefaultFont();
    static void SetDefaultFont(std::shared_ptr<engine::Font> font);

    // Tab, line feed, carriage return, delete, no-break space and the right
    // single quotation mark always count as present. A missing font has
    // nothing else.
    static bool FontHasCharacter(const engine::Font* font, char16_t character);
    // The font itself when it has every UTF-16 unit of the text (surrogate
    // units are not asked); otherwise a warning names the first missing
    // character and the default font is returned.
    static std::shared_ptr<engine::Font> ValidateText(std::shared_ptr<engine::Font> font,
                                                      std::string_view text);
};

}  // namespace Quorvane::Utility
