/*
 * Drops pickups, draws them to a magnet and applies their effects. PickupSpawner throws out a
 * copy, whose Start keeps the collider off for a while; after that a magnet's trigger can pass
 * itself to SetMagnetTarget. From then on FixedUpdate pulls the pickup until it is close enough
 * for Collect, which runs the effects and destroys it. FindAndGoToMagnet is a second way in that
 * needs no contact. CanPick gates the trigger route, and hasTarget switches the pull on.
 */
#include "game/Pickups/Pickups.h"

#include "engine/assets/Instantiate.h"
#include "engine/core/Random.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"

using Gearkit::Actors::Actor;
using Gearkit::Actors::PickupMagnet;

namespace {
// Gives a zero vector for lengths up to 1e-5, so two coinciding points yield no direction instead
// of a division by zero.
glm::vec3 Normalized(glm::vec3 v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec3(0.0f);
}
}  // namespace

// ---- pickup ---------------------------------------------------------------------------

void Pickup::Start() {
    if (engine::Rigidbody2D* body = rigidbody2D.Get()) originalDrag = body->Drag();
    if (engine::Collider2D* c = collider2D.Get()) c->SetEnabled(false);
    // The delayed callback holds a Ref rather than this, and looks the pickup up again when it
    // fires.
    engine::Ref<Pickup> self(this);
    // A fresh drop flies free before it can be attracted.
    engine::Timers::Delay(colliderInactiveTime, [self] {
        Pickup* p = self.Get();
        if (!p) return;
        p->CanPick = true;
        if (engine::Collider2D* c = p->collider2D.Get()) {
            // Made a trigger before it is enabled, so it does not come back as a solid collider
            // first.
            c->SetIsTrigger(true);
            c->SetEnabled(true);
        }
    }).AddTo(GetObject());
}

PickupMagnet* Pickup::MagnetTarget() const {
    return magnetTarget.Get();
}

// A null magnet, or a carPickupOnly pickup offered to an owner that is not an ActorCar2D, changes
// nothing and leaves an earlier target in place. A magnet without an owner fails the car test too,
// since the cast of null gives null.
void Pickup::SetMagnetTarget(PickupMagnet* magnet) {
    if (!magnet) return;
    if (carPickupOnly && !dynamic_cast<ActorCar2D*>(magnet->Owner())) return;
    magnetTarget = magnet;
    hasTarget = true;
    // No further contacts while pulled.
    if (engine::Collider2D* c = collider2D.Get()) c->SetEnabled(false);
    if (engine::Rigidbody2D* body = rigidbody2D.Get()) body->SetDrag(0.0f);
    OnMagnetBegin.Invoke();
}

namespace {
struct GlobalMagnetOfWorld {
    engine::Ref<PickupMagnet> magnet;
};
}  // namespace

// Kept in the world's context rather than in a static, so each world has its own remembered
// magnet. It is returned by reference so the caller can fill it in.
engine::Ref<PickupMagnet>& Pickup::GlobalTargetMagnet(engine::World& world) {
    return world.Context<GlobalMagnetOfWorld>().magnet;
}

void Pickup::FindAndGoToMagnet() {
    engine::World& world = GetObject().GetWorld();
    auto& cached = GlobalTargetMagnet(world);
    // Searches the world only while no live magnet is remembered. If none is found,
    // SetMagnetTarget ignores the null.
    if (!cached) cached = world.FindObjectOfType<PickupMagnet>();
    SetMagnetTarget(cached.Get());
}

void Pickup::DestroyPickup() {
    engine::Destroy(GetObject());
}

