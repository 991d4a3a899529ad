// Weapon containers: equipping, models, equip effects and the ability
// sequence; and the sample duel, which runs a sword swing from its data.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Debug.h"
#include "engine/platform/AppPlatform.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Abilities/ActorAnimationEventListener.h"
#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Effects/EffectShootProjectile.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/Weapons/ActorWeapon.h"
#include "toolkit/Weapons/WeaponContainer.h"
#include "toolkit/Weapons/WeaponModel.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Base of both fixtures below. Its constructor runs before any derived member or constructor body,
// so the data root is chosen before the first Load.
class DataBackedTest : public CombatTest {
protected:
    DataBackedTest() {
        UseShippedData("wk_toolkit_combat_test");
    }
    // Paths are relative to toolkit/combat/, so "events/end.yaml" loads
    // toolkit/combat/events/end.yaml. The duel test compares the address of a loaded asset with a
    // registered one, so it depends on a repeated load giving the same object.
    template <class T>
    T& Load(const std::string& path) {
        return engine::Assets::Load<T>("toolkit/combat/" + path);
    }
};

// Records its runs and resets in a shared log.
class LoggedEffect : public EffectBase {
public:
    // An entry is the action, a space and the effect's name, such as "run axe". The log pointer
    // starts null and is followed unchecked, so a test must set it before the effect first runs or
    // resets.
    void ExecuteEffect(Actor*) override { log->push_back("run " + _effectName); }
    void ResetEffect(Actor*) override { log->push_back("reset " + _effectName); }
    std::vector<std::string>* log = nullptr;
};

// Builds a hero in code rather than from a scene. The members declared below with initialisers
// exist before the constructor body runs, which is why the body can already use data, end and the
// weapons. A cast started here is ended by FinishCast, so each test decides when the caster moves
// on to its cooldown.
class WeaponContainerTest : public DataBackedTest {
protected:
    WeaponContainerTest() {
        hero = MakeCharacter("Hero", &data);
        // The batch lives until the constructor returns, so the components added below get their
        // owner, caster, listener and hand set while it is still open.
        engine::AwakeBatch batch(&hw.GetWorld());
        auto* listener = hero.object->AddComponent<ActorAnimationEventListener>();
        caster = hero.object->AddComponent<ActorAbilityCaster>();
        caster->_owner = hero.actor;
        caster->eventListener = listener;
        engine::Object& hand = hw.GetWorld().CreateObject("Hand");
        hand.GetTransform().SetParent(&hero.object->GetTransform(), false);
        container = hero.object->AddComponent<WeaponContainer>();
        container->_owner = hero.actor;
        container->abilityCaster = caster;
        container->equipTransform = &hand.GetTransform();

        end.eventName = "End";
        // The list is reached through a static call, so it belongs to no single listener; the duel
        // test looks for its own end event in the same list.
        ActorAnimationEventListener::registeredEvents().push_back(&end);
        // The abilities differ in name alone, so a logged "cast A1" tells which place in the
        // sequence was used. The cooldown of 0.1 s is kept below the 0.15 s that the tests step
        // after a cast.
        for (int i = 0; i < 3; ++i) {
            AbilityBase& a = MakeAsset<AbilityBase>("A" + std::to_string(i));
            a.abilityName = a.Name();
            a.initialAnimatorEffect = &noAnimation;
            a.cooldown = 0.1f;
            abilities.push_back(&a);
        }
        // Casts go into the same log as equip effects, so one comparison checks both the entries
        // and their order.
        caster->ActorCombatEvents().OnActorCastAbility().AddListener(
            [this](AbilityBase* a) { log.push_back("cast " + a->abilityName); });
        // The effects are named in lower case and the weapons with a capital, so "run axe" in the
        // log refers to the effect and not to the weapon.
        for (auto* e : {&oldFx, &newFx}) {
            e->_effectName = e->Name();
            e->log = &log;
        }
        axe.weaponName = "Axe";
        axe.equipEffects = {&oldFx};
        // Three abilities against the bow's one: the difference in length is what lets a test see
        // the index wrap and start over.
        axe.abilitySequence = {abilities[0], abilities[1], abilities[2]};
        bow.weaponName = "Bow";
        bow.equipEffects = {&newFx};
        bow.abilitySequence = {abilities[2]};
    }
    // Passes the end event straight to the caster, without going through the listener or an
    // animation. It ends the cast but not the use: the cooldown still has to run out in stepped
    // time.
    void FinishCast() { caster->OnAbilityEvent(&end); }

