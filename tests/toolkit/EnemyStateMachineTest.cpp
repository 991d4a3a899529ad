// The small state machine, and enemies idling, chasing, attacking and dying
// through it.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Debug.h"
#include "engine/platform/AppPlatform.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics3d/Collider.h"
#include "runtime/core/Exceptions.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Agents/ActorAgent.h"
#include "toolkit/Agents/ActorAgentFollower.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/StateMachine/GKStateMachine.h"
#include "toolkit/StateMachine/SimpleEnemyActorEngine.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// A state that records its hooks.
struct LoggedState : GKStateMachine::State {
    LoggedState(GKStateMachine& m, std::string n, std::vector<std::string>* log)
        : State(m), name(std::move(n)), log(log) {}
    void OnEnter() override { log->push_back("enter " + name); }
    void Update() override { log->push_back("update " + name); }
    void OnExit() override { log->push_back("exit " + name); }
    std::string name;
    std::vector<std::string>* log;
};

TEST(GKStateMachineTest, TransitionsAreTestedInOrderAndOtherwiseTheStateUpdates) {
    std::vector<std::string> log;
    GKStateMachine m;
    LoggedState a(m, "a", &log), b(m, "b", &log), c(m, "c", &log);
    bool toB = false, toC = false;
    int asked = 0;
    a.AddTransition(b, [&] { return ++asked, toB; });
    a.AddTransition(c, [&] { return toC; });
    EXPECT_THROW(a.AddTransition(b, [] { return true; }), rt::InvalidOperationException);

    m.Initialize(a);  // no enter
    m.UpdateFSM();
    m.UpdateFSM();
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "update a"}));
    EXPECT_EQ(m.CurrentState(), &a);

    toB = toC = true;  // both hold: the first added wins, asked twice to pick it
    asked = 0;
    m.UpdateFSM();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m.CurrentState(), &b);
    EXPECT_EQ(m.PreviousState(), &a);
    m.TransitionTo(b);  // to itself: exit and enter again
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "update a", "exit a", "enter b", "exit b",
                                             "enter b"}));
}

class EnemyTest : public CombatTest {
protected:
    EnemyTest() {
        heroData.movementAccel = enemyData.movementAccel = 1000;
        hero = MakeCharacter("Hero", &heroData);
        enemy = MakeCharacter("Enemy", &enemyData);
        hero.actor->faction = &heroes;
        enemy.actor->faction = &monsters;
        enemy.actor->maxMovementSpeed.Value = 3.0f;

        engine::Object& agentTemplate = MakeTemplate("EnemyAgent");
        agentTemplate.AddComponent<engine::NavMeshAgent>();
        auto* agentTempl = agentTemplate.AddComponent<ActorAgent>();

        bite.abilityName = "Bite";
        bite.cooldown = 0.2f;
        engine::AwakeBatch batch(&hw.GetWorld());
        heroBody = AddDamageable(hero, heroes);
        heroCollider = hero.object->AddComponent<engine::SphereCollider>();
        enemyBody = AddDamageable(enemy, monsters);
        enemyCollider = enemy.object->AddComponent<engine::SphereCollider>();

        scanner = enemy.object->AddComponent<DamageableScanner>();
        scanner->_owner = enemy.actor;
        follower = enemy.object->AddComponent<ActorAgentFollower>();
        follower->templateActorAgent = agentTempl;
        caster = enemy.object->AddComponent<ActorAbilityCaster>();
        caster->_owner = enemy.actor;
        caster->defaultAbility = &bite;
        // Each bite lands at once and starts the cooldown.
        caster->ActorCombatEvents().onActorCastAbility.AddListener([this](AbilityBase*) {
            ++bites;
            caster->EndAbilityCast(true);
        });
        brain = enemy.object->AddComponent<SimpleEnemyActorEngine>();
        brain->_owner = enemy.actor;
        brain->scanner = scanner;
        brain->agentFollower = follower;
        brain->attackAbilityCaster = caster;
    }

    Damageable* AddDamageable(Character& c, ActorFaction& f) {
        auto* d = c.object->AddComponent<Damageable>();
        d->_owner = c.actor;
        d->faction = &f;
        d->maxHealth.Value = 10;
        c.actor->damageable = d;
        return d;
    }
    void Place(Character& c, glm::vec3 p) { c.object->GetTransform().SetPosition(p); }
    void HeroEntersSight() { scanner->ColliderEntered(*heroCollider); }
    GKStateMachine::State* Current() { return brain->Machine()->CurrentState(); }
    // The hero 5 units ahead: found, chased, then attacked, one step each.
    void ReachAttack() {
        Place(hero, glm::vec3(0, 0, 5));
        hw.Step();  // everyone's first frame: the hero comes alive
        HeroEntersSight();
        hw.Step(3);
    }

