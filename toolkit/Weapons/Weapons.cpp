/*
 * Turns the equipped weapon's data into a live model and a running ability sequence. SetWeaponData
 * undoes the old weapon's effects and hands over to UpdateWeaponModel, which replaces the model,
 * runs the new effects and stores the length that WeaponUsage wraps its index by. UseWeapon starts
 * that routine, and usingWeapon_ keeps a second one out until it ends. A new model gets its owner
 * from the container, and WeaponModel::Start passes it on to the hit box.
 */
#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Weapons/ActorWeapon.h"
#include "toolkit/Weapons/WeaponContainer.h"
#include "toolkit/Weapons/WeaponModel.h"

namespace Gearkit::Actors {

void WeaponModel::Start() {
    Gearkit::Actors::HitBox* box = _hitBox.Get();
    if (!box) return;
    box->GetObject().SetActive(false);
    // The owner is read once, here, so a SetOwner call after Start does not reach the hit box.
    Actor* owner = owner_.Get();
    box->_owner = owner;
    box->OnOwnerChanged(owner);
}

void WeaponContainer::Start() {
    // A weapon filled in through the registered field has not gone through SetWeaponData, so its
    // model and equip effects come from this call.
    UpdateWeaponModel();
}

void WeaponContainer::OnDisable() {
    StopRoutine(weaponUsageRoutine);
}

void WeaponContainer::SetWeaponData(ActorWeapon* weapon) {
    // Has to run before weaponData is overwritten, because the old weapon's effect list is reached
    // through it.
    if (weaponData)
        for (EffectBase* effect : weaponData->EquipEffects())
            if (effect) effect->ResetEffect(Owner());
    weaponData = weapon;
    UpdateWeaponModel();
}

void WeaponContainer::UpdateWeaponModel() {
    if (engine::Object* old = spawnedModelObject_.Get()) engine::Destroy(*old);
    spawnedModelObject_.Reset();
    spawnedModel.Reset();
    ActorWeapon* weapon = weaponData;
    if (!weapon) return;
    if (engine::Template* templ = weapon->TemplateModel()) {
        engine::Object& copy = engine::Instantiate(*templ, equipTransform.Get());
        spawnedModelObject_ = copy;
        if (auto* model = copy.GetComponentInChildren<WeaponModel>(true)) {
            spawnedModel = model;
            model->SetOwner(Owner());
            model->SetWeaponData(weapon);
        } else {
            engine::Debug::LogWarning(
                "[WeaponContainer] the model of " + weapon->Name() + " has no WeaponModel",
                &GetObject());
        }
    }
    // Runs for a weapon without a template model too: the model is optional, the effects and the
    // sequence length are not tied to it.
    for (EffectBase* effect : weapon->EquipEffects())
        if (effect) effect->ExecuteEffect(Owner());
    if (Actor* owner = Owner()) owner->UpdateEffectTargets();
    sequenceLength = int32_t(weapon->AbilitySequence().size());
}

void WeaponContainer::UseWeapon() {
    if (usingWeapon_ || !weaponData) return;
    weaponUsageRoutine = StartRoutine(WeaponUsage());
}

engine::Routine WeaponContainer::WeaponUsage() {
    // Clears the flag on every way out, each co_return as well as destruction of the suspended
    // routine. The Ref covers a container that is gone by then.
    struct Guard {
        engine::Ref<WeaponContainer> container;
        ~Guard() {
            if (WeaponContainer* c = container.Get()) c->usingWeapon_ = false;
        }
    } guard{engine::Ref<WeaponContainer>(this)};
    usingWeapon_ = true;

    ActorWeapon* weapon = weaponData;
    if (!weapon) co_return;
    const auto& sequence = weapon->AbilitySequence();
    // The index carries over from a longer sequence of an earlier weapon.
    if (sequenceIndex < 0 || size_t(sequenceIndex) >= sequence.size()) sequenceIndex = 0;
    if (sequence.empty() || !sequence[size_t(sequenceIndex)]) co_return;
    engine::Ref<ActorAbilityCaster> caster = abilityCaster;
    if (!caster) {
        engine::Debug::LogWarning("[WeaponContainer] no ability caster to use the weapon with",
                                  &GetObject());
        co_return;
    }
    caster->CastAbility(sequence[size_t(sequenceIndex)]);
    // With three abilities, successive uses cast 0, 1, 2 and then 0 again.
    ++sequenceIndex;
    if (sequenceIndex >= sequenceLength) sequenceIndex = 0;
    // The use lasts until the cast and its cooldown are both over. A caster that disappears
    // meanwhile ends the wait too.
    co_await engine::WaitUntil{[caster] {
        ActorAbilityCaster* c = caster.Get();
        return !c || (!c->Casting() && c->Cooldown() <= 0.0f);
    }};
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterWeapons(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    engine::RegisterComponent<WeaponModel>("Gearkit.Actors.WeaponModel", kModule)
        .Base<engine::Behaviour>()
        .Field("_hitBox", &WeaponModel::_hitBox);
    engine::RegisterComponent<WeaponContainer>("Gearkit.Actors.WeaponContainer", kModule)
        .Base<OwnableBehaviour>()
        .Field("weaponData", &WeaponContainer::weaponData)
        .Field("abilityCaster", &WeaponContainer::abilityCaster)
        .Field("equipTransform", &WeaponContainer::equipTransform)
        .Method("UseWeapon", &WeaponContainer::UseWeapon)
        .Method("SetWeaponData", &WeaponContainer::SetWeaponData)
        .Method("UpdateWeaponModel", &WeaponContainer::UpdateWeaponModel);
}

}  // namespace Gearkit