    ActorData& data = MakeAsset<ActorData>("Data");
    AnimationEventSO& end = MakeAsset<AnimationEventSO>("End");
    EffectAnimator& noAnimation = MakeAsset<EffectAnimator>("NoAnimation");
    LoggedEffect& oldFx = MakeAsset<LoggedEffect>("axe");
    LoggedEffect& newFx = MakeAsset<LoggedEffect>("bow");
    ActorWeapon& axe = MakeAsset<ActorWeapon>("Axe");
    ActorWeapon& bow = MakeAsset<ActorWeapon>("Bow");
    std::vector<AbilityBase*> abilities;
    Character hero;
    ActorAbilityCaster* caster = nullptr;
    WeaponContainer* container = nullptr;
    std::vector<std::string> log;
};

// Four uses of a sequence of three show the wrap: use % 3 gives 0, 1, 2, 0, so the expected casts
// are A0, A1, A2 and A0 again.
TEST_F(WeaponContainerTest, UsesCastTheSequenceInTurnAndWaitForTheCasterToBeFree) {
    // Setting the field directly, before the first frame, leaves the equipping to that frame.
    // SetWeaponData, used in the next test, equips at once.
    container->weaponData = &axe;
    hw.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"run axe"}));
    log.clear();

    std::vector<std::string> expected;
    for (int use = 0; use < 4; ++use) {
        // A pass logs one cast although UseWeapon is called twice. Had the refused call cast or
        // moved the index on, the comparison after the loop would fail.
        container->UseWeapon();
        EXPECT_TRUE(container->IsUsingWeapon());
        container->UseWeapon();  // refused while the use runs
        // Frames alone don't end a cast: without the end event the weapon is still in use after
        // three of them.
        hw.Step(3);
        EXPECT_TRUE(container->IsUsingWeapon());  // still casting
        FinishCast();
        hw.StepSeconds(0.15);  // the cooldown of 0.1 s runs out
        EXPECT_FALSE(container->IsUsingWeapon());
        expected.push_back("cast A" + std::to_string(use % 3));
    }
    EXPECT_EQ(log, expected);
}

// Follows one container through axe, bow and no weapon, checking at each change what is undone,
// what is started and where the sequence stands.
TEST_F(WeaponContainerTest, ChangingWeaponsUndoesTheOldEquipEffectsAndReplacesTheModel) {
    // The template has to be in place before the step below, since that is when the axe is
    // equipped and its model spawned.
    axe.templateModel = &Load<engine::Template>("templates/sword-model.yaml");
    container->weaponData = &axe;
    hw.Step();
    WeaponModel* model = container->SpawnedModel();
    ASSERT_NE(model, nullptr);
    // The Ref turns false once its object is destroyed. The raw pointer can't tell, so the later
    // check that the old model is gone goes through the Ref.
    engine::Ref<WeaponModel> first(model);
    EXPECT_EQ(model->GetTransform().Parent(), container->equipTransform.Get());
    EXPECT_EQ(model->Owner(), hero.actor);
    EXPECT_EQ(model->WeaponData(), &axe);
    hw.Step();  // the model's first frame: its blade is off and acts for the hero
    HitBox* blade = model->HitBox();
    ASSERT_NE(blade, nullptr);
    EXPECT_FALSE(blade->GetObject().ActiveSelf());
    EXPECT_EQ(blade->Owner(), hero.actor);

    // Two uses leave the index at 2; the bow has one ability, so it starts over.
    for (int i = 0; i < 2; ++i) {
        // The cast starts inside UseWeapon, so it can be finished without a frame in between. The
        // step then outlasts the cooldown, or the second use would be refused and the index would
        // stay at 1.
        container->UseWeapon();
        FinishCast();
        hw.StepSeconds(0.15);
    }
    EXPECT_EQ(container->sequenceIndex, 2);
    log.clear();
    container->SetWeaponData(&bow);
    // No frame has passed since the change, so both effects ran inside SetWeaponData, the old
    // one's reset ahead of the new one's run.
    EXPECT_EQ(log, (std::vector<std::string>{"reset axe", "run bow"}));
    hw.Step();
    EXPECT_FALSE(first);  // the old model is gone, and the bow has none
    EXPECT_EQ(container->SpawnedModel(), nullptr);
    EXPECT_EQ(container->sequenceLength, 1);
    log.clear();
    container->UseWeapon();
    EXPECT_EQ(log, (std::vector<std::string>{"cast A2"}));
    // In a sequence of one, moving on from index 0 leads back to 0.
    EXPECT_EQ(container->sequenceIndex, 0);

    // The bow's cast is still running at this point. It is finished and its cooldown stepped
    // through first, so that the refusal below comes from the missing weapon and not from a busy
    // caster.
    container->SetWeaponData(nullptr);  // unequipped: nothing to use
    FinishCast();
    hw.StepSeconds(0.15);
    container->UseWeapon();
    EXPECT_FALSE(container->IsUsingWeapon());
}

