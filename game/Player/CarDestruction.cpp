/*
 * Swaps the player between the car and a walker. The car's death event runs DestroyCar, which
 * hides the car, throws its parts about and half a second later puts a walker in its place. Parts
 * reach the walker through StackItemEffect and BackStack, and the last one needed calls RepairCar,
 * which brings the car to the walker and gives back health, input and boons. isBroken_ links the
 * two halves: DestroyCar sets it, and RepairCar does nothing without it. Delayed calls hold an
 * engine::Ref and test it, since its target may be gone by then.
 */
#include "game/Player/CarDestruction.h"

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Enemy.h"
#include "game/HitBox2D.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/PlayerEngine.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Actors::Actor;
using BoonType = ActorBoonDefinition::BoonType;

namespace {
// A vector too short to have a direction gives zero instead of a division by almost nothing, so
// such a part gets no push.
glm::vec3 Normalized(glm::vec3 v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec3(0.0f);
}
void SetObjectActive(engine::Component* c, bool active) {
    if (c) c->GetObject().SetActive(active);
}
void SetColliderEnabled(engine::Collider2D* c, bool enabled) {
    if (c) c->SetEnabled(enabled);
}
}  // namespace

// ---- car ------------------------------------------------------------------------------

void CarDestructionBehaviour::Awake() {
    boonManager = GetComponent<ActorBoonManager>();
}

// Start is where the throwing force goes back to its initial value; a repair leaves it raised. The
// Damageable is kept in deathSource_ so that OnDestroy can remove the listener without going
// through Owner() again.
void CarDestructionBehaviour::Start() {
    explosionForce = initialExplosionForce;
    Actor* car = Owner();
    auto* d = car ? car->Damageable() : nullptr;
    if (!d) return;
    deathSource_ = d;
    engine::Ref<CarDestructionBehaviour> self(this);
    deathSub_ = d->Events().OnDeath().AddListener([self] {
        if (auto* c = self.Get()) c->DestroyCar();
    });
}

// If Start found no Damageable, deathSource_ is empty, the cast of null gives null and there is
// nothing to remove.
void CarDestructionBehaviour::OnDestroy() {
    if (auto* d = dynamic_cast<Gearkit::Actors::Damageable*>(deathSource_.Get()))
        d->Events().OnDeath().RemoveListener(deathSub_);
}

// The magnet and the reposition behaviour have their whole objects switched, with whatever else
// sits on them, while the two colliders are only enabled or disabled. DestroyCar and RepairCar
// share this list, so what one hides the other shows again.
void CarDestructionBehaviour::SetCarShown(bool shown) {
    if (engine::Object* m = carModel.Get()) m->SetActive(shown);
    SetObjectActive(magnet.Get(), shown);
    SetColliderEnabled(carCollider.Get(), shown);
    SetObjectActive(repositionBehaviour.Get(), shown);
    SetColliderEnabled(carHitBoxCollider.Get(), shown);
}

void CarDestructionBehaviour::DestroyCar() {
    Actor* car = Owner();
    if (!car) return;
    // Invincibility lasts from here through the whole time on foot, until the timer that RepairCar
    // starts runs out.
    if (auto* d = car->Damageable()) d->SetInvincible(true);
    if (ActorBoonManager* m = boonManager.Get()) m->DestroyAllBoonBehaviours();
    engine::Ref<CarDestructionBehaviour> self(this);
    // The parts fly out at once but the walker waits half a second, and it appears where the car
    // is at that later moment.
    engine::Timers::Delay(0.5, [self] {
        if (auto* c = self.Get()) c->SpawnPlayerOnFoot();
    }).AddTo(*this);
    SetCarShown(false);
    if (carDestroyedVariable) carDestroyedVariable->SetValue(engine::Ref<Actor>(car));
    Gearkit::Variables::RaiseIfSet(screenWipeEvent);
    SpawnCarPieces();
    isBroken_ = true;
    ++RunCounters::Current().wrecks;
}

