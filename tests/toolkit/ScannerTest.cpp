// Scanners: who enters, who is in sight, sorting and cutting, refreshes, and
// the pieces a scanner of another collider kind builds on.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/core/Time.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Rigidbody.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/Utilities/GearUtilities.h"

using namespace Gearkit::Actors;
using Gearkit::Utilities::GearUtilities;

namespace toolkit_test {
namespace {

// Used both as a layer number and, shifted, as a mask: 1 << 8 sets bit 8, so a wall moved to layer
// 9 falls outside that mask.
constexpr int kWallLayer = 8;

// Plain pointers to things the world owns. A test that destroys one of them must not follow that
// pointer afterwards, though the others in the same struct may still be good.
struct Candidate {
    engine::Object* object = nullptr;
    Actor* actor = nullptr;
    Damageable* damageable = nullptr;
    engine::SphereCollider* collider = nullptr;
};

// Gives each scanner type the same scene: an owner at the origin and a child object carrying the
// scanner and its trigger sphere. Tests either move candidates and step the physics, or call
// ColliderEntered and ColliderExited themselves to control the exact order of contacts.
template <class S>
class ScannerFixture : public ToolkitTest {
protected:
    ScannerFixture() {
        owner = MakeCharacter("Owner", &data);
        engine::Object& eyes = hw.GetWorld().CreateObject("Eyes");
        eyes.GetTransform().SetParent(&owner.object->GetTransform(), false);
        // Held until the constructor ends, so the body, the trigger sphere and the scanner are
        // fully set up, sight origin included, before they wake. The parent is set earlier still,
        // because the scanner adopts its owner from there.
        engine::AwakeBatch batch(&hw.GetWorld());
        auto* body = eyes.AddComponent<engine::Rigidbody>();
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        auto* area = eyes.AddComponent<engine::SphereCollider>();
        area->SetIsTrigger(true);
        area->SetRadius(20.0f);
        scanner = eyes.AddComponent<S>();
        scanner->lineOfSightOrigin = &eyes.GetTransform();
    }
    // Builds a candidate that either scanner type accepts: it has an actor, and a living
    // damageable owned by that same actor. Tests then spoil one property at a time, such as the
    // alive flag or the owner.
    Candidate Make(const std::string& name, glm::vec3 at) {
        Candidate c;
        c.object = &this->hw.GetWorld().CreateObject(name);
        c.object->GetTransform().SetPosition(at);
        c.actor = c.object->AddComponent<Actor>();
        c.damageable = c.object->AddComponent<Damageable>();
        c.damageable->_owner = c.actor;
        c.damageable->SetIsAlive(true);
        c.collider = c.object->AddComponent<engine::SphereCollider>();
        c.collider->SetRadius(0.25f);
        return c;
    }
    // Returns the collider rather than the object, since both the transform and the layer can be
    // reached through it when a test moves the wall or changes its layer.
    engine::BoxCollider* Wall(glm::vec3 at, glm::vec3 size) {
        engine::Object& w = hw.GetWorld().CreateObject("Wall");
        w.SetLayer(kWallLayer);
        w.GetTransform().SetPosition(at);
        auto* box = w.AddComponent<engine::BoxCollider>();
        box->SetSize(size);
        return box;
    }
    // Keeps the order of the scanner's list, so comparisons against it check sorting as well as
    // membership.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto* t : scanner->NearObjects()) out.push_back(t->GetObject().Name());
        return out;
    }

