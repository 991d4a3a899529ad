// Effects on a character and buffs that run them for a while.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Effects/ActorBuff.h"
#include "toolkit/Effects/EffectShootProjectile.h"
#include "toolkit/Effects/Effects.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Executes effect assets on a hand-built hero and checks what they change, what a reset takes back
// and how buffs time the two. The constructor gives the hero stats, health, an animator and three
// tagged children, and the assets under test hold only settings, so each result is read from the
// hero. Tests that depend on started components or on found effect targets step the world once
// before the first effect. The buff and shooting fixtures build on this hero, adding a timed
// effect and a launcher mounted on one of the children.
class EffectTest : public CombatTest {
protected:
    EffectTest() {
        vitality.variableName = "vit";
        might.variableName = "mig";
        speed.variableName = "spd";
        data.actorBaseStats = {{&vitality, 10}, {&might, 4}, {&speed, 3}};
        hero = MakeCharacter("Hero", &data);
        // The batch stays open until the constructor ends, so the components added below have
        // their owner, expression and links in place before it closes.
        engine::AwakeBatch batch(&hw.GetWorld());
        health = hero.object->AddComponent<Damageable>();
        health->_owner = hero.actor;
        // The expression names a stat by its variableName; vit has the base value 10, which makes
        // the maximum 10.
        health->maxHealth.Expression = "vit";
        hero.actor->damageable = health;
        animator = hero.object->AddComponent<engine::Animator>();
        hero.actor->animator = animator;
        // Entries for might only: effects change existing entries.
        hero.stats->statAdditions = {{&might, 0}};
        // An addition of 0 and a multiplier of 1 are neutral, so might starts at its base value of
        // 4.
        hero.stats->statMultipliers = {{&might, 1.0f}};
        for (const char* name : {"Left", "Right", "Back"}) {
            engine::Object& t = hw.GetWorld().CreateObject(name);
            // The tag and the parent are both set before the first step, when the actor collects
            // its effect targets.
            t.SetTag("EffectTarget");
            t.GetTransform().SetParent(&hero.object->GetTransform(), false);
        }
    }
    // The results expected below follow base * multiplier + addition.
    int Might() { return hero.stats->CalculateStatValue(&might); }
    int Speed() { return hero.stats->CalculateStatValue(&speed); }
    // Looks among the hero's children and gives null for an unknown name. A child that was
    // switched off is still found, which the toggle test relies on.
    engine::Object* Target(const char* name) {
        return hero.object->GetTransform().Find(name)
                   ? &hero.object->GetTransform().Find(name)->GetObject()
                   : nullptr;
    }

