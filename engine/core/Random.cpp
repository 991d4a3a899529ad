/*
 * Advances four 32-bit words of state in NextUInt and shapes its output into integers, floats and
 * points. InitState or SetState fills the state; the integer Range draws through NextBelow, the
 * float Range through Value, and the circle and sphere methods through the float Range. Each
 * NextUInt moves the state on, so one extra draw shifts everything after it.
 */
#include "engine/core/Random.h"

#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
}  // namespace

void RandomSource::InitState(uint32_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix64(x), b = SplitMix64(x);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the one forbidden state
}

// All-zero words are replaced, since NextUInt's shifts and XORs would keep them zero for ever.
void RandomSource::SetState(const State& st) {
    for (int i = 0; i < 4; ++i) s_[i] = st.s[i];
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t RandomSource::NextUInt() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

uint32_t RandomSource::NextBelow(uint32_t bound) {
    if (bound == 0) return 0;
    uint64_t m = uint64_t(NextUInt()) * bound;
    uint32_t low = uint32_t(m);
    if (low < bound) {
        // This is 2^32 mod bound, by unsigned wraparound. For bound 6 it is 4: products whose low
        // word is 0 to 3 are redrawn, which leaves the results equally likely.
        uint32_t threshold = uint32_t(-bound) % bound;
        while (low < threshold) {
            m = uint64_t(NextUInt()) * bound;
            low = uint32_t(m);
        }
    }
    return uint32_t(m >> 32);
}

int RandomSource::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Subtracting in 64 bits keeps a span wider than INT_MAX from overflowing.
    uint32_t span = uint32_t(int64_t(maxExclusive) - int64_t(min));
    return int(int64_t(min) + int64_t(NextBelow(span)));
}

float RandomSource::Value() {
    // 24 bits fit a float exactly, and the largest, 16777215, maps to 1.
    return float(NextUInt() >> 8) * (1.0f / 16777215.0f);
}

float RandomSource::Range(float min, float max) {
    return min + (max - min) * Value();
}

glm::vec2 RandomSource::InsideUnitCircle() {
    for (;;) {
        glm::vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

glm::vec3 RandomSource::InsideUnitSphere() {
    for (;;) {
        glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

glm::vec3 RandomSource::OnUnitSphere() {
    // Bands of equal height on a sphere have equal area, so an even z and an even angle spread the
    // points evenly.
    float z = Range(-1.0f, 1.0f);
    float phi = Range(0.0f, 6.2831853071795864f);
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return glm::vec3(r * std::cos(phi), r * std::sin(phi), z);
}

RandomSource& Random::Source() {
    return World::CurrentContextOrWorldless<RandomSource>();
}

}  // namespace engine