    ActorData& data = MakeAsset<ActorData>("Data");
    Character owner;
    S* scanner = nullptr;
};

using ActorScannerTest = ScannerFixture<ActorScanner>;
using DamageableScannerTest = ScannerFixture<DamageableScanner>;

// Goes through real trigger contacts instead of calling the scanner by hand. The area has a radius
// of 20, so a candidate at 40 is outside and one at 5 is inside.
TEST_F(ActorScannerTest, CandidatesComeAndGoThroughTheTriggerButNotTheOwner) {
    owner.object->AddComponent<engine::SphereCollider>();  // inside the area too
    hw.Step();
    EXPECT_EQ(scanner->Owner(), owner.actor);  // adopted from the parent
    Candidate a = Make("A", glm::vec3(0, 0, 40));
    hw.Step();
    EXPECT_TRUE(Names().empty());
    a.object->GetTransform().SetPosition(glm::vec3(0, 0, 5));
    hw.Step(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    a.object->GetTransform().SetPosition(glm::vec3(0, 0, 40));
    hw.Step(2);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(scanner->ObjectColliders().empty());

    // Switching a candidate off ends its contact, so it leaves the list.
    a.object->GetTransform().SetPosition(glm::vec3(0, 0, 5));
    hw.Step(2);
    ASSERT_EQ(Names().size(), 1u);
    // No step follows before the check, so the exit has to take effect as part of the deactivation
    // itself.
    a.object->SetActive(false);
    EXPECT_TRUE(Names().empty());
}

// The only physics step comes before the candidates exist. After it, the list changes through the
// direct calls alone, which fixes the order of entry.
TEST_F(ActorScannerTest, SortingKeepsTiesInEntryOrderAndCutsToTheMaximum) {
    hw.Step();
    scanner->sortByDistance = true;
    std::vector<Candidate> ring;
    // All five points lie exactly 3 units from the origin, so the sort sees only ties and must
    // leave them as they entered.
    const glm::vec3 around[] = {{3, 0, 0}, {0, 0, -3}, {0, 3, 0}, {-3, 0, 0}, {0, 0, 3}};
    for (int i = 0; i < 5; ++i) {
        ring.push_back(Make("R" + std::to_string(i), around[i]));
        scanner->ColliderEntered(*ring.back().collider);
    }
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"R0", "R1", "R2", "R3", "R4"}));

    for (auto& c : ring) scanner->ColliderExited(*c.collider);
    EXPECT_TRUE(Names().empty());
    // The limit applies at a refresh, not at entry: three candidates are listed for a moment
    // although the maximum is 2. The refresh then orders the distances 9, 2, 5 as 2, 5, 9 and cuts
    // the last.
    scanner->SetMaxCount(2);
    Candidate far = Make("Far", glm::vec3(0, 0, 9));
    Candidate near = Make("Near", glm::vec3(0, 0, 2));
    Candidate mid = Make("Mid", glm::vec3(0, 0, 5));
    for (auto* c : {&far, &near, &mid}) scanner->ColliderEntered(*c->collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Far", "Near", "Mid"}));  // until the refresh
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Near", "Mid"}));
    EXPECT_EQ(scanner->ObjectColliders().size(), 3u);  // the far one is still tracked
    // An exit takes its candidate off the list at once but does not fill the free place. Far, cut
    // earlier but still tracked, returns only with the next refresh.
    scanner->ColliderExited(*near.collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mid"}));
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mid", "Far"}));

    // Without sorting the order is that of entry and nothing is cut.
    scanner->sortByDistance = false;
    scanner->SetMaxCount(1);
    scanner->ColliderEntered(*near.collider);
    scanner->UpdateObjects();
    // Mid and Far keep the places the last sorted refresh gave them, although Far's collider was
    // the first to enter. Near is appended after its new entry, and the maximum of 1 has no effect
    // while sorting is off.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mid", "Far", "Near"}));
}

// Sight is tested at two moments with different results: failing it at entry means the candidate
// is not tracked at all, while failing it at a refresh only takes it off the list and keeps its
// collider for later refreshes.
TEST_F(ActorScannerTest, SightDecidesAtEntryAndAtEveryRefresh) {
    hw.Step();
    scanner->lineOfSightLayers = 1 << kWallLayer;
    Candidate seen = Make("Seen", glm::vec3(0, 0, 6));
    Candidate hidden = Make("Hidden", glm::vec3(6, 0, 0));
    // The wall covers x from 2.5 to 3.5 and z from -1.5 to 1.5, so it cuts the line along x to
    // Hidden at 6 but leaves the line along z to Seen open.
    engine::BoxCollider* wall = Wall(glm::vec3(3, 1, 0), glm::vec3(1, 3, 3));
    scanner->ColliderEntered(*seen.collider);
    scanner->ColliderEntered(*hidden.collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Seen"}));
    EXPECT_EQ(scanner->ObjectColliders().size(), 1u);  // the hidden one is not remembered

    // A wall that moves in front hides it at the next refresh; it comes back
    // when the wall moves away, without a new contact.
    wall->GetTransform().SetPosition(glm::vec3(0, 1, 3));
    scanner->UpdateObjects();
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(scanner->ObjectColliders().size(), 1u);
    // Away from both lines, the one along z to Seen and the one along x to Hidden, so from here on
    // only the tracking decides who is listed.
    wall->GetTransform().SetPosition(glm::vec3(-5, 1, -5));
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Seen"}));

    // The one hidden at entry stays unlisted though sight is clear now...
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Seen"}));
    // ...until it enters again.
    scanner->ColliderExited(*hidden.collider);
    scanner->ColliderEntered(*hidden.collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Seen", "Hidden"}));

    // Walls on other layers never block, nor does anything with an empty mask.
    wall->GetObject().SetLayer(kWallLayer + 1);
    // The wall now stands in Seen's line again, covering z from 1.5 to 4.5, but on layer 9, whose
    // bit is not in the mask.
    wall->GetTransform().SetPosition(glm::vec3(0, 1, 3));
    scanner->UpdateObjects();
    EXPECT_EQ(Names().size(), 2u);
    wall->GetObject().SetLayer(kWallLayer);
    // The wall is back on its blocking layer and still in the way, so only the empty mask can
    // explain that both candidates stay listed.
    scanner->lineOfSightLayers = 0;
    scanner->UpdateObjects();
    EXPECT_EQ(Names().size(), 2u);
}

// Compares a whole refresh with a plain loop that casts one ray per candidate, over a random field
// of walls. However the refresh does its queries, it must give the same members in the same order.
TEST_F(ActorScannerTest, ARefreshGivesTheSameAnswersAsOneRayPerCandidate) {
    hw.Step();
    scanner->lineOfSightLayers = 1 << kWallLayer;
    // The fixed seed makes a run repeatable. The generator's numbers are set by the C++ standard,
    // but the distribution's are not, so another standard library may produce another layout.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-15.0f, 15.0f);
    // Wall centres lie between -1.5 and 1.5 in height and reach 1.5 up and down. Sight lines run
    // at height 1, so a wall centred below -0.5 stays under them and blocks nothing.
    for (int i = 0; i < 40; ++i)
        Wall(glm::vec3(pos(rng), pos(rng) * 0.1f, pos(rng)), glm::vec3(1.5f, 3, 0.5f));
    std::vector<Candidate> all;
    for (int i = 0; i < 200; ++i) {
        all.push_back(Make("C" + std::to_string(i), glm::vec3(pos(rng), 0, pos(rng))));
        // Enter while the walls are elsewhere, so every candidate is tracked.
    }
    // Remembers the walls' places while they are moved far away. The walls are all the same size,
    // so on the way back it does not matter which wall takes which place, only that the number of
    // walls is unchanged.
    std::vector<glm::vec3> where;
    for (engine::Object* o : hw.GetWorld().LiveObjects())
        if (o->Name() == "Wall") {
            where.push_back(o->GetTransform().Position());
            o->GetTransform().SetPosition(glm::vec3(1000, 1000, 1000));
        }
    // A contact made by hand does not depend on the trigger's size: a candidate near the corner
    // (15, 0, 15) is about 21.2 from the origin, beyond the radius of 20, and is tracked all the
    // same.
    for (auto& c : all) scanner->ColliderEntered(*c.collider);
    ASSERT_EQ(scanner->ObjectColliders().size(), all.size());
    size_t w = 0;
    for (engine::Object* o : hw.GetWorld().LiveObjects())
        if (o->Name() == "Wall") o->GetTransform().SetPosition(where[w++]);

    // No physics step has run since the walls came back, so the refresh has to work with their new
    // transforms and not with the places of the last step.
    scanner->UpdateObjects();
    std::vector<std::string> expected;
    // Both ends of a sight line are raised by 1. This has to match the scanner's own offset, or
    // the two sides would test different lines.
    glm::vec3 eye = scanner->GetTransform().Position() + glm::vec3(0, 1, 0);
    for (auto& c : all)
        if (!GearUtilities::IsLineObstructed(
                eye, c.object->GetTransform().Position() + glm::vec3(0, 1, 0), 1 << kWallLayer,
                hw.ActiveScene(), engine::QueryTriggerInteraction::Ignore))
            expected.push_back(c.object->Name());
    EXPECT_EQ(Names(), expected);
    // Together with the next check this demands more than 20 candidates in sight and more than 20
    // hidden. Otherwise a layout where nearly all rays agree could pass without testing much.
    EXPECT_GT(expected.size(), 20u);
    EXPECT_LT(expected.size(), all.size() - 20);
}

// Separates the two things a scanner holds. The listed candidate is read through a handle that
// goes empty as soon as its target is destroyed, while the record of the collider stays until a
// refresh clears it.
TEST_F(ActorScannerTest, WhatGoesIsDroppedAndTwiceIsOnce) {
    hw.Step();
    Candidate a = Make("A", glm::vec3(0, 0, 3));
    Candidate b = Make("B", glm::vec3(0, 0, 4));
    Candidate c = Make("C", glm::vec3(0, 0, 5));
    for (auto* x : {&a, &b, &c}) scanner->ColliderEntered(*x->collider);
    scanner->ColliderEntered(*a.collider);  // the same collider again
    auto* second = a.object->AddComponent<engine::SphereCollider>();
    scanner->ColliderEntered(*second);  // listed already through the first
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));

    engine::DestroyImmediate(*b.collider);                     // no exit reaches the scanner here
    engine::DestroyImmediate(*c.actor);                        // the candidate itself goes
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));  // handles read empty
    // B's actor still lives, but the collider it was tracked through is gone, so the refresh drops
    // it. A counts once, although it now has two colliders.
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(scanner->ObjectColliders().size(), 1u);
    engine::DestroyImmediate(*a.object);
    EXPECT_TRUE(Names().empty());
    scanner->UpdateObjects();
    EXPECT_TRUE(scanner->ObjectColliders().empty());
}

