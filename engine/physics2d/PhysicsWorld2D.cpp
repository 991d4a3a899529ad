#include "engine/physics2d/PhysicsWorld2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "engine/core/ContactPairs.h"
#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Detail2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/Settings2D.h"

namespace engine {

namespace {

std::unordered_map<const World*, PhysicsWorld2D*>& Worlds() {
    static std::unordered_map<const World*, PhysicsWorld2D*> map;
    return map;
}

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(a) << 32) | b;
}

bool LayerInMask(int layer, int mask) {
    return (uint32_t(mask) >> (layer & 31)) & 1u;
}

}  // namespace

using detail::ColliderOf;

struct PhysicsWorld2D::Pair {
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    uint64_t seen = 0;
    bool entered = false;
};

namespace {

enum class Kind { Enter, Stay, Exit };

struct Event {
    Kind kind;
    bool trigger;
    uint64_t key;
    Ref<Collider2D> a, b;
    glm::vec2 relative;  // b's velocity minus a's, for enters
};

class Filter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b || a == b || fa->IsSensor() || fb->IsSensor()) return false;
        return PhysicsWorld2D::ShouldTouch(*a, *b);
    }
};

}  // namespace

struct PhysicsWorld2D::Impl {
    Filter filter;
    std::unordered_map<uint64_t, Pair> triggers, collisions;
    std::vector<Event> exits, events;
    std::vector<Ref<Behaviour>> receiverStack;
    uint64_t receiverGen = 1;
};

// ---- lifetime -------------------------------------------------------------------

