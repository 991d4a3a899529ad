/*
 * Exercises the 2D physics module end to end in a headless world: contact callbacks, layer
 * filtering, settings, forces, queries, shapes, type registration and component lifetimes. A
 * fixture owns the world and its physics, and helpers place colliders, bodies and recording
 * listeners in it. A typical test arranges objects, steps the world a known number of frames, then
 * drains a listener's log and compares it with the expected callbacks. Since a drain empties the
 * log, the order of steps and drains is part of what a test asserts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// Records contact callbacks as "<Kind>:<other object>".
class ContactLog : public Behaviour, public ContactReceiver2D, public StayReceiver2D {
public:
    // Callbacks received since the last Take, in delivery order.
    Log log;
    // Take leaves these alone, so a test can drain the log and still inspect the contact data.
    // They are copies because a callback is only handed a reference.
    std::vector<Collision2D> collisions;  // copies of the enter records
    // Optional hook for trigger enters. It runs after the enter is logged, so an exit caused by
    // the hook lands behind its enter in the log.
    std::function<void(Collider2D&)> onEnter;
    void OnTriggerEnter2D(Collider2D& o) override {
        Rec("TriggerEnter", o);
        if (onEnter) onEnter(o);
    }
    void OnTriggerStay2D(Collider2D& o) override { Rec("TriggerStay", o); }
    void OnTriggerExit2D(Collider2D& o) override { Rec("TriggerExit", o); }
    void OnCollisionEnter2D(Collision2D& c) override {
        Rec("CollisionEnter", *c.Collider());
        collisions.push_back(c);
    }
    void OnCollisionStay2D(Collision2D& c) override { Rec("CollisionStay", *c.Collider()); }
    void OnCollisionExit2D(Collision2D& c) override { Rec("CollisionExit", *c.Collider()); }
    // Stores the name as text rather than a pointer, so an entry stays readable after the other
    // object has been destroyed.
    void Rec(const char* kind, Collider2D& o) {
        log.push_back(std::string(kind) + ":" + o.GetObject().Name());
    }
    // Returns the log and leaves it empty, so successive calls cover separate stretches of steps.
    // The clear is needed because a moved-from vector has no guaranteed contents.
    Log Take() {
        Log out = std::move(log);
        log.clear();
        return out;
    }
};

// Shared setup for the tests below. Gravity is zero unless a test sets it, so a body moves just
// when the test moves it or something pushes it, and positions can be worked out by hand.
class Physics2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics2D::ResetSettings();
        Physics2D::SetGravity({0, 0});
        hw.GetClock().SetStep(0.02);  // one frame = one physics step
    }
    // Runs before the fixture's members are destroyed, so the reset happens while the world and
    // its physics still exist.
    void TearDown() override { Physics2D::ResetSettings(); }

    // Creates an object with one collider, a circle unless another type is given. The object goes
    // into whichever world is current, which matters in tests that open a second one. Default
    // circles have radius 0.5, so two of them touch when their centres are less than 1 apart.
    // Without a later Body call the collider is static.
    template <class C = CircleCollider2D>
    C& Make(const std::string& name, glm::vec2 at, bool trigger = false, int layer = 0) {
        Object& o = CreateObject(name);
        o.SetLayer(layer);
        o.GetTransform().SetPosition({at.x, at.y, 0});
        C* c = o.AddComponent<C>();
        c->SetIsTrigger(trigger);
        return *c;
    }
    // Adds a new listener on each call; a second call for the same object gives it two independent
    // logs.
    ContactLog& LogOn(Component& c) { return *c.GetObject().AddComponent<ContactLog>(); }
    // Gives the collider's object a body, which turns the collider from static into a moving one.
    Rigidbody2D& Body(Component& c, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
        auto* rb = c.GetObject().AddComponent<Rigidbody2D>();
        rb->SetBodyType(type);
        return *rb;
    }
    // Writes the transform, not the body. The physics picks the new place up in the next step, so
    // contacts do not change until then.
    void MoveTo(Component& c, glm::vec2 p) { c.GetTransform().SetPosition({p.x, p.y, 0}); }

    // Declared before the physics that is built on its world: members are destroyed in reverse
    // order, so the physics goes first while the world is still there.
    HeadlessWorld hw;
    PhysicsWorld2D physics{hw.GetWorld()};
};

// Follows one pair through its whole life. Centres 5 apart are out of reach of two 0.5 circles,
// while 0.5 apart overlaps, so each move flips the state at the next step.
TEST_F(Physics2DTest, TriggerEnterStayExitAgainstAKinematicBody) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& mover = Make("Mover", {-5, 0});
    Body(mover, RigidbodyType2D::Kinematic);
    auto& zoneLog = LogOn(zone);
    auto& moverLog = LogOn(mover);

    hw.Step();
    EXPECT_TRUE(zoneLog.Take().empty());
    MoveTo(mover, {0.5f, 0});
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Mover"}));
    EXPECT_EQ(moverLog.Take(), (Log{"TriggerEnter:Zone"}));
    // The step that begins a contact reports an enter and no stay; two further steps then give
    // exactly two stays per side.
    hw.Step(2);
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerStay:Mover", "TriggerStay:Mover"}));
    EXPECT_EQ(moverLog.Take(), (Log{"TriggerStay:Zone", "TriggerStay:Zone"}));
    MoveTo(mover, {5, 0});
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:Mover"}));
    EXPECT_EQ(moverLog.Take(), (Log{"TriggerExit:Zone"}));
    // An exit is reported once, and separated pairs stay silent afterwards.
    hw.Step();
    EXPECT_TRUE(zoneLog.Take().empty());

    // A static trigger that rides nothing still follows its transform.
    MoveTo(zone, {5, 0.5f});
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Mover"}));
}

// The circles overlap at 0.2 apart and one is a trigger, yet no contact is made because neither
// object has a body.
TEST_F(Physics2DTest, TwoStaticCollidersNeverTouch) {
    auto& a = Make("A", {0, 0}, true);
    Make("B", {0.2f, 0});
    auto& log = LogOn(a);
    hw.Step(2);
    EXPECT_TRUE(log.Take().empty());
}

// Runs the four combinations of layer rule and trigger flag on the same overlapping pair. The
// trigger flag selects the kind of callback, and the layer rule decides whether there is one.
TEST_F(Physics2DTest, LayerMatrixFiltersTriggersAndCollisions) {
    struct Case {
        bool collide;
        bool trigger;
        Log expected;
    };
    for (const Case& tc : {Case{true, false, {"CollisionEnter:B"}}, Case{false, false, {}},
                           Case{true, true, {"TriggerEnter:B"}}, Case{false, true, {}}}) {
        SCOPED_TRACE(std::string(tc.collide ? "collide" : "ignore") +
                     (tc.trigger ? " trigger" : ""));
        Physics2D::SetLayerCollision(8, 9, tc.collide);
        // Asked with the layers swapped, because the matrix must be symmetric.
        EXPECT_EQ(Physics2D::GetIgnoreLayerCollision(9, 8), !tc.collide);
        auto& a = Make("A", {0, 0}, tc.trigger, 8);
        auto& b = Make("B", {0.5f, 0}, false, 9);
        Body(a);
        Body(b);
        auto& log = LogOn(a);
        hw.Step();
        EXPECT_EQ(log.Take(), tc.expected);
        // Both objects go before the next case; left in place, they would overlap the next pair
        // and add entries to its log.
        DestroyImmediate(a.GetObject());
        DestroyImmediate(b.GetObject());
    }
}

// Neither object moves in this test, so the exit and the second enter come from the layer rules
// alone.
TEST_F(Physics2DTest, MatrixChangeWhileTouchingEndsTheContact) {
    auto& a = Make("A", {0, 0}, true, 3);
    auto& b = Make("B", {0.5f, 0}, false, 4);
    Body(b, RigidbodyType2D::Kinematic);
    auto& log = LogOn(a);
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerEnter:B"}));
    Physics2D::IgnoreLayerCollision(3, 4);
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerExit:B"}));
    // Moving the object to a layer that collides brings it back.
    b.GetObject().SetLayer(5);
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerEnter:B"}));
}

// A second world (a window beside a headless run, a test run twice) starts
// from the project's settings and leaves the first world's alone.
TEST_F(Physics2DTest, EachWorldKeepsItsOwnMatrixAndGravity) {
    // Changes the first world's settings before the second world exists, so any leak into the new
    // one would show.
    Physics2D::IgnoreLayerCollision(8, 9);
    Physics2D::SetGravity({0, -2});
    {
        HeadlessWorld other;
        PhysicsWorld2D otherPhysics{other.GetWorld()};
        EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(8, 9));
        EXPECT_NE(Physics2D::Gravity(), glm::vec2(0, -2));
        auto& a = Make("A", {0, 0}, true, 8);
        auto& b = Make("B", {0.5f, 0}, false, 9);
        // Creating the second world made it the current one. Without that, the objects below would
        // land in the fixture's world and stepping the other would prove nothing.
        ASSERT_EQ(&a.GetObject().GetWorld(), &other.GetWorld());
        Body(b, RigidbodyType2D::Kinematic);
        auto& log = LogOn(a);
        other.Step();
        EXPECT_EQ(log.Take(), (Log{"TriggerEnter:B"}));
        // Writes the opposite rule into the second world; the first world's must still read as
        // ignored after the block.
        Physics2D::SetLayerCollision(8, 9, true);
    }
    // With the second world gone, the static calls reach the first world's settings again,
    // unchanged.
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(8, 9));
    EXPECT_EQ(Physics2D::Gravity(), glm::vec2(0, -2));
    auto& a = Make("A", {0, 0}, true, 8);
    auto& b = Make("B", {0.5f, 0}, false, 9);
    Body(b, RigidbodyType2D::Kinematic);
    auto& log = LogOn(a);
    // Same overlap and layers as in the block above, but this world ignores the pair, so nothing
    // is reported.
    hw.Step();
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(Physics2DTest, SettingsFileSetsGravityAndMatrix) {
    auto dir = std::filesystem::temp_directory_path() / "wk_physics2d_settings";
    std::filesystem::create_directories(dir);
    auto file = dir / "physics2d.yaml";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is loaded.
    std::ofstream(file) << "gravity: [0, -3]\nignoreLayerCollisions:\n  - [8, 9]\n  - [10, 10]\n";
    ASSERT_TRUE(Physics2D::LoadSettings(file));
    EXPECT_EQ(Physics2D::Gravity(), glm::vec2(0, -3));
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(9, 8));
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(10, 10));
    // Layers 8 and 10 each appear in the list, but not together. Entries are pairs, not a set of
    // layers to ignore among themselves.
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(8, 10));
    // The mask holds one bit per layer that may be hit, so ignoring 8 with 9 leaves bit 9 clear in
    // layer 8's mask.
    EXPECT_EQ(Physics2D::GetLayerCollisionMask(8) & (1 << 9), 0);

    // A bad file is reported and changes nothing.
    std::ofstream(file) << "ignoreLayerCollisions:\n  - [8, 40]\n";
    LogCapture capture;
    std::string error;
    EXPECT_FALSE(Physics2D::LoadSettings(file, &error));
    // Layer 40 is out of range, and the message has to name the range that is allowed.
    EXPECT_NE(error.find("0..31"), std::string::npos);
    // The rule from the first file survives the failed load.
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(9, 8));
    std::filesystem::remove_all(dir);
}

TEST_F(Physics2DTest, DisablingEndsContactsWithExits) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& zoneLog = LogOn(zone);
    auto& a = Make("A", {0.5f, 0});
    auto& b = Make("B", {-0.5f, 0});
    auto& c = Make("C", {0, 0.5f});
    for (auto* x : {&a, &b, &c}) Body(*x, RigidbodyType2D::Kinematic);
    auto& aLog = LogOn(a);
    auto& bLog = LogOn(b);
    hw.Step();
    // Drops the enters from the first step so that the checks below see nothing but exits. No step
    // runs between the next two changes and their checks: those exits are delivered inside the
    // calls themselves.
    zoneLog.Take();
    aLog.Take();
    bLog.Take();

    // The collider alone: both sides hear the exit at once.
    a.SetEnabled(false);
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:A"}));
    EXPECT_EQ(aLog.Take(), (Log{"TriggerExit:Zone"}));
    // The object: the switched-off side hears nothing.
    b.GetObject().SetActive(false);
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:B"}));
    EXPECT_TRUE(bLog.Take().empty());
    // Destroying: the exit comes with the destroy at the end of the frame.
    Destroy(c.GetObject());
    // The destroy is deferred, so C still takes part in this step and gives a stay before its
    // exit.
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerStay:C", "TriggerExit:C"}));
    // A, B and C have each left the zone by a different route, and none may leave a pair behind.
    EXPECT_EQ(physics.TouchingPairCount(), 0u);
    hw.Step();
    EXPECT_TRUE(zoneLog.Take().empty());
}

// Switching an object off must end its contacts and drop its motion, so that a reused object does
// not carry over state from its previous use.
TEST_F(Physics2DTest, PooledObjectSwitchedOffAndOnStartsClean) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& zoneLog = LogOn(zone);
    auto& enemy = Make("Enemy", {0.5f, 0});
    auto& rb = Body(enemy);
    auto& enemyLog = LogOn(enemy);
    rb.SetVelocity({0, 0});
    hw.Step();
    EXPECT_EQ(enemyLog.Take(), (Log{"TriggerEnter:Zone"}));
    zoneLog.Take();

    Object& o = enemy.GetObject();
    o.SetActive(false);
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:Enemy"}));
    // Steps pass while the object is off; neither side may gather callbacks from them.
    hw.Step(2);
    rb.SetVelocity({7, 0});  // no body while off: ignored
    o.SetActive(true);
    EXPECT_EQ(rb.Velocity(), glm::vec2(0, 0));
    // Switching on reports nothing by itself. The overlap is found again in the next step and
    // counts as a new enter.
    EXPECT_TRUE(enemyLog.Take().empty());
    hw.Step();
    EXPECT_EQ(enemyLog.Take(), (Log{"TriggerEnter:Zone"}));
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Enemy"}));

    // Off and on within one frame still reads as leaving and coming back.
    o.SetActive(false);
    o.SetActive(true);
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerExit:Enemy"}));
    hw.Step();
    EXPECT_EQ(zoneLog.Take(), (Log{"TriggerEnter:Enemy"}));
}

// Callbacks run while a batch of contacts is being delivered, so a handler can remove the very
// objects that batch refers to. Enters and exits must stay paired even then.
TEST_F(Physics2DTest, HandlersMayDestroyOrDisableWhileContactsAreDelivered) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& zoneLog = LogOn(zone);
    std::vector<Object*> movers;
    for (const char* name : {"A", "B", "C"}) {
        auto& m = Make(name, {0.2f, 0});
        Body(m, RigidbodyType2D::Kinematic);
        LogOn(m);
        movers.push_back(&m.GetObject());
    }
    // The zone destroys whatever enters: each enter is followed by its exit.
    zoneLog.onEnter = [](Collider2D& o) { DestroyImmediate(o.GetObject()); };
    hw.Step();
    Log got = zoneLog.Take();
    // Three movers, each with one enter and one exit. The order of the movers is left open, and
    // the loop below matches every exit to the name in the enter just before it.
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < got.size(); i += 2)
        EXPECT_EQ(got[i + 1], "TriggerExit:" + got[i].substr(got[i].find(':') + 1));
    EXPECT_EQ(physics.TouchingPairCount(), 0u);

    // The zone switching itself off at its first enter: the enters not yet
    // delivered are dropped, and get no exit either.
    for (const char* name : {"D", "E"}) Body(Make(name, {0.2f, 0}), RigidbodyType2D::Kinematic);
    zoneLog.onEnter = [&zone](Collider2D&) { zone.SetEnabled(false); };
    hw.Step();
    got = zoneLog.Take();
    // D and E both overlap the zone, but the first enter disables it. One enter and its exit
    // remain, and the other mover is never mentioned.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "TriggerExit:" + got[0].substr(got[0].find(':') + 1));
    hw.Step();
    EXPECT_TRUE(zoneLog.Take().empty());
}

// Changes a collider's properties while it is in use. Each change must show in the next step
// without the collider being rebuilt by the test.
TEST_F(Physics2DTest, RunTimeRadiusTriggerFlagAndPairIgnore) {
    auto& magnet = Make("Magnet", {0, 0}, true);
    // Reach is the sum of the radii: 0.2 + 0.5 = 0.7 falls short of the pickup 2 away, while a
    // radius of 3 gives 3.5 and covers it.
    magnet.SetRadius(0.2f);
    auto& pickup = Make("Pickup", {2, 0});
    Body(pickup, RigidbodyType2D::Kinematic);
    auto& log = LogOn(magnet);
    hw.Step();
    EXPECT_TRUE(log.Take().empty());
    magnet.SetRadius(3);
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerEnter:Pickup"}));

    Physics2D::IgnoreCollision(magnet, pickup);
    // Asked in the opposite order from the call above, since an ignored pair has no direction.
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(pickup, magnet));
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerExit:Pickup"}));
    Physics2D::IgnoreCollision(magnet, pickup, false);
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerEnter:Pickup"}));

    // Turning the magnet solid swaps the trigger contact for a collision one.
    Body(magnet, RigidbodyType2D::Dynamic);
    pickup.SetIsTrigger(false);
    magnet.SetIsTrigger(false);
    // Both changes arrive in one step: the trigger contact ends first, then the collision contact
    // begins.
    hw.Step();
    EXPECT_EQ(log.Take(), (Log{"TriggerExit:Pickup", "CollisionEnter:Pickup"}));
}

TEST_F(Physics2DTest, BallLandsOnGroundWithContactRecord) {
    Physics2D::SetGravity({0, -10});
    auto& ground = Make<BoxCollider2D>("Ground", {0, -0.5f});
    // A box of height 1 centred at -0.5 has its top at y = 0. The ball's lowest point starts at
    // 0.6 - 0.5 = 0.1.
    ground.SetSize({10, 1});
    auto& ball = Make("Ball", {0, 0.6f});
    auto& rb = Body(ball);
    rb.SetVelocity({0, -4});
    auto& log = LogOn(ball);
    auto& groundLog = LogOn(ground);
    // At about 4 units per second the ball falls roughly 0.08 per step, so it should cross the 0.1
    // gap within a few steps. The cap makes a missed contact fail instead of looping forever.
    for (int i = 0; i < 10 && log.collisions.empty(); ++i) hw.Step();
    ASSERT_EQ(log.collisions.size(), 1u);
    const Collision2D& c = log.collisions[0];
    // In a record, Collider is the object that was hit and OtherCollider is the listener's own.
    EXPECT_EQ(c.Collider(), &ground);
    EXPECT_EQ(c.OtherCollider(), &ball);
    EXPECT_EQ(c.OtherRigidbody(), &rb);
    // The ground has no body, so this is null; code that reads a record must expect that for
    // static colliders.
    EXPECT_EQ(c.Rigidbody(), nullptr);
    ASSERT_GE(c.ContactCount(), 1);
    EXPECT_NEAR(c.GetContact(0).normal.y, 1.0f, 1e-4);  // from the ground towards the ball
    EXPECT_NEAR(c.GetContact(0).point.y, 0.0f, 0.05);
    EXPECT_GT(c.RelativeVelocity().y, 3.5f);  // the ground coming at the ball
    EXPECT_EQ(groundLog.collisions.size(), 1u);
    // The ground receives the same contact from its own side, so the normal is turned round and
    // points down.
    EXPECT_NEAR(groundLog.collisions[0].GetContact(0).normal.y, -1.0f, 1e-4);
    // 30 steps are 0.6 seconds, enough to settle. The centre then rests one radius above the top
    // of the ground, at 0.5.
    hw.Step(30);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.03);  // resting, synced out
    EXPECT_EQ(log.Take().back(), "CollisionStay:Ground");
}

TEST_F(Physics2DTest, ForcesImpulsesMovesAndTeleports) {
    auto& c = Make("Body", {0, 0});
    auto& rb = Body(c);
    rb.SetMass(2);
    // Drag would slow the spin and spoil the exact angles expected below.
    rb.SetAngularDrag(0);
    rb.AddForce({4, 0}, ForceMode2D::Impulse);
    // An impulse changes the velocity at once, without a step: 4 / 2 kg = 2.
    EXPECT_NEAR(rb.Velocity().x, 2.0f, 1e-5);
    rb.SetVelocity({0, 0});
    rb.AddForce({10, 0});  // 10 N on 2 kg for one 0.02 s step
    hw.Step();
    // A plain force acts during the step: 10 / 2 * 0.02 = 0.1. The new velocity then moves the
    // body within that same step, by 0.1 * 0.02 = 0.002.
    EXPECT_NEAR(rb.Velocity().x, 0.1f, 1e-4);
    EXPECT_NEAR(c.GetTransform().Position().x, 0.002f, 1e-4);

    rb.SetVelocity({0, 0});
    rb.AddTorque(rb.Inertia() * 1.0f, ForceMode2D::Impulse);  // 1 rad/s
    // Angular velocity is in degrees per second, so 1 radian per second reads as 57.29578.
    EXPECT_NEAR(rb.AngularVelocity(), 57.29578f, 1e-2);
    hw.Step();
    EXPECT_NEAR(c.GetTransform().EulerAngles().z, 57.29578f * 0.02f, 1e-2);

    // The transform moved from outside teleports the body.
    rb.SetAngularVelocity(0);
    c.GetTransform().SetPosition({3, 4, 1});
    hw.Step();
    EXPECT_NEAR(rb.Position().x, 3.0f, 1e-4);
    EXPECT_FLOAT_EQ(c.GetTransform().Position().z, 1.0f);  // z is left alone

    auto& k = Make("Kinematic", {0, 0});
    auto& krb = Body(k, RigidbodyType2D::Kinematic);
    // A kinematic move reaches its target within one step and must leave no velocity behind. The
    // second step below confirms that the body does not drift on past the target.
    krb.MovePosition({1, 1});
    hw.Step();
    EXPECT_NEAR(k.GetTransform().Position().x, 1.0f, 1e-4);
    EXPECT_NEAR(krb.Velocity().x, 0.0f, 1e-6);
    hw.Step();
    EXPECT_NEAR(k.GetTransform().Position().y, 1.0f, 1e-4);
}

// A collider on a child object attaches to the body of its parent, moves with it, and reports
// contacts to listeners on both objects.
TEST_F(Physics2DTest, ChildCollidersRideTheParentBody) {
    Object& car = CreateObject("Car");
    auto& rb = *car.AddComponent<Rigidbody2D>();
    Object& ring = CreateObject("Ring");
    ring.GetTransform().SetParent(&car.GetTransform());
    ring.GetTransform().SetLocalPosition({2, 0, 0});
    auto& trigger = *ring.AddComponent<CircleCollider2D>();
    trigger.SetIsTrigger(true);
    EXPECT_EQ(trigger.AttachedRigidbody(), &rb);
    auto& ringLog = *ring.AddComponent<ContactLog>();
    auto& carLog = *car.AddComponent<ContactLog>();
    auto& enemy = Make("Enemy", {2, 0});
    // The enemy sits at (2, 0), exactly where the ring's local offset puts it, and out of reach of
    // the car's own position.
    Body(enemy, RigidbodyType2D::Kinematic);
    hw.Step();
    // The body's object hears its child's contacts too.
    EXPECT_EQ(ringLog.Take(), (Log{"TriggerEnter:Enemy"}));
    EXPECT_EQ(carLog.Take(), (Log{"TriggerEnter:Enemy"}));

    rb.SetVelocity({0, 100});  // one step carries the ring away
    hw.Step();
    EXPECT_EQ(ringLog.Take(), (Log{"TriggerExit:Enemy"}));
    // 100 * 0.02 = 2 units up, past the reach of 1, so the exit is due. The child's world position
    // must follow the body.
    EXPECT_NEAR(ring.GetTransform().Position().y, 2.0f, 1e-3);

    // Without the body the collider stays where it is, as a static one.
    DestroyImmediate(rb);
    EXPECT_EQ(trigger.AttachedRigidbody(), nullptr);
    EXPECT_TRUE(trigger.IsSimulated());
}

TEST_F(Physics2DTest, QueriesWithMasksRaysAndClosestPoints) {
    auto& wall = Make<BoxCollider2D>("Wall", {5, 0}, false, 6);
    // The wall now covers x from 4 to 6 and y from -2 to 2; the distances below are measured from
    // those edges.
    wall.SetSize({2, 4});
    auto& coin = Make("Coin", {0, 0}, true, 7);
    Make("Rock", {0, 3}, false, 6).SetRadius(1);
    hw.Step();

    EXPECT_EQ(Physics2D::OverlapCircle({0, 0}, 0.1f), &coin);
    // The mask admits layer 6 alone, and the coin is on layer 7.
    EXPECT_EQ(Physics2D::OverlapCircle({0, 0}, 0.1f, 1 << 6), nullptr);
    // The wall's nearest point (4, 1) is 2.5 away. The rock's centre is also 2.5 away, and its
    // surface 1.5. Both are within 3.
    EXPECT_EQ(Physics2D::OverlapCircleAll({1.5f, 1}, 3, 1 << 6).size(), 2u);
    Physics2D::SetQueriesHitTriggers(false);
    EXPECT_EQ(Physics2D::OverlapCircle({0, 0}, 0.1f), nullptr);
    // Restored because the queries further down count the coin, which is a trigger.
    Physics2D::SetQueriesHitTriggers(true);

    // The ray starts at the coin's centre, so without the mask the coin would be hit first at
    // distance 0.
    RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0}, 100, 1 << 6);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4);
    EXPECT_NEAR(hit.point.x, 4.0f, 1e-4);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4);
    // The wall's face is 4 away, just beyond this ray. A hit converts to false when nothing was
    // found.
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 3.9f, 1 << 6));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {-1, 0}, 100, 1 << 6));
    // Starting inside a collider hits it at once.
    RaycastHit2D inside = Physics2D::Raycast({5, 0}, {0, 1});
    EXPECT_EQ(inside.collider, &wall);
    EXPECT_EQ(inside.distance, 0.0f);
    // The rock spans y from 2 to 4, so a ray along y = 0 passes under it.
    EXPECT_EQ(Physics2D::RaycastAll({-5, 0}, {1, 0}).size(), 2u);  // coin, wall
    EXPECT_EQ(Physics2D::Linecast({0, 3}, {10, 3}, 1 << 6).collider->GetObject().Name(), "Rock");

    glm::vec2 p = Physics2D::ClosestPoint({0, 0}, wall);
    EXPECT_NEAR(p.x, 4.0f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    glm::vec2 q = coin.ClosestPoint({3, 4});
    // The point (3, 4) is 5 from the centre, so scaling by 0.5 / 5 puts it on the circle at (0.3,
    // 0.4). A point already inside is returned as it is.
    EXPECT_NEAR(q.x, 0.3f, 1e-4);
    EXPECT_NEAR(q.y, 0.4f, 1e-4);
    EXPECT_EQ(coin.ClosestPoint({0.1f, 0}), glm::vec2(0.1f, 0));  // inside
    EXPECT_TRUE(wall.OverlapPoint({5.9f, 1.9f}));
}

TEST_F(Physics2DTest, ShapesOfEveryKind) {
    auto& capsule = Make<CapsuleCollider2D>("Capsule", {0, 0});
    capsule.SetSize({1, 3});
    // With a width of 1 the round end has radius 0.5 around (0, 1). This point is 0.45 from there,
    // while the next one is about 0.64 away: inside the bounding box but outside the curve.
    EXPECT_TRUE(capsule.OverlapPoint({0, 1.45f}));
    EXPECT_FALSE(capsule.OverlapPoint({0.45f, 1.45f}));
    auto& poly = Make<PolygonCollider2D>("L", {10, 0});
    // An L shape: concave, cut into triangles.
    poly.SetPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    // Relative to the object this is (0.5, 1.5), in the upright of the L. The next point is (1.5,
    // 1.5), in the notch, which a convex hull would partly fill.
    EXPECT_TRUE(poly.OverlapPoint({10.5f, 1.5f}));
    EXPECT_FALSE(poly.OverlapPoint({11.5f, 1.5f}));
    poly.GetTransform().SetLocalScale({2, 2, 1});
    hw.Step();
    // At scale 2 this is (1.75, 0.75) in the shape's own units, inside the foot of the L. Unscaled
    // it would be at x = 3.5, well outside.
    EXPECT_TRUE(poly.OverlapPoint({13.5f, 1.5f}));
    {
        LogCapture capture;
        // Three points on one line enclose nothing, so no shape can be made. The collider warns
        // and drops out of the simulation instead of failing.
        poly.SetPoints({{0, 0}, {1, 1}, {2, 2}});
        EXPECT_TRUE(capture.Contains(LogType::Warning, "no area"));
    }
    EXPECT_FALSE(poly.IsSimulated());
}

// Scene data refers to components and fields by text, so the names used here must match what the
// registration provides. The base collider type is registered too, but as abstract.
TEST_F(Physics2DTest, TypesAreRegisteredForSceneData) {
    RegisterEngineTypes();
    RegisterPhysics2DTypes();
    auto& reg = rt::TypeRegistry::Instance();
    std::string error;
    auto made = reg.Create<Component>("Engine.CircleCollider2D", &error);
    ASSERT_TRUE(made) << error;
    const rt::TypeInfo* circle = reg.Find("Engine.CircleCollider2D");
    ASSERT_TRUE(circle);
    EXPECT_TRUE(circle->IsAssignableTo(*reg.Of<Collider2D>()));
    EXPECT_TRUE(circle->FindField("radius"));
    EXPECT_TRUE(reg.Of<Collider2D>()->FindField("isTrigger"));
    EXPECT_TRUE(reg.Find("Engine.Rigidbody2D")->FindField("gravityScale"));
    EXPECT_TRUE(reg.Find("Engine.Collider2D")->IsAbstract());
    // Loads the project's own settings file, so a mistake in that file fails here.
    EXPECT_TRUE(
        Physics2D::LoadSettings(std::string(WK_DATA_DIR) + "/ProjectSettings/physics2d.yaml"));
}

// A physics world takes over colliders that already exist when it is created, and lets go of them
// when it is destroyed while they live on.
TEST_F(Physics2DTest, ComponentsMadeBeforeThePhysicsJoinIt) {
    HeadlessWorld other;
    Object& o = other.GetWorld().CreateObject("Early");
    auto* c = o.AddComponent<CircleCollider2D>();
    EXPECT_FALSE(c->IsSimulated());
    {
        PhysicsWorld2D late(other.GetWorld());
        EXPECT_TRUE(c->IsSimulated());
    }
    EXPECT_FALSE(c->IsSimulated());
    // Makes the fixture's world current again before the second one goes away, so the teardown
    // acts on the right settings.
    hw.GetWorld().MakeCurrent();
}

// Many static triggers (the enemies of a stage) and a few moving bodies: the
// pass that skips static triggers nothing moving came near must still see
// every pair, including moving triggers made before and after the zones.
TEST_F(Physics2DTest, ManyStaticTriggersSeeTheFewMovingBodies) {
    auto& early = Make("Early", {-5, 0}, true);
    Body(early, RigidbodyType2D::Kinematic);
    auto& solid = Make("Solid", {-5, 0});
    Body(solid, RigidbodyType2D::Kinematic);
    std::vector<CircleCollider2D*> zones;
    std::vector<ContactLog*> logs;
    for (int i = 0; i < 6; ++i) {
        // Zones stand at x = 0, 3, 6 and so on up to 15. Neighbours are 3 apart with a reach of 1,
        // so a body at one zone's centre touches no other.
        zones.push_back(&Make("Z" + std::to_string(i), {float(i) * 3, 0}, true));
        logs.push_back(&LogOn(*zones.back()));
    }
    auto& late = Make("Late", {-5, 0}, true);
    Body(late, RigidbodyType2D::Kinematic);
    auto park = [&](glm::vec2 p) {
        for (Collider2D* c : {(Collider2D*)&early, (Collider2D*)&solid, (Collider2D*)&late})
            MoveTo(*c, p);
    };
    // The order of contacts within a step is not part of what is tested, so logs are sorted before
    // comparing. The lists built by the next helper are already in alphabetical order.
    auto sorted = [](Log l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    auto all = [](const std::string& kind) {
        return Log{kind + ":Early", kind + ":Late", kind + ":Solid"};
    };
    hw.Step();
    for (auto* l : logs) EXPECT_TRUE(l->Take().empty());

    park({6, 0});  // onto Z2
    hw.Step();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sorted(logs[i]->Take()), i == 2 ? all("TriggerEnter") : Log{}) << i;
    hw.Step();
    EXPECT_EQ(sorted(logs[2]->Take()), all("TriggerStay"));

    park({9, 0});  // on to Z3, on the edge of reach (circles of 0.5 three apart)
    hw.Step();
    // The jump from Z2 to Z3 happens in one step, so the exits and the enters are due together.
    EXPECT_EQ(sorted(logs[2]->Take()), all("TriggerExit"));
    EXPECT_EQ(sorted(logs[3]->Take()), all("TriggerEnter"));

    // A static zone moved onto the parked bodies finds them too.
    MoveTo(*zones[5], {9.9f, 0});
    // Z5 comes from 15 to 9.9, which is 0.9 from the bodies at 9 and just inside the reach of 1.
    // It overlaps Z3 as well, but both are static, so neither reports the other.
    hw.Step();
    EXPECT_EQ(sorted(logs[3]->Take()), all("TriggerStay"));
    EXPECT_EQ(sorted(logs[5]->Take()), all("TriggerEnter"));
    for (int i : {0, 1, 2, 4}) EXPECT_TRUE(logs[i]->Take().empty()) << i;

    // Zones touching one another stay silent; ignores hold for them too.
    Physics2D::IgnoreCollision(*zones[5], late);
    MoveTo(*zones[4], {9.5f, 0});
    hw.Step();
    EXPECT_EQ(sorted(logs[5]->Take()),
              (Log{"TriggerExit:Late", "TriggerStay:Early", "TriggerStay:Solid"}));
    // The ignore covers Z5 and Late alone, so Z4 still reports all three bodies, Late included.
    EXPECT_EQ(sorted(logs[4]->Take()), all("TriggerEnter"));
}

// Stays come every step for every touching pair: only behaviours that take
// them hear them, and the others still hear the enter and the exit.
class EntersAndExits : public Behaviour, public ContactReceiver2D {
public:
    Log log;
    void OnTriggerEnter2D(Collider2D& o) override { log.push_back("Enter:" + o.GetObject().Name()); }
    void OnTriggerExit2D(Collider2D& o) override { log.push_back("Exit:" + o.GetObject().Name()); }
};
// Takes stays and nothing else, so it can be attached in the middle of a contact without needing
// an enter first.
class StaysOnly : public Behaviour, public StayReceiver2D {
public:
    int stays = 0;
    void OnTriggerStay2D(Collider2D&) override { ++stays; }
};

TEST_F(Physics2DTest, StaysGoOnlyToBehavioursThatTakeThem) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& edges = *zone.GetObject().AddComponent<EntersAndExits>();
    auto& mover = Make("Mover", {0.2f, 0});
    Body(mover, RigidbodyType2D::Kinematic);
    hw.Step(3);
    // Three steps are one enter and two stays, and the stays must not reach a listener that does
    // not take them.
    EXPECT_EQ(edges.log, (Log{"Enter:Mover"}));
    auto& stays = *zone.GetObject().AddComponent<StaysOnly>();
    hw.Step(2);
    // Attached while the pair was already touching, it hears one stay for each later step.
    EXPECT_EQ(stays.stays, 2);
    MoveTo(mover, {10, 0});
    hw.Step(2);
    EXPECT_EQ(edges.log, (Log{"Enter:Mover", "Exit:Mover"}));
    EXPECT_EQ(stays.stays, 2);
    // A pair nobody hears from either side still ends, and starts again.
    DestroyImmediate(edges);
    DestroyImmediate(stays);
    MoveTo(mover, {0.2f, 0});
    hw.Step();
    // No listener is left to record anything, so the pair is observed through the count of
    // touching pairs instead.
    EXPECT_EQ(PhysicsWorld2D::Of(hw.GetWorld())->TouchingPairCount(), 1u);
    MoveTo(mover, {10, 0});
    hw.Step();
    EXPECT_EQ(PhysicsWorld2D::Of(hw.GetWorld())->TouchingPairCount(), 0u);
}

// Who hears a contact follows components coming and going and the collider
// changing bodies, from the next delivery on.
TEST_F(Physics2DTest, ReceiversFollowComponentAndBodyChanges) {
    Object& car = CreateObject("Car");
    auto& rb = *car.AddComponent<Rigidbody2D>();
    rb.SetBodyType(RigidbodyType2D::Kinematic);
    Object& ring = CreateObject("Ring");
    ring.GetTransform().SetParent(&car.GetTransform());
    auto& trigger = *ring.AddComponent<CircleCollider2D>();
    trigger.SetIsTrigger(true);
    auto& carLog = *car.AddComponent<ContactLog>();
    auto& enemy = Make("Enemy", {0, 0});
    Body(enemy, RigidbodyType2D::Kinematic);
    hw.Step();
    EXPECT_EQ(carLog.Take(), (Log{"TriggerEnter:Enemy"}));

    // Listeners added and removed between steps.
    ContactLog* added = nullptr;
    auto& first = *ring.AddComponent<ContactLog>();
    hw.Step();
    // A listener that joins during a contact starts with a stay; the enter is not repeated for it.
    EXPECT_EQ(first.Take(), (Log{"TriggerStay:Enemy"}));
    EXPECT_EQ(carLog.Take(), (Log{"TriggerStay:Enemy"}));
    added = ring.AddComponent<ContactLog>();
    // Removed after its replacement was added, so the ring's set of listeners both grows and
    // shrinks before the next delivery.
    DestroyImmediate(first);
    hw.Step();
    EXPECT_EQ(added->Take(), (Log{"TriggerStay:Enemy"}));
    EXPECT_EQ(carLog.Take(), (Log{"TriggerStay:Enemy"}));

    // Without its body the ring is static: the car no longer hears it; with a
    // new one the car does again.
    DestroyImmediate(rb);
    EXPECT_EQ(trigger.AttachedRigidbody(), nullptr);
    // Whatever losing the body reported is discarded; the checks concern the steps that follow.
    carLog.Take();
    added->Take();
    hw.Step(2);
    EXPECT_TRUE(carLog.Take().empty());
    // The ring is a static trigger now, but the enemy still has a body, so the contact itself goes
    // on.
    EXPECT_EQ(added->Take(), (Log{"TriggerStay:Enemy", "TriggerStay:Enemy"}));
    auto& rb2 = *car.AddComponent<Rigidbody2D>();
    rb2.SetBodyType(RigidbodyType2D::Kinematic);
    EXPECT_EQ(trigger.AttachedRigidbody(), &rb2);
    carLog.Take();
    added->Take();
    hw.Step(2);
    EXPECT_EQ(carLog.Take(), (Log{"TriggerStay:Enemy", "TriggerStay:Enemy"}));
    EXPECT_EQ(added->Take(), (Log{"TriggerStay:Enemy", "TriggerStay:Enemy"}));
}

// A listener added by a handler misses the contact being delivered and
// hears the next ones of the same step.
TEST_F(Physics2DTest, ListenerAddedDuringDeliveryHearsTheNextContacts) {
    auto& zone = Make("Zone", {0, 0}, true);
    auto& zoneLog = LogOn(zone);
    for (const char* name : {"A", "B"}) Body(Make(name, {0.2f, 0}), RigidbodyType2D::Kinematic);
    ContactLog* added = nullptr;
    // The guard adds a single listener, at the first of the two enters; without it the second
    // enter would add another and overwrite the pointer.
    zoneLog.onEnter = [&](Collider2D&) {
        if (!added) added = &LogOn(zone);
    };
    hw.Step();
    Log got = zoneLog.Take();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(added);
    // Compared with the second entry of the zone's log, whichever mover that was, so the test does
    // not depend on the order of A and B.
    EXPECT_EQ(added->Take(), (Log{got[1]}));
    hw.Step();
    EXPECT_EQ(added->Take().size(), 2u);
}

// Builds a long ignore list on one collider and thins it in several ways. Stepping by 17 modulo 40
// reaches each index once, because 17 and 40 share no factor.
TEST_F(Physics2DTest, LongIgnoreListsStayExactAndSymmetric) {
    auto& hub = Make("Hub", {0, 0}, true);
    std::vector<CircleCollider2D*> others;
    for (int i = 0; i < 40; ++i) others.push_back(&Make("O" + std::to_string(i), {50, 0}));
    // Set in a scrambled order, some undone, some of the ignored destroyed.
    for (int k = 0; k < 40; ++k) Physics2D::IgnoreCollision(hub, *others[(k * 17) % 40]);
    // Undoes every third ignore with the arguments swapped, so removal has to work from either
    // side.
    for (int i = 0; i < 40; i += 3) Physics2D::IgnoreCollision(*others[i], hub, false);
    // Destroys indices 1, 6, 11 and so on while they may still be on the hub's list. New colliders
    // are then ignored as well, and must not disturb the surviving entries.
    for (int i = 1; i < 40; i += 5) DestroyImmediate(others[i]->GetObject());
    for (int k = 0; k < 40; ++k)
        Physics2D::IgnoreCollision(hub, *Make("N", {50, 0}).GetObject().GetComponent<Collider2D>());
    for (int i = 0; i < 40; ++i) {
        if (i % 5 == 1) continue;
        // Multiples of 3 were undone and the rest stay ignored: index 3 expects false, index 4
        // expects true.
        bool expect = i % 3 != 0;
        EXPECT_EQ(Physics2D::GetIgnoreCollision(hub, *others[i]), expect) << i;
        EXPECT_EQ(Physics2D::GetIgnoreCollision(*others[i], hub), expect) << i;
    }
    // An undone ignore lets the pair touch again.
    Body(*others[3], RigidbodyType2D::Kinematic);
    auto& log = LogOn(hub);
    MoveTo(*others[3], {0, 0});
    MoveTo(*others[4], {0, 0});
    Body(*others[4], RigidbodyType2D::Kinematic);
    hw.Step();
    // O3 and O4 both sit on the hub with bodies. O4 is still ignored, so O3 alone is reported.
    EXPECT_EQ(log.Take(), (Log{"TriggerEnter:O3"}));
}

}  // namespace