TEST_F(ActorScannerTest, RefreshesAtOnceOnEachPeriodAndOnEachPhysicsStep) {
    // Counts the refreshes of the physics steps apart from the periodic ones.
    struct Counting : ActorScanner {
        // The scanner calls this through the base class, so each refresh is counted once under its
        // cause. Those made outside FixedUpdate, including the one at enable, count as periodic.
        void UpdateObjects() override {
            ++(inStep ? stepped : periodic);
            ActorScanner::UpdateObjects();
        }
        void FixedUpdate() override {
            inStep = true;
            ActorScanner::FixedUpdate();
            inStep = false;
        }
        bool inStep = false;
        int periodic = 0, stepped = 0;
    };
    // Turns the fixed clock into a number of 0.02 s steps. Rounding matters because the division
    // may land just below a whole number, and plain truncation would then lose a step.
    auto steps = [this] { return int(std::lround(hw.GetWorld().GetTime().fixedTime / 0.02)); };
    engine::Object& o = hw.GetWorld().CreateObject("Counter");
    auto* s = o.AddComponent<Counting>();
    EXPECT_EQ(s->periodic, 1);  // at enable
    int first = steps();
    // A frame is 0.025 s here, so three frames stay under the 0.1 s period and the fourth reaches
    // it.
    hw.Step(3);  // 0.075 s
    EXPECT_EQ(s->periodic, 1);
    hw.Step();
    EXPECT_EQ(s->periodic, 2);
    hw.StepSeconds(0.1);
    EXPECT_EQ(s->periodic, 3);
    EXPECT_EQ(s->stepped, steps() - first);
    // About 0.2 s have passed, which is ten steps of 0.02 s. The bound of 8 leaves room for where
    // the fixed clock stood at the start.
    EXPECT_GE(s->stepped, 8);
    s->SetEnabled(false);  // neither kind while disabled
    hw.StepSeconds(0.5);
    EXPECT_EQ(s->periodic, 3);
    int stepped = s->stepped;
    // Enabling refreshes at once and outside a physics step, so only the periodic count goes up.
    s->SetEnabled(true);
    EXPECT_EQ(s->periodic, 4);
    EXPECT_EQ(s->stepped, stepped);
}

