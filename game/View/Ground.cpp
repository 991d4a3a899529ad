/*
 * Paints a checkerboard with scattered landmarks over the part of the world the camera sees.
 * Nothing about a tile is stored: its shade, landmark and landmark position are worked out again
 * from its coordinates and the seed on each draw. Shapes are collected as pixel-space triangles in
 * one list per kind, then filled list by list from the ground up.
 */
#include "game/View/Ground.h"

#include <cmath>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "game/RegisterTypes.h"

namespace {

// Mixes tile and seed in unsigned arithmetic, where overflow wraps and negative coordinates are
// valid. Changing a constant here moves the landmarks of existing stages.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Turns the byte of the hash that starts at `shift` into a value from 0 to 1, both ends included:
// a byte of 51 gives 0.2. Different shifts draw separate values from one hash.
float Unit(uint32_t h, int shift) {
    return float((h >> shift) & 0xFF) / 255.0f;
}

}  // namespace

// The limits are cumulative percentages: about 18% stones, 16% tufts, 10% cracks, 6% stains, 3%
// tyres and 47% bare. A remainder of 40 passes 18 and 34 but is under 44, so it is a crack.
int GroundPattern::LandmarkOf(int32_t tx, int32_t ty) const {
    uint32_t h = Hash(tx, ty, seed) % 100;
    if (h < 18) return 1;
    if (h < 34) return 2;
    if (h < 44) return 3;
    if (h < 50) return 4;
    if (h < 53) return 5;
    return 0;
}