void Pickup::FixedUpdate() {
    if (!hasTarget) return;
    PickupMagnet* magnet = magnetTarget.Get();
    // The magnet is gone: clearing the flag ends the pull, and later steps return at the first
    // test.
    if (!magnet) {
        hasTarget = false;
        return;
    }
    glm::vec3 d = magnet->GetTransform().Position() - GetTransform().Position();
    float s = glm::dot(d, d);
    glm::vec3 dir = Normalized(d);
    if (engine::Rigidbody2D* body = rigidbody2D.Get()) {
        // With a MagnetForce of 10 and a fixed step of 0.02 the pull is 20.
        float pull = magnet->MagnetForce * engine::Time::FixedDeltaTime() * 100.0f;
        body->AddForce(glm::vec2(dir.x, dir.y) * pull);
        glm::vec2 v = body->Velocity();
        // Caps the speed but keeps the direction: velocity (6, 8) with maxSpeed 5 has length 10,
        // is scaled by 0.5 and becomes (3, 4). A zero velocity never passes the test, so the
        // length is not zero in the division.
        if (glm::dot(v, v) > maxSpeed * maxSpeed)
            body->SetVelocity(v * (maxSpeed / glm::length(v)));
    }
    // Compares squares to avoid a root: an offset of (3, 4, 0) gives 25, which is collected at a
    // pickupDistance of 5. The offset includes z, so a depth difference counts towards the
    // distance.
    if (s <= pickupDistance * pickupDistance) Collect(*magnet);
}

void Pickup::Collect(PickupMagnet& magnet) {
    GetObject().SetActive(false);
    // Taken before the effects run, because the magnet must not be touched after them. Each later
    // use goes through the Ref, which can tell that the actor has been destroyed.
    engine::Ref<Actor> collector(magnet.Owner());
    ++RunCounters::Current().pickups;
    // Effects may end the magnet (a repair destroys the walker that carries it).
    for (Gearkit::Actors::EffectBase* e : pickupEffects)
        if (e) e->ExecuteEffect(collector.Get());
    OnPickedUp.Invoke(collector);
    engine::Destroy(GetObject());
}

// ---- magnet ---------------------------------------------------------------------------

namespace Gearkit::Actors {

void PickupMagnet::Start() {
    collider = GetComponent<engine::CircleCollider2D>();
    Actor* owner = Owner();
    ActorStatProvider* provider = owner ? owner->StatProvider() : nullptr;
    // The first evaluation counts too: the owner's stats may have been
    // computed before this magnet's first frame (stat names are known once
    // they exist; until then the first stats update evaluates).
    if (provider && !provider->ActorCurrentStats().empty() && radiusSize.Evaluate(owner) > 0)
        if (auto* c = collider.Get()) c->SetRadius(float(radiusSize.Value));
    // Without a provider there is nothing to follow, and the collider keeps the radius it has.
    if (!provider) return;
    // Remembered so that OnDestroy can unsubscribe without asking the owner again.
    provider_ = provider;
    engine::Ref<PickupMagnet> self(this);
    statsSub_ = provider->ActorStatsUpdated.AddListener([self] {
        PickupMagnet* m = self.Get();
        if (!m) return;
        m->radiusSize.Evaluate(m->Owner());
        if (auto* c = m->collider.Get()) c->SetRadius(float(m->radiusSize.Value));
    });
}

// The provider may be destroyed before the magnet; the Ref then yields null and there is no
// listener to remove.
void PickupMagnet::OnDestroy() {
    if (ActorStatProvider* p = provider_.Get()) p->ActorStatsUpdated.RemoveListener(statsSub_);
}

void PickupMagnet::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Pickup")) return;
    auto* pickup = other.GetComponent<Pickup>();
    // CanPick stays false until the pickup's start delay has run, so a fresh drop is passed over
    // here.
    if (pickup && pickup->CanPick) pickup->SetMagnetTarget(this);
}

}  // namespace Gearkit::Actors

// ---- spawner -------------------------------------------------------------------------

