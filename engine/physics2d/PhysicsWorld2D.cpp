/*
 * Runs Box2D for one world and turns its results into contact callbacks and query answers. A step
 * copies moved transforms into the bodies, advances Box2D, writes poses back, and then gathers
 * touching pairs from three sources into one tracker, which hands enters, stays and exits to
 * Deliver. Callbacks run only after the step has finished, because handlers may change colliders
 * and bodies. Triggers without a body live in a separate tree, so each query searches both that
 * tree and the Box2D world. Colliders and bodies are held by raw pointer and must be removed
 * before they die.
 */
#include "engine/physics2d/PhysicsWorld2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "engine/physics2d/Detail2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/Settings2D.h"

namespace engine {

namespace {

bool LayerInMask(int layer, int mask) {
    // The unsigned cast gives a plain bit test for negative masks, so -1 matches every layer; mask
    // 5 matches layers 0 and 2. The & 31 keeps the shift within the width of the word.
    return (uint32_t(mask) >> (layer & 31)) & 1u;
}

// Box2D's overlap test, with the common case of two circles done directly
// (the same rule: closer than the radii plus Box2D's tolerance).
bool ShapesOverlap(const b2Shape* a, const b2Transform& xa, const b2Shape* b,
                   const b2Transform& xb) {
    // Comparing squares avoids a square root. Two circles of radius 0.5 have a reach just above 1;
    // with centres 0.9 apart, 0.81 is below the squared reach and they overlap.
    if (a->GetType() == b2Shape::e_circle && b->GetType() == b2Shape::e_circle) {
        const auto* ca = static_cast<const b2CircleShape*>(a);
        const auto* cb = static_cast<const b2CircleShape*>(b);
        float reach = ca->m_radius + cb->m_radius + 10.0f * b2_epsilon;
        return b2DistanceSquared(b2Mul(xa, ca->m_p), b2Mul(xb, cb->m_p)) < reach * reach;
    }
    // The zeros are child indices; circles and polygons have just one child.
    return b2TestOverlap(a, 0, b, 0, xa, xb);
}

}  // namespace

using detail::ColliderOf;

namespace {

// Asked by Box2D whether two fixtures may form a contact. Sensors are refused, so Box2D makes no
// contacts for triggers and the two trigger passes find those pairs instead. Fixtures of one
// collider, such as the triangles of a concave polygon, never collide with each other. owner must
// be set before the first step.
class Filter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b || a == b || fa->IsSensor() || fb->IsSensor()) return false;
        return owner->ShouldTouch(*a, *b);
    }
    const PhysicsWorld2D* owner = nullptr;
};

}  // namespace

// Keeps Box2D's tree and the tracker out of the header. receivers is one stack shared by nested
// deliveries. receiverGen starts at 1 while a newly added collider holds 0, so its receiver list
// is built on first use.
struct PhysicsWorld2D::Impl {
    Filter filter;
    ContactTracker<Collider2D, detail::ColliderTraits2D, glm::vec2> tracker;
    // Triggers without a body, one proxy per shape; user data: the collider.
    b2DynamicTree loose;
    struct Heard {
        Ref<Behaviour> behaviour;
        ContactReceiver2D* contact;
        StayReceiver2D* stay;
    };
    SnapshotStack<Heard> receivers;
    uint64_t receiverGen = 1;
};

// ---- lifetime -------------------------------------------------------------------

PhysicsWorld2D::PhysicsWorld2D(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    auto& s = detail::Settings2D(world_);
    b2_ = std::make_unique<b2World>(b2Vec2(s.gravity.x, s.gravity.y));
    // The filter needs its owner and has to be installed before any fixture exists, since
    // ShouldCollide goes through it.
    impl_->filter.owner = this;
    b2_->SetContactFilter(&impl_->filter);
    matrixVersion_ = detail::Settings2D(world_).matrixVersion;
    auto& slot = world_.Context<SystemOfWorld<PhysicsWorld2D>>();
    // A second physics for the same world never takes the slot or becomes a system, so nothing
    // attaches to it; its destructor recognises this by the slot.
    if (slot.system) {
        Debug::LogError(
            "PhysicsWorld2D: this world already has 2D physics; the second one is idle");
        return;
    }
    slot.system = this;
    world_.AddSystem(this, 0);
    // Components that were live before the physics: bodies first, then colliders.
    auto objects = world_.LiveObjects(false);
    // Two full passes, because a collider looks for its host body while attaching and the host may
    // sit on an object that comes later in the list.
    for (Object* o : objects)
        for (Component* c : o->Components())
            if (auto* rb = dynamic_cast<Rigidbody2D*>(c); rb && rb->IsEffectivelyEnabled())
                rb->EnsureBody();
    for (Object* o : objects)
        for (Component* c : o->Components())
            if (auto* col = dynamic_cast<Collider2D*>(c); col && col->IsEffectivelyEnabled())
                col->Attach();
}

PhysicsWorld2D::~PhysicsWorld2D() {
    auto& slot = world_.Context<SystemOfWorld<PhysicsWorld2D>>();
    // An idle second instance owns no components, and must not clear the slot of the active one.
    if (slot.system != this) return;
    slot.system = nullptr;
    world_.RemoveSystem(this);
    // The Box2D world takes every body and fixture with it; the components
    // keep their settings and join a later physics world.
    for (Collider2D* c : colliders_) {
        // Components outlive this world, so every pointer into it is dropped by hand before Box2D
        // frees the bodies and fixtures. Contacts end silently here: the pair counts are zeroed
        // and no exit callbacks are sent.
        c->fixtures_.clear();
        c->loose_.clear();
        c->staticBody_ = nullptr;
        c->attached_ = nullptr;
        c->world_ = nullptr;
        c->registered_ = false;
        c->pairCount_ = 0;
    }
    for (Rigidbody2D* rb : bodies_) {
        rb->body_ = nullptr;
        rb->world_ = nullptr;
        rb->colliders_.clear();
    }
    colliders_.clear();
    bodies_.clear();
    b2_.reset();
}

