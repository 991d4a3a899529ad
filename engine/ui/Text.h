#pragma once
// Text drawn inside its rectangle with SDL2_ttf: font by name ("Arial.ttf"
// is the built-in DejaVu Sans), size in canvas units, alignment in the
// rectangle, wrapping at its width or running over it.

#include <memory>
#include <string>

#include "engine/render/TextMesh.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Font;

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
public:
    std::string text;
    std::string fontName = "Arial.ttf";
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    const std::string& GetText() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
    void SetFontSize(int s) { fontSize = s; }
    TextAnchor Alignment() const { return alignment; }
    void SetAlignment(TextAnchor a) { alignment = a; }

    // The font behind fontName; the built-in one when the name is unknown.
    std::shared_ptr<engine::Font> Font() const;
    // Whether the font can show a character.
    bool HasCharacter(char32_t codePoint) const;

    void DrawGraphic(UiDrawContext& ctx) override;
};

}  // namespace engine
