#pragma once
// Colour helpers the drawing code needs on top of the engine's Color.

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Color.h"

namespace engine {

inline SDL_Color ToSdlColor(const Color& c) {
    auto ch = [](float v) { return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return SDL_Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Channel-wise product, as a tint applies to a colour.
inline Color Tint(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

inline Color ColorFromBytes(int r, int g, int b, int a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

}  // namespace engine
