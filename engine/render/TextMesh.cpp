/*
 * Draws world text as one textured quad and registers the component and its anchor enum. Draw()
 * works out how tall a line appears in pixels, has the renderer rasterise the text at about that
 * size, then scales the image back to world units, so text stays sharp while its world size
 * depends only on the font fields and the transform.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"
#include "engine/render/Font.h"
#include "engine/render/RegisterTypes.h"

namespace engine {

std::shared_ptr<engine::Font> TextMesh::Font() const {
    auto f = engine::Font::Load(fontName);
    return f ? f : engine::Font::GetDefault();
}

float TextMesh::LineHeight() const {
    return characterSize * float(std::max(fontSize, 0)) * 0.1f;
}

void TextMesh::Draw(RenderContext& ctx) {
    if (text.empty() || fontSize <= 0) return;
    auto font = Font();
    glm::mat4 model = GetTransform().LocalToWorldMatrix();
    // Rasterise near the size it shows at, then scale the image into place.
    float worldLine = LineHeight();
    // The second column is the object's up axis in the world, so its length is the vertical scale.
    glm::vec3 sy = glm::vec3(model[1]);
    float onScreen = worldLine * glm::length(sy) * ctx.pixelsPerUnit;
    int px = std::clamp(int(std::lround(onScreen)), 4, 256);
    TextImage img = ctx.renderer.Text(*font, px, text, 0, alignment);
    if (!img) return;
    // Image pixels to world units at this line height.
    float k = worldLine / float(px);
    float w = img.width * k, h = img.height * k;
    // This relies on the enum running in rows of three: MiddleRight is 5, so column 2 and row 1,
    // giving left = -w and top = h / 2.
    int col = int(anchor) % 3, row = int(anchor) / 3;
    float left = col == 0 ? 0 : col == 1 ? -w * 0.5f : -w;
    float top = row == 0 ? 0 : row == 1 ? h * 0.5f : h;
    glm::mat4 m = ctx.worldToPixels * model;
    auto place = [&](float x, float y) {
        glm::vec4 p = m * glm::vec4(x, y, 0, 1);
        return SDL_FPoint{p.x, p.y};
    };
    SDL_Color c = ToSdlColor(color);
    // World y points up while texture v runs down, so the top corners take v = 0.
    SDL_Vertex tl{place(left, top), c, {0, 0}}, tr{place(left + w, top), c, {1, 0}};
    SDL_Vertex br{place(left + w, top - h), c, {1, 1}}, bl{place(left, top - h), c, {0, 1}};
    ctx.renderer.DrawGeometry({tl, tr, br, tl, br, bl}, img.texture);
}

}  // namespace engine

namespace engine {

void RegisterTextMesh(rt::TypeRegistry& reg) {
    reg.Register<TextAnchor>("Engine.TextAnchor", "Engine")
        .Values({{"UpperLeft", 0},
                 {"UpperCenter", 1},
                 {"UpperRight", 2},
                 {"MiddleLeft", 3},
                 {"MiddleCenter", 4},
                 {"MiddleRight", 5},
                 {"LowerLeft", 6},
                 {"LowerCenter", 7},
                 {"LowerRight", 8}});
    RegisterComponent<TextMesh>("Engine.TextMesh", "Engine")
        .Base<Drawable>()
        .Field("text", &TextMesh::text)
        .Field("font", &TextMesh::fontName)
        .Field("fontSize", &TextMesh::fontSize)
        .Field("characterSize", &TextMesh::characterSize)
        .Field("color", &TextMesh::color)
        .Field("anchor", &TextMesh::anchor)
        .Field("alignment", &TextMesh::alignment);
}

}  // namespace engine