PhysicsWorld2D* PhysicsWorld2D::Of(const World& world) {
    auto* slot = world.FindContext<SystemOfWorld<PhysicsWorld2D>>();
    // Null both when the slot was never made and when its physics has been destroyed.
    return slot ? slot->system : nullptr;
}

PhysicsWorld2D* PhysicsWorld2D::Current() {
    World* w = World::Current();
    return w ? Of(*w) : nullptr;
}

size_t PhysicsWorld2D::TouchingPairCount() const {
    return impl_->tracker.PairCount();
}

// ---- membership -----------------------------------------------------------------

void PhysicsWorld2D::AddCollider(Collider2D& c) {
    static uint32_t nextId = 0;
    // Each join gets a new id, so a collider switched off and on again is a new party to the
    // tracker. Zero is skipped when the counter wraps: after 4294967295 comes 1.
    c.id_ = ++nextId;
    if (c.id_ == 0) c.id_ = ++nextId;
    c.pairCount_ = 0;
    // Generation 0 matches no receiverGen, which forces a fresh scan for receivers.
    c.receiversGen_ = 0;
    c.receivers_.clear();
    c.index_ = int(colliders_.size());
    colliders_.push_back(&c);
}

void PhysicsWorld2D::RemoveCollider(Collider2D& c) {
    // The accessor gives the helper access to each collider's own slot number in the list, as set
    // by AddCollider.
    SwapRemoveIndexed(colliders_, c, [](Collider2D& x) -> int& { return x.index_; });
    // Without live pairs the search through the tracker can be skipped.
    if (c.pairCount_ <= 0) return;
    // End its contacts now, with exits, so nothing is left for a later enable.
    for (auto& e : impl_->tracker.TakeContactsOf(c)) {
        Collider2D* other = e.other.Get();
        // Only pairs marked as entered get an exit, and only while the other collider still
        // exists.
        if (!e.entered || !other) continue;
        if (!HearsContacts(c) && !HearsContacts(*other)) continue;
        // The zero velocity is never read: Deliver uses that argument for collision enters only.
        Deliver(e.trigger ? ContactKind::TriggerExit : ContactKind::CollisionExit, c, *other,
                glm::vec2(0.0f));
    }
}

namespace {
// The box at the current pose, for child 0 of the shape.
b2AABB LooseBox(const b2Shape& shape, const b2Transform& xf) {
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    return box;
}
}  // namespace

void PhysicsWorld2D::AddLoose(Collider2D& c) {
    // The shapes and looseXf_ must be set beforehand. The collider's address becomes the proxy's
    // user data, so RemoveLoose has to run before the collider goes away.
    for (auto& l : c.loose_) l.proxy = impl_->loose.CreateProxy(LooseBox(*l.shape, *c.looseXf_), &c);
}

void PhysicsWorld2D::MoveLoose(Collider2D& c, glm::vec2 position, float angle) {
    // The old position is kept to give the tree the displacement, which it uses to stretch the box
    // along the movement. A pure rotation passes zero and only changes the box.
    b2Vec2 from = c.looseXf_->p;
    c.looseXf_->Set(b2Vec2(position.x, position.y), angle);
    b2Vec2 by = c.looseXf_->p - from;
    for (auto& l : c.loose_) impl_->loose.MoveProxy(l.proxy, LooseBox(*l.shape, *c.looseXf_), by);
}

void PhysicsWorld2D::RemoveLoose(Collider2D& c) {
    // A proxy of -1 marks a shape that was never put in the tree.
    for (auto& l : c.loose_)
        if (l.proxy >= 0) impl_->loose.DestroyProxy(l.proxy);
    c.loose_.clear();
}

void PhysicsWorld2D::AddBody(Rigidbody2D& rb) {
    rb.index_ = int(bodies_.size());
    bodies_.push_back(&rb);
}

void PhysicsWorld2D::RemoveBody(Rigidbody2D& rb) {
    SwapRemoveIndexed(bodies_, rb, [](Rigidbody2D& x) -> int& { return x.index_; });
}

void PhysicsWorld2D::RefilterAll() {
    // Taking the version first ends the mismatch that Simulate looks for, so this runs once per
    // change rather than each step.
    matrixVersion_ = detail::Settings2D(world_).matrixVersion;
    for (Collider2D* c : colliders_) {
        // ShouldTouch reads the cached layer, not the object's, so the cache is refreshed along
        // with the fixtures. Refilter only flags contacts; Box2D asks the filter again during the
        // next step.
        c->layer_ = c->GetObject().Layer();
        for (b2Fixture* f : c->fixtures_) f->Refilter();
    }
}

void PhysicsWorld2D::OnParentChanged(Transform& t) {
    // Receivers may sit on the body's object, and a new parent can change which body that is.
    ++impl_->receiverGen;
    // A collider may now ride another body, or sit elsewhere on the same one.
    auto moved = t.GetObject().GetComponentsInChildren<Collider2D>(true);
    // Colliders that are not in the simulation are passed over; they look for a host when they
    // attach.
    for (Collider2D* c : moved)
        if (c->registered_) c->Rebuild();
}

void PhysicsWorld2D::OnComponentAdded(Component&) {
    // Any component may be a receiver, so every arrival or departure outdates all the receiver
    // lists. They are rebuilt only when next asked for.
    ++impl_->receiverGen;
}
void PhysicsWorld2D::OnComponentDestroyed(Component&) {
    ++impl_->receiverGen;
}

// ---- the step ---------------------------------------------------------------------

