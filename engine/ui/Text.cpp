/*
 * Draws a string as an image fitted to the element's rectangle on screen. DrawGraphic works in
 * output pixels: it derives the font size from the transform, asks the renderer for a laid-out
 * image, places that by the alignment and draws it, clipped when vertical overflow is Truncate.
 */
#include "engine/ui/Text.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Transform.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

// Can still be null when the default font is missing too, so both callers here check it.
std::shared_ptr<engine::Font> Text::Font() const {
    auto f = engine::Font::Load(fontName);
    return f ? f : engine::Font::GetDefault();
}

bool Text::HasCharacter(char32_t codePoint) const {
    auto f = Font();
    return f && f->HasCharacter(codePoint);
}

void Text::DrawGraphic(UiDrawContext& ctx) {
    if (text.empty() || fontSize <= 0) return;
    engine::Color c = DrawColor(ctx);
    if (c.a <= 0) return;
    auto font = Font();
    if (!font) return;
    // Canvas units to pixels along the element's up axis.
    glm::mat4 m = ctx.worldToPixels * GetTransform().LocalToWorldMatrix();
    // The w of 0 leaves out translation, and the length ignores rotation. A font size of 14 at
    // scale 2 is laid out at 28 pixels.
    float scale = glm::length(glm::vec2(m * glm::vec4(0, 1, 0, 0)));
    if (scale <= 0) return;
    int px = std::clamp(int(std::lround(fontSize * scale)), 1, 512);

    glm::vec2 q[4];
    PixelCorners(ctx, q);
    // The upright box around the four corners. Pixel y runs downwards, so lo is the top left
    // whatever order the corners come in.
    glm::vec2 lo = q[0], hi = q[0];
    for (auto& p : q) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The anchors are numbered row by row, three to a row: 5 gives column 2 and row 1, the right
    // edge at middle height.
    int col = int(alignment) % 3, row = int(alignment) / 3;
    TextAlignment align = col == 0   ? TextAlignment::Left
                          : col == 1 ? TextAlignment::Center
                                     : TextAlignment::Right;
    // Overflow passes 0 as the width, so a wrapping box narrower than a pixel is raised to 1 to
    // stay distinct from it.
    int wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(1, int(hi.x - lo.x)) : 0;
    TextImage img = ctx.renderer.Text(*font, px, text, wrap, align);
    if (!img) return;
    float w = float(img.width), h = float(img.height);
    // In a box from 100 to 300, centred text 80 wide starts at (100 + 300 - 80) / 2 = 160.
    float x = col == 0 ? lo.x : col == 1 ? (lo.x + hi.x - w) * 0.5f : hi.x - w;
    float y = row == 0 ? lo.y : row == 1 ? (lo.y + hi.y - h) * 0.5f : hi.y - h;

    SDL_Renderer* r = ctx.renderer.Sdl();
    SDL_Rect previous;
    // The clip already set comes from the masks above this element. It is narrowed here, not
    // replaced, and put back after drawing.
    bool hadClip = SDL_RenderIsClipEnabled(r);
    SDL_RenderGetClipRect(r, &previous);
    if (verticalOverflow == VerticalWrapMode::Truncate) {
        // Lines beyond the rectangle are cut off at its edges.
        SDL_Rect box{int(std::floor(lo.x)) - 2, int(std::floor(lo.y)),
                     int(std::ceil(hi.x - lo.x)) + 4, int(std::ceil(hi.y - lo.y))};
        SDL_Rect clip = box;
        // No overlap with the masks means nothing would show; the clip has not been touched yet.
        if (hadClip && !SDL_IntersectRect(&previous, &box, &clip)) return;
        SDL_RenderSetClipRect(r, &clip);
    }
    ctx.renderer.DrawText(img, {std::round(x), std::round(y)}, c);
    if (verticalOverflow == VerticalWrapMode::Truncate)
        SDL_RenderSetClipRect(r, hadClip ? &previous : nullptr);
}

}  // namespace engine

namespace engine {

void RegisterText(rt::TypeRegistry& reg) {
    reg.Register<HorizontalWrapMode>("Engine.HorizontalWrapMode", "Engine")
        .Values({{"Wrap", 0}, {"Overflow", 1}});
    reg.Register<VerticalWrapMode>("Engine.VerticalWrapMode", "Engine")
        .Values({{"Truncate", 0}, {"Overflow", 1}});
    RegisterComponent<Text>("Engine.UI.Text", "Engine.UI")
        .Base<Graphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::fontName)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Method("SetText", &Text::SetText);
}

}  // namespace engine