    ActorData& heroData = MakeAsset<ActorData>("HeroData");
    ActorData& enemyData = MakeAsset<ActorData>("EnemyData");
    ActorFaction& heroes = MakeAsset<ActorFaction>("Heroes");
    ActorFaction& monsters = MakeAsset<ActorFaction>("Monsters");
    AbilityBase& bite = MakeAsset<AbilityBase>("Bite");
    Character hero, enemy;
    Damageable* heroBody = nullptr;
    Damageable* enemyBody = nullptr;
    engine::SphereCollider* heroCollider = nullptr;
    engine::SphereCollider* enemyCollider = nullptr;
    DamageableScanner* scanner = nullptr;
    ActorAgentFollower* follower = nullptr;
    ActorAbilityCaster* caster = nullptr;
    SimpleEnemyActorEngine* brain = nullptr;
    int bites = 0;
    engine::LogCapture quiet{false};  // the bite has no animator effect
};

TEST_F(EnemyTest, RangeIsADistanceBelowTwelveAndAConeBelowTwentyFiveDegrees) {
    hw.Step();
    struct Case {
        float distance, degrees;
        bool inRange;
    };
    for (Case c : std::vector<Case>{{11.9f, 24.0f, true},
                                    {12.0f, 0.0f, false},
                                    {11.9f, 25.5f, false},
                                    {5.0f, -24.0f, true},
                                    {5.0f, 180.0f, false},
                                    {0.0f, 0.0f, true}}) {  // on top of it: angle counts as 0
        float r = glm::radians(c.degrees);
        glm::vec3 p(std::sin(r) * c.distance, 0.0f, std::cos(r) * c.distance);
        EXPECT_EQ(brain->TargetInRange(p), c.inRange) << c.distance << " at " << c.degrees;
    }
    // The enemy's own facing counts.
    enemy.object->GetTransform().SetRotation(engine::Euler(0, 90, 0));
    EXPECT_TRUE(brain->TargetInRange(glm::vec3(8, 0, 0)));
    EXPECT_FALSE(brain->TargetInRange(glm::vec3(0, 0, 8)));
}

TEST_F(EnemyTest, IdlesChasesAndAttacksAndFallsBackWhenTheTargetLeavesTheCone) {
    Place(hero, glm::vec3(0, 0, 20));
    hw.Step();
    ASSERT_NE(brain->Machine(), nullptr);
    EXPECT_EQ(Current(), brain->IdleState());
    hw.Step();  // idle sees nothing yet
    EXPECT_EQ(Current(), brain->IdleState());

    HeroEntersSight();
    hw.Step();  // idle finds the hero
    EXPECT_EQ(brain->Machine()->Target(), heroBody);
    hw.Step();  // and chases it
    EXPECT_EQ(Current(), brain->ChaseState());
    EXPECT_TRUE(follower->Following());
    float start = hero.object->GetTransform().Position().z - enemy.object->GetTransform().Position().z;
    hw.Step(40);
    float now = hero.object->GetTransform().Position().z - enemy.object->GetTransform().Position().z;
    EXPECT_LT(now, start - 2.0f);  // it closed in at its own speed
    EXPECT_EQ(bites, 0);

    // Within range and cone: it attacks, and keeps biting after each cooldown.
    for (int i = 0; i < 80 && Current() != brain->AttackingState(); ++i) hw.Step();
    ASSERT_EQ(Current(), brain->AttackingState());
    EXPECT_EQ(bites, 1);
    EXPECT_EQ(brain->AttackingState()->targetDamageable.Get(), heroBody);
    hw.StepSeconds(1.0);
    // A bite every 0.2 s cooldown plus 0.4 s pause: one second gives one or two more.
    EXPECT_GE(bites, 2);
    EXPECT_LE(bites, 3);

    // The hero steps out of the cone: back to chasing, the attack routine ends.
    Place(hero, enemy.object->GetTransform().Position() + glm::vec3(0, 0, -8));
    hw.Step();
    EXPECT_EQ(Current(), brain->ChaseState());
    EXPECT_FALSE(brain->AttackingState()->attackPatternRoutine.IsRunning());
}

TEST_F(EnemyTest, AHitSendsTheEnemyToIdleAndItChasesAgainAtTheNextEvaluation) {
    ReachAttack();
    ASSERT_EQ(Current(), brain->AttackingState());
    ASSERT_TRUE(brain->AttackingState()->attackPatternRoutine.IsRunning());

    enemyBody->Events().onHit.Invoke(engine::Ref<HitBox>());
    EXPECT_EQ(Current(), brain->IdleState());
    EXPECT_FALSE(brain->AttackingState()->attackPatternRoutine.IsRunning());
    auto* nav = follower->ActorAgent()->GetComponent<engine::NavMeshAgent>();
    EXPECT_TRUE(nav->IsStopped());
    EXPECT_EQ(enemy.actor->MovementInput(), glm::vec2(0.0f));
    hw.Step();  // idle still holds the target, so it chases at once
    EXPECT_EQ(Current(), brain->ChaseState());
}

