/*
 * Implements the scalar, vector and quaternion helpers: wrapping and comparing numbers, moving or
 * damping a value towards a target, and converting between rotations and angles. Angles are in
 * degrees at the interface and become radians only around the trigonometric calls. The functions
 * keep no state; damping stores its velocity in a variable the caller passes back each frame.
 * Degenerate input such as a zero-length axis is mostly caught early and given a fixed result, and
 * cosines are clamped before acos.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <climits>

namespace engine {

namespace {
// Converting a NaN or an out-of-range value to int is undefined in C++, so those cases are settled
// before the cast.
template <class F>
int SaturateToInt(F r) {
    if (std::isnan(r)) return 0;
    if (r >= F(INT_MAX)) return INT_MAX;
    if (r <= F(INT_MIN)) return INT_MIN;
    return int(r);
}
}  // namespace

int Mathf::RoundToInt(float v) {
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    return SaturateToInt(std::nearbyint(double(v)));
}
int Mathf::RoundToInt(double v) {
    return SaturateToInt(std::nearbyint(v));
}
bool Mathf::Approximately(float a, float b) {
    // The tolerance is a millionth of the larger magnitude, about 0.001 at 1000; the Epsilon term
    // takes over near zero, where a relative tolerance would vanish.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8);
}

float Mathf::Repeat(float t, float length) {
    if (length == 0.0f) return 0.0f;
    // floor rather than truncation makes negative input wrap upwards: t = -1, length = 3 gives -1
    // + 3 = 2. The clamp catches rounding just outside the range.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
    // One period is up and back, twice the length: t = 5, length = 3 gives 3 - |5 - 3| = 1.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

float Mathf::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // Takes the shorter way round, with a result above -180 and up to 180: from 10 to 350 the
    // repeat gives 340, so -20.
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    // A negative maxDelta fails this test and moves the value away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float maxSpeed, float deltaTime) {
    // At a zero frame time the formula would divide 0 by 0.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    // The method is a critically damped spring: omega is its stiffness, and exp below approximates
    // e^-x cheaply, staying between 0 and 1 for long frames too.
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance to cover limits the speed. The target is then moved to match, which is
    // why the real one is kept in originalTo.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step has passed the real target; the value is then pinned there and the
    // velocity becomes 0, so it does not swing back.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        currentVelocity = (output - originalTo) / deltaTime;
    }
    return output;
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float maxSpeed, float deltaTime) {
    // Shifts the target to within half a turn of current, so 350 towards 10 heads for 370. The
    // result is not wrapped back to 0..360.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

glm::quat Euler(glm::vec3 deg) {
    glm::vec3 r = deg * Mathf::Deg2Rad;
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    // The rightmost factor acts first: the vector turns about z, then x, then y. ToEuler relies on
    // this order.
    return qy * qx * qz;
}

namespace {
float Wrap360(double deg) {
    double w = std::fmod(deg, 360.0);
    // fmod keeps the sign, so -90 becomes 270. A tiny negative angle can round to 360 as a float,
    // which is returned as 0.
    if (w < 0) w += 360.0;
    float f = float(w);
    return f >= 360.0f ? 0.0f : f;
}
}  // namespace

glm::vec3 ToEuler(const glm::quat& qin) {
    // R = Ry * Rx * Rz; read the angles back from the matrix entries.
    double n = std::sqrt(double(qin.w) * qin.w + double(qin.x) * qin.x + double(qin.y) * qin.y +
                         double(qin.z) * qin.z);
    if (n == 0) return glm::vec3(0);
    // Dividing by the length lets quaternions that are not quite unit length give correct matrix
    // entries.
    double w = qin.w / n, x = qin.x / n, y = qin.y / n, z = qin.z / n;
    double r00 = 1 - 2 * (y * y + z * z);
    double r02 = 2 * (x * z + w * y);
    double r10 = 2 * (x * y + w * z);
    double r11 = 1 - 2 * (x * x + z * z);
    double r12 = 2 * (y * z - w * x);
    double r20 = 2 * (x * z - w * y);
    double r22 = 1 - 2 * (x * x + y * y);
    // r12 is minus the sine of the x angle; rounding may push it just past 1, where asin would
    // give NaN.
    double sx = std::clamp(-r12, -1.0, 1.0);
    double ax, ay, az;
    // The atan2 arguments share a factor cos(ax), which cancels until ax nears 90 degrees. Within
    // about 0.06 degrees of it they are too small to trust, and only yaw and roll combined can be
    // recovered.
    if (std::fabs(sx) < 0.9999995) {
        ax = std::asin(sx);
        ay = std::atan2(r02, r22);
        az = std::atan2(r10, r11);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        ax = sx > 0 ? M_PI / 2 : -M_PI / 2;
        ay = std::atan2(-r20, r00);
        az = 0;
    }
    constexpr double k = 180.0 / M_PI;
    return glm::vec3(Wrap360(ax * k), Wrap360(ay * k), Wrap360(az * k));
}

glm::quat Quaternion::AngleAxis(float degrees, glm::vec3 axis) {
    float len = glm::length(axis);
    // The axis may have any length, but one near zero has no direction to turn about.
    if (len < 1e-10f) return Identity();
    return glm::angleAxis(degrees * Mathf::Deg2Rad, axis / len);
}

glm::quat Quaternion::LookRotation(glm::vec3 forward, glm::vec3 up) {
    float fl = glm::length(forward);
    if (fl < 1e-10f) return Identity();
    glm::vec3 z = forward / fl;
    // Builds a right-handed basis with z along forward. up only picks the roll and need not be
    // perpendicular to forward.
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {
        // Forward parallel to up: any perpendicular right axis will do.
        x = glm::cross(std::fabs(z.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), z);
    }
    x = glm::normalize(x);
    glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

glm::quat Quaternion::FromToRotation(glm::vec3 from, glm::vec3 to) {
    float lf = glm::length(from), lt = glm::length(to);
    if (lf < 1e-10f || lt < 1e-10f) return Identity();
    glm::vec3 a = from / lf, b = to / lt;
    float d = glm::clamp(glm::dot(a, b), -1.0f, 1.0f);
    if (d > 0.999999f) return Identity();
    // For opposite vectors the cross product vanishes, so a half turn about some perpendicular
    // axis is used; the y axis steps in when a lies along x.
    if (d < -0.999999f) {
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
        return glm::angleAxis(Mathf::PI, glm::normalize(axis));
    }
    return glm::angleAxis(std::acos(d), glm::normalize(glm::cross(a, b)));
}

float Quaternion::Angle(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, so the sign is dropped and the result stays within 0..180.
    float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

glm::quat Quaternion::RotateTowards(const glm::quat& from, const glm::quat& to,
                                    float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Angle returns exactly 0 for nearly equal rotations, which keeps the division below from
    // dividing by zero.
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. Slerp clamps a negative limit to t = 0,
    // so it does not turn away.
    return Slerp(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

glm::quat Quaternion::Slerp(const glm::quat& a, const glm::quat& b, float t) {
    t = Mathf::Clamp01(t);
    // Take the short way round.
    glm::quat bb = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(glm::slerp(a, bb, t));
}

float Vector3::Angle(glm::vec3 from, glm::vec3 to) {
    float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.0f;
    float d = glm::clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(glm::vec3 from, glm::vec3 to, glm::vec3 axis) {
    float a = Angle(from, to);
    float s = glm::dot(axis, glm::cross(from, to));
    // The sign is positive when the turn from from to to is counter-clockwise about axis; a zero
    // product counts as positive.
    return s < 0 ? -a : a;
}

glm::vec3 Vector3::Normalized(glm::vec3 v) {
    float l = glm::length(v);
    return l > 1e-5f ? v / l : glm::vec3(0);
}

glm::vec3 Vector3::ClampMagnitude(glm::vec3 v, float maxLength) {
    float sq = glm::dot(v, v);
    if (sq > maxLength * maxLength && sq > 0) return v / std::sqrt(sq) * maxLength;
    return v;
}

glm::vec3 Vector3::MoveTowards(glm::vec3 current, glm::vec3 target, float maxDistanceDelta) {
    glm::vec3 d = target - current;
    float sq = glm::dot(d, d);
    // Squared lengths would hide the sign of a negative delta, so it is tested separately; such a
    // delta moves away from the target.
    if (sq == 0 || (maxDistanceDelta >= 0 && sq <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
}

namespace {
// Same spring as Mathf::SmoothDamp, but the distance is limited by its length, not per component,
// so the direction is kept.
template <class V>
V SmoothDampVec(V current, V target, V& velocity, float smoothTime, float maxSpeed,
                float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    V change = current - target;
    V originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    float sq = glm::dot(change, change);
    if (sq > maxChange * maxChange) change = change / std::sqrt(sq) * maxChange;
    target = current - change;
    V temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    V output = target + (change + temp) * exp;
    // A positive dot product means the output lies beyond the real target as seen from the start,
    // so it stops there.
    if (glm::dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        velocity = V(0);
    }
    return output;
}
}  // namespace

glm::vec3 Vector3::SmoothDamp(glm::vec3 current, glm::vec3 target, glm::vec3& velocity,
                              float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVec(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

float Vector2::Angle(glm::vec2 from, glm::vec2 to) {
    return Vector3::Angle(glm::vec3(from, 0), glm::vec3(to, 0));
}

float Vector2::SignedAngle(glm::vec2 from, glm::vec2 to) {
    float a = Angle(from, to);
    // This is the z part of the cross product: (1, 0) to (0, 1) gives 1, so +90.
    return (from.x * to.y - from.y * to.x) < 0 ? -a : a;
}

glm::vec2 Vector2::Normalized(glm::vec2 v) {
    float l = glm::length(v);
    return l > 1e-5f ? v / l : glm::vec2(0);
}

glm::vec2 Vector2::ClampMagnitude(glm::vec2 v, float maxLength) {
    float sq = glm::dot(v, v);
    if (sq > maxLength * maxLength && sq > 0) return v / std::sqrt(sq) * maxLength;
    return v;
}

glm::vec2 Vector2::MoveTowards(glm::vec2 current, glm::vec2 target, float maxDistanceDelta) {
    glm::vec2 d = target - current;
    float sq = glm::dot(d, d);
    // Returning the target itself avoids dividing by zero and lets callers compare for arrival
    // exactly.
    if (sq == 0 || (maxDistanceDelta >= 0 && sq <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
}

glm::vec2 Vector2::SmoothDamp(glm::vec2 current, glm::vec2 target, glm::vec2& velocity,
                              float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVec(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

}  // namespace engine
