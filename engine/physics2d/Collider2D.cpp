/*
 * Turns a collider's geometry into Box2D shapes and keeps them bound to the right owner. Enabling
 * registers the collider with its physics world and builds; setters that change the geometry or
 * trigger flag rebuild, and disabling undoes both. A build asks the subclass for shapes in the
 * collider's own frame, then puts them on the nearest hosting rigidbody, on a private static body,
 * or, for a trigger without a host, in a loose list outside Box2D. Whichever of the three holds is
 * recorded in attached_, staticBody_ or loose_, and teardown reads these to release the right
 * things, so they must stay in step.
 */
#include "engine/physics2d/Collider2D.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Detail2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

namespace {

// Lengths below Box2D's own tolerance are treated as zero here; squared comparisons use kSlop *
// kSlop.
constexpr float kSlop = b2_linearSlop;

// Twice the signed area of triangle o, a, b: positive when the path turns left. For (0,0), (1,0),
// (0,1) it gives 1; swapping the last two gives -1.
float Cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Shoelace sum, with the last point wrapping to the first. Positive for counter-clockwise order:
// the unit square's terms are 0, 1, 1, 0, so the result is 1.
float SignedArea(const std::vector<b2Vec2>& p) {
    float a = 0.0f;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const b2Vec2& u = p[i];
        const b2Vec2& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5f * a;
}

// A convex polygon Box2D accepts (3..8 distinct points with some area), or null.
std::unique_ptr<b2Shape> ConvexPolygon(const std::vector<b2Vec2>& pts) {
    // Checked up front because b2PolygonShape::Set asserts on bad counts and welds points closer
    // than half the slop, which could leave it fewer than three.
    if (pts.size() < 3 || pts.size() > b2_maxPolygonVertices) return nullptr;
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = i + 1; j < pts.size(); ++j)
            if (b2DistanceSquared(pts[i], pts[j]) < 0.25f * kSlop * kSlop) return nullptr;
    if (std::abs(SignedArea(pts)) < kSlop * kSlop) return nullptr;
    auto poly = std::make_unique<b2PolygonShape>();
    poly->Set(pts.data(), int32(pts.size()));
    return poly;
}

// Cuts a counter-clockwise simple polygon into triangles (ear clipping).
std::vector<std::vector<b2Vec2>> Triangulate(std::vector<b2Vec2> p) {
    std::vector<std::vector<b2Vec2>> out;
    // Edges count as inside, so a vertex lying on the candidate triangle's border also blocks the
    // cut. The test relies on a, b, c being counter-clockwise.
    auto inside = [](b2Vec2 a, b2Vec2 b, b2Vec2 c, b2Vec2 q) {
        return Cross(a, b, q) >= 0.0f && Cross(b, c, q) >= 0.0f && Cross(c, a, q) >= 0.0f;
    };
    size_t guard = 0;
    // Each pass cuts one corner or leaves the loop, so a simple outline of n points yields n - 2
    // triangles. A square loses its first corner as one triangle, and the three points left become
    // the second.
    while (p.size() > 3 && guard++ < 10000) {
        size_t n = p.size();
        bool clipped = false;
        for (size_t i = 0; i < n; ++i) {
            b2Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            if (Cross(a, b, c) <= 0.0f) continue;  // reflex or flat corner
            bool ear = true;
            for (size_t j = 0; j < n && ear; ++j) {
                // The triangle's own corners lie on its border and would always block it.
                if (j == i || j == (i + n - 1) % n || j == (i + 1) % n) continue;
                if (inside(a, b, c, p[j])) ear = false;
            }
            if (!ear) continue;
            out.push_back({a, b, c});
            p.erase(p.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not simple: keep what was cut
    }
    if (p.size() == 3) out.push_back(p);
    return out;
}

b2Vec2 V(glm::vec2 v) {
    return b2Vec2(v.x, v.y);
}

}  // namespace

Collider2D::Collider2D() {
    static uint32_t next = 0;
    // Serials start at 1 and give each collider a fixed sort key for the ignore lists, usable even
    // after the other collider is gone.
    serial_ = ++next;
}

Collider2D::~Collider2D() = default;

void Collider2D::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    // A full rebuild, since the flag decides more than the sensor bit: without a host it moves the
    // shapes between a static body and the loose list.
    Rebuild();
}

