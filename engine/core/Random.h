#pragma once
// Seedable random numbers that reproduce on every machine: xoshiro128**
// seeded through splitmix64, integers drawn without modulo bias (Lemire's
// method), floats from the top 24 bits. `Random` draws from the current
// world's source (main thread); each world's starts from seed 0 until InitState.

#include <cstdint>

#include <glm/glm.hpp>

namespace engine {

class RandomSource {
public:
    explicit RandomSource(uint32_t seed = 0) { InitState(seed); }
    void InitState(uint32_t seed);

    uint32_t NextUInt();
    // Uniform in [0, bound); 0 for a bound of 0.
    uint32_t NextBelow(uint32_t bound);
    // Uniform in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // Uniform in [min, max] (either order).
    float Range(float min, float max);
    // Uniform in [0, 1], both ends included.
    float Value();
    glm::vec2 InsideUnitCircle();
    glm::vec3 InsideUnitSphere();
    glm::vec3 OnUnitSphere();

    struct State {
        uint32_t s[4];
    };
    State GetState() const { return {{s_[0], s_[1], s_[2], s_[3]}}; }
    void SetState(const State& st);

private:
    uint32_t s_[4];
};

class Random {
public:
    static void InitState(uint32_t seed) { Source().InitState(seed); }
    static int Range(int min, int maxExclusive) { return Source().Range(min, maxExclusive); }
    static float Range(float min, float max) { return Source().Range(min, max); }
    static float Value() { return Source().Value(); }
    static glm::vec2 InsideUnitCircle() { return Source().InsideUnitCircle(); }
    static glm::vec3 InsideUnitSphere() { return Source().InsideUnitSphere(); }
    static glm::vec3 OnUnitSphere() { return Source().OnUnitSphere(); }
    static RandomSource& Source();
};

}  // namespace engine
