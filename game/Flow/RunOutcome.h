#pragma once
// Decides how a run ends: the boss's death wins the stage, the player's
// death loses it, and only the first of the two counts until the next stage
// has loaded (the game keeps running for a moment while the screens pause it,
// so a boss can still fall after the player, or the player after the boss).

#include <cstdint>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "runtime/core/Event.h"
#include "toolkit/Variables/Variables.h"

class RunOutcome : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

    void Won();
    void Lost();
    void StageStarted() { decided_ = false; }
    bool Decided() const { return decided_; }

    Gearkit::Variables::ActorVariable* bossDiedVariable = nullptr;
    Gearkit::Variables::ActorVariable* playerDiedVariable = nullptr;
    Gearkit::Variables::VoidVariable* stageLoadedEvent = nullptr;
    engine::PersistentEvent<> StageWon;
    engine::PersistentEvent<> StageLost;

private:
    bool decided_ = false;
    rt::SubscriptionBag subscriptions_;
};