void Collider2D::SetOffset(glm::vec2 offset) {
    if (offset_ == offset) return;
    offset_ = offset;
    Rebuild();
}

void Collider2D::OnEnable() {
    Attach();
}
void Collider2D::OnDisable() {
    Detach();
}

void Collider2D::Attach() {
    // Blocks a re-enable from inside the removal in Detach, which would build fixtures in the
    // middle of the teardown.
    if (detaching_) return;
    if (!registered_) {
        PhysicsWorld2D* w = PhysicsWorld2D::Of(GetObject().GetWorld());
        if (!w) return;
        world_ = w;
        registered_ = true;
        w->AddCollider(*this);
    }
    // Also reached when already registered; the layer is then read again and the fixtures are
    // rebuilt without a second AddCollider.
    layer_ = GetObject().Layer();
    BuildFixtures();
}

void Collider2D::Detach() {
    if (!registered_ || detaching_) return;
    // While this is set, Attach, Detach and Rebuild return at once, so code run by RemoveCollider
    // can't re-enter. world_ is cleared only after DestroyFixtures, which needs it to free the
    // static body and loose shapes.
    detaching_ = true;
    world_->RemoveCollider(*this);  // exits, while the shapes still exist
    DestroyFixtures();
    registered_ = false;
    world_ = nullptr;
    detaching_ = false;
}

void Collider2D::Rebuild() {
    if (registered_ && !detaching_) BuildFixtures();
}

void Collider2D::DestroyFixtures() {
    if (attached_) {
        auto& riders = attached_->colliders_;
        riders.erase(std::remove(riders.begin(), riders.end(), this), riders.end());
        if (b2Body* body = attached_->body_) {
            // A shared body outlives this collider, so its fixtures go one by one and the mass is
            // reapplied for those that remain. If the body is already gone, the fixture pointers
            // are simply dropped.
            for (b2Fixture* f : fixtures_) body->DestroyFixture(f);
            attached_->ApplyMass();
        }
        attached_ = nullptr;
    } else if (staticBody_ && world_) {
        // Destroying the body frees its fixtures too, so fixtures_ only needs clearing below.
        world_->B2().DestroyBody(staticBody_);
    }
    if (!loose_.empty() && world_) world_->RemoveLoose(*this);
    loose_.clear();
    staticBody_ = nullptr;
    fixtures_.clear();
}

Rigidbody2D* Collider2D::FindHost() const {
    // Starts at the collider's own object and walks up, passing over rigidbodies that can't host;
    // the nearest one that can wins.
    for (const Object* o = &GetObject(); o; o = o->ParentObject())
        if (Rigidbody2D* rb = o->GetComponent<Rigidbody2D>(); rb && rb->CanHost()) return rb;
    return nullptr;
}

// Gives the pose in the host's frame when attached, else in the world. attached_ must therefore be
// settled before the call.
void Collider2D::PoseOnBody(glm::vec2& position, float& angle) const {
    const Transform& t = GetTransform();
    glm::vec3 p = t.Position();
    float a = detail::ZAngle(t.Rotation());
    if (!attached_) {
        position = glm::vec2(p.x, p.y);
        angle = a;
        return;
    }
    const Transform& h = attached_->GetTransform();
    if (&h == &t) {
        position = glm::vec2(0.0f);
        angle = 0.0f;
        return;
    }
    glm::vec3 hp = h.Position();
    float ha = detail::ZAngle(h.Rotation());
    glm::vec2 d(p.x - hp.x, p.y - hp.y);
    // Rotates the world offset back by the host's angle. With the host at (2,0) turned 90 degrees
    // and the collider at (2,3), d is (0,3) and the local position comes out as (3,0).
    float c = std::cos(-ha), s = std::sin(-ha);
    position = glm::vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    angle = detail::AngleDiff(a, ha);
}

