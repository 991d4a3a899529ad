#pragma once
// The toolkit's scanners: of actors, of damageables and of transforms.

#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Scanners/Scanner.h"

namespace Gearkit::Actors {

class ActorScanner : public Scanner<Actor> {
public:
    // The scanner's owner is not a target.
    bool SelfCheck(Actor* target) override { return target == Owner(); }
};

class DamageableScanner : public Scanner<Gearkit::Actors::Damageable> {
public:
    // Tested when the candidate enters only: a death later does not remove it.
    bool IsTargetValid(Gearkit::Actors::Damageable* target) override {
        return Scanner::IsTargetValid(target) && (!aliveOnly || target->IsAlive());
    }
    // Damageables of the scanner's owner (two missing owners count as one).
    bool SelfCheck(Gearkit::Actors::Damageable* target) override {
        return target && target->Owner() == Owner();
    }

    bool aliveOnly = true;
};

class TransformScanner : public Scanner<engine::Transform> {};

}  // namespace Gearkit::Actors