void PhysicsWorld2D::Simulate(float dt) {
    // Writing the test as !(dt > 0) also refuses NaN. The flag refuses a step started from within
    // a step.
    if (stepping_ || !(dt > 0.0f) || !std::isfinite(dt)) return;
    stepping_ = true;
    ++steps_;
    // Settings are compared by version number, so changes to the matrix made at any time take
    // effect here, before Box2D filters its pairs.
    if (matrixVersion_ != detail::Settings2D(world_).matrixVersion) RefilterAll();
    glm::vec2 g = detail::Settings2D(world_).gravity;
    b2_->SetGravity(b2Vec2(g.x, g.y));
    SyncIn(dt);
    // 8 velocity and 3 position iterations: higher counts make stacks and joints stiffer at more
    // cost.
    b2_->Step(dt, 8, 3);
    SyncOut();
    FindContacts();
    // Cleared before the callbacks, so a handler may call SyncTransforms, which does nothing while
    // the flag is set.
    stepping_ = false;
    detail::DispatchScope scope;
    // Events go out only now, with Box2D unlocked and all transforms written, since handlers may
    // move, disable or destroy what took part.
    impl_->tracker.Dispatch([this](ContactKind kind, Collider2D& a, Collider2D& b,
                                   glm::vec2 relative) { Deliver(kind, a, b, relative); });
}

void PhysicsWorld2D::SyncTransforms() {
    // A time step of zero means that only poses are pushed: no velocity towards a move target is
    // worked out, as that would divide by dt.
    if (!stepping_) SyncIn(0.0f);
}

void PhysicsWorld2D::SyncIn(float dt) {
    for (Rigidbody2D* rb : bodies_) {
        b2Body* b = rb->body_;
        if (!b) continue;
        Transform& t = rb->GetTransform();
        glm::vec3 p = t.Position();
        float angle = detail::ZAngle(t.Rotation());
        glm::vec2 p2(p.x, p.y);
        // Compared with the pose last written or read, not with the body's. A transform that the
        // simulation alone has moved matches and is not teleported.
        if (detail::Moved(p2, rb->syncedPosition_) ||
            std::abs(detail::AngleDiff(angle, rb->syncedAngle_)) > 1e-5f) {
            // Moved from outside since the last step: teleport the body there.
            b->SetTransform(b2Vec2(p.x, p.y), angle);
            rb->syncedPosition_ = p2;
            rb->syncedAngle_ = angle;
        }
        b2Vec2 v = b->GetLinearVelocity();
        // Taken before any velocity towards a target is set, so enters report the body's own
        // velocity from before the step.
        rb->preStepVelocity_ = glm::vec2(v.x, v.y);
        if (dt > 0.0f && (rb->hasMoveTarget_ || rb->hasRotationTarget_)) {
            rb->savedVelocity_ = rb->preStepVelocity_;
            rb->savedAngular_ = b->GetAngularVelocity();
            // A move target is reached by giving the body just the velocity that covers the gap in
            // one step. From x = 2 to x = 3 with dt 0.02 that is 50 units per second. Contacts on
            // the way still act, unlike with a teleport.
            if (rb->hasMoveTarget_) {
                b2Vec2 here = b->GetPosition();
                b->SetLinearVelocity(
                    b2Vec2((rb->moveTarget_.x - here.x) / dt, (rb->moveTarget_.y - here.y) / dt));
            }
            // The wrapped difference turns the short way round: from 3.0 to -3.0 radians it is
            // about +0.283, not -6.
            if (rb->hasRotationTarget_)
                b->SetAngularVelocity(detail::AngleDiff(rb->rotationTarget_, b->GetAngle()) / dt);
            // Box2D does not advance a sleeping body, so it is woken even when the computed
            // velocity is zero.
            b->SetAwake(true);
            rb->moving_ = true;
        }
        rb->hasMoveTarget_ = rb->hasRotationTarget_ = false;
    }
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Collider2D* c = colliders_[i];
        int layer = c->GetObject().Layer();
        // Layer changes are noticed by polling here. The cached value must be updated before the
        // step, because both the filter and the trigger passes read it.
        if (layer != c->layer_) {
            c->layer_ = layer;
            for (b2Fixture* f : c->fixtures_) f->Refilter();
        }
        Transform& t = c->GetTransform();
        glm::vec3 s = t.LossyScale();
        // The scale is baked into the shapes, so a new scale needs new shapes.
        bool rebuild = detail::Moved(glm::vec2(s.x, s.y), c->builtScale_);
        // On its own body's object the shapes cannot move on the body.
        bool fixedOnBody = c->attached_ && &c->attached_->GetTransform() == &t;
        if (!rebuild && !fixedOnBody) {
            glm::vec2 pos;
            float angle;
            c->PoseOnBody(pos, angle);
            bool moved = detail::Moved(pos, c->builtPosition_) ||
                         std::abs(detail::AngleDiff(angle, c->builtAngle_)) > 1e-5f;
            // A collider with its own static body or loose shapes can be moved as a whole, without
            // touching the shapes, which is much cheaper than a rebuild.
            if (moved && (c->staticBody_ || !c->loose_.empty())) {
                if (c->staticBody_)
                    c->staticBody_->SetTransform(b2Vec2(pos.x, pos.y), angle);
                else
                    MoveLoose(*c, pos, angle);
                c->builtPosition_ = pos;
                c->builtAngle_ = angle;
            } else if (moved) {
                // On a host body the pose is part of the fixtures' shapes, so a child that shifts
                // relative to its body has to be built again.
                rebuild = true;
            }
        }
        if (rebuild) c->Rebuild();
    }
}

