// Navigation agents leading an actor, and the simple actor engine.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/navigation/NavMeshAgent.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Agents/ActorAgent.h"
#include "toolkit/Agents/ActorAgentFollower.h"
#include "toolkit/Agents/SimpleActorEngine.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// The leading agent is a copy of a template that lies under an inactive holder, so the template
// itself never runs. An acceleration of 1000 reaches full speed within one frame, which lets the
// tests reckon with a steady 4 units a second.
class AgentsTest : public CombatTest {
protected:
    AgentsTest() {
        data.movementAccel = 1000;  // full speed at once
        hero = MakeCharacter("Hero", &data);
        hero.actor->maxMovementSpeed.Value = 4.0f;
        engine::Object& agentTemplate = MakeTemplate("Agent");
        agentTemplate.AddComponent<engine::NavMeshAgent>();
        templ = agentTemplate.AddComponent<ActorAgent>();
        // Open until the constructor ends, so the follower wakes with its template set and spawns
        // its agent then; the tests find Agent() ready before the first frame.
        engine::AwakeBatch batch(&hw.GetWorld());
        follower = hero.object->AddComponent<ActorAgentFollower>();
        follower->templateActorAgent = templ;
    }

    ActorAgent* Agent() { return follower->ActorAgent(); }
    void PlaceAgent(glm::vec3 p) { Agent()->GetTransform().SetPosition(p); }

    ActorData& data = MakeAsset<ActorData>("HeroData");
    Character hero;
    ActorAgent* templ = nullptr;
    ActorAgentFollower* follower = nullptr;
};

TEST_F(AgentsTest, TheFollowerSpawnsAnOwnedAgentAndRemovesItWhenDisabled) {
    ASSERT_NE(Agent(), nullptr);
    EXPECT_NE(Agent(), templ);
    EXPECT_EQ(Agent()->Owner(), hero.actor);
    EXPECT_EQ(follower->Owner(), hero.actor);
    EXPECT_EQ(Agent()->GetObject().Name(), "Agent(Clone)");
    engine::Ref<ActorAgent> agent(Agent());

    follower->SetFollowing(true);
    // Far enough ahead to make the follower steer. The input is then non-zero, so the zero after
    // disabling shows that the follower cleared it.
    PlaceAgent(glm::vec3(0, 0, 5));
    hw.Step(2);
    EXPECT_NE(hero.actor->MovementInput(), glm::vec2(0.0f));
    follower->SetEnabled(false);
    hw.Step();
    EXPECT_FALSE(agent);
    EXPECT_EQ(follower->ActorAgent(), nullptr);
    EXPECT_FALSE(follower->Following());
    EXPECT_EQ(hero.actor->MovementInput(), glm::vec2(0.0f));
}

