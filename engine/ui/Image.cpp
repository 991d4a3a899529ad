/*
 * Draws an image either as a vector shape fitted to the rectangle or as a textured or plain
 * polygon. DrawGraphic takes the final colour and pixel corners from Graphic, then branches on the
 * sprite's shape. On the polygon path FillPolygon decides in normalised points what part shows,
 * and those points are mapped to both pixels and texture coordinates before being sent as
 * triangles.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"
#include "engine/render/ColorUtil.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// The point where a ray from the centre at angle a leaves the unit square.
glm::vec2 SquareEdge(float a) {
    glm::vec2 d(std::cos(a), std::sin(a));
    // Scales the longer component to 0.5, half the square's side. At 45 degrees both are about
    // 0.707, so t is about 0.707 and the point is the corner (1, 1).
    float t = 0.5f / std::max(std::abs(d.x), std::abs(d.y));
    return glm::vec2(0.5f) + d * t;
}

}  // namespace

std::vector<glm::vec2> Image::FillPolygon() const {
    // The field is public and can be set without SetFillAmount, so its range is enforced again
    // here.
    float f = std::clamp(fillAmount, 0.f, 1.f);
    if (type != Type::Filled) f = 1;
    if (f <= 0) return {};
    if (type != Type::Filled || fillMethod == FillMethod::Horizontal ||
        fillMethod == FillMethod::Vertical) {
        glm::vec2 lo(0), hi(1);
        if (type == Type::Filled) {
            int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
            // With an amount of 0.25, origin 1 keeps 0.75 to 1 along the axis; other origins keep
            // 0 to 0.25.
            if (fillOrigin == 1)
                lo[axis] = 1 - f;
            else
                hi[axis] = f;
        }
        return {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
    }
    // Radial fills are drawn as a full turn around the centre.
    const float starts[4] = {-kPi / 2, 0, kPi / 2, kPi};
    float start = starts[std::clamp(fillOrigin, 0, 3)];
    // Angles grow anticlockwise because y points up in normalised space, so a clockwise fill needs
    // a negative sweep.
    float sweep = f * 2 * kPi * (fillClockwise ? -1.f : 1.f);
    std::vector<glm::vec2> pts{{0.5f, 0.5f}, SquareEdge(start)};
    // The square's corners sit at odd multiples of 45 degrees; the sides
    // between them are straight, so corners and ends describe it exactly.
    float end = start + sweep;
    float lo = std::min(start, end), hi = std::max(start, end);
    std::vector<float> corners;
    // Start and end stay between -2.5 pi and 3 pi; these steps cover -7.75 pi to 8.25 pi, so no
    // corner is missed.
    for (int k = -16; k <= 16; ++k) {
        float c = kPi / 4 + k * kPi / 2;
        // Strict bounds keep a corner that coincides with the end from being added twice.
        if (c > lo && c < hi) corners.push_back(c);
    }
    // Corners must follow the sweep or the fan would fold over itself. A clockwise quarter from
    // the bottom gives the centre, (0.5, 0), (0, 0) and (0, 0.5).
    if (!fillClockwise)
        std::sort(corners.begin(), corners.end());
    else
        std::sort(corners.rbegin(), corners.rend());
    for (float c : corners) pts.push_back(SquareEdge(c));
    pts.push_back(SquareEdge(end));
    return pts;
}

void Image::DrawGraphic(UiDrawContext& ctx) {
    engine::Color c = DrawColor(ctx);
    if (c.a <= 0) return;
    glm::vec2 q[4];  // bl, tl, tr, br
    PixelCorners(ctx, q);
    auto at = [&](glm::vec2 n) { return q[0] + (q[3] - q[0]) * n.x + (q[1] - q[0]) * n.y; };

    if (sprite && sprite->shape != SpriteShape::Image) {
        // A vector shape scaled from its bounds onto the rectangle.
        auto* rt = GetRectTransform();
        if (!rt) return;
        Rect r = rt->GetRect();
        glm::vec2 b = sprite->Bounds();
        // Both sizes are divisors in the scale below.
        if (b.x <= 0 || b.y <= 0) return;
        glm::mat4 m = ctx.worldToPixels * GetTransform().LocalToWorldMatrix();
        // The matrices act on a point in reverse order: the bounds' minimum moves to the origin,
        // the shape is scaled, then it moves to the rectangle's lower left. A shape 2 wide in a
        // rectangle 100 wide is scaled by 50.
        m = glm::translate(m, glm::vec3(r.XMin(), r.YMin(), 0));
        m = glm::scale(m, glm::vec3(r.width / b.x, r.height / b.y, 1));
        m = glm::translate(m, glm::vec3(-sprite->BoundsMin(), 0));
        ctx.renderer.DrawSprite(*sprite, m, c);
        return;
    }

    auto poly = FillPolygon();
    if (poly.size() < 3) return;
    SDL_Texture* tex = nullptr;
    glm::vec4 uvRect(0, 0, 1, 1);  // u0, v0 (top), u1, v1 (bottom)
    if (sprite) {
        glm::ivec2 size;
        tex = ctx.renderer.Texture(sprite->texture, &size);
        // A sprite whose texture is unavailable draws nothing, rather than a plain coloured
        // rectangle.
        if (!tex) return;
        sprite->imageSize = size;
        // In a texture 256 wide, a region at x 64 with width 32 gives u from 0.25 to 0.375. An
        // empty region keeps the whole texture.
        if (sprite->rect.z > 0 && sprite->rect.w > 0 && size.x > 0 && size.y > 0)
            uvRect = glm::vec4(sprite->rect.x / size.x, sprite->rect.y / size.y,
                               (sprite->rect.x + sprite->rect.z) / size.x,
                               (sprite->rect.y + sprite->rect.w) / size.y);
    }
    SDL_Color col = ToSdlColor(c);
    auto vert = [&](glm::vec2 n) {
        glm::vec2 p = at(n);
        SDL_Vertex v;
        v.position = SDL_FPoint{p.x, p.y};
        v.color = col;
        // Normalised y runs upward but v runs downward, so y 0 takes the bottom edge, uvRect.w.
        v.tex_coord = SDL_FPoint{uvRect.x + (uvRect.z - uvRect.x) * n.x,
                                 uvRect.w + (uvRect.y - uvRect.w) * n.y};
        return v;
    };
    std::vector<SDL_Vertex> verts;
    // Each triangle shares the first point: four points give (0, 1, 2) and (0, 2, 3), six vertices
    // in all.
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        verts.push_back(vert(poly[0]));
        verts.push_back(vert(poly[i]));
        verts.push_back(vert(poly[i + 1]));
    }
    ctx.renderer.DrawGeometry(verts, tex);
}

}  // namespace engine

namespace engine {

void RegisterImage(rt::TypeRegistry& reg) {
    // These numbers repeat the enum's values, so both lists must change together.
    reg.Register<Image::Type>("Engine.UI.Image+Type", "Engine.UI")
        .Values({{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    reg.Register<Image::FillMethod>("Engine.UI.Image+FillMethod", "Engine.UI")
        .Values({{"Horizontal", 0},
                 {"Vertical", 1},
                 {"Radial90", 2},
                 {"Radial180", 3},
                 {"Radial360", 4}});
    RegisterComponent<Image>("Engine.UI.Image", "Engine.UI")
        .Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise);
}

}  // namespace engine