void PhysicsWorld2D::SyncOut() {
    for (Rigidbody2D* rb : bodies_) {
        b2Body* b = rb->body_;
        if (!b) continue;
        // The velocity used to reach a target lasts for this one step; afterwards the body carries
        // on with the velocities it had before.
        if (rb->moving_) {
            rb->moving_ = false;
            b->SetLinearVelocity(b2Vec2(rb->savedVelocity_.x, rb->savedVelocity_.y));
            b->SetAngularVelocity(rb->savedAngular_);
        }
        if (b->GetType() == b2_staticBody || !b->IsAwake()) continue;
        Transform& t = rb->GetTransform();
        b2Vec2 bp = b->GetPosition();
        glm::vec3 p = t.Position();
        glm::quat q = t.Rotation();
        // The turn is measured against the transform's present angle and applied as a difference,
        // so only the part about z changes.
        float delta = detail::AngleDiff(b->GetAngle(), detail::ZAngle(q));
        if (std::abs(delta) > 1e-7f) {
            // About the world z axis, so any tilt of the transform is kept.
            t.SetPositionAndRotation(glm::vec3(bp.x, bp.y, p.z),
                                     glm::angleAxis(delta, glm::vec3(0, 0, 1)) * q);
        } else {
            // With no turn to speak of, the rotation is left untouched, which keeps rounding from
            // piling up in the quaternion. The transform's z is kept in both branches, as Box2D
            // knows nothing of it.
            t.SetPosition(glm::vec3(bp.x, bp.y, p.z));
        }
        // Read back rather than copied from the body: passing through parent transforms can round
        // the value, and the next SyncIn must not take that for a move from outside.
        glm::vec3 now = t.Position();
        rb->syncedPosition_ = glm::vec2(now.x, now.y);
        // Box2D angles grow without limit while ZAngle lies within a half turn, so the angle is
        // wrapped: 7 radians is stored as about 0.717.
        rb->syncedAngle_ = detail::AngleDiff(b->GetAngle(), 0.0f);
    }
}

void PhysicsWorld2D::Touch(bool trigger, Collider2D& a, Collider2D& b, void* knownPair) {
    // Velocities from before the step, as the solver has already changed the current ones. A
    // collider without a body counts as resting.
    auto velocity = [](const Collider2D& c) {
        return c.attached_ ? c.attached_->preStepVelocity_ : glm::vec2(0.0f);
    };
    bool enter = HearsContacts(a) || HearsContacts(b);
    bool stay = HearsStays(a) || HearsStays(b);
    // The relative velocity is b's minus a's: with a moving at (3, 0) and b at rest it is (-3, 0).
    // knownPair spares the tracker a lookup; null means the caller has not searched. The flags say
    // whether either side listens for enters or stays.
    impl_->tracker.Touch(trigger, &a, &b, static_cast<decltype(impl_->tracker)::Pair*>(knownPair),
                         enter, stay, velocity(b) - velocity(a));
}

void PhysicsWorld2D::FindContacts() {
    // The order matters: the step is opened, the three passes mark the pairs touching now, and
    // only then can Sweep tell which pairs are no longer touched.
    impl_->tracker.BeginStep(steps_);
    FindCollisions();
    FindBox2DTriggers();
    FindLooseTriggers();
    impl_->tracker.Sweep([this](Collider2D& a, Collider2D& b) {
        return HearsContacts(a) || HearsContacts(b);
    });
}

// Solid pairs: what Box2D found touching.
void PhysicsWorld2D::FindCollisions() {
    for (b2Contact* ct = b2_->GetContactList(); ct; ct = ct->GetNext()) {
        // The list also holds pairs whose boxes overlap while their shapes do not.
        if (!ct->IsTouching()) continue;
        Collider2D* a = ColliderOf(ct->GetFixtureA());
        Collider2D* b = ColliderOf(ct->GetFixtureB());
        if (!a || !b || a == b) continue;
        // Colliders with several fixtures can come up more than once in a step; the tracker is
        // handed the same pair again.
        Touch(false, *a, *b, nullptr);
    }
}

// Triggers that ride a body (or a body's static fixtures): each against the
// Box2D fixtures overlapping it now. A pair of two such triggers is found
// by the one with the lower id.
void PhysicsWorld2D::FindBox2DTriggers() {
    // Every return is true, which tells Box2D to go on with the query; returning false would end
    // it at the first fixture.
    struct Query : b2QueryCallback {
        PhysicsWorld2D* self;
        Collider2D* c;
        b2Fixture* f;
        bool ReportFixture(b2Fixture* g) override {
            Collider2D* o = ColliderOf(g);
            if (!o || o == c) return true;
            // With triggers 4 and 9, the pass of 4 tests the pair and the pass of 9 skips it, so
            // it is not handled twice. Solid colliders have no pass of their own and are taken
            // whatever their id.
            if (o->isTrigger_ && o->id_ < c->id_) return true;  // that trigger's own pass
            b2Body* bc = f->GetBody();
            b2Body* bo = g->GetBody();
            // Parts of one body keep their places relative to each other, so they are not reported
            // as touching; the same goes for two static bodies.
            if (bc == bo) return true;
            if (bc->GetType() == b2_staticBody && bo->GetType() == b2_staticBody) return true;
            if (!self->ShouldTouch(*c, *o)) return true;
            auto* known = self->impl_->tracker.Find(true, *c, *o);
            // When either collider has several fixtures, a pair already found this step needs no
            // second shape test.
            if (self->impl_->tracker.SeenThisStep(known)) return true;
            if (ShapesOverlap(f->GetShape(), bc->GetTransform(), g->GetShape(),
                              bo->GetTransform()))
                self->Touch(true, *c, *o, known);
            return true;
        }
    } q;
    q.self = this;
    for (Collider2D* c : colliders_) {
        if (!c->isTrigger_ || c->fixtures_.empty()) continue;
        q.c = c;
        for (b2Fixture* f : c->fixtures_) {
            q.f = f;
            // The box is only a coarse search; ShapesOverlap makes the real decision in the
            // callback.
            b2_->QueryAABB(&q, f->GetAABB(0));
        }
    }
}

