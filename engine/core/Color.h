/*
 * Holds a plain colour value, blends it and registers it with the type registry under the name
 * "Color", so that it counts as a custom value type there.
 */
#pragma once
// An RGBA colour with float channels in 0..1, as renderers, UI and data use it.

#include <algorithm>

#include "runtime/core/TypeRegistry.h"

namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    // Channels are stored as given; nothing clamps them to 0..1.
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }

    // t is clamped to 0..1.
    static Color Lerp(const Color& x, const Color& y, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        // Alpha blends like the other channels: Red to Clear at t = 0.5 gives (0.5, 0, 0, 0.5).
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
};

}  // namespace engine

namespace rt {
// Both specialisations must be seen before the first use of these traits with Color, so they sit
// beside the type.
template <>
struct IsCustomValue<engine::Color> : std::true_type {};
template <>
struct ValueTraits<engine::Color> {
    static ValueType Describe() { return CustomValueType<engine::Color>("Color"); }
};
}  // namespace rt
