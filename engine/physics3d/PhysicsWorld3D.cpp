/*
 * Steps the 3D bodies of one world, finds which colliders touch, tells the listening behaviours
 * about it, and answers ray and sphere queries. Simulate first moves the bodies and pushes them
 * out of solid colliders, then finds touching pairs from the settled positions, and finally
 * delivers the events from the tracker, so that callbacks run when the step's geometry work is
 * over. Colliders and bodies sit in unordered lists and each stores its own index, which makes
 * removal cheap. Queries recompute world shapes from the transforms and do not use the shapes
 * cached by the step.
 */
#include "engine/physics3d/PhysicsWorld3D.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Collision.h"
#include "engine/physics3d/ContactReceiver.h"
#include "engine/physics3d/Rigidbody.h"

namespace engine {

namespace {

// Overlap left in place by the push-out. Without it a resting body would be separated completely,
// and its contact could flicker between touching and not touching.
constexpr float kSkin = 1e-3f;

// The unsigned cast lets mask -1 stand for all 32 layers, and & 31 keeps the shift within the
// width of the type. With mask ~(1 << 2), layer 2 gives 0 and layer 3 gives 1.
bool LayerInMask(int layer, int mask) {
    return (uint32_t(mask) >> (layer & 31)) & 1u;
}

bool HitsTriggers(QueryTriggerInteraction q) {
    if (q == QueryTriggerInteraction::UseGlobal) return Physics::QueriesHitTriggers();
    return q == QueryTriggerInteraction::Collide;
}

}  // namespace

namespace detail {
// What the contact tracker needs of a collider.
struct ColliderTraits3D {
    static uint32_t Id(const Collider& c) { return c.id_; }
    static int& PairCount(Collider& c) { return c.pairCount_; }
};
}  // namespace detail

// Working state kept between steps. `order` is a reusable list of indices into colliders_, and
// `receivers` is a stack shared by nested deliveries.
struct PhysicsWorld3D::Impl {
    ContactTracker<Collider, detail::ColliderTraits3D, glm::vec3> tracker;
    std::vector<size_t> order;
    // One listener. The two receiver pointers refer to the same object as `behaviour`, so they may
    // be used only after that Ref still resolves; either can be null, depending on which
    // interfaces the behaviour implements.
    struct Heard {
        Ref<Behaviour> behaviour;
        ContactReceiver* contact;
        StayReceiver* stay;
    };
    SnapshotStack<Heard> receivers;
};

PhysicsWorld3D::PhysicsWorld3D(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    auto& slot = world_.Context<SystemOfWorld<PhysicsWorld3D>>();
    if (slot.system) {
        Debug::LogError(
            "PhysicsWorld3D: this world already has 3D physics; the second one is idle");
        return;
    }
    slot.system = this;
    world_.AddSystem(this, 1);
    // Components enabled before the physics existed are picked up here.
    for (Object* o : world_.LiveObjects(false))
        for (Component* c : o->Components()) {
            if (!c->IsEffectivelyEnabled()) continue;
            if (auto* rb = dynamic_cast<Rigidbody*>(c)) AddBody(*rb);
            if (auto* col = dynamic_cast<Collider*>(c)) AddCollider(*col);
        }
}

PhysicsWorld3D::~PhysicsWorld3D() {
    auto& slot = world_.Context<SystemOfWorld<PhysicsWorld3D>>();
    // An instance that lost the slot in the constructor registered nothing, so it must not clear
    // the slot or remove the system belonging to the active one.
    if (slot.system != this) return;
    slot.system = nullptr;
    world_.RemoveSystem(this);
    // Colliders and bodies can outlive the physics, so their back pointers and indices are reset.
    // No exit events are sent from here.
    for (Collider* c : colliders_) {
        c->registered_ = false;
        c->world_ = nullptr;
        c->index_ = -1;
        c->pairCount_ = 0;
    }
    for (Rigidbody* rb : bodies_) {
        rb->world_ = nullptr;
        rb->index_ = -1;
    }
}

PhysicsWorld3D* PhysicsWorld3D::Of(const World& world) {
    auto* slot = world.FindContext<SystemOfWorld<PhysicsWorld3D>>();
    return slot ? slot->system : nullptr;
}

PhysicsWorld3D* PhysicsWorld3D::Current() {
    World* w = World::Current();
    return w ? Of(*w) : nullptr;
}

size_t PhysicsWorld3D::TouchingPairCount() const {
    return impl_->tracker.PairCount();
}

void PhysicsWorld3D::AddCollider(Collider& c) {
    // The counter is shared by all worlds, and a collider gets a fresh id each time it is added.
    // Zero is skipped when the counter wraps around.
    static uint32_t nextId = 0;
    c.id_ = ++nextId;
    if (c.id_ == 0) c.id_ = ++nextId;
    c.world_ = this;
    c.registered_ = true;
    c.pairCount_ = 0;
    c.index_ = int(colliders_.size());
    colliders_.push_back(&c);
}

// The collider leaves the list before its exit events go out, so callbacks already see it as
// unregistered. Only contacts whose enter was recorded get an exit. The zero velocity passed along
// is unused, as Deliver reads that argument for CollisionEnter alone.
void PhysicsWorld3D::RemoveCollider(Collider& c) {
    SwapRemoveIndexed(colliders_, c, [](Collider& x) -> int& { return x.index_; });
    c.registered_ = false;
    c.world_ = nullptr;
    if (c.pairCount_ <= 0) return;
    for (auto& e : impl_->tracker.TakeContactsOf(c))
        if (Collider* other = e.other.Get(); other && e.entered)
            Deliver(e.trigger ? ContactKind::TriggerExit : ContactKind::CollisionExit, c, *other,
                    glm::vec3(0.0f));
}

void PhysicsWorld3D::AddBody(Rigidbody& rb) {
    if (rb.world_) return;
    rb.world_ = this;
    rb.index_ = int(bodies_.size());
    bodies_.push_back(&rb);
}

void PhysicsWorld3D::RemoveBody(Rigidbody& rb) {
    if (rb.world_ != this) return;
    SwapRemoveIndexed(bodies_, rb, [](Rigidbody& x) -> int& { return x.index_; });
    rb.world_ = nullptr;
}

// Lists the non-trigger colliders whose bounds overlap `box`, leaving out self, colliders on the
// same object and colliders of the same body. The test is on bounds only, so callers still need an
// exact one. The shapes are copies taken now and do not follow later movement.
std::vector<std::pair<Collider*, geom3d::Shape>> PhysicsWorld3D::SolidNear(
    const geom3d::Aabb& box, const Collider& self) const {
    std::vector<std::pair<Collider*, geom3d::Shape>> out;
    Rigidbody* selfBody = self.AttachedRigidbody();
    for (Collider* c : colliders_) {
        if (c == &self || c->isTrigger_ || &c->GetObject() == &self.GetObject()) continue;
        geom3d::Shape s = c->WorldShape();
        if (!geom3d::Bounds(s).Overlaps(box)) continue;
        if (selfBody && c->AttachedRigidbody() == selfBody) continue;
        out.emplace_back(c, s);
    }
    return out;
}

// ---- the step -----------------------------------------------------------------------

void PhysicsWorld3D::Simulate(float dt) {
    // The negated comparison also refuses a NaN dt. The flag stops a nested call during
    // integration and contact finding; it is cleared before the events are dispatched.
    if (stepping_ || !(dt > 0.0f) || !std::isfinite(dt)) return;
    stepping_ = true;
    ++steps_;
    Integrate(dt);
    FindContacts();
    stepping_ = false;
    detail::DispatchScope scope;
    impl_->tracker.Dispatch([this](ContactKind kind, Collider& a, Collider& b,
                                   glm::vec3 relative) { Deliver(kind, a, b, relative); });
}

void PhysicsWorld3D::Integrate(float dt) {
    glm::vec3 g = Physics::Gravity();
    std::vector<Rigidbody*> moving;
    for (Rigidbody* rb : bodies_) {
        // Saved before gravity and push-out change the velocity, because FindContacts reports
        // impact speed from it. A body landing at 5 units per second may have lost that speed by
        // the time its contact is found.
        rb->preStepVelocity_ = rb->velocity_;
        Transform& t = rb->GetTransform();
        // A kinematic body ignores gravity, drag and velocity; it jumps to its move target if one
        // is set and is never pushed out of anything below.
        if (rb->isKinematic_) {
            if (rb->hasMoveTarget_) t.SetPosition(rb->moveTarget_);
            rb->hasMoveTarget_ = false;
            continue;
        }
        // Velocity is updated first and the position then uses the new value. From rest with
        // gravity -9.81, no drag and dt 0.02, v.y becomes -0.1962 and the body drops 0.003924.
        glm::vec3 v = rb->velocity_ + (rb->useGravity_ ? g : glm::vec3(0.0f)) * dt +
                      rb->pendingAcceleration_ * dt;
        rb->pendingAcceleration_ = glm::vec3(0.0f);
        // Dividing by 1 + drag * dt slows the body without reversing it, however large a positive
        // drag is. Drag 1 with dt 0.02 scales the velocity by about 0.98.
        v *= 1.0f / (1.0f + rb->drag_ * dt);
        rb->velocity_ = v;
        // A move target replaces this step's displacement, but the updated velocity is kept.
        if (rb->hasMoveTarget_) {
            t.SetPosition(rb->moveTarget_);
            rb->hasMoveTarget_ = false;
        } else if (v != glm::vec3(0.0f)) {
            t.SetPosition(t.Position() + v * dt);
        }
        moving.push_back(rb);
    }
    if (moving.empty()) return;
    // Push each moving body's solid colliders out of the solid colliders around.
    std::vector<Collider*> riders;
    // Runs after all bodies have moved, so each one is tested against the new positions of its
    // neighbours.
    for (Rigidbody* rb : moving) {
        riders.clear();
        for (Collider* c : colliders_)
            if (!c->isTrigger_ && c->AttachedRigidbody() == rb) riders.push_back(c);
        // A push out of one collider can drive the body into another, as in a corner, so up to
        // three passes are made, stopping early once a pass moves nothing.
        for (int iter = 0; iter < 3; ++iter) {
            bool pushed = false;
            for (Collider* c : riders) {
                geom3d::Shape mine = c->WorldShape();
                for (auto& [other, shape] : SolidNear(geom3d::Bounds(mine), *c)) {
                    if (other->AttachedRigidbody() == rb) continue;
                    auto p = geom3d::Penetrate(mine, shape);
                    // A resting body keeps a hair of overlap, so its contact holds.
                    if (!p || p->depth <= kSkin) continue;
                    Rigidbody* ob = other->AttachedRigidbody();
                    // Two free bodies share the push; anything else takes none.
                    float share = ob && !ob->isKinematic_ ? 0.5f : 1.0f;
                    Transform& t = rb->GetTransform();
                    // For a depth of 0.011 against a static collider the body moves 0.010 and
                    // keeps 0.001 of overlap. Against another free body it moves only 0.005, and
                    // the rest is left to later passes and the other body's own turn.
                    t.SetPosition(t.Position() + p->normal * ((p->depth - kSkin) * share));
                    // A negative value means the body is heading into the other collider, and just
                    // that part is removed so it can slide. Velocity (3,-2,0) on a floor with
                    // normal (0,1,0) becomes (3,0,0).
                    float into = glm::dot(rb->velocity_, p->normal);
                    if (into < 0.0f) rb->velocity_ -= p->normal * into;
                    // The push moved the transform, so the shape must be rebuilt before the next
                    // neighbour is tested.
                    mine = c->WorldShape();
                    pushed = true;
                }
            }
            if (!pushed) break;
        }
    }
}

// Sorts the colliders by their lowest x and sweeps along that axis, so only pairs overlapping in x
// reach the further tests. Shapes, bounds and bodies are cached first, as each is read many times
// in the pair loop.
void PhysicsWorld3D::FindContacts() {
    const uint64_t step = steps_;
    for (Collider* c : colliders_) {
        c->shape_ = c->WorldShape();
        c->bounds_ = geom3d::Bounds(c->shape_);
        c->body_ = c->AttachedRigidbody();
    }
    auto& order = impl_->order;
    order.resize(colliders_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return colliders_[x]->bounds_.min.x < colliders_[y]->bounds_.min.x;
    });
    auto& tracker = impl_->tracker;
    tracker.BeginStep(step);
    // Colliders without a body count as standing still. The pair is reported with b's velocity
    // minus a's, and Deliver relies on that sign.
    auto velocity = [](const Collider* c) {
        return c->body_ ? c->body_->preStepVelocity_ : glm::vec3(0.0f);
    };
    for (size_t i = 0; i < order.size(); ++i) {
        Collider* a = colliders_[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            Collider* b = colliders_[order[j]];
            // Later entries start at least as far along x, so none of them can reach a. If a spans
            // 0 to 2 and the following minimums are 1, 3 and 4, the loop stops at 3.
            if (b->bounds_.min.x > a->bounds_.max.x) break;
            if (!a->bounds_.Overlaps(b->bounds_)) continue;
            if (a->body_ && a->body_ == b->body_) continue;
            if (&a->GetObject() == &b->GetObject()) continue;
            // Two colliders that are both without a body and a controller make no contact, not
            // even when one is a trigger.
            bool aMoves = a->body_ || a->controller_, bMoves = b->body_ || b->controller_;
            if (!aMoves && !bMoves) continue;
            bool trigger = a->isTrigger_ || b->isTrigger_;
            // A solid contact needs at least one non-kinematic body. A controller counts as a
            // mover for triggers but not here, so a controller without a body reports no collision
            // with a plain wall.
            if (!trigger) {
                bool aFree = a->body_ && !a->body_->isKinematic_;
                bool bFree = b->body_ && !b->body_->isKinematic_;
                if (!aFree && !bFree) continue;
            }
            // The exact shape test comes last because the filters above are cheaper.
            if (!geom3d::Overlap(a->shape_, b->shape_)) continue;
            // Who hears a 3D contact is settled at delivery (the colliders are few).
            tracker.Touch(trigger, a, b, nullptr, true, true, velocity(b) - velocity(a));
        }
    }
    tracker.Sweep([](Collider&, Collider&) { return true; });
}