    // These references are bound before the constructor body runs, which already fills the assets
    // in.
    ActorAttribute& vitality = MakeAsset<ActorAttribute>("Vitality");
    ActorAttribute& might = MakeAsset<ActorAttribute>("Might");
    ActorAttribute& speed = MakeAsset<ActorAttribute>("Speed");
    ActorData& data = MakeAsset<ActorData>("Data");
    Character hero;
    Damageable* health = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(EffectTest, HealthEffectsDealOrHealAFixedAmountOrAShareRoundedHalfToEven) {
    hw.Step();
    ASSERT_EQ(health->MaxHealth(), 10);
    // The share is taken of the maximum, not of the current health. In the second case -0.25 * 10
    // = -2.5 becomes -2 and 5 rises to 7; a share of the current 5 would only reach 6.
    struct Case {
        int damageAmount;
        float percent;
        int start, after;
    } cases[] = {
        {0, 0.25f, 10, 8},  // 2.5 rounds to 2
        {0, -0.25f, 5, 7},  // -2.5 rounds to -2: heals 2
        {0, 0.35f, 10, 6},  // 3.5 rounds to 4
        {3, 0.9f, 10, 7},   // a fixed amount wins
        {-4, 0.0f, 8, 10},  // healing stops at the maximum
    };
    auto& effect = MakeAsset<EffectHealth>("Health");
    for (const Case& c : cases) {
        // Health is set anew for each case, so no case depends on the one before.
        health->SetHealth(c.start);
        effect.damageAmount = c.damageAmount;
        effect.percent = c.percent;
        effect.ExecuteEffect(hero.actor);
        EXPECT_EQ(health->Health(), c.after) << c.damageAmount << " " << c.percent;
    }
}

TEST_F(EffectTest, StatChangesStackAndTheResetTakesOneApplicationBack) {
    hw.Step();
    auto& effect = MakeAsset<EffectModifyStats>("Stronger");
    effect.additions = {{&might, 2}, {&speed, 5}};  // no entry for speed: unchanged
    effect.multipliers = {{&might, 1.5f}};
    int updates = 0;
    // Added after the first step, so updates made while the hero starts up are not counted.
    hero.stats->ActorStatsUpdated.AddListener([&] { ++updates; });

    EXPECT_EQ(Might(), 4);
    effect.ExecuteEffect(hero.actor);
    EXPECT_EQ(Might(), 8);  // 4 * 1.5 + 2
    effect.ExecuteEffect(hero.actor);
    EXPECT_EQ(Might(), 13);  // 4 * 2.25 + 4
    effect.ResetEffect(hero.actor);
    // The reset divides the multiplier, 2.25 / 1.5 = 1.5, and subtracts the addition, 4 - 2 = 2,
    // which gives 4 * 1.5 + 2 = 8 again.
    EXPECT_EQ(Might(), 8);
    EXPECT_EQ(Speed(), 3);
    // Two executions and one reset: each call reports once, although it changes both an addition
    // and a multiplier.
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(hero.stats->StatAdditions()[0].Additional, 2);
    EXPECT_FLOAT_EQ(hero.stats->StatMultipliers()[0].Mult, 1.5f);
}

TEST_F(EffectTest, TheResetUndoesOnTheProviderTheEffectChanged) {
    // The actor's stats live on another object than the actor itself.
    engine::Object& body = hw.GetWorld().CreateObject("Body");
    auto* actor = body.AddComponent<Actor>();
    actor->actorData = &data;
    // Body has no provider of its own, so the effect has to follow this link to the hero's stats,
    // both when it is applied and when it is reset.
    actor->statProvider = hero.stats;
    hw.Step();
    auto& effect = MakeAsset<EffectModifyStats>("Stronger");
    effect.additions = {{&might, 2}};
    effect.ExecuteEffect(actor);
    EXPECT_EQ(Might(), 6);
    effect.ResetEffect(actor);
    EXPECT_EQ(Might(), 4);
}

TEST_F(EffectTest, AZeroMultiplierCannotBeUndoneButLeavesNoBrokenNumber) {
    hw.Step();
    auto& effect = MakeAsset<EffectModifyStats>("Weaken");
    effect.multipliers = {{&might, 0.0f}};
    effect.ExecuteEffect(hero.actor);
    EXPECT_EQ(Might(), 0);
    // Capturing starts after the effect has run, so the warning can only come from the reset.
    engine::LogCapture logs;
    effect.ResetEffect(hero.actor);
    EXPECT_TRUE(logs.Contains(engine::LogType::Warning, "cannot be undone"));
    // Taking the factor back would mean 0 / 0, which is not a number and would spoil each later
    // calculation. The multiplier stays at 0 instead.
    EXPECT_EQ(hero.stats->StatMultipliers()[0].Mult, 0.0f);
    EXPECT_EQ(Might(), 0);
}

TEST_F(EffectTest, ExperienceIsAddedAndCanRaiseTheLevel) {
    auto& curve = MakeAsset<ValueCurve>("Exp");
    // A flat curve asks for 10 experience at each level in its range. It is set before the first
    // step.
    curve.curve = engine::AnimationCurve::Constant(0, 100, 10);
    hero.stats->expLevelCurve = &curve;
    hw.Step();
    int level = hero.stats->Level();
    auto& effect = MakeAsset<EffectExperience>("Exp");
    effect.amount = 4;
    effect.ExecuteEffect(hero.actor);
    EXPECT_EQ(hero.stats->Experience(), 4);
    effect.amount = 8;
    effect.ExecuteEffect(hero.actor);
    // 4 + 8 = 12 passes the 10 needed, and the total is kept rather than reduced by the cost of
    // the level.
    EXPECT_EQ(hero.stats->Experience(), 12);
    EXPECT_EQ(hero.stats->Level(), level + 1);
}

TEST_F(EffectTest, AnimatorEffectsSetOnlyTheNamedParameters) {
    auto& effect = MakeAsset<EffectAnimator>("Anim");
    effect.triggerName = "Attack";
    effect.booleanName = "Guard";
    effect.boolState = true;
    effect.intName = "Combo";
    effect.intValue = 3;
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(animator->IsTriggerSet("Attack"));
    EXPECT_TRUE(animator->GetBool("Guard"));
    EXPECT_EQ(animator->GetInteger("Combo"), 3);
    EXPECT_EQ(animator->GetFloat(""), 0.0f);

    // The asset keeps the names set above, so this run clears the trigger and writes Guard again
    // as well.
    effect.triggerAction = EffectAnimator::TriggerAction::Reset;
    effect.boolState = false;
    effect.floatName = "Speed";
    effect.floatValue = 0.5f;
    effect.ExecuteEffect(hero.actor);
    EXPECT_FALSE(animator->IsTriggerSet("Attack"));
    EXPECT_FALSE(animator->GetBool("Guard"));
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.5f);

