/*
 * Answers overlap, nearest-point, bounds and ray queries for spheres, capsules and boxes. Spheres
 * are treated as capsules of zero length when testing penetration, which leaves three pair tests:
 * capsule with capsule, capsule with box, and box with box. Box work is mostly done in the box's
 * own frame, where it is axis-aligned, and results are turned back to world space. Penetration
 * normals point from the second shape towards the first, so moving the first by normal times depth
 * separates them. Touching counts as overlap, with depth 0.
 */
#include "engine/physics3d/Geometry3D.h"

#include <algorithm>
#include <cmath>

namespace engine::geom3d {
namespace {

// Lengths below this count as zero; where a squared length is tested against it as a length, it is
// squared too.
constexpr float kEps = 1e-6f;

Capsule AsCapsule(const Sphere& s) {
    return Capsule{s.center, s.center, s.radius};
}

// The transpose serves as the inverse only while the box's axes are unit length and at right
// angles.
glm::vec3 ToLocal(const Box& b, glm::vec3 p) {
    return glm::transpose(b.axes) * (p - b.center);
}

// Exactly 0 for a point inside or on the box, since the clamp then returns the point itself;
// callers use == 0 as their inside test.
float DistSqToAabb(glm::vec3 p, glm::vec3 half) {
    glm::vec3 c = glm::clamp(p, -half, half);
    glm::vec3 d = p - c;
    return glm::dot(d, d);
}

// The parameter on segment la-lb (box space) nearest the box. The squared distance
// to a convex set is convex along a line, so a golden-section search converges.
float NearestParamToBox(glm::vec3 la, glm::vec3 lb, glm::vec3 half) {
    glm::vec3 d = lb - la;
    if (glm::dot(d, d) < kEps * kEps) return 0.0f;
    constexpr float kPhi = 0.6180339887f;
    float lo = 0.0f, hi = 1.0f;
    // lo < x1 < x2 < hi, with f1 and f2 the distances at x1 and x2. The golden ratio lets one
    // probe be reused each round: from 0.382 and 0.618, dropping the upper part makes 0.382 the
    // new x2 and needs only 0.236 computed.
    float x1 = hi - kPhi * (hi - lo), x2 = lo + kPhi * (hi - lo);
    float f1 = DistSqToAabb(la + d * x1, half), f2 = DistSqToAabb(la + d * x2, half);
    // Each round keeps 0.618 of the interval, so 48 rounds shrink it to about 1e-10, finer than a
    // float resolves near 1.
    for (int i = 0; i < 48; ++i) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kPhi * (hi - lo);
            f1 = DistSqToAabb(la + d * x1, half);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kPhi * (hi - lo);
            f2 = DistSqToAabb(la + d * x2, half);
        }
    }
    float t = 0.5f * (lo + hi);
    // The ends are candidates too: the search interval never quite reaches them.
    float best = DistSqToAabb(la + d * t, half);
    // On a tie the start of the segment wins, while the far end must be strictly nearer.
    if (DistSqToAabb(la, half) <= best) t = 0.0f, best = DistSqToAabb(la, half);
    if (DistSqToAabb(lb, half) < best) t = 1.0f;
    return t;
}

// Two capsules touch when their inner segments come within the sum of the radii: radii of 0.5 each
// at distance 0.8 overlap by 0.2.
std::optional<Penetration> CapsuleCapsule(const Capsule& a, const Capsule& b) {
    glm::vec3 c1, c2;
    ClosestSegmentSegment(a.a, a.b, b.a, b.b, c1, c2);
    glm::vec3 d = c1 - c2;
    float dist = glm::length(d);
    float r = a.radius + b.radius;
    if (dist > r) return std::nullopt;
    Penetration p;
    // Crossing segments give no direction, so up is chosen rather than dividing by zero.
    p.normal = dist > kEps ? d / dist : glm::vec3(0.0f, 1.0f, 0.0f);
    p.depth = r - dist;
    return p;
}