PhysicsWorld2D::PhysicsWorld2D(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    auto& s = detail::Settings2D();
    if (!s.loaded) Physics2D::LoadSettings(Physics2D::DefaultSettingsFile());
    b2_ = std::make_unique<b2World>(b2Vec2(s.gravity.x, s.gravity.y));
    b2_->SetContactFilter(&impl_->filter);
    matrixVersion_ = detail::Settings2D().matrixVersion;
    if (Worlds().count(&world_)) {
        Debug::LogError(
            "PhysicsWorld2D: this world already has 2D physics; the second one is idle");
        return;
    }
    Worlds()[&world_] = this;
    world_.AddSystem(this, 0);
    // Components that were live before the physics: bodies first, then colliders.
    auto objects = world_.LiveObjects(false);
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
    auto it = Worlds().find(&world_);
    if (it == Worlds().end() || it->second != this) return;
    Worlds().erase(it);
    world_.RemoveSystem(this);
    // The Box2D world takes every body and fixture with it; the components
    // keep their settings and join a later physics world.
    for (Collider2D* c : colliders_) {
        c->fixtures_.clear();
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
    auto it = Worlds().find(&world);
    return it == Worlds().end() ? nullptr : it->second;
}

PhysicsWorld2D* PhysicsWorld2D::Current() {
    World* w = World::Current();
    return w ? Of(*w) : nullptr;
}

size_t PhysicsWorld2D::BodyCount() const {
    return bodies_.size();
}
size_t PhysicsWorld2D::TouchingPairCount() const {
    return impl_->triggers.size() + impl_->collisions.size();
}

// ---- membership -----------------------------------------------------------------

void PhysicsWorld2D::AddCollider(Collider2D& c) {
    static uint32_t nextId = 0;
    c.id_ = ++nextId;
    if (c.id_ == 0) c.id_ = ++nextId;
    c.pairCount_ = 0;
    c.receiversGen_ = 0;
    c.receiversListGen_ = 0;
    c.receivers_.clear();
    c.markedStep_ = 0;
    c.index_ = int(colliders_.size());
    colliders_.push_back(&c);
}

void PhysicsWorld2D::RemoveCollider(Collider2D& c) {
    SwapRemoveIndexed(colliders_, c, [](Collider2D& x) -> int& { return x.index_; });
    if (c.pairCount_ <= 0) return;
    // End its contacts now, with exits, so nothing is left for a later enable.
    auto ended = TakeContactsOf(c, impl_->collisions, impl_->triggers,
                                [](Collider2D& x) -> int& { return x.pairCount_; });
    for (auto& e : ended) {
        Collider2D* other = e.other.Get();
        if (!e.entered || !other) continue;
        if (!HasReceivers(c, impl_->receiverGen) && !HasReceivers(*other, impl_->receiverGen))
            continue;
        Deliver(e.trigger ? Contact::TriggerExit : Contact::CollisionExit, c, *other,
                glm::vec2(0.0f));
    }
}

void PhysicsWorld2D::AddBody(Rigidbody2D& rb) {
    rb.index_ = int(bodies_.size());
    bodies_.push_back(&rb);
}

void PhysicsWorld2D::RemoveBody(Rigidbody2D& rb) {
    SwapRemoveIndexed(bodies_, rb, [](Rigidbody2D& x) -> int& { return x.index_; });
}

void PhysicsWorld2D::RefilterAll() {
    matrixVersion_ = detail::Settings2D().matrixVersion;
    for (Collider2D* c : colliders_) {
        c->layer_ = c->GetObject().Layer();
        for (b2Fixture* f : c->fixtures_) f->Refilter();
    }
}

void PhysicsWorld2D::OnParentChanged(Transform& t) {
    ++impl_->receiverGen;
    // A collider may now ride another body, or sit elsewhere on the same one.
    auto moved = t.GetObject().GetComponentsInChildren<Collider2D>(true);
    for (Collider2D* c : moved)
        if (c->registered_) c->Rebuild();
}

void PhysicsWorld2D::OnComponentAdded(Component&) {
    ++impl_->receiverGen;
}
void PhysicsWorld2D::OnComponentDestroyed(Component&) {
    ++impl_->receiverGen;
}

// ---- the step ---------------------------------------------------------------------

void PhysicsWorld2D::Simulate(float dt) {
    if (stepping_ || !(dt > 0.0f) || !std::isfinite(dt)) return;
    stepping_ = true;
    ++steps_;
    if (matrixVersion_ != detail::Settings2D().matrixVersion) RefilterAll();
    glm::vec2 g = detail::Settings2D().gravity;
    b2_->SetGravity(b2Vec2(g.x, g.y));
    SyncIn(dt);
    b2_->Step(dt, 8, 3);
    SyncOut();
    FindContacts();
    stepping_ = false;
    Dispatch();
}

void PhysicsWorld2D::SyncTransforms() {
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
        if (detail::Moved(p2, rb->syncedPosition_) ||
            std::abs(detail::AngleDiff(angle, rb->syncedAngle_)) > 1e-5f) {
            // Moved from outside since the last step: teleport the body there.
            b->SetTransform(b2Vec2(p.x, p.y), angle);
            rb->syncedPosition_ = p2;
            rb->syncedAngle_ = angle;
        }
        b2Vec2 v = b->GetLinearVelocity();
        rb->preStepVelocity_ = glm::vec2(v.x, v.y);
        if (dt > 0.0f && (rb->hasMoveTarget_ || rb->hasRotationTarget_)) {
            rb->savedVelocity_ = rb->preStepVelocity_;
            rb->savedAngular_ = b->GetAngularVelocity();
            if (rb->hasMoveTarget_) {
                b2Vec2 here = b->GetPosition();
                b->SetLinearVelocity(
                    b2Vec2((rb->moveTarget_.x - here.x) / dt, (rb->moveTarget_.y - here.y) / dt));
            }
            if (rb->hasRotationTarget_)
                b->SetAngularVelocity(detail::AngleDiff(rb->rotationTarget_, b->GetAngle()) / dt);
            b->SetAwake(true);
            rb->moving_ = true;
        }
        rb->hasMoveTarget_ = rb->hasRotationTarget_ = false;
    }
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Collider2D* c = colliders_[i];
        int layer = c->GetObject().Layer();
        if (layer != c->layer_) {
            c->layer_ = layer;
            for (b2Fixture* f : c->fixtures_) f->Refilter();
        }
        Transform& t = c->GetTransform();
        glm::vec3 s = t.LossyScale();
        bool rebuild = detail::Moved(glm::vec2(s.x, s.y), c->builtScale_);
        // On its own body's object the shapes cannot move on the body.
        bool fixedOnBody = c->attached_ && &c->attached_->GetTransform() == &t;
        if (!rebuild && !fixedOnBody) {
            glm::vec2 pos;
            float angle;
            c->PoseOnBody(pos, angle);
            bool moved = detail::Moved(pos, c->builtPosition_) ||
                         std::abs(detail::AngleDiff(angle, c->builtAngle_)) > 1e-5f;
            if (moved && c->staticBody_) {
                c->staticBody_->SetTransform(b2Vec2(pos.x, pos.y), angle);
                c->builtPosition_ = pos;
                c->builtAngle_ = angle;
            } else if (moved) {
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
        float delta = detail::AngleDiff(b->GetAngle(), detail::ZAngle(q));
        if (std::abs(delta) > 1e-7f) {
            // About the world z axis, so any tilt of the transform is kept.
            t.SetPositionAndRotation(glm::vec3(bp.x, bp.y, p.z),
                                     glm::angleAxis(delta, glm::vec3(0, 0, 1)) * q);
        } else {
            t.SetPosition(glm::vec3(bp.x, bp.y, p.z));
        }
        glm::vec3 now = t.Position();
        rb->syncedPosition_ = glm::vec2(now.x, now.y);
        rb->syncedAngle_ = detail::AngleDiff(b->GetAngle(), 0.0f);
    }
}

void PhysicsWorld2D::FindContacts() {
    const uint64_t step = steps_;
    const uint64_t gen = impl_->receiverGen;
    auto velocityOf = [](const Collider2D* c) {
        return c->attached_ ? c->attached_->preStepVelocity_ : glm::vec2(0.0f);
    };
    // `known` is the pair when the caller has looked it up already.
    auto touch = [&](std::unordered_map<uint64_t, Pair>& map, Collider2D* a, Collider2D* b,
                     bool trigger, Pair* known) {
        uint64_t key = PairKey(a->id_, b->id_);
        bool inserted = false;
        if (!known) {
            auto [it, added] = map.try_emplace(key);
            known = &it->second;
            inserted = added;
        }
        Pair& p = *known;
        if (!inserted && p.seen == step) return;
        p.seen = step;
        bool notify = HasReceivers(*a, gen) || HasReceivers(*b, gen);
        if (inserted) {
            if (a->id_ > b->id_) std::swap(a, b);
            p.a = a;
            p.b = b;
            ++a->pairCount_;
            ++b->pairCount_;
            if (notify) {
                impl_->events.push_back({Kind::Enter, trigger, key, Ref<Collider2D>(a),
                                         Ref<Collider2D>(b), velocityOf(b) - velocityOf(a)});
            } else {
                p.entered = true;  // nobody listens; later listeners get stays and the exit
            }
        } else if (notify) {
            impl_->events.push_back({Kind::Stay, trigger, key, Ref<Collider2D>(p.a),
                                     Ref<Collider2D>(p.b), glm::vec2(0.0f)});
        }
    };

    for (b2Contact* ct = b2_->GetContactList(); ct; ct = ct->GetNext()) {
        if (!ct->IsTouching()) continue;
        Collider2D* a = ColliderOf(ct->GetFixtureA());
        Collider2D* b = ColliderOf(ct->GetFixtureB());
        if (!a || !b || a == b) continue;
        touch(impl_->collisions, a, b, false, nullptr);
    }

    // Triggers: every trigger fixture against what overlaps it now.
    struct Query : b2QueryCallback {
        PhysicsWorld2D* self;
        Collider2D* c;
        b2Fixture* f;
        decltype(touch)* touchFn;
        uint64_t step;
        bool ReportFixture(b2Fixture* g) override {
            Collider2D* o = ColliderOf(g);
            if (!o || o == c) return true;
            if (o->isTrigger_ && o->id_ < c->id_) return true;  // that trigger's own pass
            b2Body* bc = f->GetBody();
            b2Body* bo = g->GetBody();
            if (bc == bo) return true;
            if (bc->GetType() == b2_staticBody && bo->GetType() == b2_staticBody) return true;
            if (!ShouldTouch(*c, *o)) return true;
            auto& map = self->impl_->triggers;
            auto it = map.find(PairKey(c->id_, o->id_));
            Pair* known = it != map.end() ? &it->second : nullptr;
            if (known && known->seen == step) return true;
            if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, bc->GetTransform(),
                              bo->GetTransform()))
                (*touchFn)(map, c, o, true, known);
            return true;
        }
    };
    Query q;
    q.self = this;
    q.touchFn = &touch;
    q.step = step;
    // A trigger on a static body only ever touches fixtures of moving bodies,
    // which are few: from their side, mark the static triggers that may touch
    // one, and let only those run their own pass. The marking box is wider
    // than the overlap test can reach, so no pair is lost and the pairs (and
    // their order) are those of the full pass.
    struct Mark : b2QueryCallback {
        Collider2D* o;
        uint64_t step;
        bool ReportFixture(b2Fixture* g) override {
            Collider2D* c = ColliderOf(g);
            if (!c || c == o || !c->isTrigger_ || c->markedStep_ == step) return true;
            if (g->GetBody()->GetType() != b2_staticBody) return true;
            if (o->isTrigger_ && o->id_ < c->id_) return true;
            if (!ShouldTouch(*c, *o)) return true;
            c->markedStep_ = step;
            return true;
        }
    };
    // Worth it only when static triggers outnumber the moving colliders that
    // would mark them (one query each way).
    auto onStatic = [](const Collider2D* c) {
        if (c->fixtures_.empty()) return false;
        const b2Body* body = c->fixtures_.front()->GetBody();
        return body->GetType() == b2_staticBody && body->IsEnabled();
    };
    size_t staticTriggers = 0, moving = 0;
    for (Collider2D* c : colliders_)
        if (c->isTrigger_ && onStatic(c)) ++staticTriggers;
    for (Rigidbody2D* rb : bodies_)
        if (rb->body_ && rb->body_->GetType() != b2_staticBody) moving += rb->colliders_.size();
    const bool useMarks = staticTriggers > moving;
    Mark mark;
    mark.step = step;
    constexpr float kMarkMargin = 0.01f;
    for (size_t i = 0; useMarks && i < bodies_.size(); ++i) {
        Rigidbody2D* rb = bodies_[i];
        b2Body* body = rb->body_;
        if (!body || body->GetType() == b2_staticBody || !body->IsEnabled()) continue;
        for (b2Fixture* g = body->GetFixtureList(); g; g = g->GetNext()) {
            mark.o = ColliderOf(g);
            if (!mark.o) continue;
            b2AABB box = g->GetAABB(0);
            box.lowerBound -= b2Vec2(kMarkMargin, kMarkMargin);
            box.upperBound += b2Vec2(kMarkMargin, kMarkMargin);
            b2_->QueryAABB(&mark, box);
        }
    }
    for (Collider2D* c : colliders_) {
        if (!c->isTrigger_) continue;
        if (useMarks && c->markedStep_ != step && onStatic(c)) continue;
        q.c = c;
        for (b2Fixture* f : c->fixtures_) {
            q.f = f;
            b2_->QueryAABB(&q, f->GetAABB(0));
        }
    }

    for (int trig = 0; trig < 2; ++trig) {
        auto& map = trig ? impl_->triggers : impl_->collisions;
        for (auto it = map.begin(); it != map.end();) {
            Pair& p = it->second;
            if (p.seen == step) {
                ++it;
                continue;
            }
            --p.a->pairCount_;
            --p.b->pairCount_;
            if (p.entered && (HasReceivers(*p.a, gen) || HasReceivers(*p.b, gen)))
                impl_->exits.push_back({Kind::Exit, trig == 1, it->first, Ref<Collider2D>(p.a),
                                        Ref<Collider2D>(p.b), glm::vec2(0.0f)});
            it = map.erase(it);
        }
    }
}

