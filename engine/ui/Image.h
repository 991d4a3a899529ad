#pragma once
// A rectangle of colour, or a sprite stretched over the rectangle. A filled
// image shows only part of itself: a horizontal or vertical strip, or a
// radial sweep, of fillAmount.

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    engine::Sprite* sprite = nullptr;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;

    engine::Sprite* Sprite() const { return sprite; }
    void SetSprite(engine::Sprite* s) { sprite = s; }
    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }

    void DrawGraphic(UiDrawContext& ctx) override;

    // The filled part as a polygon of normalised rectangle points (0..1),
    // a fan around the first point for radial fills; empty when nothing shows.
    std::vector<glm::vec2> FillPolygon() const;
};

}  // namespace engine