// Only x and y of the random direction count, so a part starts at most initialSpawnDistance away,
// often nearer: direction (0.6, 0, 0.8) with distance 6 gives an offset of 3.6 on x. The push is
// normalized afterwards, so near parts are thrown about as hard as far ones.
void CarDestructionBehaviour::SpawnCarPieces() {
    Actor* car = Owner();
    if (!car) return;
    glm::vec3 o = car->GetTransform().Position();
    for (engine::Template* t : carPickupTemplates) {
        if (!t) continue;
        glm::vec3 d = engine::Random::OnUnitSphere();
        glm::vec3 at(o.x + d.x * initialSpawnDistance, o.y + d.y * initialSpawnDistance, -0.1f);
        engine::Object& piece = engine::Instantiate(*t, at, glm::quat(1, 0, 0, 0));
        glm::vec3 v = Normalized(piece.GetTransform().Position() - o);
        engine::Rigidbody2D* body = nullptr;
        // The body assigned on the pickup is preferred; one on the part's root object is the
        // fallback, and a part with neither just stays where it was put.
        if (auto* p = piece.GetComponent<Pickup>()) body = p->Rigidbody2D();
        if (!body) body = piece.GetComponent<engine::Rigidbody2D>();
        if (body)
            body->AddForce(glm::vec2(v.x, v.y) * explosionForce, engine::ForceMode2D::Impulse);
    }
    // Raised after the throw, so the first wreck uses the initial force: with the defaults 7, then
    // 9.5, then 12.
    explosionForce += forcePerExplosion;
}

void CarDestructionBehaviour::SpawnPlayerOnFoot() {
    Actor* car = Owner();
    if (!car || !playerOnFootTemplate) return;
    engine::Object& walker = engine::Instantiate(
        *playerOnFootTemplate, car->GetTransform().Position(), glm::quat(1, 0, 0, 0));
    Actor2D* actor = walker.GetComponent<Actor2D>();
    if (!actor) {
        engine::Debug::LogError("[CarDestructionBehaviour] The on-foot template has no Actor2D");
        return;
    }
    footPlayer = actor;
    // The walker shares the car's level, experience and stats.
    Gearkit::Actors::ActorStatProvider* stats = car->StatProvider();
    actor->SetStatProvider(stats);
    // The recalculation comes after the provider is handed over, so that it runs with the walker
    // attached.
    if (stats) stats->UpdateActorCurrentStats();
}

// The wreck sequence does not call this; it is registered by name below. The blast's hit box gets
// the car as its owner.
void CarDestructionBehaviour::SpawnExplosion() {
    Actor* car = Owner();
    if (!explosionTemplate || !car) return;
    engine::Object& blast = engine::Instantiate(*explosionTemplate, car->GetTransform().Position(),
                                                glm::quat(1, 0, 0, 0));
    if (auto* box = blast.GetComponent<HitBox2D>()) box->SetOwner(car);
}

// Health comes back first, while the car is still invincible, and the timer then leaves
// invincibleTime seconds of grace. Repairing a car that is not broken changes nothing.
void CarDestructionBehaviour::RepairCar() {
    if (!isBroken_) return;
    Actor* car = Owner();
    if (!car) return;
    auto* health = car->Damageable();
    if (health) health->RestoreHealth();
    engine::Ref<Gearkit::Actors::Damageable> weakHealth(health);
    engine::Timers::Delay(invincibleTime, [weakHealth] {
        if (auto* h = weakHealth.Get()) h->SetInvincible(false);
    }).AddTo(*this);
    SetCarShown(true);
    if (Actor2D* walker = footPlayer.Get()) {
        // The walker is switched off before the car takes its place, so the two are not both
        // active on one spot. Transform and body are set to the same point, and the zero velocity
        // drops any motion left from before the wreck.
        walker->GetObject().SetActive(false);
        glm::vec3 p = walker->GetTransform().Position();
        car->GetTransform().SetPosition(p);
        if (auto* body = car->GetComponent<engine::Rigidbody2D>()) {
            body->SetPosition(glm::vec2(p.x, p.y));
            body->SetVelocity(glm::vec2(0.0f));
        }
        walker->DestroyActor();
    }
    footPlayer.Reset();
    // Undoes the input stop that EngineBase ties to the same death event.
    if (auto* input = car->GetComponent<PlayerEngine>()) input->ToggleInput(true);
    engine::Ref<CarDestructionBehaviour> self(this);
    // DestroyCar removed the boon behaviours, so both kinds are applied again a quarter of a
    // second after the car is shown. The stats are recalculated last, with the boons in place.
    engine::Timers::Delay(0.25, [self] {
        auto* c = self.Get();
        if (!c) return;
        if (ActorBoonManager* m = c->boonManager.Get()) {
            m->ApplyAllBoonsOfType(BoonType::Active);
            m->ApplyAllBoonsOfType(BoonType::Passive);
        }
        if (Actor* a = c->Owner())
            if (auto* s = a->StatProvider()) s->UpdateActorCurrentStats();
    }).AddTo(*this);
    if (carRepairedVariable) carRepairedVariable->SetValue(engine::Ref<Actor>(car));
    isBroken_ = false;
    ++RunCounters::Current().repairs;
    engine::Debug::Log("[CarDestructionBehaviour] Car has been repaired");
}