// Tells a's side about b, then b's side about a. Callbacks may destroy or deactivate objects, so
// both colliders are held through Refs and resolved again before each use.
void PhysicsWorld3D::Deliver(ContactKind kind, Collider& a, Collider& b, glm::vec3 relativeAB) {
    const bool trigger = IsTriggerContact(kind);
    const bool stay = kind == ContactKind::TriggerStay || kind == ContactKind::CollisionStay;
    detail::DispatchScope scope;
    Ref<Collider> refA(a), refB(b);
    for (int side = 0; side < 2; ++side) {
        Collider* self = (side == 0 ? refA : refB).Get();
        Collider* other = (side == 0 ? refB : refA).Get();
        if (!self || !other) return;
        // Listeners are gathered before any callback runs, so components added or removed by a
        // callback do not disturb the loop. Entries from Base() on belong to this call; an outer
        // delivery may own those below.
        SnapshotStack<Impl::Heard>::Scope snapshot(impl_->receivers);
        auto& heard = impl_->receivers.Items();
        auto add = [&](const Object& o) {
            if (!o.ActiveInHierarchy()) return;
            for (Component* x : o.Components()) {
                auto* beh = dynamic_cast<Behaviour*>(x);
                if (!beh) continue;
                auto* contact = dynamic_cast<ContactReceiver*>(x);
                auto* stays = dynamic_cast<StayReceiver*>(x);
                // Stay events go to StayReceiver and the others to ContactReceiver. Only the
                // object's active state is checked, not whether the behaviour is enabled.
                if (stay ? stays != nullptr : contact != nullptr)
                    heard.push_back({Ref<Behaviour>(beh), contact, stays});
            }
        };
        add(self->GetObject());
        Rigidbody* selfBody = self->AttachedRigidbody();
        // A collider on a child object also informs the behaviours on its body's object. When both
        // are the same object it is not added again, which would call each listener twice.
        if (selfBody && &selfBody->GetObject() != &self->GetObject()) add(selfBody->GetObject());
        const size_t end = heard.size();
        // With nobody listening on this side, the contact geometry is not computed.
        if (end == snapshot.Base()) continue;
        Collision col;
        if (!trigger) {
            Rigidbody* otherBody = other->AttachedRigidbody();
            col.collider_ = other;
            col.rigidbody_ = otherBody;
            auto vel = [](Rigidbody* rb) { return rb ? rb->Velocity() : glm::vec3(0.0f); };
            // Enter uses the velocities from before the step, negated for the second side so each
            // sees the other relative to itself. If a falls at (0,-5,0) onto a static b, a gets
            // (0,5,0) and b gets (0,-5,0). Stay and exit use the present velocities.
            col.relativeVelocity_ = kind == ContactKind::CollisionEnter
                                        ? (side == 0 ? relativeAB : -relativeAB)
                                        : vel(otherBody) - vel(selfBody);
            if (kind != ContactKind::CollisionExit) {
                // Shapes are rebuilt because earlier callbacks may have moved the colliders. If
                // they no longer overlap, the contact list stays empty. Otherwise it holds one
                // point: the spot on the other shape nearest the centre of this collider's bounds,
                // with a separation of minus the depth.
                geom3d::Shape mine = self->WorldShape(), theirs = other->WorldShape();
                if (auto p = geom3d::Penetrate(mine, theirs)) {
                    geom3d::Aabb box = geom3d::Bounds(mine);
                    ContactPoint cp;
                    cp.point = geom3d::ClosestPoint(theirs, 0.5f * (box.min + box.max));
                    cp.normal = p->normal;
                    cp.separation = -p->depth;
                    cp.thisCollider = self;
                    cp.otherCollider = other;
                    col.contacts_.push_back(cp);
                }
            }
        }
        for (size_t i = snapshot.Base(); i < end; ++i) {
            // Copied out, since a callback can trigger a nested delivery that grows the shared
            // stack.
            const Impl::Heard h = heard[i];
            Behaviour* beh = h.behaviour.Get();
            if (!beh || !beh->GetObject().ActiveInHierarchy()) continue;
            Collider* o = (side == 0 ? refB : refA).Get();
            if (!o) return;
            Guarded(&beh->GetObject(), [&] {
                // No null checks are needed: the gathering step kept only behaviours that have the
                // interface this kind calls.
                switch (kind) {
                    case ContactKind::TriggerEnter:
                        h.contact->OnTriggerEnter(*o);
                        break;
                    case ContactKind::TriggerStay:
                        h.stay->OnTriggerStay(*o);
                        break;
                    case ContactKind::TriggerExit:
                        h.contact->OnTriggerExit(*o);
                        break;
                    case ContactKind::CollisionEnter:
                        h.contact->OnCollisionEnter(col);
                        break;
                    case ContactKind::CollisionStay:
                        h.stay->OnCollisionStay(col);
                        break;
                    case ContactKind::CollisionExit:
                        h.contact->OnCollisionExit(col);
                        break;
                }
            });
        }
    }
}