// Triggers without a body only ever touch colliders of moving bodies, which
// are few: each moving fixture looks them up in our tree.
void PhysicsWorld2D::FindLooseTriggers() {
    // Not derived from a Box2D class: the tree's Query is a template that just calls QueryCallback
    // on what it is given.
    struct Query {
        PhysicsWorld2D* self;
        Collider2D* o;
        b2Fixture* g;
        bool QueryCallback(int32 proxy) {
            auto* c = static_cast<Collider2D*>(self->impl_->loose.GetUserData(proxy));
            if (c == o || !self->ShouldTouch(*c, *o)) return true;
            auto* known = self->impl_->tracker.Find(true, *c, *o);
            if (self->impl_->tracker.SeenThisStep(known)) return true;
            const b2Transform& xf = g->GetBody()->GetTransform();
            // One overlapping shape is enough to touch, so the rest are skipped. The trigger
            // always goes in as the first collider.
            for (const auto& l : c->loose_)
                if (ShapesOverlap(l.shape.get(), *c->looseXf_, g->GetShape(), xf)) {
                    self->Touch(true, *c, *o, known);
                    break;
                }
            return true;
        }
    } q{this, nullptr, nullptr};
    for (Rigidbody2D* rb : bodies_) {
        b2Body* body = rb->body_;
        // Static bodies are left out, so a loose trigger does not react to one, nor to another
        // loose trigger. Bodies that sleep are still searched, which keeps their contacts alive.
        if (!body || body->GetType() == b2_staticBody || !body->IsEnabled()) continue;
        for (b2Fixture* g = body->GetFixtureList(); g; g = g->GetNext()) {
            q.o = ColliderOf(g);
            // The fixture may itself be a trigger riding the body; such pairs are found only here,
            // as loose shapes are unknown to the Box2D pass.
            if (!q.o) continue;
            q.g = g;
            impl_->loose.Query(&q, g->GetAABB(0));
        }
    }
}

// ---- delivery -----------------------------------------------------------------------

bool PhysicsWorld2D::ShouldTouch(const Collider2D& a, const Collider2D& b) const {
    // Uses the cached layers, so SyncIn or RefilterAll must have brought them up to date.
    if (!detail::Settings2D(world_).Collides(a.layer_, b.layer_)) return false;
    // Ignores are set on both sides: look in the shorter list.
    if (a.ignored_.empty() || b.ignored_.empty()) return true;
    // With 1 entry on one side and 40 on the other, only the single entry is looked at.
    return a.ignored_.size() <= b.ignored_.size() ? !a.Ignores(b) : !b.Ignores(a);
}

// The behaviours told about a collider's contacts: the receivers of its
// object, then those of its body's object when that is another one. The
// lists are kept per collider (a scan of the components per contact cost
// more than the contact) until a component comes or goes, a parent changes
// or the body does.
void PhysicsWorld2D::RefreshReceivers(Collider2D& c) {
    Rigidbody2D* rb = c.attached_;
    // The body is compared separately because a change of attached_ alone does not raise
    // receiverGen.
    if (c.receiversGen_ == impl_->receiverGen && c.receiversBody_ == rb) return;
    c.receiversGen_ = impl_->receiverGen;
    c.receiversBody_ = rb;
    c.receivers_.clear();
    c.hearsContacts_ = c.hearsStays_ = false;
    auto scan = [&](const Object& o) {
        for (Component* x : o.Components()) {
            auto* b = dynamic_cast<Behaviour*>(x);
            if (!b) continue;
            auto* contact = dynamic_cast<ContactReceiver2D*>(x);
            auto* stay = dynamic_cast<StayReceiver2D*>(x);
            if (!contact && !stay) continue;
            // The interface pointers point into the same component as the Ref, so they may be used
            // only while the Ref still resolves.
            c.receivers_.push_back({Ref<Behaviour>(b), contact, stay});
            c.hearsContacts_ |= contact != nullptr;
            c.hearsStays_ |= stay != nullptr;
        }
    };
    scan(c.GetObject());
    // Marks where the object's own receivers end, so that Deliver can check separately whether
    // each of the two objects is active.
    c.ownReceivers_ = c.receivers_.size();
    // A collider on the body's own object must not scan it twice, or its receivers would hear
    // everything twice.
    if (rb && &rb->GetObject() != &c.GetObject()) scan(rb->GetObject());
}

bool PhysicsWorld2D::HearsContacts(Collider2D& c) {
    RefreshReceivers(c);
    return c.hearsContacts_;
}

bool PhysicsWorld2D::HearsStays(Collider2D& c) {
    RefreshReceivers(c);
    return c.hearsStays_;
}