void PhysicsWorld2D::Dispatch() {
    if (impl_->exits.empty() && impl_->events.empty()) return;
    // Leaving first, then entering and staying.
    std::vector<Event> all = std::move(impl_->exits);
    all.insert(all.end(), impl_->events.begin(), impl_->events.end());
    impl_->exits.clear();
    impl_->events.clear();
    detail::DispatchScope scope;
    for (Event& e : all) {
        Collider2D* a = e.a.Get();
        Collider2D* b = e.b.Get();
        if (!a || !b) continue;
        if (e.kind != Kind::Exit) {
            // A callback before this one may have ended the pair.
            auto& map = e.trigger ? impl_->triggers : impl_->collisions;
            auto it = map.find(e.key);
            if (it == map.end()) continue;
            if (e.kind == Kind::Enter) it->second.entered = true;
        }
        Contact kind;
        if (e.trigger)
            kind = e.kind == Kind::Enter  ? Contact::TriggerEnter
                   : e.kind == Kind::Stay ? Contact::TriggerStay
                                          : Contact::TriggerExit;
        else
            kind = e.kind == Kind::Enter  ? Contact::CollisionEnter
                   : e.kind == Kind::Stay ? Contact::CollisionStay
                                          : Contact::CollisionExit;
        Deliver(kind, *a, *b, e.relative);
    }
}