void Collider2D::BuildFixtures() {
    // Box2D forbids creating or destroying bodies and fixtures during a step, so a build asked for
    // then is dropped and the old fixtures stay.
    if (!registered_ || !world_ || world_->B2().IsLocked()) return;
    DestroyFixtures();
    receiversGen_ = 0;
    glm::vec3 ls = GetTransform().LossyScale();
    glm::vec2 scale(ls.x, ls.y);
    // The scale, and below the position and angle, are kept as a record of what the current shapes
    // were built from.
    builtScale_ = scale;
    std::vector<std::unique_ptr<b2Shape>> shapes;
    BuildShapes(scale, shapes);

    b2Body* body = nullptr;
    if (Rigidbody2D* host = FindHost()) {
        // If the host yields no body, attached_ stays null and the collider is built as though it
        // had no host.
        if ((body = host->EnsureBody())) {
            attached_ = host;
            host->colliders_.push_back(this);
        }
    }
    glm::vec2 pos;
    float angle;
    PoseOnBody(pos, angle);
    builtPosition_ = pos;
    builtAngle_ = angle;
    if (!attached_ && isTrigger_) {
        // Out of Box2D: no body, and no proxy there for the broadphase to pair.
        if (!looseXf_) looseXf_ = std::make_unique<b2Transform>();
        looseXf_->Set(V(pos), angle);
        for (auto& shape : shapes) loose_.push_back({std::move(shape), -1});
        world_->AddLoose(*this);
        return;
    }
    b2Transform rel;
    rel.SetIdentity();
    if (attached_) {
        // A fixture has no transform of its own, so on a host the pose must be baked into the
        // shape. A static body carries the pose itself, and rel stays the identity.
        rel.Set(V(pos), angle);
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = V(pos);
        def.angle = angle;
        staticBody_ = world_->B2().CreateBody(&def);
        body = staticBody_;
    }
    for (auto& shape : shapes) {
        if (shape->GetType() == b2Shape::e_circle) {
            auto* c = static_cast<b2CircleShape*>(shape.get());
            c->m_p = b2Mul(rel, c->m_p);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            auto* p = static_cast<b2PolygonShape*>(shape.get());
            b2Vec2 v[b2_maxPolygonVertices];
            for (int i = 0; i < p->m_count; ++i) v[i] = b2Mul(rel, p->m_vertices[i]);
            // Set recomputes normals and centroid, which moving the vertices alone would leave
            // stale.
            p->Set(v, p->m_count);
        }
        b2FixtureDef def;
        def.shape = shape.get();
        def.density = 1.0f;
        def.friction = 0.4f;
        def.restitution = 0.0f;
        def.isSensor = isTrigger_;
        def.userData.pointer = reinterpret_cast<uintptr_t>(this);
        // CreateFixture clones the shape, so the local copy can be freed when this function ends.
        // The user data set above leads from a fixture back to its collider.
        fixtures_.push_back(body->CreateFixture(&def));
    }
    // Once, after the loop: adding a fixture with density makes Box2D recompute the body's mass,
    // which would override a value applied earlier.
    if (attached_) attached_->ApplyMass();
}

// ignored_ is kept sorted by serial: the trigger pass asks for every
// overlap, and projectiles that pass through gather long lists.
bool Collider2D::Ignores(const Collider2D& other) const {
    auto it = std::lower_bound(ignored_.begin(), ignored_.end(), other.serial_,
                               [](const auto& e, uint32_t s) { return e.first < s; });
    return it != ignored_.end() && it->first == other.serial_;
}

// Changes this collider's list only; the other's list is untouched. Adding a present entry or
// removing an absent one does nothing.
void Collider2D::SetIgnore(Collider2D& other, bool ignore) {
    auto at = [&] {
        return std::lower_bound(ignored_.begin(), ignored_.end(), other.serial_,
                                [](const auto& e, uint32_t s) { return e.first < s; });
    };
    auto it = at();
    bool found = it != ignored_.end() && it->first == other.serial_;
    if (!ignore) {
        if (found) ignored_.erase(it);
        return;
    }
    if (found) return;
    // Projectiles that pass through add entries all game long: drop the dead.
    if (ignored_.size() >= 8 && (ignored_.size() & (ignored_.size() - 1)) == 0) {
        // Runs when the size is a power of two from 8 up (8, 16, 32), so the full scan stays rare
        // as the list grows. Erasing invalidates the insert position, hence the second lookup.
        ignored_.erase(std::remove_if(ignored_.begin(), ignored_.end(),
                                      [](const auto& e) { return !e.second; }),
                       ignored_.end());
        it = at();
    }
    ignored_.emplace(it, other.serial_, Ref<Collider2D>(other));
}

