/*
 * Listens for fulfilled boon offers while enabled and at once gives the first boon of each
 * non-empty offer to the holder named in it.
 */
#include "game/Boons/AutoBoonPicker.h"

#include "engine/core/World.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/BoonHolder.h"
#include "game/RegisterTypes.h"

void AutoBoonPicker::OnEnable() {
    engine::Ref<AutoBoonPicker> self(this);
    subscription_ = BoonSystem::BoonEvents::Of(GetObject().GetWorld()).BoonsRequestFulfilled.Subscribe(
        [self](const BoonSystem::EventBoonsRequestFulfilled& offer) {
            AutoBoonPicker* p = self.Get();
            // An empty offer opens no screen and takes nothing.
            if (!p || offer.boons.empty() || !offer.holder) return;
            // Counts offers acted on, including one whose boon the holder then refuses at its
            // stack limit.
            ++p->picks;
            offer.holder->AddBoon(offer.boons.front());
        });
}

void AutoBoonPicker::OnDisable() {
    BoonSystem::BoonEvents::Of(GetObject().GetWorld())
        .BoonsRequestFulfilled.Unsubscribe(subscription_);
    // Subscribe numbers its tokens from 1, so 0 matches no listener.
    subscription_ = 0;
}

void RegisterAutoBoonPicker(rt::TypeRegistry& reg) {
    engine::RegisterComponent<AutoBoonPicker>("AutoBoonPicker", "Game").Base<engine::Behaviour>();
}