// ---- back stack ----------------------------------------------------------------------

void BackStack::Awake() {
    carDestructionBehaviour = engine::FindObjectOfType<CarDestructionBehaviour>();
}

void BackStack::Start() {
    stack.clear();
}

// One part fewer than maxCount is ever stacked, because the last one triggers the repair: with 3,
// two are stacked and the third repairs. The signed cast matters for maxCount 0, where the limit
// is -1 and the first part repairs at once; an unsigned comparison would turn -1 into a huge
// limit.
void BackStack::AddToStack(engine::Template* itemTemplate) {
    if (int32_t(stack.size()) < maxCount - 1) {
        engine::Transform* pointer = stackPointer.Get();
        if (!itemTemplate || !pointer) return;
        engine::Object& item =
            engine::Instantiate(*itemTemplate, pointer->Position(), pointer->Rotation());
        item.GetTransform().SetParent(stackParent.Get(), true);
        stack.emplace_back(&item);
        // Its forward axis in its parent's space: the stack grows along the back.
        glm::vec3 forward = pointer->LocalRotation() * glm::vec3(0, 0, 1);
        // Moved only after the copy is placed, so the next part lands itemSpacing farther along.
        pointer->SetLocalPosition(pointer->LocalPosition() - forward * itemSpacing);
        return;
    }
    if (CarDestructionBehaviour* car = carDestructionBehaviour.Get()) car->RepairCar();
    // The stacked copies go with the walker, which the repair destroys.
    stack.clear();
}

void StackItemEffect::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    if (auto* back = subject->GetComponent<BackStack>()) back->AddToStack(itemTemplate);
}

// ---- registration ------------------------------------------------------------------

void RegisterCarDestructionTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using C = CarDestructionBehaviour;
    // Fields filled at run time, such as boonManager, footPlayer and explosionForce, are not
    // registered; Awake, Start and the wreck itself set them.
    engine::RegisterComponent<C>("CarDestructionBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("invincibleTime", &C::invincibleTime)
        .Field("initialSpawnDistance", &C::initialSpawnDistance)
        .Field("initialExplosionForce", &C::initialExplosionForce)
        .Field("forcePerExplosion", &C::forcePerExplosion)
        .Field("carModel", &C::carModel)
        .Field("carCollider", &C::carCollider)
        .Field("magnet", &C::magnet)
        .Field("repositionBehaviour", &C::repositionBehaviour)
        .Field("carHitBoxCollider", &C::carHitBoxCollider)
        .Field("carDestroyedVariable", &C::carDestroyedVariable)
        .Field("carRepairedVariable", &C::carRepairedVariable)
        .Field("screenWipeEvent", &C::screenWipeEvent)
        .Field("playerOnFootTemplate", &C::playerOnFootTemplate)
        .Field("explosionTemplate", &C::explosionTemplate)
        .Field("carPickupTemplates", &C::carPickupTemplates)
        .Method("DestroyCar", &C::DestroyCar)
        .Method("RepairCar", &C::RepairCar)
        .Method("SpawnExplosion", &C::SpawnExplosion);
    engine::RegisterComponent<BackStack>("BackStack", kModule)
        .Base<engine::Behaviour>()
        .Field("stackParent", &BackStack::stackParent)
        .Field("stackPointer", &BackStack::stackPointer)
        .Field("maxCount", &BackStack::maxCount)
        .Field("itemSpacing", &BackStack::itemSpacing);
    reg.Register<StackItemEffect>("StackItemEffect", kModule)
        .Base<Gearkit::Actors::EffectBase>()
        .Field("itemTemplate", &StackItemEffect::itemTemplate);
}
