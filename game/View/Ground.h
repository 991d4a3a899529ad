#pragma once
// The ground of a stage, drawn around the camera wherever it goes: tiles of
// two shades, and landmarks (stones, tufts, cracks, oil stains, tyres) placed
// by a hash of their tile, so the same spot always looks the same and the
// ground shows the car's motion.

#include <cstdint>

#include "engine/core/Color.h"
#include "engine/render/Drawable.h"

class GroundPattern : public engine::Drawable {
public:
    void Draw(engine::RenderContext& context) override;

    float tileSize = 4;
    engine::Color lightTile = engine::Color(0.34f, 0.31f, 0.25f, 1);
    engine::Color darkTile = engine::Color(0.30f, 0.28f, 0.22f, 1);
    engine::Color stone = engine::Color(0.50f, 0.48f, 0.44f, 1);
    engine::Color tuft = engine::Color(0.33f, 0.45f, 0.22f, 1);
    engine::Color crack = engine::Color(0.20f, 0.18f, 0.14f, 1);
    engine::Color stain = engine::Color(0.13f, 0.12f, 0.11f, 0.55f);
    engine::Color tyre = engine::Color(0.08f, 0.08f, 0.08f, 1);
    uint32_t seed = 1;

    // The landmark kind of a tile: 0 none, 1 stones, 2 tuft, 3 crack,
    // 4 stain, 5 tyre; the same tile always gives the same kind.
    int LandmarkOf(int32_t tx, int32_t ty) const;
    // Tiles drawn by the last Draw.
    int LastTileCount() const { return lastTiles_; }

private:
    int lastTiles_ = 0;
};
