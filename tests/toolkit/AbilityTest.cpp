// Ability casting: costs, the start effect, animation events, the end and
// the cooldown, interruption, and the listener that lets events through.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Abilities/ActorAnimationEventListener.h"
#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/Variables/Variables.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Counts what is done to whom.
class ProbeEffect : public EffectBase {
public:
    // The subject is ignored; only the kind of call and the effect's name are kept, so tests
    // compare order and repetition.
    void ExecuteEffect(Actor* subject) override { log->push_back("run " + _effectName); }
    void ResetEffect(Actor* subject) override { log->push_back("reset " + _effectName); }
    // Not owned, and both methods use it unchecked, so it must be set before an effect can run.
    std::vector<std::string>* log = nullptr;
};

// The fixture wires one hero by hand: an animator, a listener that receives animation events, and
// a caster that reacts to them and pays from two resource containers. Tests call CastAbility, feed
// events through the listener or a clip, and then compare two lists: what the effects did and what
// the caster announced.
class AbilityTest : public ToolkitTest {
protected:
    AbilityTest() {
        hero = MakeCharacter("Hero", &data);
        // The batch stays open until the constructor returns, so the components are added and
        // their fields filled within it.
        engine::AwakeBatch batch(&hw.GetWorld());
        animator = hero.object->AddComponent<engine::Animator>();
        hero.actor->animator = animator;
        listener = hero.object->AddComponent<ActorAnimationEventListener>();
        caster = hero.object->AddComponent<ActorAbilityCaster>();
        caster->_owner = hero.actor;
        caster->eventListener = listener;
        // AddContainer also enters the container into the caster's list, so the caster has to
        // exist by now.
        mana = AddContainer(manaKind, 10);
        stamina = AddContainer(staminaKind, 5);

        // The listener passes on only assets found in this static list. "End" gets no entry in the
        // ability's effects below: it is the event that finishes a cast.
        for (AnimationEventSO* e : {&hit, &kick, &end}) {
            e->eventName = e->Name();
            ActorAnimationEventListener::registeredEvents().push_back(e);
        }
        start.triggerName = "Attack";
        hitFx._effectName = "hit";
        kickFx._effectName = "kick";
        hitFx.log = kickFx.log = &effects;
        slash.abilityName = "Slash";
        slash.cooldown = 0.5f;
        slash.initialAnimatorEffect = &start;
        // From 10 mana and 5 stamina, one cast leaves 6 and 3, and a second leaves 2 and 1, which
        // is too little for a third.
        slash.resourceCosts = {{&manaKind, 4}, {&staminaKind, 2}};
        // The order of the entries matters on interruption, which resets hit before kick.
        slash.eventEffects = {{"Hit", &hit, &hitFx}, {"Kick", &kick, &kickFx}};

        // Cast, end and interrupt go into one list, so their order relative to each other can be
        // checked.
        auto& ev = caster->ActorCombatEvents();
        ev.OnActorCastAbility().AddListener(
            [this](AbilityBase* a) { casts.push_back("cast " + a->abilityName); });
        ev.OnActorEndCast().AddListener(
            [this](AbilityBase* a) { casts.push_back("end " + a->abilityName); });
        ev.OActorCastInterrupt().AddListener(
            [this](AbilityBase* a) { casts.push_back("interrupt " + a->abilityName); });
    }
    // The maximum is fixed at 10 and the amount is free, so stamina starts half full. The
    // container keeps the address of the kind, which must therefore outlive it.
    ActorResourceContainer* AddContainer(ActorResource& kind, int amount) {
        auto* c = hero.object->AddComponent<ActorResourceContainer>();
        c->_owner = hero.actor;
        c->resource = &kind;
        c->maxAmount.BaseValue = 10;
        c->maxAmount.Value = 10;
        c->amount = amount;
        caster->resourceContainers.emplace_back(c);
        return c;
    }

