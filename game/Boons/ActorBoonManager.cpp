/*
 * Turns the boons taken by the holder on the same object into running weapons and stat effects.
 * The holder's BoonAdded event leads to AddBoon, which sends a first stack to
 * SpawnBehaviourForBoon or ApplyStatModifications by boon type, and a later stack to
 * OnBoonLevelChange, which replaces the old level. The level comes from the holder's stack count,
 * which must be raised before the event; count minus one indexes the boon's per-level lists. Two
 * maps remember spawned weapons and executed effects, so that the previous level can be undone.
 */
#include "game/Boons/ActorBoonManager.h"

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/Boons/BoonHolder.h"
#include "game/PositionConstraint.h"
#include "game/RegisterTypes.h"
#include "toolkit/Effects/EffectBase.h"

using Gearkit::Actors::OwnableBehaviour;
using Gearkit::Actors::OwnableDistributor;
using BoonType = ActorBoonDefinition::BoonType;

// Without a BoonHolder on this object nothing is subscribed and holder stays empty, which makes
// AddBoon return at once.
void ActorBoonManager::Awake() {
    BoonHolder* h = GetComponent<BoonHolder>();
    holder = engine::Ref<BoonHolder>(h);
    if (!h) return;
    engine::Ref<ActorBoonManager> self(this);
    // The listener holds a weak reference, so a call that comes after this component is gone does
    // nothing. added_ is kept for OnDestroy to detach it.
    added_ = h->BoonAdded.AddListener([self](BoonSystem::BoonDefinition* boon) {
        ActorBoonManager* m = self.Get();
        if (auto* actorBoon = dynamic_cast<ActorBoonDefinition*>(boon); m && actorBoon)
            m->AddBoon(actorBoon);
    });
}

void ActorBoonManager::OnDestroy() {
    if (BoonHolder* h = holder.Get()) h->BoonAdded.RemoveListener(added_);
}

bool ActorBoonManager::Holds(const ActorBoonDefinition* boon) const {
    BoonHolder* h = holder.Get();
    return h && boon && h->Holds(boon);
}

// Null means either that no weapon was spawned or that the spawned one has since gone, so a stale
// entry does not block a new spawn.
OwnableBehaviour* ActorBoonManager::SpawnedBehaviour(const ActorBoonDefinition* boon) const {
    auto it = spawnedBoonBehaviours.find(boon);
    return it == spawnedBoonBehaviours.end() ? nullptr : it->second.Get();
}

void ActorBoonManager::AddBoon(ActorBoonDefinition* boon) {
    if (!boon || !holder) return;
    // The holder counts before it raises the event: a first pickup arrives with 1, a second with
    // 2. From 2 on a level has been handled already and is replaced rather than added.
    if (holder->GetBoonStackCount(boon) >= 2) {
        engine::Debug::Log(
            "[ActorBoonManager] Player already has " + boon->DisplayName() + " Boon.", this);
        OnBoonLevelChange(boon);
        return;
    }
    if (boon->Type() == BoonType::Passive)
        ApplyStatModifications(boon);
    else
        SpawnBehaviourForBoon(boon);
}

void ActorBoonManager::OnBoonLevelChange(ActorBoonDefinition* boon) {
    if (!Holds(boon)) return;
    if (boon->Type() == BoonType::Passive) {
        ApplyStatModifications(boon);
    } else {
        // The old weapon goes first, because SpawnBehaviourForBoon refuses while the map still
        // leads to a live one.
        DestroyBehaviourForBoon(boon);
        SpawnBehaviourForBoon(boon);
    }
}