    // An unknown action fails before anything is set.
    effect.triggerAction = EffectAnimator::TriggerAction(7);
    // Guard is false at this point, so a true written before the exception would show in the check
    // that follows.
    effect.boolState = true;
    EXPECT_THROW(effect.ExecuteEffect(hero.actor), rt::ArgumentOutOfRangeException);
    EXPECT_FALSE(animator->GetBool("Guard"));
    effect.triggerName.clear();  // without a trigger the action is not read
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(animator->GetBool("Guard"));
}

TEST_F(EffectTest, TogglesSwitchNamedTargetsAndTheirResetState) {
    hw.Step();  // the actor finds its effect targets
    auto& effect = MakeAsset<EffectToggleActive>("Toggle");
    // Right is not listed and has to keep its state; Missing matches no target and must not
    // disturb the others.
    effect.names = {"Left", "Back", "Missing"};
    effect.state = false;
    effect.resetState = true;
    effect.ExecuteEffect(hero.actor);
    EXPECT_FALSE(Target("Left")->ActiveSelf());
    EXPECT_TRUE(Target("Right")->ActiveSelf());
    EXPECT_FALSE(Target("Back")->ActiveSelf());
    effect.ResetEffect(hero.actor);
    EXPECT_TRUE(Target("Left")->ActiveSelf());
    EXPECT_TRUE(Target("Back")->ActiveSelf());
}

TEST_F(EffectTest, DashesAreRefusedWhileOneRuns) {
    hw.Step();
    auto& effect = MakeAsset<EffectDash>("Dash");
    effect.duration = 0.2f;
    effect.strength = 4.0f;
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(hero.actor->IsDashing());
    // IsDashing alone could not tell a refused dash from a restarted one. Comparing routine
    // handles does.
    engine::RoutineHandle first = hero.actor->dashRoutine;
    hw.Step(2);
    effect.ExecuteEffect(hero.actor);  // refused: the first one runs
    EXPECT_TRUE(hero.actor->dashRoutine == first);
    // Goes past the 0.2 seconds of the dash, after which a new one is accepted and gets a new
    // handle.
    hw.StepSeconds(0.25);
    EXPECT_FALSE(hero.actor->IsDashing());
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(hero.actor->IsDashing());
    EXPECT_FALSE(hero.actor->dashRoutine == first);
}

TEST_F(EffectTest, ASubjectWithoutThePartIsLeftAloneWithAWarning) {
    engine::Object& bare = hw.GetWorld().CreateObject("Bare");
    auto* actor = bare.AddComponent<Actor>();
    engine::LogCapture logs;
    MakeAsset<EffectHealth>("H").ExecuteEffect(actor);
    MakeAsset<EffectExperience>("E").ExecuteEffect(actor);
    auto& stats = MakeAsset<EffectModifyStats>("S");
    stats.ExecuteEffect(actor);
    stats.ResetEffect(actor);
    auto& anim = MakeAsset<EffectAnimator>("A");
    anim.triggerName = "Go";
    anim.ExecuteEffect(actor);
    // One warning each from health, experience and animator, and two from the stats effect, since
    // its reset warns as well.
    EXPECT_EQ(logs.Count(engine::LogType::Warning), 5u);
    // A null subject has to be tolerated too; this runs after the count, so its logging is not
    // pinned down.
    for (EffectBase* e : std::vector<EffectBase*>{&stats, &anim}) e->ExecuteEffect(nullptr);
}

// ---- buffs ----------------------------------------------------------------------

class BuffTest : public EffectTest {
protected:
    // The buff refers to the effect by pointer and applies that very asset, raising might from 4
    // to 7.
    BuffTest() {
        stronger.additions = {{&might, 3}};
        buff._buffName = "Rage";
        buff._effectsToApply = {&stronger};
    }
    EffectModifyStats& stronger = MakeAsset<EffectModifyStats>("Stronger");
    ActorBuff& buff = MakeAsset<ActorBuff>("Rage");
};

TEST_F(BuffTest, ABuffRunsItsEffectsForItsDuration) {
    hw.Step();
    buff.Apply(hero.actor, 0.5f);
    EXPECT_EQ(Might(), 7);
    // The two waits bracket the end of the buff: 0.45 is still inside the 0.5 seconds, and 0.55 is
    // past them.
    hw.StepSeconds(0.45);
    EXPECT_EQ(Might(), 7);
    hw.StepSeconds(0.1);
    EXPECT_EQ(Might(), 4);
    EXPECT_EQ(buff.EffectsToApply(), (std::vector<EffectBase*>{&stronger}));
}