// While the inner segment stays outside the box, the nearest pair of points gives normal and
// depth. Once it reaches inside, that distance is 0 and gives no direction, so the box faces are
// compared instead.
std::optional<Penetration> CapsuleBox(const Capsule& c, const Box& box) {
    glm::vec3 la = ToLocal(box, c.a), lb = ToLocal(box, c.b);
    float t = NearestParamToBox(la, lb, box.half);
    glm::vec3 q = la + (lb - la) * t;
    glm::vec3 cp = glm::clamp(q, -box.half, box.half);
    glm::vec3 d = q - cp;
    float dist = glm::length(d);
    if (dist > kEps) {
        if (dist > c.radius) return std::nullopt;
        return Penetration{box.axes * (d / dist), c.radius - dist};
    }
    // The segment reaches into the box: push out along the box face that needs the least.
    Penetration best;
    best.depth = INFINITY;
    for (int i = 0; i < 3; ++i) {
        float lo = std::min(la[i], lb[i]), hi = std::max(la[i], lb[i]);
        // The travel along this axis that brings the whole capsule past the plus face, and below
        // past the minus face. With half 1, radius 0.5 and the segment from 0.8 to 3, plus is 0.7
        // and minus 4.5, so it leaves by the plus side.
        float plus = box.half[i] + c.radius - lo;
        float minus = box.half[i] + c.radius + hi;
        if (plus < best.depth) best = Penetration{box.axes[i], plus};
        if (minus < best.depth) best = Penetration{-box.axes[i], minus};
    }
    return best;
}

// Separating-axis test: two boxes are apart exactly when their projections part on one of 15 axes,
// the 3 face directions of each and the 9 cross products of their edges. Otherwise the axis with
// the least overlap gives the push.
std::optional<Penetration> BoxBox(const Box& a, const Box& b) {
    glm::vec3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = a.axes[i];
    for (int i = 0; i < 3; ++i) axes[n++] = b.axes[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = glm::cross(a.axes[i], b.axes[j]);
    glm::vec3 between = a.center - b.center;
    Penetration best;
    best.depth = INFINITY;
    for (int k = 0; k < n; ++k) {
        float len = glm::length(axes[k]);
        if (len < 1e-4f) continue;  // parallel edges: covered by the face axes
        // Cross products can be shorter than 1; without normalizing, their overlaps would not be
        // lengths and could not be compared.
        glm::vec3 l = axes[k] / len;
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::abs(glm::dot(a.axes[i], l));
            rb += b.half[i] * std::abs(glm::dot(b.axes[i], l));
        }
        float s = glm::dot(between, l);
        // Half-widths of 1 and 1 with centres 1.5 apart overlap by 0.5; a negative result is a
        // gap, which settles the answer at once.
        float overlap = ra + rb - std::abs(s);
        if (overlap < 0.0f) return std::nullopt;
        // The sign turns the axis so that it points from b to a.
        if (overlap < best.depth) best = Penetration{s >= 0.0f ? l : -l, overlap};
    }
    return best;
}

// d must be unit length, as the quadratic leaves out its squared length. Starting 5 before the
// centre of a ball of radius 1: b = -5, cc = 24, disc = 1, so t = 4. A ray that starts inside or
// points away has no hit.
std::optional<float> RaySphere(glm::vec3 o, glm::vec3 d, glm::vec3 c, float r) {
    glm::vec3 m = o - c;
    float b = glm::dot(m, d);
    float cc = glm::dot(m, m) - r * r;
    if (cc <= 0.0f) return std::nullopt;  // starts inside
    if (b > 0.0f) return std::nullopt;
    float disc = b * b - cc;
    if (disc < 0.0f) return std::nullopt;
    return -b - std::sqrt(disc);
}

}  // namespace

