#pragma once
// 2D physics settings, one set per world, read from the project file when
// first used.

#include <cstdint>

#include <glm/glm.hpp>

namespace engine {
class World;
}

namespace engine::detail {

struct Physics2DSettings {
    glm::vec2 gravity{0.0f, -9.81f};
    uint32_t masks[32];  // bit b of masks[a]: layers a and b collide
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    uint64_t matrixVersion = 1;  // bumped on every matrix change
    bool loaded = false;         // a settings file was read (or settings reset)

    Physics2DSettings() {
        for (auto& m : masks) m = ~0u;
    }
    bool Collides(int a, int b) const {
        if (a < 0 || a > 31 || b < 0 || b > 31) return true;
        return (masks[a] >> b) & 1u;
    }
};

Physics2DSettings& Settings2D(World& world);
// The current world's.
Physics2DSettings& Settings2D();

}  // namespace engine::detail