void Collider2D::Refilter() {
    // Makes Box2D filter existing contacts again and look for new pairs; without it, touching
    // pairs keep their earlier verdict. Loose shapes have no fixtures and are unaffected.
    for (b2Fixture* f : fixtures_) f->Refilter();
}

// Returns the input unchanged when the collider isn't simulated, has no shapes, or contains the
// point.
glm::vec2 Collider2D::ClosestPoint(glm::vec2 position) const {
    if (!IsSimulated()) return position;
    b2Vec2 q = V(position);
    b2DistanceProxy point;
    point.Set(&q, 1, 0.0f);
    float best = INFINITY;
    glm::vec2 out = position;
    bool inside = false;
    ForEachShape([&](const b2Shape& s, const b2Transform& xf) {
        if (inside) return;
        b2DistanceProxy shape;
        shape.Set(&s, 0);
        // The polygon skin is a solver detail, not part of the outline.
        if (s.GetType() == b2Shape::e_polygon) shape.m_radius = 0.0f;
        b2DistanceInput in;
        in.proxyA = shape;
        in.proxyB = point;
        in.transformA = xf;
        in.transformB.SetIdentity();
        // Measures to a circle's rim, not its centre: for radius 1 at the origin and the point
        // (3,0), the distance is 2 and pointA is (1,0).
        in.useRadii = true;
        b2SimplexCache cache;
        // A zero count tells b2Distance there is no earlier simplex to start from; the cache is
        // otherwise uninitialised.
        cache.count = 0;
        b2DistanceOutput res;
        b2Distance(&res, &cache, &in);
        if (res.distance <= 0.0f) {
            inside = true;
        } else if (res.distance < best) {
            best = res.distance;
            out = glm::vec2(res.pointA.x, res.pointA.y);
        }
    });
    return inside ? position : out;
}

bool Collider2D::OverlapPoint(glm::vec2 point) const {
    bool hit = false;
    ForEachShape([&](const b2Shape& s, const b2Transform& xf) {
        hit = hit || s.TestPoint(xf, V(point));
    });
    return hit;
}

// ---- shapes ---------------------------------------------------------------------

void CircleCollider2D::SetRadius(float radius) {
    if (!std::isfinite(radius) || radius < 0.0f) {
        Debug::LogError("CircleCollider2D.SetRadius: the radius must be 0 or more", &GetObject());
        return;
    }
    if (radius == radius_) return;
    radius_ = radius;
    Rebuild();
}

void CircleCollider2D::BuildShapes(glm::vec2 scale,
                                   std::vector<std::unique_ptr<b2Shape>>& out) const {
    // A circle can't become an ellipse, so the larger axis scale wins: radius 0.5 under scale
    // (2,-3) becomes 1.5.
    float r = radius_ * std::max(std::abs(scale.x), std::abs(scale.y));
    // Written as a negated comparison so that NaN is refused too. Radius 0 is a valid setting but
    // gives no shape.
    if (!(r > 1e-6f) || !std::isfinite(r)) return;
    auto c = std::make_unique<b2CircleShape>();
    c->m_radius = r;
    c->m_p = V(offset_ * scale);
    out.push_back(std::move(c));
}

void BoxCollider2D::SetSize(glm::vec2 size) {
    if (size == size_) return;
    size_ = size;
    Rebuild();
}

void BoxCollider2D::BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const {
    // Absolute values keep the corners counter-clockwise under a mirrored scale; the offset below
    // keeps its sign and does flip sides.
    float hx = std::abs(size_.x * scale.x) * 0.5f, hy = std::abs(size_.y * scale.y) * 0.5f;
    if (!(hx >= kSlop && hy >= kSlop) || !std::isfinite(hx) || !std::isfinite(hy)) return;
    glm::vec2 c = offset_ * scale;
    out.push_back(ConvexPolygon({V(c + glm::vec2(-hx, -hy)), V(c + glm::vec2(hx, -hy)),
                                 V(c + glm::vec2(hx, hy)), V(c + glm::vec2(-hx, hy))}));
    // ConvexPolygon may return null, and callers of BuildShapes dereference every entry.
    if (!out.back()) out.pop_back();
}

