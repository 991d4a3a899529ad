#pragma once
// Tuning of one kind of character: movement, jump and gravity, base stats.

#include <cstdint>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "toolkit/Actors/ActorAttribute.h"

namespace Gearkit::Actors {

class ActorData : public engine::DataAsset {
public:
    struct ActorStat {
        Gearkit::Actors::ActorAttribute* ActorAttribute = nullptr;
        int32_t Value = 0;
    };

    float RotationSmoothTime() const { return rotationSmoothTime; }
    float MovementAccel() const { return movementAccel; }
    float JumpHeight() const { return jumpHeight; }
    float Gravity() const { return gravity; }
    float JumpTimeout() const { return jumpTimeout; }
    float FallTimeout() const { return fallTimeout; }
    float TerminalVelocity() const { return terminalVelocity; }
    // A copy; callers cannot change the asset through it.
    std::vector<ActorStat> ActorBaseStats() const { return actorBaseStats; }
    // Value of the first entry for that very asset, 0 when there is none.
    int32_t GetBaseStatValue(const Gearkit::Actors::ActorAttribute* definition) const {
        if (!definition) return 0;
        for (const auto& s : actorBaseStats)
            if (s.ActorAttribute == definition) return s.Value;
        return 0;
    }

    float rotationSmoothTime = 0.4f;
    float movementAccel = 0.0f;
    float jumpHeight = 1.2f;
    float gravity = -15.0f;
    float jumpTimeout = 0.5f;
    float fallTimeout = 0.15f;
    float terminalVelocity = 53.0f;
    std::vector<ActorStat> actorBaseStats;
};

}  // namespace Gearkit::Actors