TEST_F(EnemyTest, AKilledTargetIsDroppedAndANewOneIsAttacked) {
    ReachAttack();
    ASSERT_EQ(Current(), brain->AttackingState());
    heroBody->Kill();
    // Losing the target leads to idle before any range test.
    for (int i = 0; i < 30 && Current() != brain->IdleState(); ++i) hw.Step();
    EXPECT_EQ(Current(), brain->IdleState());
    EXPECT_EQ(brain->Machine()->Target(), nullptr);
    const int bitesAtDeath = bites;
    hw.Step(20);
    EXPECT_EQ(Current(), brain->IdleState());  // a corpse is no target
    EXPECT_EQ(bites, bitesAtDeath);

    // A second hero walks in: the enemy attacks it, though its first target is dead.
    Character other = MakeCharacter("Other", &heroData);
    other.actor->faction = &heroes;
    engine::SphereCollider* otherCollider = nullptr;
    Damageable* otherBody = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        otherBody = AddDamageable(other, heroes);
        otherCollider = other.object->AddComponent<engine::SphereCollider>();
    }
    Place(other, glm::vec3(0, 0, 4));
    hw.Step();
    scanner->ColliderEntered(*otherCollider);
    for (int i = 0; i < 10 && Current() != brain->AttackingState(); ++i) hw.Step();
    ASSERT_EQ(Current(), brain->AttackingState());
    EXPECT_EQ(brain->AttackingState()->targetDamageable.Get(), otherBody);
    EXPECT_GT(bites, bitesAtDeath);
}

TEST_F(EnemyTest, ADeadEnemyStaysInDeath) {
    ReachAttack();
    ASSERT_EQ(Current(), brain->AttackingState());
    enemyBody->Kill();
    hw.Step();
    EXPECT_EQ(Current(), brain->DeathState());
    EXPECT_FALSE(brain->AttackingState()->attackPatternRoutine.IsRunning());
    const int bitesAtDeath = bites;
    hw.Step(30);
    EXPECT_EQ(Current(), brain->DeathState());
    EXPECT_EQ(brain->Machine()->PreviousState(), brain->DeathState());  // entered every frame
    EXPECT_EQ(bites, bitesAtDeath);
}

TEST_F(EnemyTest, WithoutItsPartsTheEngineBuildsNothingAndSaysSo) {
    engine::LogCapture log;
    brain->attackAbilityCaster = nullptr;
    hw.Step(3);
    EXPECT_EQ(brain->Machine(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[SimpleEnemyActorEngine]"));
}


// The toolkit's hunting slime, as its scene data authors it: its eyes are a
// 3D trigger, its agent comes from a template and its bite is an animated
// ability whose end starts the cooldown.
class EnemyDataTest : public ToolkitTest {
protected:
    EnemyDataTest() {
        UseShippedData("wk_toolkit_enemy_test");
    }
};

TEST_F(EnemyDataTest, TheHuntingSlimeChasesBitesAndGivesUp) {
    engine::SceneManager::LoadScene("toolkit/scenes/hunt.yaml");
    engine::Object* slime = hw.GetWorld().Find("Slime");
    engine::Object* knight = hw.GetWorld().Find("Knight");
    ASSERT_TRUE(slime && knight);
    auto* brain = slime->GetComponent<SimpleEnemyActorEngine>();
    auto* caster = slime->GetComponent<ActorAbilityCaster>();
    ASSERT_TRUE(brain && caster);
    int bites = 0;
    caster->ActorCombatEvents().onActorCastAbility.AddListener([&](AbilityBase*) { ++bites; });
    auto state = [&] { return brain->Machine()->CurrentState(); };

    hw.Step(10);
    ASSERT_NE(brain->Machine(), nullptr);
    EXPECT_EQ(state(), brain->IdleState());  // the knight is out of sight
    knight->GetTransform().SetPosition(glm::vec3(0, 0, 8));  // walks into sight
    hw.Step(3);
    EXPECT_EQ(state(), brain->ChaseState());
    for (int i = 0; i < 200 && state() != brain->AttackingState(); ++i) hw.Step();
    ASSERT_EQ(state(), brain->AttackingState());
    float gap = glm::length(knight->GetTransform().Position() - slime->GetTransform().Position());
    EXPECT_LT(gap, 2.0f);  // it walked up to the knight: reach 2
    EXPECT_GT(gap, 0.2f);

    // Each bite plays out and cools down before the next: 0.3 s of animation
    // ends at 0.25 s, 0.5 s of cooldown, then 0.4 s before the next try.
    hw.StepSeconds(3.0);
    EXPECT_GE(bites, 3);
    EXPECT_LE(bites, 4);

    // The knight leaves the scene: the slime gives up and stands.
    engine::Destroy(*knight);
    hw.Step(3);
    EXPECT_EQ(state(), brain->IdleState());
    const int bitesThen = bites;
    glm::vec3 at = slime->GetTransform().Position();
    hw.Step(40);
    EXPECT_EQ(bites, bitesThen);
    EXPECT_LT(glm::length(slime->GetTransform().Position() - at), 0.05f);
}

}  // namespace
}  // namespace toolkit_test