// The use ends as soon as the container is disabled, with no frame in between. The caster is a
// separate component that stays enabled, so its cast is finished and its cooldown run out before
// the next use is tried.
TEST_F(WeaponContainerTest, DisablingTheContainerEndsTheUse) {
    container->weaponData = &axe;
    hw.Step();
    container->UseWeapon();
    container->SetEnabled(false);
    EXPECT_FALSE(container->IsUsingWeapon());
    container->SetEnabled(true);
    FinishCast();
    hw.StepSeconds(0.15);
    container->UseWeapon();
    EXPECT_TRUE(container->IsUsingWeapon());
}

// ---- the sample duel ------------------------------------------------------------

class DuelTest : public DataBackedTest {
protected:
    // Gives null both for a missing object and for an object without the component, so one
    // assertion on the result covers either. A path such as "Knight/Eyes" reaches a child.
    template <class T>
    T* Get(const char* path) {
        engine::Object* o = hw.GetWorld().Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
};

// The times in this test bracket the swing: by 0.15 s the hit has landed and the cast still runs,
// by 0.25 s the cast is over but the cooldown is not, and by 0.55 s the weapon is free again.
// Changing the timing in the swing's data can move an event out of its bracket.
TEST_F(DuelTest, ASwordSwingRunsFromItsDataToItsEnd) {
    engine::SceneManager::LoadScene("toolkit/combat/scenes/duel.yaml");
    hw.Step();
    auto* knight = Get<Actor>("Knight");
    auto* caster = Get<ActorAbilityCaster>("Knight");
    auto* container = Get<WeaponContainer>("Knight");
    auto* stamina = Get<ActorResourceContainer>("Knight");
    ASSERT_TRUE(knight && caster && container && stamina);
    ActorStatProvider* stats = knight->StatProvider();

    // Equipped on the first frame: the model in the hand, might 4 + 2.
    ASSERT_NE(container->SpawnedModel(), nullptr);
    EXPECT_EQ(container->SpawnedModel()->GetTransform().Parent()->GetObject().Name(), "Hand");
    auto& might = engine::Assets::Load<ActorAttribute>("toolkit/attributes/might.yaml");
    EXPECT_EQ(stats->CalculateStatValue(&might), 6);

    // The event assets the scene loaded are known, so the swing's end arrives.
    auto& known = ActorAnimationEventListener::registeredEvents();
    // Compares addresses, not names: the listener must know the very asset that the data refers
    // to.
    EXPECT_NE(std::find(known.begin(), known.end(), &Load<AnimationEventSO>("events/end.yaml")),
              known.end());

    // Taken before the swing, so the test checks the gain of 5 and doesn't depend on the starting
    // experience.
    int experience = stats->Experience();
    container->UseWeapon();
    EXPECT_TRUE(caster->Casting());
    // The cost is paid inside UseWeapon, before any frame. The second swing below brings the
    // amount from 7 to 4 in the same way.
    EXPECT_EQ(stamina->Amount(), 7);
    hw.StepSeconds(0.15);
    EXPECT_EQ(stats->Experience(), experience + 5);  // the hit
    EXPECT_TRUE(caster->Casting());
    hw.StepSeconds(0.1);
    EXPECT_FALSE(caster->Casting());
    EXPECT_GT(caster->Cooldown(), 0.0f);
    hw.StepSeconds(0.3);
    EXPECT_FALSE(container->IsUsingWeapon());
    container->UseWeapon();  // a second swing
    EXPECT_EQ(stamina->Amount(), 4);

    // The knight's eyes see the dummy.
    auto* eyes = Get<DamageableScanner>("Knight/Eyes");
    ASSERT_NE(eyes, nullptr);
    auto seen = eyes->NearObjects();
    // A fatal assertion, because the next line indexes the result. A count of one also shows that
    // the knight doesn't find itself.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->GetObject().Name(), "Dummy");
}

TEST_F(DuelTest, AFireballEffectFiresFromALauncherMadeForTheBurst) {
    engine::SceneManager::LoadScene("toolkit/combat/scenes/duel.yaml");
    hw.Step();
    auto* knight = Get<Actor>("Knight");
    ASSERT_NE(knight, nullptr);
    auto& fireball = Load<EffectShootProjectile>("effects/fireball.yaml");
    // The count before the burst is the baseline; finding it again afterwards shows that nothing
    // made for the burst is still subscribed to the knight's stats.
    size_t listeners = knight->StatProvider()->ActorStatsUpdated.ListenerCount();

    fireball.ExecuteEffect(knight);
    // The launcher and the first of three shots exist as soon as the effect has run, before any
    // frame.
    EXPECT_EQ(CountNamed("HandLauncher(Clone)"), 1u);
    EXPECT_EQ(CountNamed("Fireball(Clone)"), 1u);
    auto* launcher = hw.GetWorld().Find("HandLauncher(Clone)")->GetComponent<ProjectileLauncher>();
    EXPECT_EQ(launcher->Owner(), knight);
    EXPECT_EQ(launcher->GetTransform().Position(), glm::vec3(0.4f, 1, 0.3f));  // the hand
    // At 0.125 s apart the shots come at 0, 0.125 and 0.25 s, so the step of 0.3 s below sees all
    // three.
    EXPECT_FLOAT_EQ(launcher->BurstPeriod(), 0.125f);
    auto* shot = hw.GetWorld().Find("Fireball(Clone)")->GetComponent<Projectile>();
    EXPECT_EQ(shot->Owner(), knight);
    EXPECT_NEAR(glm::length(shot->RigidBody()->Velocity()), 6.0f, 1e-4f);

    hw.StepSeconds(0.3);
    EXPECT_EQ(CountNamed("Fireball(Clone)"), 3u);
    hw.StepSeconds(0.1);  // the burst is over: the launcher goes, its shots fly on
    hw.Step();
    EXPECT_EQ(CountNamed("HandLauncher(Clone)"), 0u);
    EXPECT_EQ(CountNamed("Fireball(Clone)"), 3u);
    EXPECT_EQ(knight->StatProvider()->ActorStatsUpdated.ListenerCount(), listeners);

    // Again and again: nothing piles up.
    for (int i = 0; i < 3; ++i) {
        // Half a second for each burst is longer than the 0.4 s after which the first launcher was
        // found gone, so the bursts don't overlap.
        fireball.ExecuteEffect(knight);
        hw.StepSeconds(0.5);
    }
    EXPECT_EQ(CountNamed("HandLauncher(Clone)"), 0u);
    // Shots have a limited life. The last one was fired about 0.25 s into the final burst, so it
    // is some 2.75 s old when the count is taken.
    hw.StepSeconds(2.5);
    EXPECT_EQ(CountNamed("Fireball(Clone)"), 0u);

    // A caster that goes mid-burst: the burst runs out for nobody, then its
    // launcher goes too.
    fireball.ExecuteEffect(knight);
    // Just one shot has been fired when the knight goes, so a count of three below means that the
    // other two still came. The knight pointer must not be used from here on.
    engine::Destroy(knight->GetObject());
    hw.StepSeconds(0.5);
    EXPECT_EQ(CountNamed("HandLauncher(Clone)"), 0u);
    EXPECT_EQ(CountNamed("Fireball(Clone)"), 3u);
    // Find yields a single object, so the loop visits the live ones to check all three shots,
    // including the one fired while the knight still existed.
    for (engine::Object* o : hw.GetWorld().LiveObjects())
        if (o->Name() == "Fireball(Clone)")
            EXPECT_EQ(o->GetComponent<Projectile>()->Owner(), nullptr);
}

TEST_F(DuelTest, ASpawnEffectLeavesCopiesAtTheNamedTargets) {
    engine::SceneManager::LoadScene("toolkit/combat/scenes/duel.yaml");
    hw.Step();
    auto* knight = Get<Actor>("Knight");
    ASSERT_NE(knight, nullptr);
    // The capture has to exist before the effect runs, or the error about the missing target would
    // not be in it.
    engine::LogCapture logs;
    Load<EffectSpawn>("effects/smoke.yaml").ExecuteEffect(knight);
    engine::Object* puff = hw.GetWorld().Find("Puff(Clone)");
    ASSERT_NE(puff, nullptr);
    // The copy takes the hand's position but not the hand as its parent, so it stays behind when
    // the knight moves. The missing target costs an error in the log and doesn't stop the other
    // copy.
    EXPECT_EQ(puff->GetTransform().Parent(), nullptr);
    EXPECT_EQ(puff->GetTransform().Position(), glm::vec3(0.4f, 1, 0.3f));
    EXPECT_EQ(CountNamed("Puff(Clone)"), 1u);
    EXPECT_TRUE(logs.Contains(engine::LogType::Error, "Effect target with name: Tail not found"));
}

// The names are spelled out so that renaming or dropping a registration shows up here. A plus sign
// joins a nested type to the type that holds it. The loop uses EXPECT and prints the name, so one
// run reports all the missing ones.
TEST_F(DuelTest, TheCombatTypesAreRegisteredByTheirDottedNames) {
    auto& reg = rt::TypeRegistry::Instance();
    for (const char* name : {"Gearkit.Actors.EffectBase",
                             "Gearkit.Actors.EffectAnimator",
                             "Gearkit.Actors.EffectAnimator+TriggerAction",
                             "Gearkit.Actors.EffectDash",
                             "Gearkit.Actors.EffectExperience",
                             "Gearkit.Actors.EffectHealth",
                             "Gearkit.Actors.EffectModifyStats",
                             "Gearkit.Actors.EffectShootProjectile",
                             "Gearkit.Actors.EffectSpawn",
                             "Gearkit.Actors.EffectSpawn+EffectSpawnData",
                             "Gearkit.Actors.EffectToggleActive",
                             "Gearkit.Actors.ActorBuff",
                             "Gearkit.Actors.AbilityBase",
                             "Gearkit.Actors.AbilityBase+EventEffect",
                             "Gearkit.Actors.AbilityBase+EventEffectList",
                             "Gearkit.Actors.ResourceCost",
                             "Gearkit.Actors.AnimationEventSO",
                             "Gearkit.Actors.ActorAbilityCaster",
                             "Gearkit.Actors.ActorAbilityCaster+CombatEvents",
                             "Gearkit.Actors.ActorAnimationEventListener",
                             "Gearkit.Actors.ProjectileLauncher",
                             "Gearkit.Actors.Projectile",
                             "Gearkit.Actors.ActorWeapon",
                             "Gearkit.Actors.WeaponModel",
                             "Gearkit.Actors.WeaponContainer",
                             "Gearkit.Actors.ActorScanner",
                             "Gearkit.Actors.DamageableScanner",
                             "Gearkit.Actors.TransformScanner"})
        EXPECT_NE(reg.Find(name), nullptr) << name;
    const auto* scanner = reg.Find("Gearkit.Actors.DamageableScanner");
    ASSERT_NE(scanner, nullptr);
    EXPECT_TRUE(scanner->IsAssignableTo(*reg.Find("Gearkit.Actors.OwnableBehaviour")));
    EXPECT_NE(scanner->FindField("maxCount"), nullptr);
    EXPECT_NE(scanner->FindField("aliveOnly"), nullptr);
    EXPECT_NE(reg.Find("Gearkit.Actors.ActorAnimationEventListener")->FindMethod("Event"), nullptr);
}

}  // namespace
}  // namespace toolkit_test
