// Field values, data assets and designer-bound events.

#include "TestTypes.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"

namespace assets_test {
namespace {

using Strings = std::vector<std::string>;

// The same checks run on the loaded component and on its copy, so a kind of field that loads but
// is lost in copying fails here as well. The scene gives the holder's own object id 1, and
// `target: 1` makes the field point back at it.
TEST_F(AssetsTest, EveryKindOfFieldReadsAndSurvivesACopy) {
    Write("assets/s.yaml", "type: Test.Settings\nlevels: [1, 2]\n");
    Write("templates/t.yaml", "template: {name: T}\n");
    Write("scenes/fields.yaml", R"(objects:
  - id: 1
    name: H
    components:
      - type: Test.Holder
        flag: true
        count: -12
        big: 9000000000
        small: 7
        ratio: 0.1
        precise: 2.5e-3
        text: "it's: text"
        maybe: ""
        mode: Wild
        numbers: [3, 1, 2]
        bits: [true, false, true]
        scores: {zed: 1, alpha: 2}
        inner: {a: 5, b: five}
        inners: [{a: 1}, {b: two}]
        shape: {type: Test.Circle, label: round, radius: 2}
        offset: {x: 1, z: 3}
        turn: {euler: [0, 90, 0]}
        tint: "#FF8000"
        target: 1
        settings: assets/s.yaml
        spawn: templates/t.yaml
)");
    SceneManager::LoadScene("fields");
    Holder* h = W().Find("H")->GetComponent<Holder>();
    // ASSERT_* returns from the lambda only, so after a failed check the test body still goes on
    // to the lines below the call.
    auto check = [&](const Holder& x) {
        EXPECT_TRUE(x.flag);
        EXPECT_EQ(x.count, -12);
        // 9000000000 does not fit in 32 bits, so a field read through an int would come out
        // different.
        EXPECT_EQ(x.big, 9000000000);
        EXPECT_EQ(x.small, 7u);
        EXPECT_FLOAT_EQ(x.ratio, 0.1f);
        EXPECT_DOUBLE_EQ(x.precise, 2.5e-3);
        EXPECT_EQ(x.text, "it's: text");
        // An empty string is a value of its own here, distinct from an optional left unset.
        EXPECT_EQ(x.maybe, std::optional<std::string>(""));
        EXPECT_EQ(x.mode, Mode::Wild);
        EXPECT_EQ(x.numbers, (std::vector<int32_t>{3, 1, 2}));
        EXPECT_EQ(x.bits, (std::vector<bool>{true, false, true}));
        ASSERT_EQ(x.scores.size(), 2u);
        // Entries keep the order of the file: zed comes first although alpha sorts before it.
        EXPECT_EQ(x.scores[0], (std::pair<std::string, int32_t>{"zed", 1}));
        EXPECT_EQ(x.inner.a, 5);
        EXPECT_EQ(x.inner.b, "five");
        ASSERT_EQ(x.inners.size(), 2u);
        EXPECT_EQ(x.inners[1].b, "two");
        auto* circle = dynamic_cast<Circle*>(x.shape.get());
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->label, "round");
        EXPECT_FLOAT_EQ(circle->radius, 2);
        // The file leaves out y, which reads as 0.
        EXPECT_EQ(x.offset, glm::vec3(1, 0, 3));
        EXPECT_NEAR(ToEuler(x.turn).y, 90, 1e-3);
        // The hex byte 80 is 128, so green is 128 / 255, about 0.502. The six-digit colour has no
        // alpha, which reads as 1.
        EXPECT_NEAR(x.tint.g, 128 / 255.0f, 1e-6);
        EXPECT_EQ(x.tint.a, 1);
        ASSERT_NE(x.settings, nullptr);
        EXPECT_EQ(x.settings->levels, (std::vector<int32_t>{1, 2}));
        ASSERT_NE(x.spawn, nullptr);
        EXPECT_EQ(x.spawn->Name(), "t");
    };
    check(*h);
    EXPECT_EQ(h->target.Get(), &h->GetObject());
    Holder& copy = Instantiate(*h);
    check(copy);
    // The self-reference follows the copy; still pointing at the first object would mean it was
    // copied as is.
    EXPECT_EQ(copy.target.Get(), &copy.GetObject());
    EXPECT_NE(copy.shape, h->shape);  // inline objects are copied, not shared
    EXPECT_EQ(copy.settings, h->settings);
    EXPECT_EQ(copy.spawn, h->spawn);
    // Numbers by number, enums by number.
    Write("scenes/num.yaml",
          "objects: [{components: [{type: Test.Holder, mode: 1, ratio: -3}]}]\n");
    // Additive, so that h and copy stay alive and the loop below can tell the new holder from them
    // by pointer.
    SceneManager::LoadScene("num", LoadSceneMode::Additive);
    Holder* n = nullptr;
    for (Holder* x : W().FindObjectsOfType<Holder>())
        if (x != h && x != &copy) n = x;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->mode, Mode::Fast);
    EXPECT_FLOAT_EQ(n->ratio, -3);
}