void ActorBoonManager::SpawnBehaviourForBoon(ActorBoonDefinition* boon) {
    if (!Holds(boon) || !GetObject().ActiveInHierarchy()) return;
    if (SpawnedBehaviour(boon)) {
        engine::Debug::LogError("[ActorBoonManager] The boon behaviour for " + boon->DisplayName() +
                                    " already exists in this Actor",
                                this);
        return;
    }
    // Stack 1 takes templates[0], stack 3 takes templates[2]. The bound is tested here because
    // loading only logs a list that is too short.
    size_t index = size_t(holder->GetBoonStackCount(boon) - 1);
    const auto& templates = boon->TemplateBehaviours();
    if (index >= templates.size() || !templates[index]) {
        engine::Debug::LogError("[ActorBoonManager] " + boon->DisplayName() +
                                    " has no weapon template for level " +
                                    std::to_string(index + 1),
                                this);
        return;
    }
    engine::Object& copy =
        engine::Instantiate(*templates[index], GetTransform().Position(), glm::quat(1, 0, 0, 0));
    auto* distributor = copy.GetComponent<OwnableDistributor>();
    if (!distributor) {
        engine::Debug::LogError("[ActorBoonManager] The template of " + boon->DisplayName() +
                                    " has no ownable distributor",
                                this);
        // Without a distributor the copy can be given no owner and could not be entered in the
        // map, so it is not left in the world.
        engine::Destroy(copy);
        return;
    }
    // The owner is set and the list of ownables filled before ownership is distributed; a list
    // already filled is kept as it is.
    distributor->SetOwner(Owner());
    if (distributor->Ownables().empty()) distributor->FindAllOwnables();
    distributor->DistributeOwnership();

    if (auto* follow = copy.GetComponent<PositionConstraint>()) {
        follow->AddSource({engine::Ref<engine::Transform>(&GetTransform()), 1.0f});
        follow->SetConstraintActive(true);
    } else {
        engine::Debug::Log(
            "[ActorBoonManager] The template of " + boon->DisplayName() +
                " lacks a position or parent constraint; it stays where it was spawned.",
            this);
    }
    engine::Debug::Log("[ActorBoonManager] Created boon behaviour for " + boon->DisplayName(),
                       this);
    // Entered only once every check has passed, so a failed spawn leaves no new entry behind.
    spawnedBoonBehaviours[boon] = engine::Ref<OwnableBehaviour>(distributor);
}

void ActorBoonManager::DestroyBehaviourForBoon(ActorBoonDefinition* boon) {
    if (!Holds(boon)) return;
    auto it = spawnedBoonBehaviours.find(boon);
    if (it == spawnedBoonBehaviours.end()) return;
    // The weapon may already be gone; the entry is erased either way.
    if (OwnableBehaviour* b = it->second.Get()) engine::Destroy(b->GetObject());
    spawnedBoonBehaviours.erase(it);
}

void ActorBoonManager::DestroyAllBoonBehaviours() {
    // The keys are copied first, since DestroyBehaviourForBoon erases from the map and would
    // invalidate the iterator of a direct loop.
    std::vector<const ActorBoonDefinition*> boons;
    for (const auto& [boon, ref] : spawnedBoonBehaviours) boons.push_back(boon);
    for (const ActorBoonDefinition* b : boons)
        DestroyBehaviourForBoon(const_cast<ActorBoonDefinition*>(b));
}

void ActorBoonManager::ApplyStatModifications(ActorBoonDefinition* boon) {
    if (!Holds(boon) || !GetObject().ActiveInHierarchy()) return;
    Gearkit::Actors::Actor* owner = Owner();
    auto& applied = passiveBoonEffects[boon];
    // Undo exactly what the previous call executed, so levels replace each other: at stack 2 the
    // effects of levels[0] are reset before those of levels[1] run.
    for (Gearkit::Actors::EffectBase* e : applied)
        if (e) e->ResetEffect(owner);
    // Cleared before the bounds check, so that after a missing level the next call does not reset
    // the same effects again.
    applied.clear();
    size_t index = size_t(holder->GetBoonStackCount(boon) - 1);
    const auto& levels = boon->ActorEffects();
    if (index >= levels.size()) {
        engine::Debug::LogError("[ActorBoonManager] " + boon->DisplayName() +
                                    " has no effects for level " + std::to_string(index + 1),
                                this);
        return;
    }
    for (Gearkit::Actors::EffectBase* e : levels[index].Effects) {
        if (!e) continue;
        e->ExecuteEffect(owner);
        applied.push_back(e);
    }
}

// Passive boons are undone and applied afresh, so repeating this does not pile them up. An active
// boon whose weapon is still alive keeps it, and the spawn logs an error.
void ActorBoonManager::ApplyAllBoonsOfType(BoonType type) {
    BoonHolder* h = holder.Get();
    if (!h) return;
    for (BoonSystem::BoonDefinition* b : h->BoonRegistry()) {
        auto* a = dynamic_cast<ActorBoonDefinition*>(b);
        if (!a || a->Type() != type) continue;
        if (type == BoonType::Passive)
            ApplyStatModifications(a);
        else
            SpawnBehaviourForBoon(a);
    }
}

void RegisterActorBoonManager(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<ActorBoonManager>("ActorBoonManager", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Method("DestroyAllBoonBehaviours", &ActorBoonManager::DestroyAllBoonBehaviours);
}
