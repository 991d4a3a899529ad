// Bad scene and asset files: one AssetError naming the file, the line and
// the reason, and nothing left behind.

#include "TestTypes.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"

namespace assets_test {
namespace {

// One row of the table: the files to write and the error they must cause. The expected file is
// kept apart from the scene because the fault may sit in an asset or template that the scene pulls
// in.
struct BadCase {
    const char* name;
    const char* scene;      // scenes/bad.yaml
    const char* extraPath;  // another file, or null
    const char* extraText;
    const char* file;    // expected file of the error
    int line;            // expected line (0: none)
    // Matched as a substring, so the wording around it may change without breaking the case.
    const char* reason;  // part of the reason
};

const BadCase kCases[] = {
    {"invalid yaml", "objects:\n  - name: [unclosed\n  - name: B\n", nullptr, nullptr,
     "scenes/bad.yaml", 3, "invalid YAML"},
    {"unknown type", "objects:\n  - name: A\n    components: [{type: Nope}]\n", nullptr, nullptr,
     "scenes/bad.yaml", 3, "unknown type 'Nope'"},
    {"not a component", "objects:\n  - components:\n      - type: Test.Settings\n", nullptr,
     nullptr, "scenes/bad.yaml", 3, "is not a component"},
    {"unknown field", "objects:\n  - components:\n      - type: Test.Probe\n        lable: x\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "unknown field 'lable' on Test.Probe"},
    {"wrong kind", "objects:\n  - components:\n      - type: Test.Holder\n        count: many\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "field 'count' of Test.Holder: expected a 32-bit"},
    {"out of range",
     "objects:\n  - components:\n      - type: Test.Holder\n        count: 3000000000\n", nullptr,
     nullptr, "scenes/bad.yaml", 4, "expected a 32-bit integer, got '3000000000'"},
    {"list expected", "objects:\n  - components:\n      - type: Test.Holder\n        numbers: 5\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "expected a list"},
    {"bad enum", "objects:\n  - components:\n      - type: Test.Holder\n        mode: Medium\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "no value 'Medium' in Test.Mode"},
    {"inline object of wrong type",
     "objects:\n  - components:\n      - type: Test.Holder\n        shape: {type: Test.Inner}\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "not assignable"},
    {"missing id",
     "objects:\n  - id: 1\n    components:\n      - type: Test.Probe\n        peer: 99\n", nullptr,
     nullptr, "scenes/bad.yaml", 5, "no object or component has id 99"},
    {"ref of wrong type",
     "objects:\n  - id: 1\n    components:\n      - type: Test.Holder\n        probe: 1\n", nullptr,
     nullptr, "scenes/bad.yaml", 5, "object 1 has no Test.Probe"},
    {"duplicate id", "objects:\n  - id: 1\n  - id: 1\n", nullptr, nullptr, "scenes/bad.yaml", 3,
     "id 1 is used twice"},
    {"unknown object key", "objects:\n  - name: A\n    positon: [1, 2, 3]\n", nullptr, nullptr,
     "scenes/bad.yaml", 3, "unknown key 'positon'"},
    {"missing asset",
     "objects:\n  - components:\n      - type: Test.Probe\n        settings: assets/nope.yaml\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "asset 'assets/nope.yaml': file not found"},
    {"asset leaving the folder",
     "objects:\n  - components:\n      - type: Test.Probe\n        settings: ../../x.yaml\n",
     nullptr, nullptr, "scenes/bad.yaml", 4, "leaves the data folder"},
    {"bad field in the asset",
     "objects:\n  - components:\n      - type: Test.Probe\n        settings: assets/bad.yaml\n",
     "assets/bad.yaml", "type: Test.Settings\nsped: 1\n", "assets/bad.yaml", 2,
     "unknown field 'sped'"},
    {"asset of another type",
     "objects:\n  - components:\n      - type: Test.Probe\n        settings: templates/t.yaml\n",
     "templates/t.yaml", "template: {name: T}\n", "scenes/bad.yaml", 4,
     "has type Engine.Template, not Test.Settings"},
    {"template that includes itself", "objects:\n  - template: templates/loop.yaml\n",
     "templates/loop.yaml", "template:\n  children:\n    - template: templates/loop.yaml\n",
     "templates/loop.yaml", 3, "includes itself"},
    {"bad field in a template", "objects:\n  - template: templates/t2.yaml\n", "templates/t2.yaml",
     "template:\n  components:\n    - {type: Test.Probe, label: [1]}\n", "templates/t2.yaml", 3,
     "expected a string"},
    {"unknown bound method",
     "objects:\n  - id: 1\n    components:\n      - type: Test.Lamp\n      - type: Test.Holder\n"
     "        onPing: [{target: 1, component: Test.Lamp, method: Blink}]\n",
     nullptr, nullptr, "scenes/bad.yaml", 6, "Test.Lamp has no bindable method 'Blink'"},
    {"bound method needs the event's argument type",
     "objects:\n  - id: 1\n    components:\n      - type: Test.Lamp\n      - type: Test.Holder\n"
     "        onPing: [{target: 1, component: Test.Lamp, method: Flash}]\n",
     nullptr, nullptr, "scenes/bad.yaml", 6, "Flash takes a"},
    {"binding target without the component",
     "objects:\n  - id: 1\n    components:\n      - type: Test.Holder\n"
     "        onPing: [{target: 1, component: Test.Lamp, method: Toggle}]\n",
     nullptr, nullptr, "scenes/bad.yaml", 5, "object 1 has no Test.Lamp"},
    {"value nesting itself", "objects:\n  - &a\n    children: [*a]\n", nullptr, nullptr,
     "scenes/bad.yaml", 0, ""},
};

// All cases run in one world, one after another, so anything a failed load left behind would also
// disturb the cases that follow. The checks inside the loop are non-fatal, which lets one run
// report every broken case.
TEST_F(AssetsTest, BadFilesGiveOneClearErrorAndBuildNothing) {
    for (const BadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Write("scenes/bad.yaml", c.scene);
        if (c.extraPath) Write(c.extraPath, c.extraText);
        // Taken before each load rather than once, so a leak is reported by the case that caused
        // it.
        const size_t objectsBefore = W().ObjectCount();
        const size_t scenesBefore = W().Scenes().size();
        try {
            // Additive loading keeps what the world already holds, so the counts before and after
            // can be compared directly. The short name "bad" resolves to scenes/bad.yaml, and
            // errors carry that full path.
            SceneManager::LoadScene("bad", LoadSceneMode::Additive);
            ADD_FAILURE() << "loaded";
        } catch (const AssetError& e) {
            EXPECT_EQ(e.File(), c.file) << e.what();
            if (c.line) {
                EXPECT_EQ(e.Line(), c.line) << e.what();
            }
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
            // The full message has to name the file too, since what() may be all that a log shows.
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos);
        }
        // Many cases fail after part of the scene has been read, such as a reference to id 99 from
        // an object that is itself valid. Even then no object may remain.
        EXPECT_EQ(W().ObjectCount(), objectsBefore);
        EXPECT_EQ(W().Scenes().size(), scenesBefore);
        // Only one case writes this path. There the asset fails halfway through, and it must not
        // stay findable, or a later load could pick up a half-filled asset.
        EXPECT_EQ(Assets::Find("assets/bad.yaml"), nullptr);
    }
    // A missing scene file names itself.
    try {
        SceneManager::LoadScene("nowhere");
        ADD_FAILURE();
    } catch (const AssetError& e) {
        EXPECT_EQ(e.File(), "scenes/nowhere.yaml");
        EXPECT_NE(e.Reason().find("not found"), std::string::npos);
    }
    // A good file still loads afterwards.
    Write("scenes/good.yaml", "objects: [{name: Fine}]\n");
    // This load uses the default mode, after all the failures above, and shows that they did not
    // leave the loader stuck in a failed state.
    SceneManager::LoadScene("good");
    EXPECT_NE(W().Find("Fine"), nullptr);
}

}  // namespace
}  // namespace assets_test
