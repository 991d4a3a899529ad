#include "game/Boons/AutoBoonPicker.h"

#include "engine/core/World.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/BoonHolder.h"
#include "game/Enemy.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/ActorStatProvider.h"

void AutoBoonPicker::OnEnable() {
    engine::Ref<AutoBoonPicker> self(this);
    subscription_ = BoonSystem::BoonEvents::BoonsRequestFulfilled.Subscribe(
        [self](const BoonSystem::EventBoonsRequestFulfilled& offer) {
            AutoBoonPicker* p = self.Get();
            // An empty offer opens no screen and takes nothing.
            if (!p || offer.boons.empty() || !offer.holder) return;
            ++p->picks;
            offer.holder->AddBoon(offer.boons.front());
        });
}

void AutoBoonPicker::OnDisable() {
    BoonSystem::BoonEvents::BoonsRequestFulfilled.Unsubscribe(subscription_);
    subscription_ = 0;
}

void KillExperienceStandIn::Update() {
    int64_t killed = StageCounters::killed;
    if (seen_ < 0 || killed < seen_) seen_ = killed;
    if (killed == seen_) return;
    ActorCar2D* car = engine::FindObjectOfType<ActorCar2D>();
    auto* stats = car ? car->StatProvider() : nullptr;
    if (!stats) return;
    // One level per call at most: feed the kills one by one.
    for (; seen_ < killed; ++seen_) stats->SetExperience(stats->Experience() + experiencePerKill);
}

void RegisterAutoBoonPicker(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<AutoBoonPicker>("AutoBoonPicker", kModule).Base<engine::Behaviour>();
    engine::RegisterComponent<KillExperienceStandIn>("KillExperienceStandIn", kModule)
        .Base<engine::Behaviour>()
        .Field("experiencePerKill", &KillExperienceStandIn::experiencePerKill);
}