void PhysicsWorld2D::FillContacts(const Collider2D& self, const Collider2D& other,
                                  Collision2D& col) {
    std::vector<ContactPoint2D>& out = col.contacts_;
    // Loose triggers have no fixtures and so no contact points. All fixtures of a collider share
    // one body, so the first one leads to all its contacts.
    if (self.fixtures_.empty()) return;
    b2Body* body = self.fixtures_.front()->GetBody();
    for (b2ContactEdge* ce = body->GetContactList(); ce; ce = ce->next) {
        b2Contact* ct = ce->contact;
        if (!ct->IsTouching()) continue;
        Collider2D* ca = ColliderOf(ct->GetFixtureA());
        Collider2D* cb = ColliderOf(ct->GetFixtureB());
        // Box2D picks which fixture is A, so the pair has to be matched both ways round; other
        // contacts of the same body are skipped.
        bool selfIsA = ca == &self && cb == &other;
        if (!selfIsA && !(ca == &other && cb == &self)) continue;
        b2WorldManifold wm;
        ct->GetWorldManifold(&wm);
        const b2Manifold* m = ct->GetManifold();
        // Box2D's normal points from fixture A to B; ours from the other to self.
        glm::vec2 n(wm.normal.x, wm.normal.y);
        // If self is A and lies below the other, Box2D gives (0, 1); flipped to (0, -1) it points
        // from the other down to self.
        if (selfIsA) n = -n;
        // Two polygons can touch in two points, and colliders of several fixtures can add points
        // from more than one contact.
        for (int i = 0; i < m->pointCount; ++i) {
            ContactPoint2D p;
            p.point = glm::vec2(wm.points[i].x, wm.points[i].y);
            p.normal = n;
            p.separation = wm.separations[i];
            p.normalImpulse = m->points[i].normalImpulse;
            p.tangentImpulse = m->points[i].tangentImpulse;
            // Each point repeats the collision's velocity, so relativeVelocity_ must be set before
            // this function is called.
            p.relativeVelocity = col.RelativeVelocity();
            p.collider = const_cast<Collider2D*>(&other);
            p.otherCollider = const_cast<Collider2D*>(&self);
            out.push_back(p);
        }
    }
}

namespace {
glm::vec2 VelocityNow(const Collider2D& c) {
    if (Rigidbody2D* rb = c.AttachedRigidbody()) return rb->Velocity();
    return glm::vec2(0.0f);
}
}  // namespace

// Tells both sides about one event, a first and then b. For each side the listeners are copied to
// a snapshot, the collision is described from that side's view, and each listener is checked again
// just before its call, because any handler may disable or destroy objects.
void PhysicsWorld2D::Deliver(ContactKind kind, Collider2D& a, Collider2D& b,
                             glm::vec2 relativeAB) {
    const bool trigger = IsTriggerContact(kind);
    const bool stay = kind == ContactKind::TriggerStay || kind == ContactKind::CollisionStay;
    detail::DispatchScope scope;
    Ref<Collider2D> refA(a), refB(b);
    for (int side = 0; side < 2; ++side) {
        Collider2D* self = (side == 0 ? refA : refB).Get();
        Collider2D* other = (side == 0 ? refB : refA).Get();
        // If either collider has been destroyed, the event has lost its subject, and the second
        // side is not told either.
        if (!self || !other) return;
        // The snapshot this side works through, on a stack shared by nested
        // deliveries (a handler that ends contacts).
        SnapshotStack<Impl::Heard>::Scope snapshot(impl_->receivers);
        auto& heard = impl_->receivers.Items();
        RefreshReceivers(*self);
        Rigidbody2D* rb = self->attached_;
        // Splits the list into the object's own receivers and those of the body's object.
        auto own = self->receivers_.begin() + std::ptrdiff_t(self->ownReceivers_);
        auto take = [&](auto from, auto to) {
            for (auto it = from; it != to; ++it)
                if (stay ? it->stay != nullptr : it->contact != nullptr)
                    heard.push_back({it->behaviour, it->contact, it->stay});
        };
        if (self->GetObject().ActiveInHierarchy()) take(self->receivers_.begin(), own);
        // Receivers past own exist only when there was a body to scan, so rb is not null when it
        // is dereferenced.
        if (own != self->receivers_.end() && rb->GetObject().ActiveInHierarchy())
            take(own, self->receivers_.end());
        // Fixed before the first callback: nested deliveries put their own entries above this
        // point, and these must not be taken for ours.
        const size_t end = heard.size();
        if (end == snapshot.Base()) continue;
        Collision2D col;
        if (!trigger) {
            col.collider_ = other;
            col.otherCollider_ = self;
            col.rigidbody_ = other->AttachedRigidbody();
            col.otherRigidbody_ = self->AttachedRigidbody();
            // An enter reports the velocity from before the step, turned round for the second
            // side: if a hears (-2, 0), b hears (2, 0). Stays and exits use the present
            // velocities.
            glm::vec2 rel = kind == ContactKind::CollisionEnter
                                ? (side == 0 ? relativeAB : -relativeAB)
                                : VelocityNow(*other) - VelocityNow(*self);
            col.relativeVelocity_ = rel;
            if (kind != ContactKind::CollisionExit) FillContacts(*self, *other, col);
        }
        for (size_t i = snapshot.Base(); i < end; ++i) {
            // A copy, not a reference, because a handler can start another delivery that grows the
            // same list and moves its elements.
            const Impl::Heard h = heard[i];
            Behaviour* beh = h.behaviour.Get();
            // Re-checked each time: an earlier callback may have changed things.
            if (!beh || !beh->GetObject().ActiveInHierarchy()) continue;
            // Looked up again for every listener, since the previous one may have destroyed the
            // other collider.
            Collider2D* o = (side == 0 ? refB : refA).Get();
            if (!o) return;
            Guarded(&beh->GetObject(), [&] {
                switch (kind) {
                    case ContactKind::TriggerEnter:
                        h.contact->OnTriggerEnter2D(*o);
                        break;
                    case ContactKind::TriggerStay:
                        h.stay->OnTriggerStay2D(*o);
                        break;
                    case ContactKind::TriggerExit:
                        h.contact->OnTriggerExit2D(*o);
                        break;
                    case ContactKind::CollisionEnter:
                        h.contact->OnCollisionEnter2D(col);
                        break;
                    case ContactKind::CollisionStay:
                        h.stay->OnCollisionStay2D(col);
                        break;
                    case ContactKind::CollisionExit:
                        h.contact->OnCollisionExit2D(col);
                        break;
                }
            });
        }
    }
}

// ---- queries -----------------------------------------------------------------------

