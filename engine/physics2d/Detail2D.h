#pragma once
// Small helpers shared by the 2D physics sources.

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics2d/Collider2D.h"

namespace engine {

template <class F>
void Collider2D::ForEachShape(F&& f) const {
    for (b2Fixture* fx : fixtures_) f(*fx->GetShape(), fx->GetBody()->GetTransform());
    for (const LooseShape& l : loose_) f(*l.shape, *looseXf_);
}

namespace detail {

// What the contact tracker needs of a collider.
struct ColliderTraits2D {
    static uint32_t Id(const Collider2D& c) { return c.id_; }
    static int& PairCount(Collider2D& c) { return c.pairCount_; }
};

// The rotation about +z of a transform (radians), from its right axis.
inline float ZAngle(const glm::quat& q) {
    glm::vec3 r = q * glm::vec3(1, 0, 0);
    if (r.x * r.x + r.y * r.y < 1e-12f) {
        glm::vec3 u = q * glm::vec3(0, 1, 0);
        return std::atan2(-u.x, u.y);
    }
    return std::atan2(r.y, r.x);
}

// a - b wrapped into [-pi, pi].
inline float AngleDiff(float a, float b) {
    return std::remainder(a - b, 2.0f * float(M_PI));
}

inline bool Moved(glm::vec2 a, glm::vec2 b) {
    glm::vec2 d = glm::abs(a - b);
    float tol = 1e-5f * (1.0f + std::max(std::abs(a.x), std::abs(a.y)));
    return d.x > tol || d.y > tol;
}

inline Collider2D* ColliderOf(const b2Fixture* cf) {
    auto* f = const_cast<b2Fixture*>(cf);
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}

}  // namespace detail
}  // namespace engine