// ---- delivery -----------------------------------------------------------------------

bool PhysicsWorld2D::ShouldTouch(const Collider2D& a, const Collider2D& b) {
    if (!detail::Settings2D().Collides(a.layer_, b.layer_)) return false;
    // Ignores are set on both sides: look in the shorter list.
    if (a.ignored_.empty() || b.ignored_.empty()) return true;
    return a.ignored_.size() <= b.ignored_.size() ? !a.Ignores(b) : !b.Ignores(a);
}

bool PhysicsWorld2D::HasReceivers(Collider2D& c, uint64_t gen) {
    if (c.receiversGen_ == gen) return c.hasReceivers_;
    c.receiversGen_ = gen;
    auto scan = [](const Object& o) {
        for (Component* x : o.Components())
            if (dynamic_cast<Behaviour*>(x) && !dynamic_cast<Collider2D*>(x)) return true;
        return false;
    };
    c.hasReceivers_ =
        scan(c.GetObject()) || (c.attached_ && &c.attached_->GetObject() != &c.GetObject() &&
                                scan(c.attached_->GetObject()));
    return c.hasReceivers_;
}

// The behaviours told about a collider's contacts: those of its object, then
// those of its body's object when that is another one, each while its object
// is active. The lists are kept per collider (a scan of the components per
// contact cost more than the contact); the snapshot appended here is what
// one delivery works through, so handlers may change components meanwhile.
void PhysicsWorld2D::ReceiversOf(Collider2D& c, std::vector<Ref<Behaviour>>& out) {
    Rigidbody2D* rb = c.attached_;
    if (c.receiversListGen_ != impl_->receiverGen || c.receiversBody_ != rb) {
        c.receiversListGen_ = impl_->receiverGen;
        c.receiversBody_ = rb;
        c.receivers_.clear();
        auto scan = [&](const Object& o) {
            for (Component* x : o.Components())
                if (auto* b = dynamic_cast<Behaviour*>(x); b && !dynamic_cast<Collider2D*>(x))
                    c.receivers_.emplace_back(b);
        };
        scan(c.GetObject());
        c.ownReceivers_ = c.receivers_.size();
        if (rb && &rb->GetObject() != &c.GetObject()) scan(rb->GetObject());
    }
    auto own = c.receivers_.begin() + std::ptrdiff_t(c.ownReceivers_);
    if (c.GetObject().ActiveInHierarchy()) out.insert(out.end(), c.receivers_.begin(), own);
    if (own != c.receivers_.end() && rb->GetObject().ActiveInHierarchy())
        out.insert(out.end(), own, c.receivers_.end());
}

