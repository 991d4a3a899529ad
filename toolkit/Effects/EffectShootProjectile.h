#pragma once
// Fires a launcher from one of the subject's effect targets: a copy of a
// launcher template made there for the one burst, or the launcher already on
// that target, with optional overrides of its projectile and burst.

#include <cstdint>
#include <string>

#include "toolkit/Effects/EffectBase.h"

namespace Gearkit::Actors {

class EffectShootProjectile : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;

    // A template whose root carries the ProjectileLauncher.
    engine::Template* launcherTemplate = nullptr;
    std::string launcherName;
    // A template whose root carries the Projectile.
    engine::Template* projectileTemplate = nullptr;
    float speed = -1.0f;          // 0 counts as an override
    int32_t burst = -1;           // above 0 overrides
    float burstInterval = -1.0f;  // above 0 overrides
};

}  // namespace Gearkit::Actors