    // These initializers run in the order of declaration and before the constructor body, which
    // already needs data to make the hero.
    ActorData& data = MakeAsset<ActorData>("Data");
    ActorResource& manaKind = MakeAsset<ActorResource>("Mana");
    ActorResource& staminaKind = MakeAsset<ActorResource>("Stamina");
    AnimationEventSO& hit = MakeAsset<AnimationEventSO>("Hit");
    AnimationEventSO& kick = MakeAsset<AnimationEventSO>("Kick");
    AnimationEventSO& end = MakeAsset<AnimationEventSO>("End");
    EffectAnimator& start = MakeAsset<EffectAnimator>("Start");
    ProbeEffect& hitFx = MakeAsset<ProbeEffect>("HitFx");
    ProbeEffect& kickFx = MakeAsset<ProbeEffect>("KickFx");
    AbilityBase& slash = MakeAsset<AbilityBase>("Slash");
    Character hero;
    engine::Animator* animator = nullptr;
    ActorAnimationEventListener* listener = nullptr;
    ActorAbilityCaster* caster = nullptr;
    ActorResourceContainer* mana = nullptr;
    ActorResourceContainer* stamina = nullptr;
    // Filled by the probe effects through their log pointer.
    std::vector<std::string> effects;
    // Filled by the caster's three events, as a verb and the ability's name.
    std::vector<std::string> casts;
};

TEST_F(AbilityTest, ACastSpendsPlaysRunsItsEventsAndEndsIntoTheCooldown) {
    hw.Step();
    caster->CastAbility(&slash);
    EXPECT_TRUE(caster->Casting());
    EXPECT_EQ(caster->CastingAbility(), &slash);
    // 10 - 4 = 6 mana and 5 - 2 = 3 stamina: the costs are taken when the cast starts, not when it
    // ends.
    EXPECT_EQ(mana->Amount(), 6);
    EXPECT_EQ(stamina->Amount(), 3);
    EXPECT_EQ(animator->TriggerCount(engine::Animator::StringToHash("Attack")), 1);
    EXPECT_EQ(casts, (std::vector<std::string>{"cast Slash"}));

    // Events run their effects in the order they arrive and as often as they arrive, whatever the
    // order of the entries.
    listener->Event(&kick);
    listener->Event(&hit);
    listener->Event(&kick);
    EXPECT_EQ(effects, (std::vector<std::string>{"run kick", "run hit", "run kick"}));
    EXPECT_TRUE(caster->Casting());

    listener->Event(&end);
    EXPECT_FALSE(caster->Casting());
    EXPECT_EQ(caster->CastingAbility(), nullptr);
    // No frame has passed since the end event, so the full 0.5 is still there.
    EXPECT_FLOAT_EQ(caster->Cooldown(), 0.5f);
    EXPECT_EQ(casts, (std::vector<std::string>{"cast Slash", "end Slash"}));
    listener->Event(&hit);  // no ability any more: nothing runs
    EXPECT_EQ(effects.size(), 3u);
}

TEST_F(AbilityTest, ACastIsRefusedSilentlyDuringACastAndTheCooldown) {
    hw.Step();
    caster->CastAbility(&slash);
    // The capture starts after the accepted cast, so the zero count covers just the two refused
    // ones.
    engine::LogCapture logs;
    caster->CastAbility(&slash);  // casting
    EXPECT_EQ(mana->Amount(), 6);
    listener->Event(&end);
    caster->CastAbility(&slash);  // cooling down
    EXPECT_EQ(mana->Amount(), 6);
    EXPECT_EQ(logs.Count(), 0u);
    EXPECT_EQ(casts, (std::vector<std::string>{"cast Slash", "end Slash"}));

    // The cooldown runs down by the frame time, shows a small negative value
    // for one frame, then rests at 0.
    auto& cd = MakeAsset<Gearkit::Variables::FloatVariable>("Cooldown");
    caster->cooldownVariable = &cd;
    std::vector<float> seen;
    // Stops at the first exact 0. The limit of 22 frames makes a cooldown that never settles fail
    // the check below instead of looping forever.
    for (int i = 0; i < 22 && (seen.empty() || seen.back() != 0.0f); ++i) {
        hw.Step();
        seen.push_back(caster->Cooldown());
        // The variable asset follows the caster's own value in every frame, including the negative
        // one.
        EXPECT_EQ(cd.Value(), caster->Cooldown());
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), 0.0f);
    // The value before the resting 0 is already at or below 0, so the clamp comes one frame after
    // the cooldown runs out.
    EXPECT_LE(seen[seen.size() - 2], 0.0f);
    // The first cast left 6 mana and 3 stamina, enough for the 4 and 2 needed here, so only the
    // cooldown could have refused it.
    caster->CastAbility(&slash);
    EXPECT_TRUE(caster->Casting());
}

