/*
 * Turns changes of the two death variables into one StageWon or StageLost per run. While enabled
 * it listens to both and to the stage-loaded event, which reopens the decision; the decided_ flag
 * is what Won and Lost share to shut each other out.
 */
#include "game/Flow/RunOutcome.h"

#include "engine/core/Debug.h"
#include "game/RegisterTypes.h"
#include "game/RunCounters.h"

void RunOutcome::OnEnable() {
    // Starting from an empty bag keeps a repeated enable from subscribing twice. The handlers hold
    // a reference instead of a bare this, so one that fires after the object is gone does nothing.
    // Variables left null are skipped.
    subscriptions_.Clear();
    engine::Ref<RunOutcome> self(this);
    if (bossDiedVariable)
        subscriptions_ += bossDiedVariable->OnValueChanged.SubscribeScoped([self](auto) {
            if (RunOutcome* r = self.Get()) r->Won();
        });
    if (playerDiedVariable)
        subscriptions_ += playerDiedVariable->OnValueChanged.SubscribeScoped([self](auto) {
            if (RunOutcome* r = self.Get()) r->Lost();
        });
    if (stageLoadedEvent)
        subscriptions_ += stageLoadedEvent->OnValueChanged.SubscribeScoped([self](auto) {
            if (RunOutcome* r = self.Get()) r->StageStarted();
        });
}

// Stops only the listening: decided_ keeps its value, and direct calls to Won or Lost still work.
void RunOutcome::OnDisable() { subscriptions_.Clear(); }

void RunOutcome::Won() {
    if (decided_) return;
    // Set before the event is invoked, so a listener that leads back into Won or Lost cannot count
    // the run a second time.
    decided_ = true;
    ++RunCounters::Current().stagesWon;
    engine::Debug::Log("[RunOutcome] Stage won", this);
    StageWon.Invoke();
}

void RunOutcome::Lost() {
    if (decided_) return;
    decided_ = true;
    ++RunCounters::Current().stagesLost;
    engine::Debug::Log("[RunOutcome] Stage lost", this);
    StageLost.Invoke();
}

void RegisterRunOutcome(rt::TypeRegistry& reg) {
    using R = RunOutcome;
    engine::RegisterComponent<R>("RunOutcome", "Game")
        .Base<engine::Behaviour>()
        .Field("bossDiedVariable", &R::bossDiedVariable)
        .Field("playerDiedVariable", &R::playerDiedVariable)
        .Field("stageLoadedEvent", &R::stageLoadedEvent)
        .Field("StageWon", &R::StageWon)
        .Field("StageLost", &R::StageLost)
        .Method("Won", &R::Won)
        .Method("Lost", &R::Lost)
        .Method("StageStarted", &R::StageStarted);
}