// a.yaml and b.yaml name each other, so loading either one must end at an object already known
// instead of reading the files round and round.
TEST_F(AssetsTest, DataAssetsAreLoadedOnceAndSharedByIdentity) {
    Write("assets/a.yaml", "type: Test.Settings\nspeed: 2\nnext: assets/b.yaml\n");
    Write("assets/b.yaml", "type: Test.Settings\nspeed: 3\nnext: assets/a.yaml\n");
    Write("scenes/shared.yaml", R"(objects:
  - name: P
    components:
      - {type: Test.Probe, settings: assets/a.yaml}
      - {type: Test.Probe, settings: assets/./a.yaml}
      - {type: Test.Probe, settings: assets/b.yaml}
)");
    SceneManager::LoadScene("shared");
    auto probes = W().Find("P")->GetComponents<Probe>();
    ASSERT_EQ(probes.size(), 3u);
    Settings* a = probes[0]->settings;
    ASSERT_NE(a, nullptr);
    // The second probe spells the path `assets/./a.yaml`; both spellings lead to one asset.
    EXPECT_EQ(probes[1]->settings, a);
    EXPECT_EQ(&Assets::Load<Settings>("assets/a.yaml"), a);
    EXPECT_EQ(&Assets::Load<Settings>("assets/a"), a);  // extension may be left out
    EXPECT_EQ(a->Name(), "a");
    EXPECT_EQ(a->AssetPath(), "assets/a.yaml");
    // Assets that name each other meet in the same two objects.
    EXPECT_EQ(a->next, probes[2]->settings);
    EXPECT_EQ(a->next->next, a);
    EXPECT_FLOAT_EQ(a->next->speed, 3);
    // Loading a scene again shares the assets.
    SceneManager::LoadScene("shared");
    // The probes of the first load went with their scene, so only the asset pointer is compared.
    EXPECT_EQ(W().Find("P")->GetComponent<Probe>()->settings, a);
}

// Object id 1 and component id 5 both lead to the same lamp, as its two flashes show.
TEST_F(AssetsTest, BindingsFromDataRunBeforeListenersAndResolveToTheirTargets) {
    Write("scenes/events.yaml", R"(objects:
  - id: 1
    name: Lamp
    components:
      - {type: Test.Lamp, id: 5}
  - name: Button
    components:
      - type: Test.Holder
        onFire:
          - {target: 1, component: Test.Lamp, method: Flash}
          - {target: 5, component: Test.Lamp, method: Flash, argument: 0.5}
          - {target: 1, component: Test.Lamp, method: Fail}
          - {target: 1, component: Test.Lamp, method: Say, argument: hello}
          - {target: 1, component: Test.Lamp, method: Toggle}
)");
    SceneManager::LoadScene("events");
    Holder* h = W().Find("Button")->GetComponent<Holder>();
    Lamp* lamp = W().Find("Lamp")->GetComponent<Lamp>();
    ASSERT_EQ(h->onFire.PersistentCount(), 5u);
    auto token = h->onFire.AddListener([](float v) { Events().push_back("listener"); });
    // Drops what loading recorded, leaving only what Invoke causes.
    Events().clear();
    LogCapture log;
    // The first binding has no argument and gets the invoked 0.2, recorded as "Flash 2"; the
    // second keeps its own 0.5, recorded as "Flash 5".
    h->onFire.Invoke(0.2f);
    // The failing binding is logged and the rest still run.
    EXPECT_EQ(Events(), (Strings{"Flash 2", "Flash 5", "Toggle", "listener"}));
    EXPECT_TRUE(log.Contains("lamp broke"));
    // Say adds nothing to the event list, so its effect is read from the lamp.
    EXPECT_EQ(lamp->said, "hello");
    EXPECT_EQ(lamp->flashes, 2);
    // With the listener gone, only the five bindings could still record something in the last
    // Invoke.
    EXPECT_TRUE(h->onFire.RemoveListener(token));
    // A binding whose target is gone is skipped.
    DestroyImmediate(lamp->GetObject());
    Events().clear();
    h->onFire.Invoke(0.2f);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace assets_test
