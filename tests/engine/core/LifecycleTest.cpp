/*
 * Checks the order in which the engine calls handlers on behaviours and what happens to objects as
 * they are created, switched off, reparented, moved between scenes and destroyed. Most tests put
 * Recorders on objects, step the headless world by whole frames, and compare the shared log with
 * an exact list. Taking the log also empties it, so each comparison covers just what happened
 * since the previous one. A step lasts 0.025 s while physics runs at 0.02 s, so the number of
 * FixedUpdate calls in a frame depends on the time left over from earlier frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// One log for all Recorders, so the order between objects can be seen as well as the order within
// one.
std::vector<std::string> g_log;

// Records every handler as "<object>.<handler>"; hooks let a test act inside one.
class Recorder : public Behaviour {
public:
    // An empty hook is skipped. A set one runs after its handler's own line is logged, so what it
    // causes appears after that line.
    std::function<void(Recorder&)> onUpdate, onEnable, onDestroy, onAwake;
    void Awake() override {
        Rec("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override {
        Rec("OnEnable");
        if (onEnable) onEnable(*this);
    }
    void Start() override { Rec("Start"); }
    void FixedUpdate() override { Rec("FixedUpdate"); }
    void Update() override {
        Rec("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Rec("LateUpdate"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override {
        Rec("OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
    // Reads the object's name at the time of the call, so it needs the object's memory to be
    // valid, even after a destroy.
    void Rec(const std::string& what) { g_log.push_back(GetObject().Name() + "." + what); }
};

// Only Update: the loop must not call the other handlers.
class UpdateOnly : public Behaviour {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // Moving leaves the old vector in an unspecified state, so it is cleared to be surely empty
    // for the next stretch.
    std::vector<std::string> Take() {
        auto out = std::move(g_log);
        g_log.clear();
        return out;
    }
    // A new world for each test. CreateObject is called without a world and its objects land in
    // this one.
    HeadlessWorld hw;
};

using Log = std::vector<std::string>;

TEST_F(LifecycleTest, OrderOfHandlersForObjectMadeInCode) {
    Object& a = CreateObject("A");
    // Awake and OnEnable run inside this call, before it returns; Start waits for the next frame.
    a.AddComponent<Recorder>();
    EXPECT_EQ(Take(), (Log{"A.Awake", "A.OnEnable"}));

    hw.Step();  // 1/40 s: one physics step of 0.02 s
    EXPECT_EQ(Take(), (Log{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
    hw.Step();
    EXPECT_EQ(Take(), (Log{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));

    a.SetActive(false);
    // The clock runs on while A is inactive. After two frames 0.01 s is left; adding 0.025 s gives
    // one physics step that A does not see and leaves 0.015 s. That remainder is why the last
    // frame of this test has two steps.
    hw.Step();
    EXPECT_EQ(Take(), (Log{"A.OnDisable"}));
    a.SetActive(true);
    EXPECT_EQ(Take(), (Log{"A.OnEnable"}));  // Awake and Start only once
    Destroy(a);
    EXPECT_TRUE(Take().empty());  // deferred to the end of the frame
    hw.Step();                    // 0.04 s in the accumulator: two physics steps
    EXPECT_EQ(Take(), (Log{"A.FixedUpdate", "A.FixedUpdate", "A.Update", "A.LateUpdate",
                           "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(LifecycleTest, ObjectsMadeDuringUpdateStartNextFrameAndInactiveOnesWaitForActivation) {
    Object* inactive = nullptr;
    auto* spawner = CreateObject("S").AddComponent<UpdateOnly>();
    (void)spawner;
    auto* rec = CreateObject("P").AddComponent<Recorder>();
    Take();
    rec->onUpdate = [&](Recorder& self) {
        self.onUpdate = nullptr;
        CreateObject("B").AddComponent<Recorder>();
        // C is switched off before its component is added, so no Awake is logged for it in this
        // frame.
        inactive = &CreateObject("C");
        inactive->SetActive(false);
        inactive->AddComponent<Recorder>();
    };
    hw.Step();
    // B wakes in the middle of P's Update, yet gets no Start, Update or LateUpdate in this frame.
    EXPECT_EQ(Take(), (Log{"P.Start", "P.FixedUpdate", "P.Update", "B.Awake", "B.OnEnable",
                           "P.LateUpdate"}));
    hw.Step();
    // B's Start comes before the physics step. After that each phase runs over all objects before
    // the next phase begins.
    EXPECT_EQ(Take(), (Log{"B.Start", "P.FixedUpdate", "B.FixedUpdate", "P.Update", "B.Update",
                           "P.LateUpdate", "B.LateUpdate"}));

    inactive->SetActive(true);
    EXPECT_EQ(Take(), (Log{"C.Awake", "C.OnEnable"}));
    rec->SetEnabled(false);
    // Drops the P.OnDisable line, which is not what the next comparison is about.
    Take();
    hw.Step();
    EXPECT_EQ(Take(), (Log{"C.Start", "B.FixedUpdate", "C.FixedUpdate", "B.Update", "C.Update",
                           "B.LateUpdate", "C.LateUpdate"}));
}

TEST_F(LifecycleTest, AwakeBatchDefersAwakeThenEnableUntilTheOutermostEnds) {
    {
        // Batches nest. The end of the inner one runs nothing, which the check between the two
        // closing braces shows.
        AwakeBatch outer;
        Object& root = CreateObject("R");
        root.AddComponent<Recorder>();
        {
            AwakeBatch inner;
            Object& child = CreateObject("K");
            child.GetTransform().SetParent(&root.GetTransform());
            child.AddComponent<Recorder>();
            Object& off = CreateObject("Off");
            // Switched off, so this object stays out of the expected log even once the batch has
            // ended.
            off.SetActive(false);
            off.AddComponent<Recorder>();
        }
        EXPECT_TRUE(Take().empty());
    }
    // All Awakes come before the first OnEnable, so an OnEnable can rely on the rest of the batch
    // being awake.
    EXPECT_EQ(Take(), (Log{"R.Awake", "K.Awake", "R.OnEnable", "K.OnEnable"}));
}

TEST_F(LifecycleTest, ThrowingHandlersAreLoggedAndTheFrameGoesOn) {
    struct Thrower : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Made before the frames run, so it collects what they log.
    LogCapture cap;
    CreateObject("T").AddComponent<Thrower>();
    auto* after = CreateObject("U").AddComponent<UpdateOnly>();
    hw.Step(2);
    // U was added after T, so its two updates show that the exception did not cut the frame short.
    EXPECT_EQ(after->updates, 2);
    // One exception per frame: a behaviour that throws is not switched off and runs again in the
    // next frame.
    EXPECT_EQ(cap.Count(LogType::Exception), 2u);
    EXPECT_TRUE(cap.Contains(LogType::Exception, "boom"));
}

TEST_F(LifecycleTest, DeferredDestroyIsIdempotentAndHandlesReadEmptyAfterwards) {
    Object& a = CreateObject("A");
    auto* rec = a.AddComponent<Recorder>();
    Ref<Object> ro(a);
    Ref<Recorder> rr(rec);
    Ref<Transform> rt(a.GetTransform());
    Ref<Behaviour> rb = rr;  // converts to a base
    // The object is destroyed twice and then its component too, yet OnDestroy must be logged once.
    Destroy(a);
    Destroy(a);
    Destroy(*rec);
    // The mark is set at once, although the references still read as present until the frame ends.
    EXPECT_TRUE(a.IsDestroyed());
    EXPECT_TRUE(ro && rr && rt);  // still there until the end of the frame
    hw.Step();
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rr);
    EXPECT_FALSE(rt);
    EXPECT_TRUE(rb == nullptr);
    EXPECT_EQ(rr.Get(), nullptr);
    EXPECT_TRUE(Ref<Object>() == ro);  // destroyed equals none
    auto log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "A.OnDestroy"), 1);
    EXPECT_EQ(hw.GetWorld().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyWithDelayUsesGameTime) {
    Object& a = CreateObject("A");
    Ref<Object> r(a);
    Destroy(a, 0.1f);
    // With a delay the object isn't marked either, until its time comes.
    EXPECT_FALSE(a.IsDestroyed());
    hw.Step(3);  // 0.075 s
    EXPECT_TRUE(r);
    // At scale zero ten more frames pass without using up the delay, although they last 0.25 s of
    // real time.
    Time::SetTimeScale(0);
    hw.Step(10);
    EXPECT_TRUE(r);
    Time::SetTimeScale(1);
    // Game time goes from 0.075 s to 0.1 s, which reaches the delay.
    hw.Step();
    EXPECT_FALSE(r);
}

TEST_F(LifecycleTest, DestroyInsideOwnUpdateIsSafe) {
    auto* deferred = CreateObject("D").AddComponent<Recorder>();
    deferred->onUpdate = [](Recorder& self) {
        Destroy(self.GetObject());
        self.Rec("after");
    };
    auto* now = CreateObject("N").AddComponent<Recorder>();
    now->onUpdate = [](Recorder& self) {
        // OnDisable and OnDestroy run inside this call, so both are logged before "after".
        DestroyImmediate(self.GetObject());
        self.Rec("after");  // memory stays valid until the frame ends
    };
    Ref<Recorder> rd(deferred), rn(now);
    Take();
    hw.Step();
    EXPECT_FALSE(rd);
    EXPECT_FALSE(rn);
    // D was only marked, so it still gets its LateUpdate and is torn down at the end. N is gone by
    // then and gets none.
    EXPECT_EQ(Take(), (Log{"D.Start", "N.Start", "D.FixedUpdate", "N.FixedUpdate", "D.Update",
                           "D.after", "N.Update", "N.OnDisable", "N.OnDestroy", "N.after",
                           "D.LateUpdate", "D.OnDisable", "D.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyingOthersDuringIterationSkipsThemSafely) {
    std::vector<UpdateOnly*> items;
    // Created first, so its Update runs before those of the items it destroys, and they must be
    // skipped in a pass that is already under way.
    auto* killer = CreateObject("K").AddComponent<Recorder>();
    for (int i = 0; i < 5; ++i) items.push_back(CreateObject("I").AddComponent<UpdateOnly>());
    // A reference that reads empty once its target is gone; the raw pointers in the list can't
    // tell.
    Ref<UpdateOnly> last(items.back());
    killer->onUpdate = [&](Recorder&) {
        for (auto* it : items) DestroyImmediate(it->GetObject());
        // The hook runs again in the second frame, when these pointers would no longer be valid.
        items.clear();
        CreateObject("New").AddComponent<UpdateOnly>();
    };
    hw.Step(2);
    EXPECT_FALSE(last);
    EXPECT_EQ(hw.GetWorld().FindObjectsOfType<UpdateOnly>().size(), 2u);  // two "New"
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsTheObject) {
    Object& a = CreateObject("A");
    auto* rec = a.AddComponent<Recorder>();
    auto* u = a.AddComponent<UpdateOnly>();
    Take();
    Destroy(*rec);
    // The capture starts after the component's Destroy, so the one error counted below belongs to
    // the Transform.
    LogCapture cap;
    Destroy(a.GetTransform());  // refused
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
    hw.Step();
    EXPECT_EQ(a.GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(a.GetComponent<UpdateOnly>(), u);
    EXPECT_NE(a.GetComponent<Transform>(), nullptr);
    EXPECT_EQ(u->updates, 1);
    // The Transform and the UpdateOnly are left.
    EXPECT_EQ(a.Components().size(), 2u);
}

TEST_F(LifecycleTest, UnknownComponentTypesDropUnusedHandlersAfterFirstCall) {
    // Added by pointer with no compile-time knowledge of the type.
    struct Plain : Behaviour {
        int late = 0;
        void LateUpdate() override { ++late; }
    };
    Object& a = CreateObject("A");
    // Ownership goes to the object. The call returns a pointer to a base class, so the test casts
    // back to the type it knows it passed in.
    auto* p = static_cast<Plain*>(a.AddComponent(std::make_unique<Plain>()));
    hw.Step(3);
    // Dropping handlers that turn out to be unused must not drop the one this type does override:
    // three frames, three calls.
    EXPECT_EQ(p->late, 3);
}

TEST_F(LifecycleTest, HierarchyActivationAndLookups) {
    Object& root = CreateObject("Root");
    Object& mid = CreateObject("Mid");
    Object& leaf = CreateObject("Leaf");
    mid.GetTransform().SetParent(&root.GetTransform());
    leaf.GetTransform().SetParent(&mid.GetTransform());
    auto* rec = leaf.AddComponent<Recorder>();
    Take();
    root.SetActive(false);
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    // The object's own flag is untouched; only the combined state with its parents changes. That
    // is why turning the root on again brings the leaf back.
    EXPECT_TRUE(leaf.ActiveSelf());
    EXPECT_EQ(Take(), (Log{"Leaf.OnDisable"}));
    // The search skips inactive objects unless it is asked to include them. The world's Find below
    // skips them too.
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(true), rec);
    EXPECT_EQ(hw.GetWorld().Find("Leaf"), nullptr);
    root.SetActive(true);
    EXPECT_EQ(Take(), (Log{"Leaf.OnEnable"}));
    // The search begins at the object itself, so the leaf finds its own Transform and not its
    // parent's.
    EXPECT_EQ(leaf.GetComponentInParent<Transform>(), &leaf.GetTransform());
    EXPECT_EQ(hw.GetWorld().Find("Root/Mid/Leaf"), &leaf);
    // A path in the world starts with the root's name, while a path from a transform starts with
    // its child.
    EXPECT_EQ(root.GetTransform().Find("Mid/Leaf"), &leaf.GetTransform());
    EXPECT_EQ(FindObjectOfType<Recorder>(), rec);

    // A parent inside its own subtree is refused.
    LogCapture cap;
    root.GetTransform().SetParent(&leaf.GetTransform());
    EXPECT_EQ(root.GetTransform().Parent(), nullptr);
    EXPECT_EQ(cap.Count(LogType::Error), 1u);

    // Destroying the root takes the subtree; children get OnDestroy too.
    Destroy(root);
    hw.Step();
    // No frame has run since the component was added, so its Start comes only now, in the frame
    // that also destroys it.
    EXPECT_EQ(Take(), (Log{"Leaf.Start", "Leaf.FixedUpdate", "Leaf.Update", "Leaf.LateUpdate",
                           "Leaf.OnDisable", "Leaf.OnDestroy"}));
    EXPECT_EQ(hw.GetWorld().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, SetParentKeepsWorldPoseOrLocalValues) {
    Object& parent = CreateObject("P");
    parent.GetTransform().SetPosition({10, 0, 0});
    parent.GetTransform().SetRotation(Euler(0, 90, 0));
    parent.GetTransform().SetLocalScale({2, 2, 2});
    Object& a = CreateObject("A");
    a.GetTransform().SetPosition({10, 0, 2});
    // With true the world pose is kept and the local values are worked out anew. A lies 2 along
    // world z from the parent, which is -2 along the parent's x, and the parent's scale of 2 makes
    // that -1.
    a.GetTransform().SetParent(&parent.GetTransform(), true);
    auto p = a.GetTransform().Position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.z, 2, 1e-5);
    auto lp = a.GetTransform().LocalPosition();  // +z world is -x local after a 90° yaw
    EXPECT_NEAR(lp.x, -1, 1e-5);
    // The world scale stays 1 under a parent scaled by 2, so the local scale had to change.
    EXPECT_NEAR(glm::length(a.GetTransform().LossyScale() - glm::vec3(1)), 0, 1e-5);

    Object& b = CreateObject("B");
    b.GetTransform().SetLocalPosition({0, 0, 1});
    // With false the local values stay as they are and the world pose changes.
    b.GetTransform().SetParent(&parent.GetTransform(), false);
    p = b.GetTransform().Position();
    EXPECT_NEAR(p.x, 12, 1e-5);  // forward of the parent is world +x, scaled by 2
    EXPECT_NEAR(b.GetTransform().Forward().x, 1, 1e-5);
    EXPECT_EQ(parent.GetTransform().ChildCount(), 2u);
    // Children keep the order in which they were attached.
    EXPECT_EQ(parent.GetTransform().GetChild(1), &b.GetTransform());
}

TEST_F(LifecycleTest, ScenesUnloadKeepPersistentObjects) {
    World& w = hw.GetWorld();
    Scene& first = w.ActiveScene();
    Scene& level = w.CreateScene("Level");
    // Objects created without naming a scene go into the active one, so this decides where Kept
    // and Gone land.
    EXPECT_TRUE(w.SetActiveScene(level));
    Object& kept = CreateObject("Kept");
    kept.AddComponent<Recorder>();
    DontDestroyOnLoad(kept);
    Object& gone = CreateObject("Gone");
    gone.AddComponent<Recorder>();
    Object& moved = CreateObject("Moved", &first);
    EXPECT_EQ(moved.GetScene(), &first);
    EXPECT_TRUE(w.MoveObjectToScene(moved, level));
    // Gone and Moved. Kept left this scene when it was marked to survive loading.
    EXPECT_EQ(level.RootCount(), 2u);
    Take();
    Ref<Object> rg(gone), rm(moved), rk(kept);
    // Unloading destroys at once, with no frame needed, as the references below show.
    w.UnloadScene(level);
    // The Scene object can still be asked after it is unloaded.
    EXPECT_FALSE(level.IsLoaded());
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rm);
    EXPECT_TRUE(rk);
    EXPECT_EQ(Take(), (Log{"Gone.OnDisable", "Gone.OnDestroy"}));
    // The active scene was the one unloaded, so the world falls back to the other.
    EXPECT_EQ(&w.ActiveScene(), &first);
    EXPECT_TRUE(kept.GetScene()->IsDontDestroyOnLoad());
    EXPECT_EQ(w.FindObjectOfType<Recorder>(), kept.GetComponent<Recorder>());
}

// Physics, rendering and input plug in through ISystem.
struct Probe : ISystem {
    std::vector<std::string> seen;
    void OnFixedStep(float dt) override { seen.push_back("fixed"); }
    void OnPreUpdate() override { seen.push_back("pre"); }
    void OnPostUpdate() override { seen.push_back("post"); }
    void OnRender() override { seen.push_back("render"); }
    void OnEndFrame() override { seen.push_back("end"); }
    void OnComponentAdded(Component& c) override { Note("added", c); }
    void OnComponentEnabled(Component& c) override { Note("enabled", c); }
    void OnComponentDisabled(Component& c) override { Note("disabled", c); }
    void OnComponentDestroyed(Component& c) override { Note("destroyed", c); }
    void OnObjectDestroyed(Object& o) override { seen.push_back("object:" + o.Name()); }
    void Note(const char* what, Component& c) {
        // Each object also has a Transform; noting only UpdateOnly keeps its events out of the
        // expected list.
        if (dynamic_cast<UpdateOnly*>(&c)) seen.push_back(what);
    }
};

TEST_F(LifecycleTest, SystemsSeeThePhasesAndComponentChanges) {
    Probe probe;
    // The player is handed a pointer to a local variable and outlives it, so the system has to be
    // removed before the test ends.
    hw.GetPlayer().AddSystem(&probe);
    Object& a = CreateObject("A");
    auto* u = a.AddComponent<UpdateOnly>();
    u->SetEnabled(false);
    u->SetEnabled(true);
    hw.Step();
    Destroy(a);
    hw.Step();
    hw.GetPlayer().RemoveSystem(&probe);
    // A frame after the removal, which must add nothing to the list.
    hw.Step();
    // In the second frame the deferred destroy runs after render and before end: first the
    // component is disabled and destroyed, then its object.
    EXPECT_EQ(probe.seen, (Log{"added", "enabled", "disabled", "enabled", "fixed", "pre", "post",
                               "render", "end", "fixed", "pre", "post", "render", "disabled",
                               "destroyed", "object:A", "end"}));
}

TEST_F(LifecycleTest, FixedStepsFollowTheAccumulatorAndStopAtTimeScaleZero) {
    struct Fixed : Behaviour {
        int steps = 0;
        float dt = 0;
        void FixedUpdate() override {
            ++steps;
            // Inside FixedUpdate the delta is the physics step of 0.02 s and not the frame's 0.025
            // s.
            dt = Time::DeltaTime();
        }
    };
    auto* f = CreateObject("F").AddComponent<Fixed>();
    hw.Step(4);  // 0.1 s
    // 0.1 s divided by 0.02 s gives five steps.
    EXPECT_EQ(f->steps, 5);
    EXPECT_FLOAT_EQ(f->dt, 0.02f);
    Time::SetTimeScale(0);
    hw.Step(10);
    EXPECT_EQ(f->steps, 5);
    EXPECT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.025f);
    // Frames are counted at time scale zero too: 4 + 10. Real time likewise covers all 14 frames,
    // 14 * 0.025 = 0.35 s, while game time stays at the 0.1 s of the first four.
    EXPECT_EQ(Time::FrameCount(), 14);
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 0.35f, 1e-5);
    EXPECT_NEAR(Time::TimeSinceStart(), 0.1f, 1e-5);
    Time::SetTimeScale(1);
    hw.StepDelta(5.0);  // a long hitch is capped, not replayed in full
    // Five seconds in full would be 250 physics steps; at most 17 more are accepted.
    EXPECT_LE(f->steps, 5 + 17);
}

struct AppListener : Behaviour {
    std::vector<std::string> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { seen.push_back("quit"); }
};

TEST_F(LifecycleTest, ApplicationEventsReachActiveBehaviours) {
    auto* on = CreateObject("On").AddComponent<AppListener>();
    auto* off = CreateObject("Off").AddComponent<AppListener>();
    // The object stays active and only the component is off, which is enough to keep the events
    // from it.
    off->SetEnabled(false);
    Player& p = hw.GetPlayer();
    p.SetPaused(true);
    p.SetPaused(true);  // no change, no event
    p.SetPaused(false);
    p.SetFocused(false);
    p.Quit();
    // The second request must not send a second quit event.
    p.Quit();
    EXPECT_EQ(on->seen, (Log{"pause", "resume", "blur", "quit"}));
    EXPECT_TRUE(off->seen.empty());
    EXPECT_TRUE(p.QuitRequested());
    p.Run();  // returns at once once quitting
}

TEST_F(LifecycleTest, LogCanBeSwitchedOffAndCarriesItsContext) {
    LogCapture cap;
    Object& a = CreateObject("Ctx");
    Debug::LogWarning("careful", &a);
    Debug::SetEnabled(false);
    Debug::LogError("hidden");
    // The switch is static, so leaving it off would silence the log for the tests that follow.
    Debug::SetEnabled(true);
    auto entries = cap.Entries();
    // Ends the test here if the count is wrong, since the lines below read the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType::Warning);
    EXPECT_EQ(entries[0].message, "careful");
    // The entry holds the name of the context object as text.
    EXPECT_EQ(entries[0].context, "Ctx");
}

TEST_F(LifecycleTest, RoutinesMayStartFromAwake) {
    struct Early : Behaviour {
        int steps = 0;
        Routine Tick() {
            for (;;) {
                ++steps;
                co_await NextFrame{};
            }
        }
        // The routine runs up to its first co_await while it is being started, still inside Awake.
        void Awake() override { StartRoutine(Tick()); }
    };
    auto* e = CreateObject("E").AddComponent<Early>();
    hw.Step(2);
    // One step from Awake and one for each of the two frames.
    EXPECT_EQ(e->steps, 3);
    // The loop never ends, so the routine is still counted as running.
    EXPECT_EQ(e->RoutineCount(), 1u);
}

TEST_F(LifecycleTest, EngineTypesAreRegisteredByName) {
    RegisterEngineTypes();
    auto& reg = rt::TypeRegistry::Instance();
    const rt::TypeInfo* t = reg.Find("Engine.Transform");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsAssignableTo(*reg.Find("Engine.Component")));
    EXPECT_NE(t->FindField("localPosition"), nullptr);
    // The field's value type is known to the registry under this name, not under the glm type's.
    EXPECT_EQ(t->FindField("localPosition")->value->customName, "Vector3");
    std::string err;
    EXPECT_EQ(reg.Create<Component>("Engine.Transform", &err), nullptr);  // comes with its object
    // Behaviour is registered as a base for others and can't be made by name.
    EXPECT_EQ(reg.Create<Component>("Engine.Behaviour", &err), nullptr);
    EXPECT_EQ(reg.Of<Behaviour>()->base, reg.Of<Component>());
}

TEST_F(LifecycleTest, ReentrantDestroysInHandlersAreSafe) {
    // A child that tears down its parent while being disabled, a component that
    // takes its whole object with it, and OnDestroy that makes and kills more.
    Object& parent = CreateObject("Parent");
    Object& child = CreateObject("Child");
    child.GetTransform().SetParent(&parent.GetTransform());
    auto* c = child.AddComponent<Recorder>();
    c->onDestroy = [](Recorder& self) {
        Object& spawn = CreateObject("Spawn");
        spawn.AddComponent<Recorder>();
        // Spawn is made and torn down entirely within Child's OnDestroy, so its own OnDestroy is
        // in the log although no frame ever ran for it.
        DestroyImmediate(spawn);
        Destroy(self.GetObject());  // already going: ignored
    };
    Object& solo = CreateObject("Solo");
    auto* s1 = solo.AddComponent<Recorder>();
    // The component is being destroyed when it destroys the object that holds it, which must not
    // lead to a second OnDestroy.
    s1->onDestroy = [](Recorder& self) { DestroyImmediate(self.GetObject()); };
    Take();
    // Only the component is marked here; the object goes because of the hook above. That is how
    // the count ends at zero.
    Destroy(*s1);
    Destroy(parent);
    hw.Step();
    auto log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "Spawn.OnDestroy"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Solo.OnDestroy"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Child.OnDestroy"), 1);
    EXPECT_EQ(hw.GetWorld().ObjectCount(), 0u);
    // One more frame, to show that nothing left over from the nested destroys is still called.
    hw.Step();
}

}  // namespace

// A behaviour that copies its object every frame doubles the world without
// end; the world's limit stops it with a clear error, and the frame goes on.
TEST_F(LifecycleTest, SpawningWithoutEndStopsAtTheWorldsObjectLimit) {
    struct Doubler : Behaviour {
        // A copy made during Update gets its own first Update in the next frame, so the count
        // exactly doubles per frame: 1, 2, 4 and so on.
        void Update() override { CreateObject("Copy").AddComponent<Doubler>(); }
    };
    CreateObject("First").AddComponent<Doubler>();
    LogCapture log;
    // After 16 frames there are 65536 objects. The 17th would make 131072, so the limit of 100000
    // is hit partway through it.
    for (int frame = 0; frame < 17; ++frame) hw.Step();  // 2^17 would be past it
    EXPECT_EQ(hw.GetWorld().ObjectCount(), World::kMaxObjects);
    // The error is thrown inside Update and ends up in the log like other handler exceptions, so
    // Step itself returns normally. The direct call below has no handler around it and throws to
    // the test.
    EXPECT_TRUE(log.Contains("the world holds 100000 objects, the most it may"));
    EXPECT_THROW(CreateObject("More"), ObjectLimitError);
    // Room again once objects go.
    for (Object* o : hw.GetWorld().LiveObjects()) DestroyImmediate(*o);
    EXPECT_EQ(hw.GetWorld().ObjectCount(), 0u);
    // The limit counts the objects that exist now and not those ever made, so creation works
    // again.
    EXPECT_NO_THROW(CreateObject("Again"));
}