glm::vec3 ClosestPointOnSegment(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
    glm::vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    if (len2 < kEps * kEps) return a;
    float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

// Minimizes the distance between the two infinite lines, then clamps to the segments. Whenever t
// has to be clamped, s is solved again for that end, since the earlier s was best for a different
// point.
void ClosestSegmentSegment(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2, glm::vec3& c1,
                           glm::vec3& c2) {
    glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0.0f, t = 0.0f;
    constexpr float eps = 1e-12f;
    // Both segments are points, so s and t stay 0 and the starts are the answer.
    if (a <= eps && e <= eps) {
    } else if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = glm::dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = glm::dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments make denom about 0 and have many nearest pairs; s = 0 picks one
            // and t follows from it.
            s = denom > eps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

Aabb Bounds(const Shape& s) {
    if (auto* sp = std::get_if<Sphere>(&s)) {
        return Aabb{sp->center - glm::vec3(sp->radius), sp->center + glm::vec3(sp->radius)};
    }
    if (auto* c = std::get_if<Capsule>(&s)) {
        return Aabb{glm::min(c->a, c->b) - glm::vec3(c->radius),
                    glm::max(c->a, c->b) + glm::vec3(c->radius)};
    }
    const Box& b = std::get<Box>(s);
    glm::vec3 ext(0.0f);
    // Each axis adds its absolute share to the extent: a box with halves of 1 turned 45 degrees
    // about z reaches 0.707 + 0.707 = 1.414 in x and y.
    for (int i = 0; i < 3; ++i) ext += glm::abs(b.axes[i]) * b.half[i];
    return Aabb{b.center - ext, b.center + ext};
}

glm::vec3 ClosestPoint(const Shape& s, glm::vec3 p) {
    auto onBall = [&](glm::vec3 c, float r) {
        glm::vec3 d = p - c;
        float len = glm::length(d);
        // An inside point is returned as it is, which also avoids dividing by zero at the centre.
        return len <= r ? p : c + d * (r / len);
    };
    if (auto* sp = std::get_if<Sphere>(&s)) return onBall(sp->center, sp->radius);
    if (auto* c = std::get_if<Capsule>(&s))
        return onBall(ClosestPointOnSegment(c->a, c->b, p), c->radius);
    const Box& b = std::get<Box>(s);
    glm::vec3 local = glm::clamp(ToLocal(b, p), -b.half, b.half);
    // Returns p itself, so an inside point picks up no rounding from the trip through box space.
    if (DistSqToAabb(ToLocal(b, p), b.half) == 0.0f) return p;
    return b.center + b.axes * local;
}

std::optional<Penetration> Penetrate(const Shape& a, const Shape& b) {
    // Writes spheres and capsules to out as a capsule and returns true; a box returns false and
    // leaves out alone.
    auto round = [](const Shape& s, Capsule& out) {
        if (auto* sp = std::get_if<Sphere>(&s)) return out = AsCapsule(*sp), true;
        if (auto* c = std::get_if<Capsule>(&s)) return out = *c, true;
        return false;
    };
    Capsule ca, cb;
    bool ra = round(a, ca), rb = round(b, cb);
    if (ra && rb) return CapsuleCapsule(ca, cb);
    if (ra) return CapsuleBox(ca, std::get<Box>(b));
    if (rb) {
        auto p = CapsuleBox(cb, std::get<Box>(a));
        // CapsuleBox points its normal at the capsule, which is b here, so it is flipped to point
        // at a.
        if (p) p->normal = -p->normal;
        return p;
    }
    return BoxBox(std::get<Box>(a), std::get<Box>(b));
}

bool Overlap(const Shape& a, const Shape& b) {
    return Penetrate(a, b).has_value();
}

// dir must be unit length, so that t is a distance. A ray starting inside a shape does not hit it.
std::optional<RayHit> Raycast(const Shape& s, glm::vec3 origin, glm::vec3 dir, float maxDistance) {
    auto hitAt = [&](float t, glm::vec3 normal) -> std::optional<RayHit> {
        if (t < 0.0f || t > maxDistance) return std::nullopt;
        return RayHit{t, origin + dir * t, normal};
    };
    if (auto* sp = std::get_if<Sphere>(&s)) {
        auto t = RaySphere(origin, dir, sp->center, sp->radius);
        if (!t) return std::nullopt;
        return hitAt(*t, glm::normalize(origin + dir * *t - sp->center));
    }
    if (auto* c = std::get_if<Capsule>(&s)) {
        // Tests the whole capsule, because RaySphere knows only the end balls: a start in the
        // middle part could otherwise report an end ball met from within.
        if (glm::length(origin - ClosestPointOnSegment(c->a, c->b, origin)) <= c->radius)
            return std::nullopt;
        std::optional<float> best;
        glm::vec3 normal(0.0f);
        // The surface is two end balls and a cylinder side; the smallest t is the outer entry, as
        // a ball met inside the cylinder comes later.
        for (glm::vec3 end : {c->a, c->b}) {
            if (auto t = RaySphere(origin, dir, end, c->radius); t && (!best || *t < *best)) {
                best = t;
                normal = glm::normalize(origin + dir * *t - end);
            }
        }
        glm::vec3 axis = c->b - c->a;
        float len = glm::length(axis);
        if (len > kEps) {
            glm::vec3 u = axis / len;
            glm::vec3 m = origin - c->a;
            // Removing the part along the axis leaves a ray against a circle in the plane across
            // it. dp is no longer unit length, so the quadratic keeps A.
            glm::vec3 dp = dir - u * glm::dot(dir, u);
            glm::vec3 mp = m - u * glm::dot(m, u);
            float A = glm::dot(dp, dp), B = glm::dot(mp, dp),
                  C = glm::dot(mp, mp) - c->radius * c->radius;
            float disc = B * B - A * C;
            // A ray running along the axis has A near 0 and can enter only through an end ball.
            if (A > kEps && disc >= 0.0f) {
                float t = (-B - std::sqrt(disc)) / A;
                // The side counts only between the two ends; beyond them the infinite cylinder is
                // not part of the capsule.
                float along = glm::dot(m + dir * t, u);
                if (t >= 0.0f && along >= 0.0f && along <= len && (!best || t < *best)) {
                    best = t;
                    normal = glm::normalize(mp + dp * t);
                }
            }
        }
        if (!best) return std::nullopt;
        return hitAt(*best, normal);
    }
    const Box& b = std::get<Box>(s);
    glm::vec3 o = ToLocal(b, origin);
    glm::vec3 d = glm::transpose(b.axes) * dir;
    if (DistSqToAabb(o, b.half) == 0.0f) return std::nullopt;
    // The ray is inside the box where it is between both faces on all three axes. tmin is the
    // latest entry and tmax the earliest exit; starting tmax at maxDistance rejects boxes out of
    // reach early.
    float tmin = 0.0f, tmax = maxDistance;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces never crosses them: it misses if it starts outside them,
        // and otherwise this axis sets no limit.
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < -b.half[i] || o[i] > b.half[i]) return std::nullopt;
            continue;
        }
        float inv = 1.0f / d[i];
        float t1 = (-b.half[i] - o[i]) * inv, t2 = (b.half[i] - o[i]) * inv;
        float s = -1.0f;
        // A swap means the ray travels towards minus and enters by the plus face, so the normal is
        // +axis. With half 1, start -3 and direction 1, t1 = 2 and t2 = 4 need no swap and the
        // normal is -axis.
        if (t1 > t2) std::swap(t1, t2), s = 1.0f;
        if (t1 > tmin) tmin = t1, axis = i, sign = s;
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    if (axis < 0) return std::nullopt;
    return hitAt(tmin, b.axes[axis] * sign);
}

}  // namespace engine::geom3d