namespace {
// Each collider of the tree whose shapes' boxes meet `box`, once.
template <class F>
void ForEachLoose(const b2DynamicTree& tree, const b2AABB& box, F&& f) {
    struct Q {
        const b2DynamicTree* tree;
        std::vector<Collider2D*> seen;
        bool QueryCallback(int32 proxy) {
            auto* c = static_cast<Collider2D*>(tree->GetUserData(proxy));
            // A collider has one proxy per shape and would otherwise be passed on several times.
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            return true;
        }
    } q{&tree, {}};
    tree.Query(&q, box);
    // The callbacks run after the tree search is over, so the search itself only collects.
    for (Collider2D* c : q.seen) f(c);
}
}  // namespace

std::vector<Collider2D*> PhysicsWorld2D::OverlapCircleAll(glm::vec2 point, float radius,
                                                          int layerMask) const {
    std::vector<Collider2D*> out;
    // The negated test also turns away NaN. A radius of zero is allowed and tests a single point.
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(point.x) ||
        !std::isfinite(point.y))
        return out;
    b2CircleShape circle;
    circle.m_radius = radius;
    // The centre is stored in world coordinates, which is why the circle is tested with an
    // identity transform below.
    circle.m_p.Set(point.x, point.y);
    b2AABB box;
    box.lowerBound.Set(point.x - radius, point.y - radius);
    box.upperBound.Set(point.x + radius, point.y + radius);
    struct Q : b2QueryCallback {
        const b2CircleShape* circle;
        int mask;
        bool triggers;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            if (!c || !LayerInMask(c->GetObject().Layer(), mask)) return true;
            if (f->IsSensor() && !triggers) return true;
            // Checked before the overlap test, so once one fixture has hit, the others cost
            // nothing. A fixture that misses leaves the collider open for its next one.
            if (std::find(out->begin(), out->end(), c) != out->end()) return true;
            b2Transform identity;
            identity.SetIdentity();
            if (b2TestOverlap(circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform()))
                out->push_back(c);
            return true;
        }
    } q;
    q.circle = &circle;
    q.mask = layerMask;
    q.triggers = detail::Settings2D(world_).queriesHitTriggers;
    q.out = &out;
    b2_->QueryAABB(&q, box);
    // All loose shapes belong to triggers, so the tree is searched only when queries see triggers.
    if (q.triggers)
        ForEachLoose(impl_->loose, box, [&](Collider2D* c) {
            if (!LayerInMask(c->GetObject().Layer(), layerMask)) return;
            if (std::find(out.begin(), out.end(), c) != out.end()) return;
            b2Transform identity;
            identity.SetIdentity();
            bool hit = false;
            c->ForEachShape([&](const b2Shape& shape, const b2Transform& xf) {
                hit = hit || b2TestOverlap(&circle, 0, &shape, 0, identity, xf);
            });
            if (hit) out.push_back(c);
        });
    // The trees return colliders in no useful order, so the result is sorted by z and then by
    // serial_. Unlike id_, that number does not change when a collider is switched off and on,
    // which keeps ties stable.
    std::stable_sort(out.begin(), out.end(), [](Collider2D* x, Collider2D* y) {
        float zx = x->GetTransform().Position().z, zy = y->GetTransform().Position().z;
        if (zx != zy) return zx < zy;
        return x->serial_ < y->serial_;
    });
    return out;
}

Collider2D* PhysicsWorld2D::OverlapPoint(glm::vec2 point, int layerMask) const {
    std::vector<Collider2D*> found;
    b2AABB box;
    // The small box only gathers candidates; TestPoint then decides on the exact point.
    box.lowerBound.Set(point.x - 1e-4f, point.y - 1e-4f);
    box.upperBound.Set(point.x + 1e-4f, point.y + 1e-4f);
    struct Q : b2QueryCallback {
        b2Vec2 p;
        int mask;
        bool triggers;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            if (!c || !LayerInMask(c->GetObject().Layer(), mask)) return true;
            if (f->IsSensor() && !triggers) return true;
            // A collider with several fixtures may be added twice, which does not matter as only
            // the smallest entry is returned.
            if (f->TestPoint(p)) out->push_back(c);
            return true;
        }
    } q;
    q.p.Set(point.x, point.y);
    q.mask = layerMask;
    q.triggers = detail::Settings2D(world_).queriesHitTriggers;
    q.out = &found;
    b2_->QueryAABB(&q, box);
    if (q.triggers)
        ForEachLoose(impl_->loose, box, [&](Collider2D* c) {
            if (LayerInMask(c->GetObject().Layer(), layerMask) && c->OverlapPoint(point))
                found.push_back(c);
        });
    // min_element would return the end iterator for an empty list, which must not be dereferenced.
    if (found.empty()) return nullptr;
    return *std::min_element(found.begin(), found.end(), [](Collider2D* x, Collider2D* y) {
        // The same order as in OverlapCircleAll: lowest z first, then the earliest serial_.
        float zx = x->GetTransform().Position().z, zy = y->GetTransform().Position().z;
        if (zx != zy) return zx < zy;
        return x->serial_ < y->serial_;
    });
}