TEST_F(AbilityTest, WithoutTheResourcesNothingIsSpent) {
    hw.Step();
    // One below the cost of 2, while mana alone would be enough.
    stamina->amount = 1;
    engine::LogCapture logs;
    caster->CastAbility(&slash);
    EXPECT_FALSE(caster->Casting());
    // A refused ability is still remembered as the current one, so CastingAbility alone does not
    // tell whether a cast is running; Casting does.
    EXPECT_EQ(caster->CastingAbility(), &slash);
    // Mana is untouched although it could have been paid: both costs are checked before either is
    // spent.
    EXPECT_EQ(mana->Amount(), 10);
    EXPECT_TRUE(logs.Contains(
        engine::LogType::Log,
        "[ActorAbilityCaster] tried to cast an Ability without the required resources"));
    EXPECT_TRUE(casts.empty());

    // An ability without costs casts with empty containers.
    mana->amount = 0;
    stamina->amount = 0;
    auto& free = MakeAsset<AbilityBase>("Free");
    free.abilityName = "Free";
    free.initialAnimatorEffect = &start;
    caster->CastAbility(&free);
    EXPECT_TRUE(caster->Casting());
}

TEST_F(AbilityTest, EndWhileIdleAndEventsWithoutAnEntryDoNothing) {
    caster->defaultAbility = &slash;
    hw.Step();  // the default ability is the casting one from the first frame
    EXPECT_EQ(caster->CastingAbility(), &slash);
    // An ability is set but no cast is running, so the end event starts no cooldown and announces
    // nothing.
    listener->Event(&end);
    EXPECT_FALSE(caster->Casting());
    EXPECT_EQ(caster->Cooldown(), 0.0f);
    EXPECT_TRUE(casts.empty());

    auto& other = MakeAsset<AnimationEventSO>("Other");
    other.eventName = "Other";
    ActorAnimationEventListener::registeredEvents().push_back(&other);
    caster->CastAbility(nullptr);  // the default
    // The asset is registered, so the listener lets it through, but the ability has no entry for
    // it: no effect runs and the cast goes on.
    listener->Event(&other);
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(caster->Casting());
}

TEST_F(AbilityTest, InterruptUndoesTheEventEffectsAndChoosesTheCooldown) {
    hw.Step();
    // Two casts need 8 mana and 4 stamina, which the starting 10 and 5 cover without any refund on
    // interruption. A third pass could run short.
    for (bool cooldown : {false, true}) {
        effects.clear();
        casts.clear();
        // The cooldown is cleared by hand so that each pass starts from a caster that is ready.
        caster->SetCooldown(0.0f);
        caster->CastAbility(&slash);
        caster->InterruptAbility(cooldown);
        // The entries are reset although neither event has fired in this cast, so ResetEffect must
        // cope with an effect that never ran.
        EXPECT_EQ(effects, (std::vector<std::string>{"reset hit", "reset kick"}));
        // An interruption is also an end: listeners hear interrupt first and end second.
        EXPECT_EQ(casts, (std::vector<std::string>{"cast Slash", "interrupt Slash", "end Slash"}));
        EXPECT_FALSE(caster->Casting());
        EXPECT_FLOAT_EQ(caster->Cooldown(), cooldown ? 0.5f : 0.0f);
    }
    casts.clear();
    caster->InterruptAbility(true);  // idle: nothing
    EXPECT_TRUE(casts.empty());
}

TEST_F(AbilityTest, TheListenerPassesOnlyKnownEventAssets) {
    hw.Step();
    caster->CastAbility(&slash);
    engine::LogCapture logs;
    auto& stranger = MakeAsset<AnimationEventSO>("Stranger");
    // It bears the same event name as the registered end asset and is refused all the same: the
    // list is matched by asset, not by name.
    stranger.eventName = "End";
    listener->Event(&stranger);
    EXPECT_TRUE(
        logs.Contains(engine::LogType::Error,
                      "[ActorAnimationEventListener] Tried to invoke an unregistered event: "
                      "Stranger (Gearkit.Actors.AnimationEventSO)"));
    // An asset of another type and a null one both give the type warning, hence the count of 2.
    listener->Event(&manaKind);
    listener->Event(nullptr);
    EXPECT_EQ(logs.Count(engine::LogType::Warning), 2u);
    EXPECT_TRUE(
        logs.Contains(engine::LogType::Warning,
                      "[ActorAnimationEventListener] Animation event Object input must be of "
                      "type AnimationEventSO"));
    // None of the three rejected events reached the caster.
    EXPECT_TRUE(caster->Casting());

    // An event asset that goes is forgotten.
    auto* temp = new AnimationEventSO();
    ActorAnimationEventListener::registeredEvents().push_back(temp);
    size_t known = ActorAnimationEventListener::registeredEvents().size();
    // The destructor takes the asset out of the static list, which would otherwise keep a dangling
    // pointer for later events to be compared with.
    delete temp;
    EXPECT_EQ(ActorAnimationEventListener::registeredEvents().size(), known - 1);
}

