#pragma once
// The shown model of an equipped weapon. Its hit box starts switched off and
// acts for the weapon's owner once something switches it on.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace Gearkit::Actors {

class Actor;
class ActorWeapon;
class HitBox;

class WeaponModel : public engine::Behaviour {
public:
    void Start() override;

    Gearkit::Actors::HitBox* HitBox() const { return _hitBox.Get(); }
    Actor* Owner() const { return owner_.Get(); }
    void SetOwner(Actor* a) { owner_ = a; }
    ActorWeapon* WeaponData() const { return weaponData_; }
    void SetWeaponData(ActorWeapon* w) { weaponData_ = w; }

    engine::Ref<Gearkit::Actors::HitBox> _hitBox;

private:
    engine::Ref<Actor> owner_;
    ActorWeapon* weaponData_ = nullptr;
};

}  // namespace Gearkit::Actors