std::vector<RaycastHit2D> PhysicsWorld2D::RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                                     float distance, int layerMask,
                                                     bool firstOnly) const {
    std::vector<RaycastHit2D> hits;
    float dl = glm::length(direction);
    // Refuses a direction that is zero, infinite or NaN, a negative or NaN distance, and an origin
    // that is not finite. An infinite distance is allowed.
    if (!(dl > 0.0f) || !std::isfinite(dl) || !(distance >= 0.0f) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y))
        return hits;
    glm::vec2 d = direction / dl;
    // Box2D needs a finite end point, so an unlimited ray is cut at a million units, and fractions
    // are then shares of that length.
    float len = std::isfinite(distance) ? distance : 1e6f;
    bool triggers = detail::Settings2D(world_).queriesHitTriggers;
    // Holds one hit per collider, the nearest: a concave polygon crossed at distances 2 and 5 in
    // different triangles is listed once, at 2. Equal distances keep the earlier hit.
    auto keep = [&](Collider2D* c, glm::vec2 point, glm::vec2 normal, float at) {
        for (auto& h : hits)
            if (h.collider == c) {
                if (at < h.distance) h = RaycastHit2D{c, point, normal, at, len > 0 ? at / len : 0};
                return;
            }
        hits.push_back(RaycastHit2D{c, point, normal, at, len > 0 ? at / len : 0});
    };
    // Box2D's ray casts report no hit for a circle or polygon that contains the origin, so those
    // colliders are found with a separate point test.
    if (detail::Settings2D(world_).queriesStartInColliders) {
        b2AABB box;
        box.lowerBound.Set(origin.x - 1e-4f, origin.y - 1e-4f);
        box.upperBound.Set(origin.x + 1e-4f, origin.y + 1e-4f);
        struct Q : b2QueryCallback {
            b2Vec2 p;
            int mask;
            bool triggers;
            std::vector<Collider2D*> inside;
            bool ReportFixture(b2Fixture* f) override {
                Collider2D* c = ColliderOf(f);
                if (!c || !LayerInMask(c->GetObject().Layer(), mask)) return true;
                if (f->IsSensor() && !triggers) return true;
                if (f->TestPoint(p)) inside.push_back(c);
                return true;
            }
        } q;
        q.p.Set(origin.x, origin.y);
        q.mask = layerMask;
        q.triggers = triggers;
        b2_->QueryAABB(&q, box);
        if (triggers)
            ForEachLoose(impl_->loose, box, [&](Collider2D* c) {
                if (LayerInMask(c->GetObject().Layer(), layerMask) && c->OverlapPoint(origin))
                    q.inside.push_back(c);
            });
        // There is no surface to take a normal from, so it faces back along the ray. At distance 0
        // these hits sort first and cannot be replaced by a later one.
        for (Collider2D* c : q.inside) keep(c, origin, -d, 0.0f);
    }
    // A ray of zero length is not cast, as Box2D requires a direction; only colliders around the
    // origin can then be returned.
    if (len > 0.0f) {
        struct R : b2RayCastCallback {
            int mask;
            bool triggers;
            bool firstOnly;
            float len;
            std::function<void(Collider2D*, glm::vec2, glm::vec2, float)> keep;
            float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n,
                                float fraction) override {
                Collider2D* c = ColliderOf(f);
                // For Box2D, -1 means to ignore this fixture and go on with the ray unchanged.
                if (!c || !LayerInMask(c->GetObject().Layer(), mask)) return -1.0f;
                if (f->IsSensor() && !triggers) return -1.0f;
                keep(c, glm::vec2(p.x, p.y), glm::vec2(n.x, n.y), fraction * len);
                // Returning the fraction cuts the ray at this hit, so later reports can only be
                // nearer; 1 keeps the full length to collect every hit.
                return firstOnly ? fraction : 1.0f;
            }
        } r;
        r.mask = layerMask;
        r.triggers = triggers;
        r.firstOnly = firstOnly;
        r.len = len;
        // The function holds a copy of the lambda, but the lambda captures hits by reference, so
        // both casts fill the same list.
        r.keep = keep;
        glm::vec2 end = origin + d * len;
        b2_->RayCast(&r, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
        if (triggers) {
            struct LooseRay {
                const b2DynamicTree* tree;
                int mask;
                bool firstOnly;
                float len;
                decltype(keep)* keepFn;
                float RayCastCallback(const b2RayCastInput& in, int32 proxy) {
                    auto* c = static_cast<Collider2D*>(tree->GetUserData(proxy));
                    // The tree expects the new maximum fraction; giving back the current one
                    // leaves the ray as it is.
                    if (!LayerInMask(c->GetObject().Layer(), mask)) return in.maxFraction;
                    float best = in.maxFraction;
                    b2Vec2 normal(0, 0);
                    bool hit = false;
                    c->ForEachShape([&](const b2Shape& shape, const b2Transform& xf) {
                        b2RayCastOutput out;
                        // Takes the nearest among the collider's shapes, so that one proxy already
                        // answers for all of them.
                        if (shape.RayCast(&out, in, xf, 0) && out.fraction <= best) {
                            best = out.fraction;
                            normal = out.normal;
                            hit = true;
                        }
                    });
                    if (!hit) return in.maxFraction;
                    // Fractions refer to the whole segment from p1 to p2, even after the ray was
                    // cut: with length 8 and best 0.25 the hit is at distance 2.
                    b2Vec2 p = in.p1 + best * (in.p2 - in.p1);
                    (*keepFn)(c, glm::vec2(p.x, p.y), glm::vec2(normal.x, normal.y), best * len);
                    return firstOnly ? best : in.maxFraction;
                }
            } lr{&impl_->loose, layerMask, firstOnly, len, &keep};
            b2RayCastInput in;
            in.p1.Set(origin.x, origin.y);
            in.p2.Set(end.x, end.y);
            in.maxFraction = 1.0f;
            impl_->loose.RayCast(&lr, in);
        }
    }
    // The Box2D hits and the loose ones come from separate casts, so only sorting puts them in one
    // order by distance.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& x, const RaycastHit2D& y) {
        return x.distance < y.distance;
    });
    // Even when the ray is cut at hits, farther ones found earlier and one from the other cast can
    // remain; only the nearest is kept.
    if (firstOnly && hits.size() > 1) hits.resize(1);
    return hits;
}

}  // namespace engine
