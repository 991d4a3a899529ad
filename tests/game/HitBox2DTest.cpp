/*
 * Checks how a hit box finds its power and how it tracks a victim that touches it with more than
 * one collider. The fixture builds a zombie as the attacker and a boss as the victim, and the
 * tests call the box's enter and exit handlers directly, then step the world to let periodic
 * damage run.
 */
#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/physics2d/Collider2D.h"
#include "game/Actor2D.h"
#include "game/HitBox2D.h"
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

using Gearkit::Actors::Damageable;

class HitBox2DTest : public GameTest {
protected:
    // A zombie whose hit box gets its owner from the template only.
    HitBox2D& Zombie(glm::vec3 at) {
        engine::Object& o =
            engine::Instantiate(Tpl("templates/game/Zombie.yaml"), at, glm::quat(1, 0, 0, 0));
        return *o.GetComponent<HitBox2D>();
    }
    // A boss turned to the player's side: a sturdy victim with two colliders.
    Damageable& Victim() {
        engine::Object& o = engine::Instantiate(Tpl("templates/game/Boss.yaml"), glm::vec3(0),
                                                glm::quat(1, 0, 0, 0));
        auto& side =
            engine::Assets::Load<Gearkit::Actors::ActorFaction>("game/factions/player.yaml");
        auto* actor = o.GetComponent<Actor2D>();
        // Actor and damageable each hold a faction, so both are switched to the player's side.
        actor->faction = &side;
        actor->Damageable()->faction = &side;
        // Both colliders sit on one object and so lead to the same damageable.
        second = o.AddComponent<engine::CircleCollider2D>();
        second->SetOffset({2, 0});
        first = o.GetComponent<engine::CircleCollider2D>();
        return *actor->Damageable();
    }
    engine::CircleCollider2D* first = nullptr;
    engine::CircleCollider2D* second = nullptr;
};

TEST_F(HitBox2DTest, OwnerFromDataEvaluatesThePower) {
    // Fifty units from the victim at the origin, so the entries come from the direct calls below.
    HitBox2D& box = Zombie({50, 0, 0});
    Damageable& victim = Victim();
    hw.Step();
    EXPECT_EQ(box.power.Value, 4);  // 1 x the zombie's power stat
    int before = victim.Health();
    box.Entered(*first);
    EXPECT_EQ(victim.Health(), before - 4);
}

TEST_F(HitBox2DTest, VictimInsideByTwoCollidersStaysUntilTheLastLeaves) {
    HitBox2D& box = Zombie({50, 0, 0});
    box.periodicHits = true;
    box.periodicHitsInterval = 0.1f;
    Damageable& victim = Victim();
    hw.Step();
    box.Entered(*first);
    box.Entered(*second);
    EXPECT_EQ(box.insideDamageables.size(), 1u);  // one victim, not two
    box.OnTriggerExit2D(*first);
    ASSERT_EQ(box.insideDamageables.size(), 1u);
    int before = victim.Health();
    hw.Step(5);  // exactly one periodic pass
    EXPECT_EQ(victim.Health(), before - 4);
    box.OnTriggerExit2D(*second);
    EXPECT_TRUE(box.insideDamageables.empty());
    // Ten steps of 1/40 s since the entries make 0.25 s, enough for a second pass at 0.2 s had the
    // victim still been listed.
    hw.Step(5);
    EXPECT_EQ(victim.Health(), before - 4);
}

}  // namespace
}  // namespace game_test
