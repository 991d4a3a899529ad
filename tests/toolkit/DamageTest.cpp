/*
 * Pits a hero with a sword hit box against a monster and checks how health, hits, knock-back and
 * stat changes work together. The fixture gives both sides named stats, from which maximum health
 * (vit) and hit power (mig*2) are evaluated: 20 health for the monster, 6 power for the sword.
 * Contacts are simulated by calling the hit box's enter and exit methods directly; a valid one
 * passes damage to the victim's Damageable, which clamps health and raises the events that the
 * tests record. Health is filled in the first frame, so damage counts only after one step.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Collider.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Variables/Variables.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

class DamageTest : public ToolkitTest {
protected:
    DamageTest() {
        vitality.variableName = "vit";
        might.variableName = "mig";
        heroData.actorBaseStats = {{&vitality, 10}, {&might, 3}};
        monsterData.actorBaseStats = {{&vitality, 20}, {&might, 1}};
        hero = MakeFighter("Hero", heroData, &heroes);
        monster = MakeFighter("Monster", monsterData, &monsters);
        // The hero's sword: a child hit box dealing might * 2.
        engine::AwakeBatch batch(&hw.GetWorld());
        engine::Object& sword = hw.GetWorld().CreateObject("Sword");
        sword.GetTransform().SetParent(&hero.c.object->GetTransform(), false);
        hitBox = sword.AddComponent<HitBox>();
        hitBox->power.Expression = "mig*2";
        // The stat names are known once the current stats exist.
        hero.c.stats->UpdateActorCurrentStats();
        // Taking an owner evaluates the power from that owner's stats: 3 * 2 = 6.
        hitBox->SetOwner(hero.c.actor);
    }

    struct Fighter {
        Character c;
        Damageable* health = nullptr;
        engine::Collider* collider = nullptr;
        std::vector<std::string> events;
    };
    Fighter MakeFighter(const std::string& name, ActorData& data, ActorFaction* side) {
        Fighter f;
        f.c = MakeCharacter(name, &data);
        // Closes when the function returns, so the damageable wakes with its owner, side and
        // health expression already set.
        engine::AwakeBatch batch(&hw.GetWorld());
        f.health = f.c.object->AddComponent<Damageable>();
        f.health->_owner = f.c.actor;
        f.health->faction = side;
        f.health->maxHealth.Expression = "vit";
        f.c.actor->faction = side;
        f.c.actor->damageable = f.health;
        f.collider = f.c.object->AddComponent<engine::SphereCollider>();
        return f;
    }
    // Records the damageable's events into the fighter's list.
    void Watch(Fighter& f) {
        // The listeners refer to the fighter itself, so it has to be one of the fixture's members,
        // not a local copy.
        auto& e = f.health->Events();
        e.onDamage.AddListener([&f](int a) { f.events.push_back("damage " + std::to_string(a)); });
        e.onHit.AddListener([&f](engine::Ref<HitBox>) { f.events.push_back("hit"); });
        e.onDeath.AddListener([&f] { f.events.push_back("death"); });
        e.onRevive.AddListener([&f] { f.events.push_back("revive"); });
    }

    ActorAttribute& vitality = MakeAsset<ActorAttribute>("Vitality");
    ActorAttribute& might = MakeAsset<ActorAttribute>("Might");
    ActorFaction& heroes = MakeAsset<ActorFaction>("Heroes");
    ActorFaction& monsters = MakeAsset<ActorFaction>("Monsters");
    ActorData& heroData = MakeAsset<ActorData>("HeroData");
    ActorData& monsterData = MakeAsset<ActorData>("MonsterData");
    Fighter hero;
    Fighter monster;
    HitBox* hitBox = nullptr;
};

TEST_F(DamageTest, FirstFrameRestoresHealthAndRevivesOnce) {
    Watch(monster);
    EXPECT_FALSE(monster.health->IsAlive());
    monster.health->TakeDamage(nullptr, 5, false);  // not alive yet: ignored
    hw.Step();
    EXPECT_TRUE(monster.health->IsAlive());
    EXPECT_EQ(monster.health->MaxHealth(), 20);
    EXPECT_EQ(monster.health->Health(), 20);
    EXPECT_EQ(monster.events, (std::vector<std::string>{"revive"}));
}

TEST_F(DamageTest, HealthIsClampedAndDecidesLifeAndDeath) {
    hw.Step();
    Watch(monster);
    auto& d = *monster.health;
    // The event reports the amount asked for, -50, even though health was full and did not change.
    d.TakeDamage(nullptr, -50, false);  // heals, up to the maximum
    EXPECT_EQ(d.Health(), 20);
    // 20 - 25 is held at 0. Death is raised while the new health is being assigned, which puts it
    // before the damage and hit events of the same blow.
    d.TakeDamage(hitBox, 25, false);  // the killing blow
    EXPECT_EQ(d.Health(), 0);
    EXPECT_FALSE(d.IsAlive());
    EXPECT_EQ(d.LastAttacker(), hero.c.actor);
    EXPECT_EQ(monster.events,
              (std::vector<std::string>{"damage -50", "death", "damage 25", "hit"}));

    monster.events.clear();
    d.TakeDamage(hitBox, 5, false);  // dead: ignored entirely
    EXPECT_TRUE(monster.events.empty());
    d.SetHealth(3);  // any assignment above 0 revives
    EXPECT_TRUE(d.IsAlive());
    d.SetInvincible(true);
    // Leaves no event behind, as the list at the end shows. Kill works on an invincible target all
    // the same.
    d.TakeDamage(hitBox, 5, false);
    EXPECT_EQ(d.Health(), 3);
    d.Kill();
    EXPECT_EQ(monster.events, (std::vector<std::string>{"revive", "death"}));
}

TEST_F(DamageTest, ZeroDamageFromAHitBoxIsAHitButNoDamage) {
    hw.Step();
    Watch(monster);
    monster.health->TakeDamage(hitBox, 0, false);
    EXPECT_EQ(monster.events, (std::vector<std::string>{"hit"}));
}

TEST_F(DamageTest, HitAnimationOnlyWhenAsked) {
    engine::Animator* anim = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        anim = monster.c.object->AddComponent<engine::Animator>();
        monster.health->animator = anim;
    }
    hw.Step();
    monster.health->TakeDamage(hitBox, 1, false);
    EXPECT_EQ(anim->TriggerCount(engine::Animator::StringToHash("Hit")), 0);
    monster.health->TakeDamage(hitBox, 1, true);
    EXPECT_EQ(anim->TriggerCount(engine::Animator::StringToHash("Hit")), 1);
    monster.health->Kill();
    EXPECT_TRUE(anim->GetBool("Dead"));
}

TEST_F(DamageTest, RegenerationAccumulatesPerFrame) {
    hw.Step();
    auto& d = *monster.health;
    // The fraction is carried from frame to frame and only its floor goes to health. Floor matters
    // for negative rates: -1.5 takes 2 and keeps 0.5, then 0.5 - 1.5 = -1 takes 1 and keeps 0, so
    // 10 goes to 8, 7, 5, 4. Cutting toward zero would start with 9.
    struct Case {
        float perFrame;
        int start;
        std::vector<int> expected;
    } cases[] = {
        {0.4f, 5, {5, 5, 6, 6, 7}},  // 0.4, 0.8, 1.2 -> +1 (0.2), 0.6, 1.0 -> +1
        {-1.5f, 10, {8, 7, 5, 4}},   // -1.5 -> -2 (0.5), -1.0 -> -1 (0), ...
    };
    for (const auto& c : cases) {
        d.SetHealth(c.start);
        // A fraction left from the previous row would shift the frame in which the next whole
        // point falls.
        d.healthRegenFloat = 0;
        d.healthRegeneration.Value = c.perFrame;
        std::vector<int> seen;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            hw.Step();
            seen.push_back(d.Health());
        }
        EXPECT_EQ(seen, c.expected) << c.perFrame;
    }
    // Regeneration revives, and a paused game does not regenerate.
    d.healthRegeneration.Value = 1.0f;
    d.Kill();
    hw.Step();
    EXPECT_TRUE(d.IsAlive());
    int held = d.Health();
    // Ten running frames would add ten points. The scale is global, so it is set back afterwards.
    engine::Time::SetTimeScale(0);
    hw.Step(10);
    EXPECT_EQ(d.Health(), held);
    engine::Time::SetTimeScale(1);
}

TEST_F(DamageTest, MirrorVariables) {
    auto& hp = MakeAsset<Gearkit::Variables::IntVariable>("Hp");
    auto& pct = MakeAsset<Gearkit::Variables::FloatVariable>("HpPct");
    monster.health->healthVariable = &hp;
    monster.health->healthPercentVariable = &pct;
    hw.Step();
    monster.health->TakeDamage(nullptr, 5, false);
    EXPECT_EQ(hp.Value(), 15);
    EXPECT_FLOAT_EQ(pct.Value(), 75.0f);
    monster.health->maxHealth.Value = 0;  // a zero maximum shows 0 %, not NaN
    monster.health->UpdateSOVariables();
    EXPECT_EQ(pct.Value(), 0.0f);
}

TEST_F(DamageTest, StatsUpdateReevaluatesWithoutReclamping) {
    hw.Step();
    monsterData.actorBaseStats[0].Value = 8;
    monster.c.stats->UpdateActorCurrentStats();
    EXPECT_EQ(monster.health->MaxHealth(), 8);
    EXPECT_EQ(monster.health->Health(), 20);  // the next assignment clamps
    // The new health would be 20 - 1 = 19 and is clamped to 8. A stats update alone lowers the
    // maximum and leaves health above it until such an assignment.
    monster.health->TakeDamage(nullptr, 1, false);
    EXPECT_EQ(monster.health->Health(), 8);
}

TEST_F(DamageTest, HitBoxDealsItsPowerToValidTargetsOnly) {
    hw.Step();
    Watch(monster);
    std::vector<glm::vec3> points;
    int entered = 0;
    hitBox->onHitPosition.AddListener([&](glm::vec3 p) { points.push_back(p); });
    hitBox->onDamageableEnter.AddListener([&](engine::Ref<Damageable>) { ++entered; });
    monster.c.object->GetTransform().SetPosition(glm::vec3(3, 0, 0));

    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(monster.health->Health(), 20 - 6);
    EXPECT_EQ(entered, 1);
    ASSERT_EQ(points.size(), 1u);
    // The reported point is the spot on the victim's collider nearest to the hit box, which sits
    // at the origin.
    EXPECT_EQ(points[0], monster.collider->ClosestPoint(glm::vec3(0)));

    // Its own owner, the same side, the dead: nothing at all.
    Watch(hero);
    hitBox->ColliderEnteredTrigger(*hero.collider);
    // The victim's side is read from its damageable and the attacker's from the owning actor, so
    // changing this one field is enough to make them allies.
    monster.health->faction = &heroes;
    hitBox->ColliderEnteredTrigger(*monster.collider);
    monster.health->faction = &monsters;
    monster.health->Kill();
    // Drops the death that Kill has just raised, so that an empty list below speaks for the
    // contacts alone.
    monster.events.clear();
    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_TRUE(hero.events.empty());
    EXPECT_TRUE(monster.events.empty());
    EXPECT_EQ(entered, 1);

    // Two parties without a side are on the same side.
    monster.health->SetHealth(20);
    monster.health->faction = nullptr;
    hero.c.actor->faction = nullptr;
    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(entered, 1);

    // Without an owner it hits nothing.
    hero.c.actor->faction = &heroes;
    // The sides differ again and the monster is alive, so only the missing owner can prevent the
    // hit.
    hitBox->SetOwner(nullptr);
    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(entered, 1);
}

TEST_F(DamageTest, AnInvincibleTargetStillCountsTheHit) {
    hitBox->maxHits = 2;
    hw.Step();
    monster.health->SetInvincible(true);
    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(hitBox->hits, 1);
    EXPECT_EQ(monster.health->Health(), 20);
}

TEST_F(DamageTest, LastHitDisablesAndDestroysButStillReportsAndPushes) {
    engine::CharacterController* controller = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        controller = monster.c.object->AddComponent<engine::CharacterController>();
        monster.c.actor->characterController = controller;
    }
    // One hit uses the box up. It is disabled and its destruction scheduled within the same
    // contact, yet the hit position and the knock-back still have to come.
    hitBox->maxHits = 1;
    hitBox->knockback.Expression = "b";
    hitBox->knockback.BaseValue = 5.0f;
    hw.Step();
    monster.c.object->GetTransform().SetPosition(glm::vec3(2, 0, 0));
    engine::Ref<HitBox> box(hitBox);
    int positions = 0;
    hitBox->onHitPosition.AddListener([&](glm::vec3) { ++positions; });

    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(monster.health->Health(), 14);
    EXPECT_FALSE(hitBox->Enabled());
    EXPECT_EQ(positions, 1);
    EXPECT_TRUE(monster.c.actor->IsDashing());  // knocked back along +x

    // Contacts while it waits to be destroyed hit nothing.
    hitBox->ColliderEnteredTrigger(*monster.collider);
    EXPECT_EQ(monster.health->Health(), 14);
    EXPECT_EQ(positions, 1);

    hw.Step();  // 0.025 s: past the 0.02 s delay
    hw.Step();
    EXPECT_FALSE(box);
    EXPECT_GT(monster.c.object->GetTransform().Position().x, 2.0f);
}

TEST_F(DamageTest, KnockBackIsFlatAndFollowsTheHitDirection) {
    engine::CharacterController* controller = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        controller = monster.c.object->AddComponent<engine::CharacterController>();
        monster.c.actor->characterController = controller;
    }
    hw.Step();
    glm::vec3 start = monster.c.object->GetTransform().Position();
    // From below and to the left: the push keeps only the flat part.
    hitBox->knockbackDuration = 0.1f;
    hitBox->knockback.Value = 10.0f;
    hitBox->GetTransform().SetPosition(start - glm::vec3(3, 4, 0));
    // The offset (3, 4, 0) normalises to (0.6, 0.8, 0). Height is dropped without stretching the
    // rest, so the push is 6 units a second for 0.1 s, 0.6 units in all. The tolerance of 0.16
    // allows for one frame more or less, which is 0.15.
    hitBox->ApplyKnockBack(start, monster.c.actor);
    hw.Step(6);
    glm::vec3 moved = monster.c.object->GetTransform().Position() - start;
    EXPECT_NEAR(moved.x, 0.6f * 10.0f * 0.1f, 0.16f);  // normalised x is 0.6
    EXPECT_NEAR(moved.z, 0.0f, 1e-4f);
}

// A victim is listed once however many of its entries are open, and stays
// inside until the last one closes.
TEST_F(DamageTest, PeriodicHitsRepeatWhileTheVictimStaysInside) {
    // Set before the first frame, because the hitting routine starts there.
    hitBox->periodicHits = true;
    hitBox->periodicHitsInterval = 0.1f;
    hw.Step();                                          // the routine starts; nobody inside yet
    // Each entry strikes at once, 20 to 14 to 8, and the victim now has two open entries.
    hitBox->ColliderEnteredTrigger(*monster.collider);  // 14
    hitBox->ColliderEnteredTrigger(*monster.collider);  // 8, still listed once
    EXPECT_EQ(hitBox->insideDamageables.size(), 1u);
    monster.health->SetHealth(20);
    // Five frames hold exactly one pass whether 0.1 s takes four or five.
    hw.Step(5);  // one pass: one hit
    EXPECT_EQ(monster.health->Health(), 14);
    // One of the two entries closes. The victim stays listed and the next pass still hits it, 14
    // to 8; the second exit removes it.
    hitBox->ColliderExited(*monster.collider);
    EXPECT_EQ(hitBox->insideDamageables.size(), 1u);
    hw.Step(5);
    EXPECT_EQ(monster.health->Health(), 8);
    hitBox->ColliderExited(*monster.collider);
    EXPECT_TRUE(hitBox->insideDamageables.empty());
    hw.Step(5);
    EXPECT_EQ(monster.health->Health(), 8);

    // Inactive or dead entries are skipped; destroyed ones leave the list.
    hitBox->ColliderEnteredTrigger(*monster.collider);  // 2
    // Still listed, but the pass that falls in these five frames must not touch it: health stays
    // at 8 - 6 = 2.
    monster.c.object->SetActive(false);
    hw.Step(5);
    EXPECT_EQ(monster.health->Health(), 2);
    // No exit is reported here for the destroyed victim, so a later pass has to clear the dead
    // entry from the list.
    engine::DestroyImmediate(*monster.c.object);
    hw.Step(5);
    EXPECT_TRUE(hitBox->insideDamageables.empty());
}

TEST_F(DamageTest, HitBoxFollowsItsOwnersStats) {
    hw.Step();
    EXPECT_EQ(hitBox->power.Value, 6);
    // The stats component announces the rebuilt values and the hit box listens, so its power
    // follows without a call of its own: 5 * 2 = 10.
    heroData.actorBaseStats[1].Value = 5;
    hero.c.stats->UpdateActorCurrentStats();
    EXPECT_EQ(hitBox->power.Value, 10);

    // A new owner: the old one's updates no longer reach it.
    hitBox->SetOwner(monster.c.actor);
    EXPECT_EQ(hitBox->power.Value, 2);
    // Were the hit box still listening to the hero, its power would become 100.
    heroData.actorBaseStats[1].Value = 50;
    hero.c.stats->UpdateActorCurrentStats();
    EXPECT_EQ(hitBox->power.Value, 2);
    EXPECT_EQ(hero.c.stats->ActorStatsUpdated.ListenerCount(), 0u);

    // No owner at all is allowed and follows nothing.
    hitBox->SetOwner(nullptr);
    EXPECT_EQ(monster.c.stats->ActorStatsUpdated.ListenerCount(), 0u);

    // A destroyed hit box stops following.
    hitBox->SetOwner(monster.c.actor);
    EXPECT_EQ(monster.c.stats->ActorStatsUpdated.ListenerCount(), 1u);
    // Takes effect within the call, so the listener must be gone without a frame; a leftover one
    // would reach into a destroyed hit box.
    engine::DestroyImmediate(hitBox->GetObject());
    EXPECT_EQ(monster.c.stats->ActorStatsUpdated.ListenerCount(), 0u);
}

}  // namespace
}  // namespace toolkit_test
