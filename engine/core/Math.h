#pragma once
// Scalar and vector math in the engine's conventions on top of glm: Euler
// angles in degrees applied Z, then X, then Y (left-handed, y up, z forward),
// rounding half to even, and the engine's critically damped smoothing.

#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Time.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

    // Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
    static float RoundHalfEven(float v) { return std::nearbyint(v); }
    static double RoundHalfEven(double v) { return std::nearbyint(v); }
    // Half to even; NaN gives 0 and values beyond the int range saturate.
    static int RoundToInt(float v);
    static int RoundToInt(double v);

    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static float InverseLerp(float a, float b, float v) {
        return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
    }
    static bool Approximately(float a, float b);
    // t wrapped into [0, length).
    static float Repeat(float t, float length);
    static float PingPong(float t, float length);
    // Shortest signed difference target - current in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target);
    static float MoveTowards(float current, float target, float maxDelta);
    static float Atan2Deg(float y, float x) { return std::atan2(y, x) * Rad2Deg; }
    static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

    // Critically damped approach of current to target; velocity is carried
    // by the caller. A deltaTime of 0 (or less) changes nothing.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                            float maxSpeed = Infinity, float deltaTime = Time::DeltaTime());
    static float SmoothDampAngle(float current, float target, float& currentVelocity,
                                 float smoothTime, float maxSpeed = Infinity,
                                 float deltaTime = Time::DeltaTime());
};

// Engine-convention Euler angles (degrees) to a rotation and back. ToEuler
// gives each angle in [0, 360).
glm::quat Euler(glm::vec3 degrees);
inline glm::quat Euler(float x, float y, float z) {
    return Euler(glm::vec3(x, y, z));
}
glm::vec3 ToEuler(const glm::quat& q);

struct Quaternion {
    static glm::quat Identity() { return glm::quat(1, 0, 0, 0); }
    static glm::quat Euler(glm::vec3 degrees) { return engine::Euler(degrees); }
    static glm::quat AngleAxis(float degrees, glm::vec3 axis);
    // The rotation whose forward (+z) is `forward` and whose up is as close to
    // `up` as it can be; identity for a zero forward.
    static glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = glm::vec3(0, 1, 0));
    static glm::quat FromToRotation(glm::vec3 from, glm::vec3 to);
    // Angle in degrees between two rotations.
    static float Angle(const glm::quat& a, const glm::quat& b);
    static glm::quat RotateTowards(const glm::quat& from, const glm::quat& to,
                                   float maxDegreesDelta);
    static glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
};

struct Vector3 {
    static constexpr glm::vec3 Forward() { return {0, 0, 1}; }
    static constexpr glm::vec3 Up() { return {0, 1, 0}; }
    static constexpr glm::vec3 Right() { return {1, 0, 0}; }
    // Unsigned angle in degrees, 0 when either vector is (nearly) zero.
    static float Angle(glm::vec3 from, glm::vec3 to);
    // Angle signed by the side of `axis` that from x to lies on.
    static float SignedAngle(glm::vec3 from, glm::vec3 to, glm::vec3 axis);
    static float Distance(glm::vec3 a, glm::vec3 b) { return glm::length(a - b); }
    static glm::vec3 Normalized(glm::vec3 v);  // zero for a (nearly) zero vector
    static glm::vec3 ClampMagnitude(glm::vec3 v, float maxLength);
    static glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDistanceDelta);
    static glm::vec3 SmoothDamp(glm::vec3 current, glm::vec3 target, glm::vec3& currentVelocity,
                                float smoothTime, float maxSpeed = Mathf::Infinity,
                                float deltaTime = Time::DeltaTime());
};

struct Vector2 {
    static float Angle(glm::vec2 from, glm::vec2 to);
    static float SignedAngle(glm::vec2 from, glm::vec2 to);  // counter-clockwise positive
    static glm::vec2 Normalized(glm::vec2 v);
    static glm::vec2 ClampMagnitude(glm::vec2 v, float maxLength);
    static glm::vec2 MoveTowards(glm::vec2 current, glm::vec2 target, float maxDistanceDelta);
    static glm::vec2 SmoothDamp(glm::vec2 current, glm::vec2 target, glm::vec2& currentVelocity,
                                float smoothTime, float maxSpeed = Mathf::Infinity,
                                float deltaTime = Time::DeltaTime());
};

}  // namespace engine

// glm values as field types of registered components and assets.
namespace rt {
template <>
struct IsCustomValue<glm::vec2> : std::true_type {};
template <>
struct IsCustomValue<glm::vec3> : std::true_type {};
template <>
struct IsCustomValue<glm::vec4> : std::true_type {};
template <>
struct IsCustomValue<glm::quat> : std::true_type {};
template <>
struct ValueTraits<glm::vec2> {
    static ValueType Describe() { return CustomValueType<glm::vec2>("Vector2"); }
};
template <>
struct ValueTraits<glm::vec3> {
    static ValueType Describe() { return CustomValueType<glm::vec3>("Vector3"); }
};
template <>
struct ValueTraits<glm::vec4> {
    static ValueType Describe() { return CustomValueType<glm::vec4>("Vector4"); }
};
template <>
struct ValueTraits<glm::quat> {
    static ValueType Describe() { return CustomValueType<glm::quat>("Quaternion"); }
};
}  // namespace rt