TEST_F(BuffTest, AZeroDurationEndsOnTheNextFrameAndANegativeOneNever) {
    hw.Step();
    buff.Apply(hero.actor, 0.0f);
    EXPECT_EQ(Might(), 7);  // not removed inside the call
    hw.Step();
    EXPECT_EQ(Might(), 4);

    buff.Apply(hero.actor, -1.0f);
    hw.StepSeconds(10.0);
    EXPECT_EQ(Might(), 7);
    // Without a time limit, only an explicit Remove resets the effects.
    buff.Remove(hero.actor);
    EXPECT_EQ(Might(), 4);
}

TEST_F(BuffTest, ABuffEndsWithItsSubject) {
    hw.Step();
    buff.Apply(hero.actor, 0.5f);
    // The timer of the buff is a routine on the actor, so it shares the actor's fate.
    EXPECT_EQ(hero.actor->RoutineCount(), 1u);
    hero.actor->SetEnabled(false);  // the routine stops; the effects stay
    hw.StepSeconds(1.0);
    // The reset comes at the end of the routine. A stopped routine never gets there, so the 3
    // points stay even after the duration is over.
    EXPECT_EQ(Might(), 7);
    hero.actor->SetEnabled(true);
    buff.Apply(hero.actor, 0.5f);
    // Destroys the hero while a buff is running. The stats go with it, so might must not be read
    // from here on.
    engine::Destroy(*hero.object);
    hw.StepSeconds(1.0);  // nothing left to run
    buff.Apply(nullptr, 1.0f);
}

// ---- shooting -------------------------------------------------------------------

class ShootEffectTest : public EffectTest {
protected:
    // The base constructor has already made the hero and its children, so Right can be looked up
    // here.
    ShootEffectTest() {
        bullet = MakeBulletTemplate(0.0f);
        // A launcher standing at the hero's "Right" target.
        engine::Object* right = Target("Right");
        engine::AwakeBatch batch(&hw.GetWorld());
        mounted = right->AddComponent<ProjectileLauncher>();
        mounted->_owner = hero.actor;
        mounted->launchPos = &right->GetTransform();
        mounted->projectileTemplate = bullet;
        // The launcher's own settings: two shots 0.25 seconds apart with an impulse of 9. The
        // tests compare the overrides against these.
        mounted->burstAmount.Value = 2;
        mounted->burstPeriod = 0.25f;
        mounted->launchImpulseFSS.Value = 9.0f;
        // The shots are kept as Refs because projectiles may be destroyed while the list still
        // holds them.
        mounted->OnLaunch.AddListener([this](engine::Ref<Projectile> p) { shots.push_back(p); });
        // This is the name of the effect target that carries the launcher.
        effect.launcherName = "Right";
    }
    Projectile* bullet = nullptr;
    ProjectileLauncher* mounted = nullptr;
    EffectShootProjectile& effect = MakeAsset<EffectShootProjectile>("Shoot");
    std::vector<engine::Ref<Projectile>> shots;
};

TEST_F(ShootEffectTest, FiresTheLauncherOnTheTargetWithItsOverrides) {
    hw.Step();
    effect.ExecuteEffect(hero.actor);  // nothing overridden
    // Long enough for the second shot, which follows 0.25 seconds after the first.
    hw.StepSeconds(0.6);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NEAR(glm::length(shots[0]->RigidBody()->Velocity()), 9.0f, 1e-4f);

    shots.clear();
    // For speed, zero is a real value, so an unset speed must be told apart from it; for burst,
    // zero itself means unset.
    effect.speed = 0.0f;  // zero overrides the impulse
    effect.burst = 0;     // zero does not override the burst
    effect.burstInterval = 0.125f;
    effect.ExecuteEffect(hero.actor);
    hw.StepSeconds(0.3);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(glm::length(shots[0]->RigidBody()->Velocity()), 0.0f);
    // Both shots would fit into 0.3 seconds at the old period too, so the period is checked on the
    // launcher, which keeps the override after firing.
    EXPECT_FLOAT_EQ(mounted->BurstPeriod(), 0.125f);
    EXPECT_EQ(mounted->BurstAmount(), 2);
    EXPECT_EQ(CountNamed("Right"), 1u);  // the launcher of the scene stays
}

TEST_F(ShootEffectTest, AMissingTargetOrLauncherIsSkipped) {
    hw.Step();
    engine::LogCapture logs;
    // An unknown target name is logged as an error but does not throw, so the test can go on with
    // the next case.
    effect.launcherName = "Nowhere";
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(logs.Contains(engine::LogType::Error, "Effect target with name: Nowhere"));
    effect.launcherName = "Left";  // a target without a launcher
    effect.ExecuteEffect(hero.actor);
    EXPECT_TRUE(shots.empty());
}

}  // namespace
}  // namespace toolkit_test
