#pragma once
// Equips a weapon on a character: shows its model, runs its equip effects
// (undoing the previous weapon's), and uses it by casting its abilities one
// after another. One use at a time.

#include <cstdint>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "toolkit/Actors/Ownable.h"

namespace Gearkit::Actors {

class ActorAbilityCaster;
class ActorWeapon;
class WeaponModel;

class WeaponContainer : public OwnableBehaviour {
public:
    void Start() override;
    void OnDisable() override;

    ActorWeapon* WeaponData() const { return weaponData; }
    // Resets the equipped weapon's equip effects, then equips this one.
    void SetWeaponData(ActorWeapon* weapon);
    ActorAbilityCaster* AbilityCaster() const { return abilityCaster.Get(); }
    void UpdateWeaponModel();
    // Ignored while a use runs or without a weapon.
    void UseWeapon();
    // True exactly while a use routine runs.
    bool IsUsingWeapon() const { return usingWeapon_; }
    WeaponModel* SpawnedModel() const { return spawnedModel.Get(); }

    ActorWeapon* weaponData = nullptr;
    engine::Ref<ActorAbilityCaster> abilityCaster;
    engine::Ref<engine::Transform> equipTransform;

    engine::Ref<WeaponModel> spawnedModel;
    int32_t sequenceLength = 0;
    int32_t sequenceIndex = 0;
    engine::RoutineHandle weaponUsageRoutine;

private:
    engine::Routine WeaponUsage();

    engine::Ref<engine::Object> spawnedModelObject_;
    bool usingWeapon_ = false;
};

}  // namespace Gearkit::Actors