TEST_F(DamageableScannerTest, TheLivingAreListedAndStayListedWhenTheyDie) {
    hw.Step();
    Candidate living = Make("Living", glm::vec3(0, 0, 3));
    Candidate dead = Make("Dead", glm::vec3(0, 0, 4));
    dead.damageable->SetIsAlive(false);
    scanner->ColliderEntered(*living.collider);
    scanner->ColliderEntered(*dead.collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Living"}));
    living.damageable->SetIsAlive(false);
    scanner->UpdateObjects();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Living"}));  // validity is tested at entry

    scanner->aliveOnly = false;
    // Dead was refused at its first contact and so is not tracked. Changing aliveOnly does not
    // bring it in by itself; it takes a new entry.
    scanner->ColliderEntered(*dead.collider);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Living", "Dead"}));

    // The owner's own damageables are skipped, and two missing owners count as one.
    auto* mine = owner.object->AddComponent<Damageable>();
    mine->_owner = owner.actor;
    auto* mineCollider = owner.object->AddComponent<engine::SphereCollider>();
    scanner->ColliderEntered(*mineCollider);
    Candidate stray = Make("Stray", glm::vec3(0, 0, 6));
    stray.damageable->_owner = nullptr;
    scanner->ColliderEntered(*stray.collider);
    EXPECT_EQ(Names().size(), 3u);
    // Stray had no owner while the scanner had one, so the two differed and it was listed as the
    // third. Now both sides are null and compare equal, so Stray2 is skipped as if it were the
    // scanner's own.
    scanner->SetOwner(nullptr);
    Candidate stray2 = Make("Stray2", glm::vec3(0, 0, 7));
    stray2.damageable->_owner = nullptr;
    scanner->ColliderEntered(*stray2.collider);
    EXPECT_EQ(Names().size(), 3u);
}

// A scanner of another contact kind: fed by a component of its own, and
// dropping candidates at a refresh once they are switched off.
class Contact : public engine::Behaviour {};
// Shows the two points a derived scanner replaces: how a contact leads to its candidate, and when
// a refresh should forget a tracked one. Listing and tracking stay with the base class.
class ContactScanner : public ActorScanner {
protected:
    // The search goes up through the parents, so the contact may sit on a child of the actor's
    // object.
    Actor* CandidateOf(engine::Component& contact) override {
        return contact.GetObject().GetComponentInParent<Actor>();
    }
    // Asked at a refresh, so switching an actor off does not remove it until then. The contact
    // itself may already be destroyed, which is what contactAlive tells.
    bool IsTrackedObjectGone(Actor& actor, bool contactAlive) override {
        return !contactAlive || !actor.Enabled();
    }
};

TEST_F(ActorScannerTest, AnotherKindOfContactCanFeedAScanner) {
    auto* s = hw.GetWorld().CreateObject("Other").AddComponent<ContactScanner>();
    Candidate a = Make("A", glm::vec3(0, 0, 3));
    Candidate b = Make("B", glm::vec3(0, 0, 4));
    auto* contactA = a.object->AddComponent<Contact>();
    auto* contactB = b.object->AddComponent<Contact>();
    s->ColliderEntered(*contactA);
    s->ColliderEntered(*contactB);
    ASSERT_EQ(s->NearObjects().size(), 2u);
    b.actor->SetEnabled(false);
    s->UpdateObjects();
    ASSERT_EQ(s->NearObjects().size(), 1u);
    EXPECT_EQ(s->NearObjects()[0], a.actor);
    // The actor is still alive and enabled here, so the lost contact alone has to end the
    // tracking.
    engine::DestroyImmediate(*contactA);
    s->UpdateObjects();
    EXPECT_TRUE(s->NearObjects().empty());
    EXPECT_TRUE(s->ObjectColliders().empty());
}

TEST(GearUtilitiesTest, APointAlongADirectionWithAnOffset) {
    // The offset is added to the length and the direction is kept: (3, 0, 4) has length 5, and 5
    // more makes 10, giving (6, 0, 8). A zero or almost zero vector has no usable direction and is
    // not stretched to the offset.
    struct Case {
        glm::vec3 direction;
        float offset;
        glm::vec3 expected;
    } cases[] = {
        {{3, 0, 4}, 5, {6, 0, 8}},
        {{0, 2, 0}, -1, {0, 1, 0}},
        {{0, 0, 0}, 4, {0, 0, 0}},
        {{1e-6f, 0, 0}, 4, {1e-6f, 0, 0}},
    };
    for (const Case& c : cases) {
        glm::vec3 got = GearUtilities::GetPointFromDirectionWithOffset(c.direction, c.offset);
        EXPECT_NEAR(glm::distance(got, c.expected), 0.0f, 1e-6f);
    }
    EXPECT_EQ(GearUtilities::hits().size(), 100u);
}

}  // namespace
}  // namespace toolkit_test
