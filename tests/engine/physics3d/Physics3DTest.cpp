/*
 * Exercises 3D collision geometry first as plain functions and then through a simulated world. The
 * geometry tests walk tables of shape pairs and rays with hand-computed answers and need no world.
 * The world tests share a fixture that owns a headless world stepped at 0.02 s with a physics
 * system attached to it. They build objects, move them by transform, controller or force, and read
 * back queries, positions, velocities and contact messages. Queries see a moved collider at once,
 * whereas new contacts are expected only after the next step, so the order of moves, steps and log
 * reads matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Collision.h"
#include "engine/physics3d/ContactReceiver.h"
#include "engine/physics3d/Geometry3D.h"
#include "engine/physics3d/Physics.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/physics3d/Rigidbody.h"

using namespace engine;
namespace g3 = engine::geom3d;

namespace {

using Log = std::vector<std::string>;

// Sits on an object beside its collider and turns the contact callbacks into strings such as
// "TriggerEnter:Walker", naming the other object. Tests can then compare both the kind and the
// order of messages with a literal list. Collision stays are not recorded, so a resting body does
// not flood the log.
class ContactLog : public Behaviour, public ContactReceiver, public StayReceiver {
public:
    Log log;
    // Holds the first contact normal of each collision enter that came with contacts. Take()
    // leaves it alone, so it grows over the whole test.
    std::vector<glm::vec3> normals;
    void OnTriggerEnter(Collider& o) override { Rec("TriggerEnter", o); }
    void OnTriggerStay(Collider& o) override { Rec("TriggerStay", o); }
    void OnTriggerExit(Collider& o) override { Rec("TriggerExit", o); }
    void OnCollisionEnter(Collision& c) override {
        Rec("CollisionEnter", *c.Collider());
        if (c.ContactCount() > 0) normals.push_back(c.GetContact(0).normal);
    }
    void OnCollisionExit(Collision& c) override { Rec("CollisionExit", *c.Collider()); }
    void Rec(const char* kind, Collider& o) {
        log.push_back(std::string(kind) + ":" + o.GetObject().Name());
    }
    // Hands over the messages gathered since the last call and empties the log, so that each
    // expectation covers just the steps in between. The clear is needed because a moved-from
    // vector has no guaranteed content.
    Log Take() {
        Log out = std::move(log);
        log.clear();
        return out;
    }
};

// Takes half extents, not full sizes: half {1, 1, 1} is a cube with edges of 2. At 45 degrees its
// corner reaches 1.4142 along x, which the box cases rely on.
g3::Box RotatedBox(glm::vec3 c, glm::vec3 half, float degreesAboutZ) {
    return g3::Box{c, half,
                   glm::mat3_cast(glm::angleAxis(glm::radians(degreesAboutZ), glm::vec3(0, 0, 1)))};
}

TEST(Geometry3DTest, OverlapsAndPushOut) {
    struct Case {
        const char* name;
        g3::Shape a, b;
        bool overlap;
        // Points the way shape a has to move to get clear of b. With a at the origin and b at x =
        // 1.5 that is {-1, 0, 0}, so swapping a and b would flip the sign.
        glm::vec3 normal;  // checked when overlapping and non-zero
        float depth;
    };
    // Depths follow from the sizes. Two unit spheres 1.5 apart overlap by 1 + 1 - 1.5 = 0.5. The
    // corner sphere is 0.4 off on three axes, 0.693 in all, which exceeds its radius of 0.5
    // although its bounds overlap the box. The deep capsule leaves by the thin z side: half extent
    // 1 plus radius 0.2 gives 1.2. The turned box reaches 1.4142, so with the other's half extent
    // of 1 they touch up to 2.4142: 2.5 is apart and 2.3 overlaps by 0.1142.
    const Case cases[] = {
        {"spheres apart", g3::Sphere{{0, 0, 0}, 1}, g3::Sphere{{2.1f, 0, 0}, 1}, false, {}, 0},
        {"spheres overlap",
         g3::Sphere{{0, 0, 0}, 1},
         g3::Sphere{{1.5f, 0, 0}, 1},
         true,
         {-1, 0, 0},
         0.5f},
        {"sphere on box face",
         g3::Sphere{{0, 1.4f, 0}, 0.5f},
         g3::Box{{0, 0, 0}, {1, 1, 1}},
         true,
         {0, 1, 0},
         0.1f},
        {"sphere off box corner",
         g3::Sphere{{1.4f, 1.4f, 1.4f}, 0.5f},
         g3::Box{{0, 0, 0}, {1, 1, 1}},
         false,
         {},
         0},
        {"capsule into box",
         g3::Capsule{{0, 0, 0}, {0, 2, 0}, 0.5f},
         g3::Box{{0, -1, 0}, {2, 1, 2}},
         true,
         {0, 1, 0},
         0.5f},
        {"capsule deep in box",
         g3::Capsule{{0, -0.5f, 0}, {0, 0.5f, 0}, 0.2f},
         g3::Box{{0, 0, 0}, {5, 5, 1}},
         true,
         {0, 0, 1},
         1.2f},
        {"capsules crossing",
         g3::Capsule{{-1, 0, 0}, {1, 0, 0}, 0.3f},
         g3::Capsule{{0, -1, 0.5f}, {0, 1, 0.5f}, 0.3f},
         true,
         {0, 0, -1},
         0.1f},
        {"boxes rotated apart",
         RotatedBox({0, 0, 0}, {1, 1, 1}, 45),
         g3::Box{{2.5f, 0, 0}, {1, 1, 1}},
         false,
         {},
         0},
        {"boxes rotated touching",
         RotatedBox({0, 0, 0}, {1, 1, 1}, 45),
         g3::Box{{2.3f, 0, 0}, {1, 1, 1}},
         true,
         {-1, 0, 0},
         0.1142f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = g3::Penetrate(c.a, c.b);
        ASSERT_EQ(p.has_value(), c.overlap);
        // Asked with the shapes swapped, so that the yes-or-no answer is shown to be independent
        // of argument order and to agree with Penetrate.
        EXPECT_EQ(g3::Overlap(c.b, c.a), c.overlap);
        if (!p || c.normal == glm::vec3(0)) continue;
        EXPECT_NEAR(p->normal.x, c.normal.x, 1e-3);
        EXPECT_NEAR(p->normal.y, c.normal.y, 1e-3);
        EXPECT_NEAR(p->normal.z, c.normal.z, 1e-3);
        EXPECT_NEAR(p->depth, c.depth, 1e-3);
    }
}

TEST(Geometry3DTest, RaysAndClosestPoints) {
    struct Case {
        const char* name;
        g3::Shape s;
        glm::vec3 origin, dir;
        float expected;  // < 0: no hit
        glm::vec3 normal;
    };
    // The turned box has its near corner at 5 - 1.41421 on the axis. The ray runs 0.2 above the
    // axis, and on a 45 degree face that puts the hit 0.2 farther on, at about 3.786. The capsule
    // cap is met at the lower segment end 2 minus radius 0.5, so at 1.5.
    const Case cases[] = {
        {"sphere", g3::Sphere{{5, 0, 0}, 1}, {0, 0, 0}, {1, 0, 0}, 4, {-1, 0, 0}},
        {"sphere beyond reach", g3::Sphere{{50, 0, 0}, 1}, {0, 0, 0}, {1, 0, 0}, -1, {}},
        {"from inside", g3::Sphere{{0, 0, 0}, 1}, {0, 0, 0}, {1, 0, 0}, -1, {}},
        {"rotated box",
         RotatedBox({5, 0, 0}, {1, 1, 1}, 45),
         {0, 0.2f, 0},
         {1, 0, 0},
         5 - 1.41421f + 0.2f,
         {-0.7071f, 0.7071f, 0}},
        {"capsule side",
         g3::Capsule{{3, -1, 0}, {3, 1, 0}, 0.5f},
         {0, 0.5f, 0},
         {1, 0, 0},
         2.5f,
         {-1, 0, 0}},
        {"capsule cap",
         g3::Capsule{{0, 2, 0}, {0, 4, 0}, 0.5f},
         {0, 0, 0},
         {0, 1, 0},
         1.5f,
         {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reach of 20 is what makes the sphere at x = 50 a miss, as its surface starts at 49.
        // A ray that starts inside a shape reports no hit either.
        auto h = g3::Raycast(c.s, c.origin, c.dir, 20);
        ASSERT_EQ(h.has_value(), c.expected >= 0);
        if (!h) continue;
        EXPECT_NEAR(h->distance, c.expected, 1e-3);
        // The dot product nears 1 when two unit vectors agree, so one check covers the three
        // components.
        EXPECT_NEAR(glm::dot(h->normal, c.normal), 1.0f, 1e-3);
    }
    g3::Shape box = RotatedBox({0, 0, 0}, {1, 1, 1}, 0);
    EXPECT_EQ(g3::ClosestPoint(box, {3, 0.5f, 0}), glm::vec3(1, 0.5f, 0));
    EXPECT_EQ(g3::ClosestPoint(box, {0.5f, 0.5f, 0}), glm::vec3(0.5f, 0.5f, 0));  // inside
    // The point lies beyond the segment's upper end at y = 2, so the answer is on the round cap: 2
    // + radius 1 = 3.
    glm::vec3 onCapsule = g3::ClosestPoint(g3::Capsule{{0, 0, 0}, {0, 2, 0}, 1}, {0, 5, 0});
    EXPECT_NEAR(onCapsule.y, 3.0f, 1e-5);
}

// Gravity and the trigger policy are static settings that outlive a test, so they are set to the
// same values before and after each one. A test may change them without restoring them itself.
class Physics3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics::SetGravity({0, -9.81f, 0});
        Physics::SetQueriesHitTriggers(true);
        // The expected speeds below are worked out from this step length, so changing it breaks
        // them.
        hw.GetClock().SetStep(0.02);
    }
    // Places the object and sets its layer before adding the component, so the component comes to
    // life at its final position. The returned reference belongs to the object, which the world
    // created.
    template <class C>
    C& Make(const std::string& name, glm::vec3 at, int layer = 0) {
        Object& o = CreateObject(name);
        o.SetLayer(layer);
        o.GetTransform().SetPosition(at);
        return *o.AddComponent<C>();
    }
    // The box is 1 high and centred at y = -0.5, which puts the walking surface exactly at y = 0.
    BoxCollider& Floor() {
        auto& f = Make<BoxCollider>("Floor", {0, -0.5f, 0});
        f.SetSize({20, 1, 20});
        return f;
    }
    void TearDown() override {
        Physics::SetGravity({0, -9.81f, 0});
        Physics::SetQueriesHitTriggers(true);
    }
    // Must stay declared before the physics system: that one is built from this world and, as
    // members die in reverse order, is gone before the world is.
    HeadlessWorld hw;
    PhysicsWorld3D physics{hw.GetWorld()};
};

TEST_F(Physics3DTest, OverlapSphereWithMasksAndTriggers) {
    Make<SphereCollider>("Near", {1, 0, 0}, 3);
    auto& zone = Make<BoxCollider>("Zone", {0, 1, 0}, 4);
    zone.SetIsTrigger(true);
    Make<CapsuleCollider>("Far", {10, 0, 0}, 3);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1).size(), 2u);
    // The mask has one bit per layer, so 1 << 3 keeps "Near" on layer 3 and drops the zone on
    // layer 4.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, 1 << 3).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1, -1, QueryTriggerInteraction::Ignore).size() ==
                1u);
    // The static setting decides for queries that name no trigger mode. The explicit Collide
    // further down overrides it and finds the zone again.
    Physics::SetQueriesHitTriggers(false);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1).size(), 1u);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, -1, QueryTriggerInteraction::Collide).size(),
              2u);
    // Colliders follow their transform at once, and leave when disabled.
    zone.GetTransform().SetPosition({0, 9, 0});
    EXPECT_EQ(Physics::OverlapSphere({0, 9, 0}, 0.1f, -1, QueryTriggerInteraction::Collide).size(),
              1u);
    zone.SetEnabled(false);
    EXPECT_TRUE(
        Physics::OverlapSphere({0, 9, 0}, 0.1f, -1, QueryTriggerInteraction::Collide).empty());
}

TEST_F(Physics3DTest, RaysAndLinesWithTriggerHandling) {
    auto& wall = Make<BoxCollider>("Wall", {5, 0, 0});
    auto& glass = Make<BoxCollider>("Glass", {3, 0, 0});
    glass.SetIsTrigger(true);
    Make<SphereCollider>("Hidden", {4, 0, 0}, 2);  // "Ignore Raycast"
    RaycastHit hit;
    // The direction is deliberately not of unit length. A distance of 2.5, the glass face at 3 -
    // 0.5, shows that distances are in world units and not in multiples of the direction.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {2, 0, 0}, &hit));
    EXPECT_EQ(hit.collider, &glass);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, &hit, 100, Physics::DefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-4);
    // The wall's face is at 4.5, so a line ending at 4.4 falls short and one ending at 4.6 crosses
    // it.
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {4.4f, 0, 0}, nullptr, Physics::DefaultRaycastLayers,
                                   QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {4.6f, 0, 0}, nullptr, Physics::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore));
    std::array<RaycastHit, 2> buffer;
    // Three colliders lie on this ray once layer 2 is included, but the buffer holds two, and the
    // count returned is what was stored. Slot 1 holding "Hidden" at x = 4 means the farther wall
    // was the one left out.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {1, 0, 0}, buffer, 100, Physics::AllLayers), 2);
    EXPECT_EQ(buffer[1].collider->GetObject().Name(), "Hidden");
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {1, 0, 0}, 100, Physics::AllLayers).size(), 3u);
    PhysicsScene scene = PhysicsScene::Of(wall.GetObject().GetScene() ? *wall.GetObject().GetScene()
                                                                      : hw.ActiveScene());
    EXPECT_TRUE(scene.IsValid());
    EXPECT_TRUE(scene.Raycast({0, 0, 0}, {1, 0, 0}));
}

TEST_F(Physics3DTest, CharacterControllerStopsAtABoxAndSlides) {
    Floor();
    // Spans x from 2.5 to 3.5 and y from 0 to 2 once resized, and reaches 5 units to either side
    // in z, so the slide below does not run past its end.
    auto& wall = Make<BoxCollider>("Wall", {3, 1, 0});
    wall.SetSize({1, 2, 10});
    auto& cc = Make<CharacterController>("Walker", {0, 1, 0});
    cc.SetRadius(0.5f);
    cc.SetHeight(2);
    hw.Step();

    CollisionFlags f = cc.Move({5, 0, 0});
    EXPECT_TRUE(Any(f & CollisionFlags::Sides));
    EXPECT_NEAR(cc.GetTransform().Position().x, 2.0f, 2e-3);  // wall face 2.5 minus radius
    EXPECT_NEAR(cc.GetTransform().Position().y, 1.0f, 1e-4);  // the floor held it
    // Velocity comes from the distance really covered: 2 units in 0.02 s is 100, where the
    // requested 5 units would have given 250.
    EXPECT_NEAR(cc.Velocity().x, 2.0f / 0.02f, 0.2f);

    // Into the wall at an angle: the motion along it is kept.
    cc.Move({1, 0, 2});
    EXPECT_NEAR(cc.GetTransform().Position().x, 2.0f, 2e-3);
    // The 2 units along the wall arrive in full while x stays put.
    EXPECT_NEAR(cc.GetTransform().Position().z, 2.0f, 1e-3);

    // Falling onto the floor under SimpleMove, then grounded.
    cc.GetTransform().SetPosition({0, 1.3f, 0});
    bool grounded = false;
    // Falling 0.3 units at 9.81 takes about 0.25 s, or some 13 steps. The limit of 20 leaves slack
    // and still ends the loop if the controller never lands.
    for (int i = 0; i < 20 && !grounded; ++i) {
        hw.Step();
        // SimpleMove takes a speed, not a distance, and adds gravity itself. The upward 5 is
        // ignored, otherwise the walker would climb and never be grounded.
        grounded = cc.SimpleMove({1, 5, 0});
    }
    EXPECT_TRUE(grounded);
    EXPECT_NEAR(cc.GetTransform().Position().y, 1.0f, 1e-2);
    EXPECT_GT(cc.GetTransform().Position().x, 0.0f);
    EXPECT_NEAR(cc.Velocity().x, 1.0f, 1e-3);

    cc.SetEnabled(false);  // a disabled controller stays put
    glm::vec3 before = cc.GetTransform().Position();
    EXPECT_EQ(cc.Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(cc.GetTransform().Position(), before);
}

TEST_F(Physics3DTest, TriggerEnterStayExitForControllerAndBody) {
    auto& zone = Make<BoxCollider>("Zone", {0, 0, 0});
    zone.SetSize({2, 2, 2});
    zone.SetIsTrigger(true);
    auto& zoneLog = *zone.GetObject().AddComponent<ContactLog>();
    auto& cc = Make<CharacterController>("Walker", {-5, 0, 0});
    auto& ccLog = *cc.GetObject().AddComponent<ContactLog>();
    hw.Step();
    EXPECT_TRUE(zoneLog.Take().empty());
    // The walker goes from x = -5 to the middle of the zone, which spans -1 to 1. The messages are
    // read after the next step.
    cc.Move({5, 0, 0});  // triggers do not stop it
    EXPECT_NEAR(cc.GetTransform().Position().x, 0.0f, 1e-4);
    hw.Step();
    // Both sides hear of the contact, and each message names the other object.
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Walker"}));
    EXPECT_EQ(ccLog.Take(), (Log{"TriggerEnter:Zone"}));
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerStay:Walker"}));
    EXPECT_EQ(ccLog.Take(), (Log{"TriggerStay:Zone"}));
    cc.Move({5, 0, 0});
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:Walker"}));
    EXPECT_EQ(ccLog.Take(), (Log{"TriggerExit:Zone"}));

    // A kinematic body entering; switching its object off ends the contact at once.
    auto& ball = Make<SphereCollider>("Ball", {0, 0, 0});
    // The body is what makes the ball count as a mover. It is created inside the zone, so the
    // first step already reports an enter. The walker is at x = 5 by now and stays out of the log.
    ball.GetObject().AddComponent<Rigidbody>()->SetIsKinematic(true);
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Ball"}));
    ball.GetObject().SetActive(false);
    // Read without a step in between: the exit is delivered while the object is being switched
    // off.
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:Ball"}));
    ball.GetObject().SetActive(true);
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Ball"}));
    // Two static colliders never report.
    Make<SphereCollider>("Rock", {0, 0, 0});
    // The rock has no Rigidbody and neither has the zone, so their overlap yields nothing and just
    // the ball's stay appears.
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerStay:Ball"}));
}

TEST_F(Physics3DTest, RigidbodyFallsLandsAndTakesForces) {
    Floor();
    auto& ball = Make<SphereCollider>("Ball", {0, 2, 0});
    auto& rb = *ball.GetObject().AddComponent<Rigidbody>();
    auto& log = *ball.GetObject().AddComponent<ContactLog>();
    // 60 steps are 1.2 s. The ball's underside drops 1.5 units in about 0.55 s, which leaves time
    // to settle with its centre one radius, 0.5, above the floor.
    for (int i = 0; i < 60; ++i) hw.Step();
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02);
    EXPECT_NEAR(rb.Velocity().y, 0.0f, 0.25f);
    Log l = log.Take();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "CollisionEnter:Floor");
    // A single normal means one enter for the whole landing, with no repeated enters while the
    // ball rests. It points up, from the floor toward the object that receives the message.
    ASSERT_EQ(log.normals.size(), 1u);
    EXPECT_NEAR(log.normals[0].y, 1.0f, 1e-3);

    // Without gravity, and with the velocity zeroed, the speeds below come from the applied forces
    // alone.
    rb.SetUseGravity(false);
    rb.SetVelocity({0, 0, 0});
    rb.SetMass(2);
    // An impulse is divided by mass and acts at once: 4 / 2 = 2. The velocity change after it
    // ignores mass and adds its 1 in full, giving 3.
    rb.AddForce({4, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb.Velocity().x, 2.0f, 1e-5);
    rb.AddForce({1, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb.Velocity().x, 3.0f, 1e-5);
    rb.SetVelocity({0, 0, 0});
    rb.AddForce({0, 0, 100});  // 100 N on 2 kg over 0.02 s
    hw.Step();
    EXPECT_NEAR(rb.Velocity().z, 1.0f, 1e-4);
    rb.SetIsKinematic(true);
    // On a moving body this impulse would add 100 / 2 = 50. A kinematic one ignores it and keeps
    // the velocity it had.
    rb.AddForce({0, 0, 100}, ForceMode::Impulse);
    EXPECT_NEAR(rb.Velocity().z, 1.0f, 1e-4);
}

TEST_F(Physics3DTest, TypesAreRegisteredForSceneData) {
    // Both registrations have to run before the lookups, since the registry finds types by the
    // names they add.
    RegisterEngineTypes();
    RegisterPhysics3DTypes();
    auto& reg = rt::TypeRegistry::Instance();
    for (const char* name :
         {"Engine.SphereCollider", "Engine.BoxCollider", "Engine.CapsuleCollider",
          "Engine.CharacterController", "Engine.Rigidbody"}) {
        std::string error;
        EXPECT_TRUE(reg.Create<Component>(name, &error)) << name << ": " << error;
    }
    // The controller has to count as a collider, as contact messages and query results hand it out
    // as one.
    EXPECT_TRUE(reg.Find("Engine.CharacterController")->IsAssignableTo(*reg.Of<Collider>()));
    EXPECT_TRUE(reg.Of<Collider>()->FindField("isTrigger"));
    EXPECT_TRUE(reg.Find("Engine.Rigidbody")->FindField("isKinematic"));
}

}  // namespace