void CapsuleCollider2D::SetSize(glm::vec2 size) {
    if (size == size_) return;
    size_ = size;
    Rebuild();
}

void CapsuleCollider2D::SetDirection(CapsuleDirection2D d) {
    if (d == direction_) return;
    direction_ = d;
    Rebuild();
}

void CapsuleCollider2D::BuildShapes(glm::vec2 scale,
                                    std::vector<std::unique_ptr<b2Shape>>& out) const {
    float w = std::abs(size_.x * scale.x), h = std::abs(size_.y * scale.y);
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    bool vertical = direction_ == CapsuleDirection2D::Vertical;
    float r = 0.5f * (vertical ? w : h);
    // Length between the cap centres. A vertical 1 by 3 capsule has r 0.5 and straight 2, so
    // circles sit at y -1 and +1 with a 1 by 2 box between them. A vertical 2 by 1 one gives -1,
    // clamped to 0: a single circle of radius 1.
    float straight = vertical ? h - w : w - h;
    if (!(r > 1e-6f)) return;
    glm::vec2 c = offset_ * scale;
    glm::vec2 axis = vertical ? glm::vec2(0, 1) : glm::vec2(1, 0);
    float half = std::max(0.0f, straight) * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        auto circle = std::make_unique<b2CircleShape>();
        circle->m_radius = r;
        circle->m_p = V(c + axis * (side * half));
        out.push_back(std::move(circle));
        if (half < kSlop) break;  // a circle only
    }
    if (half >= kSlop && r >= kSlop) {
        glm::vec2 e = vertical ? glm::vec2(r, half) : glm::vec2(half, r);
        auto box = ConvexPolygon({V(c + glm::vec2(-e.x, -e.y)), V(c + glm::vec2(e.x, -e.y)),
                                  V(c + glm::vec2(e.x, e.y)), V(c + glm::vec2(-e.x, e.y))});
        if (box) out.push_back(std::move(box));
    }
}

void PolygonCollider2D::SetPoints(std::vector<glm::vec2> points) {
    points_ = std::move(points);
    Rebuild();
}

void PolygonCollider2D::BuildShapes(glm::vec2 scale,
                                    std::vector<std::unique_ptr<b2Shape>>& out) const {
    std::vector<b2Vec2> p;
    for (glm::vec2 q : points_) {
        b2Vec2 v = V((q + offset_) * scale);
        if (!v.IsValid()) return;
        // Merges neighbours within the slop, and the check after the loop does the same for an
        // outline that repeats its first point at the end. Such pairs would make ConvexPolygon
        // refuse the outline.
        if (!p.empty() && b2DistanceSquared(p.back(), v) < kSlop * kSlop) continue;
        p.push_back(v);
    }
    if (p.size() > 1 && b2DistanceSquared(p.front(), p.back()) < kSlop * kSlop) p.pop_back();
    float area = p.size() >= 3 ? SignedArea(p) : 0.0f;
    if (std::abs(area) < kSlop * kSlop) {
        Debug::LogWarning("PolygonCollider2D on '" + GetObject().Name() +
                              "': the outline has no area, so the collider has no shape",
                          &GetObject());
        return;
    }
    // The convexity test and Triangulate both expect counter-clockwise order; a clockwise outline
    // or a scale mirrored on one axis arrives reversed.
    if (area < 0.0f) std::reverse(p.begin(), p.end());
    bool convex = true;
    for (size_t i = 0, n = p.size(); i < n && convex; ++i)
        if (Cross(p[i], p[(i + 1) % n], p[(i + 2) % n]) < 0.0f) convex = false;
    if (convex && p.size() <= b2_maxPolygonVertices) {
        if (auto poly = ConvexPolygon(p)) {
            out.push_back(std::move(poly));
            return;
        }
    }
    // Reached by dented outlines, those with more than eight points, and those ConvexPolygon
    // refused. Triangles too thin for Box2D are left out.
    for (auto& tri : Triangulate(p))
        if (auto poly = ConvexPolygon(tri)) out.push_back(std::move(poly));
}

}  // namespace engine