TEST_F(AgentsTest, TheAgentMovesOnlyWhileTheActorKeepsUp) {
    hw.Step();
    engine::Object& goal = hw.GetWorld().CreateObject("Goal");
    goal.GetTransform().SetPosition(glm::vec3(0, 0, 50));
    Agent()->SetActorAgentDestination(&goal.GetTransform());
    // Placed 15% of the way there.
    EXPECT_NEAR(Agent()->GetTransform().Position().z, 7.5f, 1e-4f);
    auto* nav = Agent()->GetComponent<engine::NavMeshAgent>();
    // The limit is 1.5 units, inclusive, measured on the plane from the actor at the origin: (1.2,
    // 0.9) is 1.5 away and moves on, (1.2, 1.0) is about 1.56 away and waits.
    struct Case {
        glm::vec3 at;
        float speed;
    };
    // Flat distance only: the height of 3 does not count.
    for (Case c : std::vector<Case>{{{0, 0, 1.6f}, 0.0f}, {{0, 0, 1.5f}, 30.0f},
                                    {{1.2f, 3.0f, 0.9f}, 30.0f}, {{1.2f, 0, 1.0f}, 0.0f}}) {
        PlaceAgent(c.at);
        Agent()->Update();
        EXPECT_EQ(nav->Speed(), c.speed) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
    // Waiting is done through the speed alone; the destination stays set, so the agent can go on
    // as soon as the actor has caught up.
    EXPECT_EQ(nav->Destination(), glm::vec3(0, 0, 50));

    Agent()->StopActorAgent(false);
    EXPECT_TRUE(nav->IsStopped());
    EXPECT_FALSE(Agent()->destination);
    Agent()->Update();
    EXPECT_TRUE(Agent()->agentStopped);
}

TEST_F(AgentsTest, TheFollowerSteersWithAUnitInputOutsideTheLeash) {
    hw.Step();
    follower->SetFollowing(true);
    struct Case {
        glm::vec3 at;
        glm::vec2 input;
    };
    // The input is the offset divided by its full length. (3, 0, 3) gives 1 / sqrt(2) on both
    // axes; (0, 4, 3) has length 5, so its flat part is 3 / 5 = 0.6. Closer than 0.3 units the
    // input is zero.
    const float k = 1.0f / std::sqrt(2.0f);
    for (Case c : std::vector<Case>{
             {{0, 0, 0.29f}, {0, 0}},
             {{0, 0, 0.3f}, {0, 1}},
             {{3, 0, 3}, {k, k}},
             // Height shortens the flat part of the input.
             {{0, 4, 3}, {0, 0.6f}},
         }) {
        PlaceAgent(c.at);
        // No frame runs between the rows, so the actor stays at the origin and the agent's
        // position is the whole offset.
        follower->Update();
        glm::vec2 in = hero.actor->MovementInput();
        EXPECT_NEAR(in.x, c.input.x, 1e-5f) << c.at.z;
        EXPECT_NEAR(in.y, c.input.y, 1e-5f) << c.at.z;
    }
    // The actor turns toward the agent.
    PlaceAgent(glm::vec3(5, 0, 0));
    follower->Update();
    EXPECT_NEAR(hero.actor->LookDirection().x, 1.0f, 1e-5f);
    // Stopping with the flag zeroes the input at once.
    Agent()->StopActorAgent(true);
    EXPECT_EQ(hero.actor->MovementInput(), glm::vec2(0.0f));
}

TEST_F(AgentsTest, ActorAndAgentTogetherReachADistantGoal) {
    hw.Step();
    engine::Object& goal = hw.GetWorld().CreateObject("Goal");
    goal.GetTransform().SetPosition(glm::vec3(6, 0, 8));
    Agent()->SetActorAgentDestination(&goal.GetTransform());
    follower->SetFollowing(true);
    float best = 1e9f;
    // 200 frames are 5 s, twice the 2.5 s the actor needs at its own speed.
    for (int i = 0; i < 200; ++i) {
        hw.Step();
        glm::vec3 p = hero.object->GetTransform().Position();
        best = std::min(best, glm::length(goal.GetTransform().Position() - p));
    }
    // The agent runs ahead only while the actor keeps up, so the actor gets
    // there by its own speed (4 units a second over 10 units).
    EXPECT_LT(best, 0.5f);
    // The agent never ran away from the actor.
    EXPECT_LE(Agent()->DistanceToActor(), Agent()->agentActiveDistance + 1.0f);
}

TEST_F(AgentsTest, TheAgentGoesWithItsActor) {
    hw.Step();
    engine::Ref<ActorAgent> agent(Agent());
    hero.actor->DestroyActor();
    hw.Step();
    EXPECT_FALSE(agent);
}

TEST_F(AgentsTest, TheSimpleEngineFollowsCastsAndLooksWhereItMoves) {
    AbilityBase& still = MakeAsset<AbilityBase>("Still");
    AbilityBase& mobile = MakeAsset<AbilityBase>("Mobile");
    mobile.subjectCanMove = true;
    SimpleActorEngine* engineComponent = nullptr;
    ActorAbilityCaster* caster = nullptr;
    {
        engine::AwakeBatch batch(&hw.GetWorld());
        caster = hero.object->AddComponent<ActorAbilityCaster>();
        caster->_owner = hero.actor;
        engineComponent = hero.object->AddComponent<SimpleActorEngine>();
        engineComponent->_owner = hero.actor;
        engineComponent->alwaysLookAtDirection = true;
    }
    hw.Step();
    ASSERT_EQ(engineComponent->abilityCasters.size(), 1u);
    engine::LogCapture quiet;  // the abilities have no animator effect
    // This ability leaves subjectCanMove at its default, so the cast blocks both moving and
    // turning until it ends; the one with the flag set lets the actor move during its cast.
    caster->CastAbility(&still);
    EXPECT_FALSE(engineComponent->UpdateMovement());
    EXPECT_FALSE(engineComponent->UpdateRotation());
    caster->EndAbilityCast(false);
    EXPECT_TRUE(engineComponent->UpdateMovement());
    caster->CastAbility(&mobile);
    EXPECT_TRUE(engineComponent->UpdateMovement());
    caster->EndAbilityCast(false);

    // The look direction takes the input as it is, x to x and y to z, without normalising it.
    hero.actor->SetMovementInput(glm::vec2(0.5f, -0.25f));
    hw.Step();
    EXPECT_EQ(hero.actor->LookDirection(), glm::vec3(0.5f, 0.0f, -0.25f));

    // Disabled, it no longer follows the casts.
    engineComponent->SetEnabled(false);
    caster->CastAbility(&still);
    EXPECT_TRUE(engineComponent->UpdateMovement());

    // Without an owner it says so.
    engine::LogCapture log;
    // The message comes while the component is being added, so the capture has to be open
    // beforehand and no frame is needed.
    engine::Object& loose = hw.GetWorld().CreateObject("Loose");
    loose.AddComponent<SimpleActorEngine>();
    EXPECT_TRUE(log.Contains("[SimpleActorEngine] No subject actor found on this engine"));
}

}  // namespace
}  // namespace toolkit_test