void PhysicsWorld2D::FillContacts(const Collider2D& self, const Collider2D& other,
                                  Collision2D& col) {
    std::vector<ContactPoint2D>& out = col.contacts_;
    if (self.fixtures_.empty()) return;
    b2Body* body = self.fixtures_.front()->GetBody();
    for (b2ContactEdge* ce = body->GetContactList(); ce; ce = ce->next) {
        b2Contact* ct = ce->contact;
        if (!ct->IsTouching()) continue;
        Collider2D* ca = ColliderOf(ct->GetFixtureA());
        Collider2D* cb = ColliderOf(ct->GetFixtureB());
        bool selfIsA = ca == &self && cb == &other;
        if (!selfIsA && !(ca == &other && cb == &self)) continue;
        b2WorldManifold wm;
        ct->GetWorldManifold(&wm);
        const b2Manifold* m = ct->GetManifold();
        // Box2D's normal points from fixture A to B; ours from the other to self.
        glm::vec2 n(wm.normal.x, wm.normal.y);
        if (selfIsA) n = -n;
        for (int i = 0; i < m->pointCount; ++i) {
            ContactPoint2D p;
            p.point = glm::vec2(wm.points[i].x, wm.points[i].y);
            p.normal = n;
            p.separation = wm.separations[i];
            p.normalImpulse = m->points[i].normalImpulse;
            p.tangentImpulse = m->points[i].tangentImpulse;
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

void PhysicsWorld2D::Deliver(Contact kind, Collider2D& a, Collider2D& b, glm::vec2 relativeAB) {
    bool trigger = kind == Contact::TriggerEnter || kind == Contact::TriggerStay ||
                   kind == Contact::TriggerExit;
    detail::DispatchScope scope;
    Ref<Collider2D> refA(a), refB(b);
    for (int side = 0; side < 2; ++side) {
        Collider2D* self = (side == 0 ? refA : refB).Get();
        Collider2D* other = (side == 0 ? refB : refA).Get();
        if (!self || !other) return;
        // The snapshot sits on a shared stack (deliveries nest when a handler
        // ends contacts), popped when this side is done.
        auto& stack = impl_->receiverStack;
        struct Pop {
            std::vector<Ref<Behaviour>>& stack;
            size_t base;
            ~Pop() { stack.resize(base); }
        } pop{stack, stack.size()};
        ReceiversOf(*self, stack);
        const size_t end = stack.size();
        if (end == pop.base) continue;
        Collision2D col;
        if (!trigger) {
            col.collider_ = other;
            col.otherCollider_ = self;
            col.rigidbody_ = other->AttachedRigidbody();
            col.otherRigidbody_ = self->AttachedRigidbody();
            glm::vec2 rel = kind == Contact::CollisionEnter
                                ? (side == 0 ? relativeAB : -relativeAB)
                                : VelocityNow(*other) - VelocityNow(*self);
            col.relativeVelocity_ = rel;
            if (kind != Contact::CollisionExit) FillContacts(*self, *other, col);
        }
        for (size_t i = pop.base; i < end; ++i) {
            Behaviour* beh = stack[i].Get();
            // Re-checked each time: an earlier callback may have changed things.
            if (!beh || !beh->GetObject().ActiveInHierarchy()) continue;
            Collider2D* o = (side == 0 ? refB : refA).Get();
            if (!o) return;
            Guarded(&beh->GetObject(), [&] {
                switch (kind) {
                    case Contact::TriggerEnter:
                        beh->OnTriggerEnter2D(*o);
                        break;
                    case Contact::TriggerStay:
                        beh->OnTriggerStay2D(*o);
                        break;
                    case Contact::TriggerExit:
                        beh->OnTriggerExit2D(*o);
                        break;
                    case Contact::CollisionEnter:
                        beh->OnCollisionEnter2D(col);
                        break;
                    case Contact::CollisionStay:
                        beh->OnCollisionStay2D(col);
                        break;
                    case Contact::CollisionExit:
                        beh->OnCollisionExit2D(col);
                        break;
                }
            });
        }
    }
}

// ---- queries -----------------------------------------------------------------------

std::vector<Collider2D*> PhysicsWorld2D::OverlapCircleAll(glm::vec2 point, float radius,
                                                          int layerMask) const {
    std::vector<Collider2D*> out;
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(point.x) ||
        !std::isfinite(point.y))
        return out;
    b2CircleShape circle;
    circle.m_radius = radius;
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
    q.triggers = detail::Settings2D().queriesHitTriggers;
    q.out = &out;
    b2_->QueryAABB(&q, box);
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
            if (f->TestPoint(p)) out->push_back(c);
            return true;
        }
    } q;
    q.p.Set(point.x, point.y);
    q.mask = layerMask;
    q.triggers = detail::Settings2D().queriesHitTriggers;
    q.out = &found;
    b2_->QueryAABB(&q, box);
    if (found.empty()) return nullptr;
    return *std::min_element(found.begin(), found.end(), [](Collider2D* x, Collider2D* y) {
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
    if (!(dl > 0.0f) || !std::isfinite(dl) || !(distance >= 0.0f) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y))
        return hits;
    glm::vec2 d = direction / dl;
    float len = std::isfinite(distance) ? distance : 1e6f;
    bool triggers = detail::Settings2D().queriesHitTriggers;
    auto keep = [&](Collider2D* c, glm::vec2 point, glm::vec2 normal, float at) {
        for (auto& h : hits)
            if (h.collider == c) {
                if (at < h.distance) h = RaycastHit2D{c, point, normal, at, len > 0 ? at / len : 0};
                return;
            }
        hits.push_back(RaycastHit2D{c, point, normal, at, len > 0 ? at / len : 0});
    };
    if (detail::Settings2D().queriesStartInColliders) {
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
        for (Collider2D* c : q.inside) keep(c, origin, -d, 0.0f);
    }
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
                if (!c || !LayerInMask(c->GetObject().Layer(), mask)) return -1.0f;
                if (f->IsSensor() && !triggers) return -1.0f;
                keep(c, glm::vec2(p.x, p.y), glm::vec2(n.x, n.y), fraction * len);
                return firstOnly ? fraction : 1.0f;
            }
        } r;
        r.mask = layerMask;
        r.triggers = triggers;
        r.firstOnly = firstOnly;
        r.len = len;
        r.keep = keep;
        glm::vec2 end = origin + d * len;
        b2_->RayCast(&r, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& x, const RaycastHit2D& y) {
        return x.distance < y.distance;
    });
    if (firstOnly && hits.size() > 1) hits.resize(1);
    return hits;
}

}  // namespace engine
