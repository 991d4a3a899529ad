/*
 * Runs a buff as a routine on the subject: Apply starts it, it executes the effects in list order,
 * and after the wait it calls Remove to reset them. Remove can also be called directly, which is
 * how a buff without a time limit ends.
 */
#include "toolkit/Effects/ActorBuff.h"

#include "toolkit/Actors/Actor.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {

void ActorBuff::Apply(Actor* subject, float duration) {
    if (!subject) return;
    subject->StartRoutine(BuffRoutine(engine::Ref<Actor>(subject), duration));
}

void ActorBuff::Remove(Actor* subject) {
    for (EffectBase* effect : _effectsToApply)
        if (effect) effect->ResetEffect(subject);
}

// The Ref is taken by value so that the coroutine keeps its own copy across the wait.
engine::Routine ActorBuff::BuffRoutine(engine::Ref<Actor> subject, float duration) {
    for (EffectBase* effect : _effectsToApply)
        if (effect) effect->ExecuteEffect(subject.Get());
    // A duration of 0 is still timed and ends in Remove; only negative values wait forever.
    if (duration < 0.0f) {
        co_await engine::WaitForever{};
    } else {
        co_await engine::WaitSeconds{duration};
        // The routine lives on the subject, so it is still there.
        Remove(subject.Get());
    }
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterActorBuff(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ActorBuff>("Gearkit.Actors.ActorBuff", kModule)
        .Base<engine::DataAsset>()
        .Field("_buffName", &ActorBuff::_buffName)
        .Field("_effectsToApply", &ActorBuff::_effectsToApply);
}

}  // namespace Gearkit