// ---- queries ---------------------------------------------------------------------------

std::vector<RaycastHit> PhysicsWorld3D::Raycast(glm::vec3 origin, glm::vec3 direction,
                                                float maxDistance, int layerMask,
                                                QueryTriggerInteraction triggers) const {
    std::vector<RaycastHit> hits;
    float len = glm::length(direction);
    // The negated comparisons turn away NaN as well as a zero direction or negative distance. An
    // infinite maxDistance passes and is capped below.
    if (!(len > 0.0f) || !std::isfinite(len) || !(maxDistance >= 0.0f) ||
        !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return hits;
    glm::vec3 d = direction / len;
    // An infinite reach would make the end point NaN on each axis where the direction is 0,
    // because infinity times 0 is NaN, and the bounds test would then fail.
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e7f;
    bool withTriggers = HitsTriggers(triggers);
    glm::vec3 end = origin + d * reach;
    // The component-wise min and max keep the box valid for rays that run towards negative
    // coordinates.
    geom3d::Aabb ray{glm::min(origin, end), glm::max(origin, end)};
    for (Collider* c : colliders_) {
        if (c->isTrigger_ && !withTriggers) continue;
        if (!LayerInMask(c->GetObject().Layer(), layerMask)) continue;
        geom3d::Shape s = c->WorldShape();
        if (!geom3d::Bounds(s).Overlaps(ray)) continue;
        if (auto h = geom3d::Raycast(s, origin, d, reach))
            hits.push_back(RaycastHit{c, h->point, h->normal, h->distance});
    }
    // Callers take the front as the nearest hit. The stable sort leaves hits at equal distance in
    // collider list order.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& x, const RaycastHit& y) {
        return x.distance < y.distance;
    });
    return hits;
}

std::vector<Collider*> PhysicsWorld3D::OverlapSphere(glm::vec3 center, float radius, int layerMask,
                                                     QueryTriggerInteraction triggers) const {
    std::vector<Collider*> out;
    // Radius 0 is accepted and tests a single point; negative, NaN and infinite radii give an
    // empty list. Results follow the collider list, not the distance from the centre.
    if (!(radius >= 0.0f) || !std::isfinite(radius)) return out;
    bool withTriggers = HitsTriggers(triggers);
    geom3d::Shape sphere = geom3d::Sphere{center, radius};
    geom3d::Aabb box = geom3d::Bounds(sphere);
    for (Collider* c : colliders_) {
        if (c->isTrigger_ && !withTriggers) continue;
        if (!LayerInMask(c->GetObject().Layer(), layerMask)) continue;
        geom3d::Shape s = c->WorldShape();
        if (geom3d::Bounds(s).Overlaps(box) && geom3d::Overlap(sphere, s)) out.push_back(c);
    }
    return out;
}

}  // namespace engine
