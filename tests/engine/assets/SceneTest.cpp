// Scenes, templates and copies: what gets built, in which lifecycle order,
// and what survives loads and unloads.

#include "TestTypes.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"

namespace assets_test {
namespace {

using Strings = std::vector<std::string>;

// The probes of A and B point at each other, so whichever is read first names an id that the file
// has not reached yet. C is inactive and shows what is held back until activation.
const char* kLevelScene = R"(name: Level
objects:
  - id: 1
    name: A
    components:
      - type: Test.Probe
        id: 10
        label: a
        peer: 20
    children:
      - id: 2
        name: B
        position: [1, 2, 3]
        rotation: [0, 0, 90]
        components:
          - type: Test.Probe
            id: 20
            label: b
            peer: 10
  - name: C
    active: false
    components:
      - type: Test.Probe
        label: c
)";

// Both probes get Awake before either gets OnEnable, and both get Start before either gets Update.
// The inactive c is missing from the events until it is switched on.
TEST_F(AssetsTest, SceneObjectsAwakeTogetherThenEnableThenStartOnFirstFrame) {
    Write("scenes/level.yaml", kLevelScene);
    Scene& scene = SceneManager::LoadScene("level");
    EXPECT_EQ(scene.Name(), "Level");
    EXPECT_EQ(scene.Path(), "scenes/level.yaml");
    EXPECT_EQ(&SceneManager::GetActiveScene(), &scene);
    // References are set before any Awake runs.
    EXPECT_EQ(Events(), (Strings{"Awake a peer=b", "Awake b peer=a", "OnEnable a", "OnEnable b"}));
    Events().clear();
    // Start does not belong to loading; the first Step runs it, ahead of the first Update.
    world_->Step();
    EXPECT_EQ(Events(), (Strings{"Start a", "Start b", "Update a", "Update b"}));

    Object* b = W().Find("A/B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(b->GetTransform().LocalEulerAngles().z, 90, 1e-3);
    Object* c = nullptr;
    // The root objects include inactive ones, so C is reached without a search by name.
    for (Object* o : scene.RootObjects())
        if (o->Name() == "C") c = o;
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->ActiveSelf());
    Events().clear();
    c->SetActive(true);  // Awake waited for activation
    EXPECT_EQ(Events(), (Strings{"Awake c", "OnEnable c"}));
}

// As with a scene, references are in place before Awake, hence "peer=gun" for the root. Awake and
// OnEnable have run by the time Instantiate returns, while Start waits for the next Step.
TEST_F(AssetsTest, TemplateCopiesRunAwakeAndEnableAtOnceAndCarryCloneName) {
    Write("templates/enemy.yaml", R"(template:
  name: Enemy
  components:
    - type: Test.Probe
      id: 1
      label: root
      peer: 2
  children:
    - name: Gun
      components:
        - type: Test.Probe
          id: 2
          label: gun
)");
    Object* parentObj = &CreateObject("Holder");
    Object& e = Instantiate("templates/enemy.yaml", &parentObj->GetTransform());
    EXPECT_EQ(e.Name(), "Enemy(Clone)");
    // Only the root of the copy gets the "(Clone)" suffix; children keep their names.
    EXPECT_EQ(e.GetTransform().Find("Gun")->GetObject().Name(), "Gun");
    EXPECT_EQ(e.GetTransform().Parent(), &parentObj->GetTransform());
    EXPECT_EQ(Events(),
              (Strings{"Awake root peer=gun", "Awake gun", "OnEnable root", "OnEnable gun"}));
    Events().clear();
    world_->Step();
    EXPECT_EQ(Events(), (Strings{"Start root", "Start gun", "Update root", "Update gun"}));

    // Each copy points into itself; the template is loaded once.
    const Template& t = Assets::LoadTemplate("templates/enemy.yaml");
    // glm takes w first, so this quaternion means no rotation.
    Object& e2 = Instantiate(t, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(e2.GetTransform().Position(), glm::vec3(5, 0, 0));
    Probe* p2 = e2.GetComponent<Probe>();
    ASSERT_TRUE(p2->peer);
    EXPECT_EQ(&p2->peer->GetObject(), &e2.GetTransform().GetChild(0)->GetObject());
    // If ids were resolved once for the template and not for each copy, both peers would be the
    // same gun.
    EXPECT_NE(p2->peer.Get(), e.GetComponent<Probe>()->peer.Get());
}

// Copies come from a prototype read once, which the world never sees; a
// change to one copy reaches neither the prototype nor the next copy.
TEST_F(AssetsTest, TemplateCopiesShareNothingAndTheirSourceStaysOutOfTheWorld) {
    // unit.yaml includes this template as a child and gives that child id 2. The holder's `probe:
    // 2` therefore names an object, and the field takes the Probe on it.
    Write("templates/part.yaml", "template:\n  name: Part\n  components: [{type: Test.Probe, label: part}]\n");
    Write("templates/unit.yaml", R"(template:
  components:
    - type: Test.Holder
      count: 3
      probe: 2
      numbers: [1, 2]
  children:
    - id: 2
      template: templates/part.yaml
)");
    EXPECT_TRUE(W().FindObjectsOfType<Holder>(true).empty());
    Holder& a = *Instantiate("templates/unit.yaml").GetComponent<Holder>();
    // The template gives its root no name, so the file name stands in for it.
    EXPECT_EQ(a.GetObject().Name(), "unit(Clone)");
    // The one Holder and one Probe are those of the copy; a prototype living in the world would
    // make it two of each.
    EXPECT_EQ(W().FindObjectsOfType<Holder>(true).size(), 1u);
    EXPECT_EQ(W().FindObjectsOfType<Probe>(true).size(), 1u);
    // Changes a plain value and a list on the first copy. The second must still read 3 and {1, 2}
    // from the file.
    a.count = 99;
    a.numbers.push_back(3);
    Holder& b = *Instantiate("templates/unit.yaml").GetComponent<Holder>();
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b.numbers, (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(b.probe);
    // The reference leads into b's own child, not to the part made for a.
    EXPECT_EQ(&b.probe->GetObject(), &b.GetTransform().GetChild(0)->GetObject());
    EXPECT_EQ(b.probe->GetObject().Name(), "Part");
    EXPECT_EQ(W().FindObjectsOfType<Holder>(true).size(), 2u);
}

TEST_F(AssetsTest, AdditiveLoadAndUnloadKeepOtherScenesAndKeptObjects) {
    Write("scenes/one.yaml", R"(objects:
  - name: One
    components: [{type: Test.Probe, label: one}]
  - name: Keeper
    components: [{type: Test.Probe, label: keeper}]
)");
    Write("scenes/two.yaml", R"(objects:
  - name: Two
    components: [{type: Test.Probe, label: two}]
)");
    Scene& one = SceneManager::LoadScene("one");
    Object* keeper = W().Find("Keeper");
    // From here on Keeper no longer shares the fate of the scene that made it: it outlives both
    // the unload of that scene and the single load further down.
    DontDestroyOnLoad(*keeper);
    Scene& two = SceneManager::LoadScene("scenes/two.yaml", LoadSceneMode::Additive);
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(&SceneManager::GetActiveScene(), &one);
    // A Ref turns false once its object is destroyed, so it can be tested after the unload, where
    // a raw pointer would dangle.
    Ref<Object> oneObj = W().Find("One");
    Ref<Object> twoObj = W().Find("Two");
    Ref<Object> kept = keeper;
    EXPECT_EQ(SceneManager::GetSceneByName("two"), &two);

    Events().clear();
    SceneManager::UnloadScene(one);
    EXPECT_FALSE(oneObj);
    EXPECT_TRUE(twoObj);
    EXPECT_TRUE(kept);
    // Neither Keeper nor the probe of the other scene takes part in the unload.
    EXPECT_EQ(Events(), (Strings{"OnDisable one", "OnDestroy one"}));
    EXPECT_EQ(SceneManager::GetSceneByName("one"), nullptr);

    // A single load replaces every scene but the kept objects'.
    Write("scenes/three.yaml", "objects: [{name: Three}]\n");
    Scene& three = SceneManager::LoadScene("three");
    EXPECT_FALSE(twoObj);
    EXPECT_TRUE(kept);
    EXPECT_EQ(&SceneManager::GetActiveScene(), &three);
    // A frame later the object is still there, so it was not merely waiting to be destroyed.
    world_->Step();
    EXPECT_TRUE(kept);
}

// The load has two halves: a worker parses the file, then a Step builds the objects. The checks
// between the two show that nothing reaches the world before that Step.
TEST_F(AssetsTest, BackgroundLoadParsesOnAWorkerAndBuildsOnTheNextFrame) {
    Write("scenes/bg.yaml",
          "objects: [{name: Late, components: [{type: Test.Probe, label: late}]}]\n");
    world_->Step();
    auto op = SceneManager::LoadSceneAsync("bg", LoadSceneMode::Additive);
    int completions = 0;
    op->OnCompleted([&](SceneLoadOperation& o) {
        ++completions;
        EXPECT_NE(o.GetScene(), nullptr);
    });
    // Blocks until the worker is done; without it the checks below would race the parsing.
    op->WaitForParse();
    // Progress rests at 0.9 while the parsed scene waits to be built, and reaches 1 only after the
    // Step.
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(W().Find("Late"), nullptr);
    world_->Step();
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Failed());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(completions, 1);
    ASSERT_NE(W().Find("Late"), nullptr);
    EXPECT_EQ(op->GetScene()->Name(), "bg");

    // Unloading in the background lands on the next frame too.
    Ref<Object> late = W().Find("Late");
    auto un = SceneManager::UnloadSceneAsync(*op->GetScene());
    // The request alone destroys nothing. After the Step the scene is gone, so op->GetScene() is
    // not used again.
    EXPECT_TRUE(late);
    world_->Step();
    EXPECT_TRUE(un->IsDone());
    EXPECT_FALSE(late);

    // A bad file fails the operation with the clear error, and logs it.
    Write("scenes/badbg.yaml", "objects:\n  - name: X\n    components: [{type: Nope}]\n");
    // Capturing starts before the load does, so the error is caught at whatever point it is
    // logged.
    LogCapture log;
    auto bad = SceneManager::LoadSceneAsync("badbg", LoadSceneMode::Additive);
    // The wait also ends for a file that cannot be used. The error is kept in the operation and
    // does not come out of Step as an exception.
    bad->WaitForParse();
    world_->Step();
    ASSERT_TRUE(bad->Failed());
    EXPECT_NE(bad->Error().find("scenes/badbg.yaml:3:"), std::string::npos) << bad->Error();
    EXPECT_TRUE(log.Contains(LogType::Error, "unknown type 'Nope'"));
}

// The fields cover references both ways: ids 1 and 2 are separate roots, while 3 and 30 lie inside
// Unit. The copy must turn the inner ones to its own parts and leave the rest.
TEST_F(AssetsTest, CopyOfLiveObjectRemapsInnerReferencesAndKeepsOuterOnes) {
    Write("assets/cfg.yaml", "type: Test.Settings\nspeed: 4\n");
    Write("scenes/copy.yaml", R"(objects:
  - id: 1
    name: Outside
  - id: 2
    name: Unit
    tag: Enemy
    layer: 3
    components:
      - type: Test.Holder
        target: 1
        probe: 30
        anchor: 3
        targets: [1, 3]
        settings: assets/cfg.yaml
        onPing: [{target: 30, component: Test.Lamp, method: Toggle}]
    children:
      - id: 3
        name: Turret
        components:
          - type: Test.Probe
            id: 30
            label: part
            other: 2
          - type: Test.Lamp
            enabled: false
)");
    SceneManager::LoadScene("copy");
    Object* unit = W().Find("Unit");
    Object* outside = W().Find("Outside");
    Holder* h = unit->GetComponent<Holder>();
    h->count = 42;  // a live change is copied too
    unit->GetTransform().SetPosition({7, 0, 0});
    // Drops the events of the original, so the list checked at the end belongs to the copy alone.
    Events().clear();

    // Given a component, Instantiate copies its whole object with the children and returns the
    // matching component of the copy.
    Holder& ch = Instantiate(*h);
    Object& copy = ch.GetObject();
    EXPECT_EQ(copy.Name(), "Unit(Clone)");
    EXPECT_EQ(copy.Tag(), "Enemy");
    EXPECT_EQ(copy.Layer(), 3);
    EXPECT_EQ(copy.GetTransform().Position(), glm::vec3(7, 0, 0));
    EXPECT_EQ(ch.count, 42);
    Object* part = &copy.GetTransform().GetChild(0)->GetObject();
    EXPECT_EQ(part->Name(), "Turret");
    EXPECT_EQ(ch.target.Get(), outside);                     // outside: kept
    EXPECT_EQ(ch.probe.Get(), part->GetComponent<Probe>());  // inside: remapped
    // `anchor: 3` names an object, and the field takes that object's transform.
    EXPECT_EQ(ch.anchor.Get(), &part->GetTransform());
    EXPECT_EQ(ch.targets[0].Get(), outside);
    EXPECT_EQ(ch.targets[1].Get(), part);
    EXPECT_EQ(part->GetComponent<Probe>()->other.Get(), &copy);  // back to the copy's root
    EXPECT_EQ(ch.settings, h->settings);                         // assets are shared
    // A component switched off in the original stays off in the copy.
    EXPECT_FALSE(part->GetComponent<Lamp>()->Enabled());
    ASSERT_EQ(ch.onPing.PersistentCount(), 1u);
    // The binding names id 30, which is the Probe, and asks for a Test.Lamp, so it ends at the
    // lamp on the same object. Targets of bindings are remapped like any other reference.
    EXPECT_EQ(ch.onPing.Bindings()[0].target.Get(), part->GetComponent<Lamp>());
    EXPECT_EQ(Events(), (Strings{"Awake part", "OnEnable part"}));
    // The original is untouched.
    EXPECT_EQ(h->probe.Get(), W().Find("Unit/Turret")->GetComponent<Probe>());
    EXPECT_EQ(unit->Name(), "Unit");
}

}  // namespace
}  // namespace assets_test