engine::Object* PickupSpawner::Drop(const engine::Template& pickup) {
    // A direction in 3D of which only x and y are used, so drops land anywhere from the centre to
    // randomDropRadius. For example (0.6, 0, 0.8) with radius 2 shifts the drop by 1.2 in x.
    glm::vec3 d = engine::Random::OnUnitSphere();
    glm::vec3 me = GetTransform().Position();
    glm::vec3 at(me.x + d.x * randomDropRadius, me.y + d.y * randomDropRadius, me.z);
    engine::Object& copy = engine::Instantiate(pickup, at, glm::quat(1, 0, 0, 0));
    // Points away from the spawner, so the impulse throws the drop outward. It is zero when the
    // copy sits on the spawner.
    glm::vec3 v = Normalized(copy.GetTransform().Position() - me);
    engine::Rigidbody2D* body = nullptr;
    if (auto* p = copy.GetComponent<Pickup>()) body = p->Rigidbody2D();
    // Falls back to a body on the copy itself when the pickup names none. With neither, the copy
    // just stays where it was placed.
    if (!body) body = copy.GetComponent<engine::Rigidbody2D>();
    if (body) body->AddForce(glm::vec2(v.x, v.y) * spawnForce, engine::ForceMode2D::Impulse);
    return &copy;
}

// Each fixed drop falls once, then amountWeightedDrops draws are made. A draw that gives nothing,
// or an entry without an object, uses up its turn and is not repeated.
void PickupSpawner::DropPickups() {
    for (engine::Template* t : fixedDrops)
        if (t) Drop(*t);
    if (weightedDrops.empty()) return;
    for (int32_t i = 0; i < amountWeightedDrops; ++i) {
        auto drawn = BoonSystem::Boons::GetWeightedElement(weightedDrops);
        if (drawn && drawn->obj) Drop(*drawn->obj);
    }
}

// ---- cash vault ------------------------------------------------------------------------

void CashVaultEffect::ExecuteEffect(Actor*) {
    // Passes this effect's own amount as the new value; no earlier value is read or added here,
    // and the collecting actor is not used.
    if (cashVaultVariable) cashVaultVariable->SetValue(amount);
}

// ---- registration ------------------------------------------------------------------

void RegisterPickupTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<Pickup>("Pickup", kModule)
        .Base<engine::Behaviour>()
        .Field("collider2D", &Pickup::collider2D)
        .Field("rigidbody2D", &Pickup::rigidbody2D)
        .Field("pickupEffects", &Pickup::pickupEffects)
        .Field("maxSpeed", &Pickup::maxSpeed)
        .Field("pickupDistance", &Pickup::pickupDistance)
        .Field("colliderInactiveTime", &Pickup::colliderInactiveTime)
        .Field("carPickupOnly", &Pickup::carPickupOnly)
        .Field("OnPickedUp", &Pickup::OnPickedUp)
        .Field("OnMagnetBegin", &Pickup::OnMagnetBegin)
        .Method("FindAndGoToMagnet", &Pickup::FindAndGoToMagnet)
        .Method("DestroyPickup", &Pickup::DestroyPickup);
    // Registered under its toolkit namespace name but with the game's module, where its code
    // lives.
    engine::RegisterComponent<PickupMagnet>("Gearkit.Actors.PickupMagnet", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("MagnetForce", &PickupMagnet::MagnetForce)
        .Field("radiusSize", &PickupMagnet::radiusSize);
    reg.Register<WeightedPickup>("BoonSystem.Boons+WeightedElement`1[Pickup]", kModule)
        .Field("obj", &WeightedPickup::obj)
        .Field("weight", &WeightedPickup::weight);
    engine::RegisterComponent<PickupSpawner>("PickupSpawner", kModule)
        .Base<engine::Behaviour>()
        .Field("fixedDrops", &PickupSpawner::fixedDrops)
        .Field("amountWeightedDrops", &PickupSpawner::amountWeightedDrops)
        .Field("weightedDrops", &PickupSpawner::weightedDrops)
        .Field("randomDropRadius", &PickupSpawner::randomDropRadius)
        .Field("spawnForce", &PickupSpawner::spawnForce)
        .Method("DropPickups", &PickupSpawner::DropPickups);
    reg.Register<CashVaultEffect>("CashVaultEffect", kModule)
        .Base<Gearkit::Actors::EffectBase>()
        .Field("amount", &CashVaultEffect::amount)
        .Field("cashVaultVariable", &CashVaultEffect::cashVaultVariable);
}
