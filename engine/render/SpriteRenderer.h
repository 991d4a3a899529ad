/*
 * Declares the drawable component that pairs a shared sprite with its own tint and mirroring.
 */
#pragma once

#include <memory>

#include "engine/render/ColorUtil.h"
#include "engine/render/Drawable.h"
#include "engine/render/Sprite.h"

namespace engine {

// Draws a sprite at its object's transform, tinted, optionally mirrored.
class SpriteRenderer : public Drawable {
public:
    // Not owned, and may be null. Types carry the engine:: prefix because methods below reuse the
    // names Sprite and Color.
    engine::Sprite* sprite = nullptr;
    engine::Color color = engine::Color::White();
    bool flipX = false;
    bool flipY = false;

    engine::Sprite* Sprite() const { return sprite; }
    void SetSprite(engine::Sprite* s) { sprite = s; }
    engine::Color Color() const { return color; }
    void SetColor(engine::Color c) { color = c; }

    void Draw(RenderContext& context) override;
};

}  // namespace engine
