#pragma once
// Text placed in the world and drawn by the cameras like a sprite. One line
// is characterSize * fontSize / 10 world units tall.

#include <memory>
#include <string>

#include "engine/render/ColorUtil.h"
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"

namespace engine {

class Font;

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

class TextMesh : public Drawable {
public:
    std::string text;
    std::string fontName = "Arial.ttf";
    int fontSize = 13;
    float characterSize = 1;
    engine::Color color = engine::Color::White();
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;

    const std::string& Text() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
    engine::Color Color() const { return color; }
    void SetColor(engine::Color c) { color = c; }

    // The font behind fontName (the built-in one when unknown).
    std::shared_ptr<engine::Font> Font() const;
    // Height of one line in world units.
    float LineHeight() const;

    void Draw(RenderContext& context) override;
};

}  // namespace engine