TEST_F(AbilityTest, TheFirstListenerIsTheInstanceUntilItIsGone) {
    ActorAnimationEventListener* first = ActorAnimationEventListener::Instance();
    ASSERT_NE(first, nullptr);
    auto* second = hw.GetWorld().CreateObject("Other").AddComponent<ActorAnimationEventListener>();
    EXPECT_EQ(ActorAnimationEventListener::Instance(), first);
    // The second listener does not take over: the instance becomes null although another listener
    // still exists.
    engine::DestroyImmediate(first->GetObject());
    EXPECT_EQ(ActorAnimationEventListener::Instance(), nullptr);
    (void)second;
}

TEST_F(AbilityTest, AnAnimationClipDrivesTheCastToItsEnd) {
    // The start effect sets "Attack"; the clip it plays hits at 0.1 s and ends at 0.2 s.
    animator->clips = {{"Slash", "Attack", 0.25f, {{0.1f, "Event", &hit}, {0.2f, "Event", &end}}}};
    hw.Step();
    caster->CastAbility(&slash);
    EXPECT_TRUE(effects.empty());  // nothing fires inside the cast
    // 0.125 s is past the hit at 0.1 but short of the end at 0.2; the next 0.1 s brings the total
    // to 0.225, past the end event and still inside the clip.
    hw.StepSeconds(0.125);
    EXPECT_EQ(effects, (std::vector<std::string>{"run hit"}));
    EXPECT_TRUE(caster->Casting());
    hw.StepSeconds(0.1);
    EXPECT_FALSE(caster->Casting());
    EXPECT_EQ(casts, (std::vector<std::string>{"cast Slash", "end Slash"}));
}

TEST_F(AbilityTest, NothingToCastIsReportedAndAMissingStartEffectDoesNotStopTheCast) {
    hw.Step();
    engine::LogCapture logs;
    // Null stands for the default ability, and this fixture sets none, so there is only a warning.
    caster->CastAbility(nullptr);
    EXPECT_FALSE(caster->Casting());
    EXPECT_TRUE(logs.Contains(engine::LogType::Warning, "no ability to cast"));

    // A missing start effect is logged as an error but the cast still begins; with no trigger set,
    // the interruption below is what ends it.
    slash.initialAnimatorEffect = nullptr;
    slash.eventEffects.push_back({"Empty", &kick, nullptr});
    caster->CastAbility(&slash);
    EXPECT_TRUE(caster->Casting());
    EXPECT_TRUE(logs.Contains(engine::LogType::Error, "has no initial animator effect"));
    caster->InterruptAbility(false);  // the entry without an effect is skipped
    EXPECT_FALSE(caster->Casting());
}

TEST_F(AbilityTest, TheCasterStopsListeningWhileDisabled) {
    hw.Step();
    caster->CastAbility(&slash);
    // Later counts are compared with this one, so the test does not depend on who else listens.
    size_t subscribed = listener->OnEvent.ListenerCount();
    caster->SetEnabled(false);
    EXPECT_EQ(listener->OnEvent.ListenerCount(), subscribed - 1);
    // An event sent while the caster is disabled is lost, not queued: the cast stays open, and a
    // new end event is needed once the caster listens again.
    listener->Event(&end);
    EXPECT_TRUE(caster->Casting());
    caster->SetEnabled(true);
    listener->Event(&end);
    EXPECT_FALSE(caster->Casting());
    // Destroying the caster must drop its subscription as disabling did, or the event below would
    // call into a dead object.
    engine::DestroyImmediate(*caster);
    EXPECT_EQ(listener->OnEvent.ListenerCount(), subscribed - 1);
    listener->Event(&hit);  // nobody left to call
}

}  // namespace
}  // namespace toolkit_test