void GroundPattern::Draw(engine::RenderContext& ctx) {
    engine::Rect view = ctx.camera.ViewRect();
    // Keeps the divisions below away from zero and negative sizes.
    float s = tileSize > 0.1f ? tileSize : 0.1f;
    // floor is needed because a plain cast rounds towards zero and would misplace tiles left of
    // the origin. The extra tile on each side covers landmarks that reach over their tile's edge.
    // A view from -10 to 10 with tiles of 4 gives -4 to 3.
    int32_t x0 = int32_t(std::floor(view.XMin() / s)) - 1,
            x1 = int32_t(std::floor(view.XMax() / s)) + 1;
    int32_t y0 = int32_t(std::floor(view.YMin() / s)) - 1,
            y1 = int32_t(std::floor(view.YMax() / s)) + 1;
    auto px = [&](float x, float y) {
        glm::vec4 v = ctx.worldToPixels * glm::vec4(x, y, 0, 1);
        return glm::vec2(v.x, v.y);
    };
    auto quad = [&](std::vector<glm::vec2>& out, float x, float y, float w, float h) {
        glm::vec2 a = px(x, y), b = px(x + w, y), c = px(x + w, y + h), d = px(x, y + h);
        out.insert(out.end(), {a, b, c, a, c, d});
    };
    // A fan of n triangles around the centre, so each disc adds 3n points.
    auto disc = [&](std::vector<glm::vec2>& out, float cx, float cy, float r, int n) {
        glm::vec2 c = px(cx, cy);
        for (int i = 0; i < n; ++i) {
            float a0 = 6.2831853f * float(i) / float(n), a1 = 6.2831853f * float(i + 1) / float(n);
            out.insert(out.end(), {c, px(cx + std::cos(a0) * r, cy + std::sin(a0) * r),
                                   px(cx + std::cos(a1) * r, cy + std::sin(a1) * r)});
        }
    };
    std::vector<glm::vec2> light, dark, stones, tufts, cracks, stains, tyres, hubs;
    lastTiles_ = 0;
    for (int32_t ty = y0; ty <= y1; ++ty)
        for (int32_t tx = x0; tx <= x1; ++tx) {
            ++lastTiles_;
            float x = float(tx) * s, y = float(ty) * s;
            // The low bit of the sum alternates between neighbours, for negative coordinates too.
            quad(((tx + ty) & 1) ? dark : light, x, y, s, s);
            // A shifted seed keeps the position independent of the hash that picks the kind.
            uint32_t h = Hash(tx, ty, seed + 7);
            // Stays between 20% and 80% of the tile: 0.8 to 3.2 units into a tile of 4.
            float lx = x + s * (0.2f + 0.6f * Unit(h, 0)), ly = y + s * (0.2f + 0.6f * Unit(h, 8));
            switch (LandmarkOf(tx, ty)) {
                case 1:  // a few stones
                    // Radii scale with the tile and equal the written number at size 4; the
                    // offsets between stones are fixed world units.
                    disc(stones, lx, ly, 0.22f * s / 4, 7);
                    disc(stones, lx + 0.35f, ly + 0.12f, 0.14f * s / 4, 6);
                    disc(stones, lx - 0.2f, ly + 0.3f, 0.1f * s / 4, 6);
                    break;
                case 2:  // a tuft: thin blades fanning up
                    for (int i = -2; i <= 2; ++i) {
                        glm::vec2 base = px(lx + 0.06f * float(i), ly);
                        // Tips spread wider than bases, which makes the outer blades lean: at i =
                        // 2 the base is 0.12 off centre and the tip 0.32.
                        glm::vec2 tipL = px(lx + 0.16f * float(i) - 0.03f, ly + 0.45f);
                        glm::vec2 tipR = px(lx + 0.16f * float(i) + 0.03f, ly + 0.45f);
                        tufts.insert(tufts.end(), {base, tipL, tipR});
                    }
                    break;
                case 3: {  // a crack: a zig-zag of thin strips
                    float cx = lx, cy = ly;
                    for (int i = 0; i < 4; ++i) {
                        // Steps alternate 0.18 down and 0.22 up, so four of them run 1.4 units
                        // right and end 0.08 higher. Each strip starts where the last one ended.
                        float nx = cx + 0.35f, ny = cy + (i % 2 ? 0.22f : -0.18f);
                        glm::vec2 a = px(cx, cy - 0.03f), b = px(nx, ny - 0.03f),
                                  c = px(nx, ny + 0.03f), d = px(cx, cy + 0.03f);
                        cracks.insert(cracks.end(), {a, b, c, a, c, d});
                        cx = nx;
                        cy = ny;
                    }
                    break;
                }
                case 4:  // an oil stain
                    disc(stains, lx, ly, 0.7f, 14);
                    disc(stains, lx + 0.5f, ly - 0.3f, 0.4f, 10);
                    break;
                case 5:  // an old tyre
                    disc(tyres, lx, ly, 0.45f, 16);
                    disc(hubs, lx, ly, 0.2f, 12);
                    break;
                default:
                    break;
            }
        }
    // The order of the fills is the order of the layers: tiles must come before landmarks, and
    // hubs after tyres, or the tyre would cover its hub.
    ctx.renderer.FillTriangles(light, lightTile);
    ctx.renderer.FillTriangles(dark, darkTile);
    ctx.renderer.FillTriangles(stains, stain);
    ctx.renderer.FillTriangles(cracks, crack);
    ctx.renderer.FillTriangles(stones, stone);
    ctx.renderer.FillTriangles(tufts, tuft);
    ctx.renderer.FillTriangles(tyres, tyre);
    // Filling the hub with the dark tile colour makes the tyre look like a ring with ground
    // showing through.
    ctx.renderer.FillTriangles(hubs, darkTile);
}

void RegisterGround(rt::TypeRegistry&) {
    engine::RegisterComponent<GroundPattern>("GroundPattern", "Game")
        .Base<engine::Drawable>()
        .Field("tileSize", &GroundPattern::tileSize)
        .Field("lightTile", &GroundPattern::lightTile)
        .Field("darkTile", &GroundPattern::darkTile)
        .Field("stone", &GroundPattern::stone)
        .Field("tuft", &GroundPattern::tuft)
        .Field("crack", &GroundPattern::crack)
        .Field("stain", &GroundPattern::stain)
        .Field("tyre", &GroundPattern::tyre)
        .Field("seed", &GroundPattern::seed);
}
