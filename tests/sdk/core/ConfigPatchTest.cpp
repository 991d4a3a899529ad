/*
 * Exercises remote patches to the configuration: applying one, undoing it when the next arrives,
 * and leaving everything untouched when one fails. A saved patch is stored beside a counter-patch
 * holding the values it replaced, and the next patch first uses that to return to the original
 * document. The preferences keep the patch's digest and the hash of the document it was made for.
 * The fixture serves a fixed document, holds on to its live node and compares complete snapshots
 * of document, node, files and preferences, so a partial rollback shows up as a difference.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Utility/CryptographyUtility.h"

namespace patchtest {
namespace {

using namespace Quorvane;
using Serialization::Json::JsonParser;

class Gadget : public rt::Reflected {
public:
    std::string name = "plain";
};
// Adds nothing but a distinct registered type, which a patch may choose for a field declared as
// its base class.
class FancyGadget : public Gadget {};
// Registered, but no gadget: a patch must not put it in a gadget field.
class Stranger : public rt::Reflected {};

// A node whose refresh can be made to fail half-way.
class TuningNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "tuning";
    std::string_view Key() const override { return ConfigKey; }
    int32_t speed = 1;
    std::string mode = "calm";
    std::shared_ptr<Gadget> gadget;
    // Static, so it also affects nodes the configuration creates by itself. It outlasts a test,
    // hence the reset in SetUp.
    static inline bool failRefresh = false;
    // Throwing from this notification stands for a node that rejects a change while a patch is
    // being applied.
    void OnContentExternallyUpdated() override {
        if (failRefresh) throw rt::InvalidOperationException("the node refused the change");
    }
};

void Register() {
    // The type registry is shared by the whole process and SetUp runs for each test, so
    // registration is guarded to happen once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = rt::TypeRegistry::Instance();
        r.Register<Gadget>("CoreTest.Patch.Gadget", "CoreTest.Patch").Field("name", &Gadget::name);
        r.Register<FancyGadget>("CoreTest.Patch.FancyGadget", "CoreTest.Patch").Base<Gadget>();
        r.Register<Stranger>("CoreTest.Patch.Stranger", "CoreTest.Patch");
        r.Register<TuningNode>("CoreTest.Patch.TuningNode", "CoreTest.Patch")
            .Base<ConfigNode>()
            .Field("speed", &TuningNode::speed)
            .Field("mode", &TuningNode::mode)
            .Field("gadget", &TuningNode::gadget);
    });
}

// Holds a registered node to patch, a plain nested value, and under "limits" a subtree that one
// test tries to replace with a single value.
const char* kDocument =
    R"({"diagnostics":{"throwExceptions":false},"tuning":{"speed":1,"mode":"calm"},)"
    R"("activityConfig":{"activityStateKey":"activity"},"limits":{"a":{"b":"1"}}})";

class ConfigPatchTest : public coretest::ServicesTest {
protected:
    // The order matters: the paths, preferences and loader must be in place and the cache dropped
    // before LoadConfig, which would otherwise pick up the state of an earlier test.
    void SetUp() override {
        ServicesTest::SetUp();
        Register();
        TuningNode::failRefresh = false;
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("sdkpatch-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        Engine::ApplicationValues values;
        values.persistentDataPath = folder_.string();
        Engine::Application::CacheRuntimeValues(values);
        engine::Prefs::SetString(ConfigTools::PatchedConfigHashPrefsKey, "");
        engine::Prefs::SetString(ConfigTools::LastPatchIdPrefsKey, "");
        ConfigTools::SetResourceTextLoader(
            [](std::string_view) { return std::optional<std::string>(kDocument); });
        ConfigTools::ResetConfigCache();
        document_ = ConfigTools::LoadConfig();
        // Keeping this pointer keeps the node alive, so patches refresh this same object and tests
        // can watch its fields directly.
        tuning_ = document_->GetConfigNode<TuningNode>();
    }
    void TearDown() override {
        ConfigTools::SetPatchStepHook({});
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        engine::Prefs::SetString(ConfigTools::PatchedConfigHashPrefsKey, "");
        engine::Prefs::SetString(ConfigTools::LastPatchIdPrefsKey, "");
        Engine::Application::CacheRuntimeValues(Engine::ApplicationValues{});
        std::filesystem::remove_all(folder_);
        ServicesTest::TearDown();
    }

    // Gives true when the patch was applied, and false when it was refused, failed or was
    // identical to the current one.
    bool Apply(const std::string& text, bool save = true) {
        return ConfigTools::ApplyPatch(text, save, document_);
    }
    std::optional<std::string> File(const char* name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        // A missing file gives no value, which a snapshot tells apart from a file that exists but
        // is empty.
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Text() const { return JsonParser::GetJsonFromPropertyTree(*document_); }
    std::string Value(std::string_view path) const {
        auto p = document_->GetProperty(path);
        return p ? p->Value() : "(missing)";
    }
    // Everything a patch may change.
    struct State {
        // The whole document as JSON, so a stray key left behind by a failed patch also makes two
        // snapshots differ.
        std::string document;
        int32_t speed;
        std::string mode;
        std::optional<std::string> patch, counter;
        std::string id, digest;
        // The defaulted comparison covers each member, so a field added here is checked without
        // further code.
        bool operator==(const State&) const = default;
    };
    // Takes the node's fields separately from the document text, because a rollback has to restore
    // both the tree and the object built from it.
    State Now() const {
        return {Text(),
                tuning_->speed,
                tuning_->mode,
                File("lastPatch.json"),
                File("lastCounterPatch.json"),
                engine::Prefs::GetString(ConfigTools::LastPatchIdPrefsKey),
                engine::Prefs::GetString(ConfigTools::PatchedConfigHashPrefsKey)};
    }

    std::filesystem::path folder_;
    std::shared_ptr<Config> document_;
    std::shared_ptr<TuningNode> tuning_;
};

TEST_F(ConfigPatchTest, ASavedPatchChangesLiveNodesAndKeepsWhatItOverwrote) {
    const std::string patch = R"({"tuning":{"speed":5,"extra":{"x":1}},"added":{"y":"2"}})";
    ASSERT_TRUE(Apply(patch));
    EXPECT_EQ(document_->GetConfigNode<TuningNode>(), tuning_);  // the same object, refreshed
    EXPECT_EQ(tuning_->speed, 5);
    EXPECT_EQ(Value("added/y"), "2");
    EXPECT_EQ(File("lastPatch.json"), patch);
    // Before the patch: speed 1, and nothing under "extra" or "added".
    EXPECT_EQ(File("lastCounterPatch.json"), R"({"added":null,"tuning":{"extra":null,"speed":1}})");
    // The id is the digest of the patch text exactly as received, so the same settings in another
    // layout count as a different patch.
    EXPECT_EQ(engine::Prefs::GetString(ConfigTools::LastPatchIdPrefsKey),
              Utility::CryptographyUtility::MD5(patch));
    EXPECT_EQ(engine::Prefs::GetString(ConfigTools::PatchedConfigHashPrefsKey),
              ConfigTools::GetConfigHash());

    // The same text again changes nothing.
    tuning_->speed = 9;
    engine::LogCapture log;
    // The speed was set to 9 by hand just before. Had the patch been applied again, it would be
    // back at 5.
    EXPECT_FALSE(Apply(patch));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "New patch is identical to currently applied one"));
    EXPECT_EQ(tuning_->speed, 9);

    // An unsaved patch changes the document only.
    const State before = Now();
    // Without saving, the live node still changes, but both files must keep the contents written
    // by the earlier saved patch.
    ASSERT_TRUE(Apply(R"({"tuning":{"mode":"wild"}})", false));
    EXPECT_EQ(tuning_->mode, "wild");
    EXPECT_EQ(File("lastPatch.json"), before.patch);
    EXPECT_EQ(File("lastCounterPatch.json"), before.counter);
}

TEST_F(ConfigPatchTest, TheNextPatchUndoesThePreviousOneAndBothSurviveARestart) {
    ASSERT_TRUE(Apply(R"({"tuning":{"speed":5},"activityConfig":{"activityStateKey":"first"}})"));
    // The first patch is undone before this one goes in: speed returns from 5 to 1 and the state
    // key from "first" to "activity". Then mode changes to "wild".
    ASSERT_TRUE(Apply(R"({"tuning":{"mode":"wild"}})"));
    // Only the second patch's values are left; the first one's are back.
    EXPECT_EQ(tuning_->speed, 1);
    EXPECT_EQ(tuning_->mode, "wild");
    EXPECT_EQ(Value("activityConfig/activityStateKey"), "activity");
    // Only the old mode is recorded. The speed of 5 is absent because the counter-patch describes
    // the way back to the original document, not to the previous patch.
    EXPECT_EQ(File("lastCounterPatch.json"), R"({"tuning":{"mode":"calm"}})");

    // A restart of the same build applies the saved patch again.
    auto restarted = ConfigTools::LoadConfig(true);
    // The forced load built a separate document, so the node has to be fetched from it; the
    // fixture's node belongs to the old one.
    auto node = restarted->GetConfigNode<TuningNode>();
    EXPECT_EQ(node->mode, "wild");
    EXPECT_EQ(node->speed, 1);
}

TEST_F(ConfigPatchTest, BadPatchesAreRefusedAndChangeNothing) {
    // A patch has to be stored first, or there would be no counter-patch for the last case to
    // lose.
    ASSERT_TRUE(Apply(R"({"tuning":{"speed":5}})"));
    struct Case {
        const char* name;
        std::string patch;
        const char* message;
        bool deleteCounter = false;
    };
    // The case that deletes the counter-patch stands last because the file is not restored and
    // later patches would fail for that reason too.
    const Case cases[] = {
        {"not JSON", R"({"tuning":{"speed":)",
         "Unable to apply patch. Invalid json format. Details in exception:"},
        {"a duplicate key", R"({"tuning":{"speed":2,"speed":3}})",
         "Unable to apply patch. Invalid json format."},
        {"counter-patch gone", R"({"tuning":{"speed":7}})",
         "Can't load last patch's counter-patch. To prevent data corruption, merge won't happen!",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deleteCounter) std::filesystem::remove(folder_ / "lastCounterPatch.json");
        // Taken after the deletion, so the comparison also requires that the refused patch does
        // not create the missing file again.
        const State before = Now();
        engine::LogCapture log;
        EXPECT_FALSE(Apply(c.patch));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
        EXPECT_EQ(Now(), before);
    }
}

TEST_F(ConfigPatchTest, AStepThatFailsLeavesEverythingAsItWas) {
    // Leaves a stored patch behind, so each failing attempt below also has an undo to roll back.
    ASSERT_TRUE(Apply(R"({"tuning":{"speed":5},"added":{"y":"2"}})"));
    const char* steps[] = {"parse",       "read counter-patch", "apply", "write counter-patch",
                           "write patch", "store preferences"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        const State before = Now();
        // The hook is told each step's name as it is reached and throws only on the chosen one, so
        // the steps before it have really run.
        ConfigTools::SetPatchStepHook([step](std::string_view now) {
            if (now == step) throw rt::IOException("injected failure");
        });
        engine::LogCapture log;
        // Changes existing values, adds to a subtree made by the previous patch and creates a new
        // one, so the rollback must restore values as well as remove keys.
        EXPECT_FALSE(Apply(R"({"tuning":{"mode":"wild","speed":6},"added":{"z":"3"},"new":{"k":1}})"));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "injected failure"));
        EXPECT_EQ(Now(), before);
        ConfigTools::SetPatchStepHook({});
    }
    // A refresh that fails half-way: the node and the document are put back.
    TuningNode::failRefresh = true;
    // The hook is off here; the failure comes from the node's own notification instead.
    const State before = Now();
    EXPECT_FALSE(Apply(R"({"tuning":{"mode":"wild"},"new":{"k":1}})"));
    TuningNode::failRefresh = false;
    EXPECT_EQ(Now(), before);
    // A write the disk refuses, with no patch saved before: a folder stands
    // where the counter-patch goes.
    std::filesystem::remove(folder_ / "lastPatch.json");
    std::filesystem::remove(folder_ / "lastCounterPatch.json");
    // A directory that is not empty can neither be overwritten by a file nor deleted by a plain
    // remove, so writing the counter-patch must fail.
    std::filesystem::create_directories(folder_ / "lastCounterPatch.json" / "blocked");
    const State fresh = Now();
    engine::LogCapture log;
    EXPECT_FALSE(Apply(R"({"tuning":{"mode":"hot"}})"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Could not save patch on the disk because of I/O Exception"));
    EXPECT_EQ(Now(), fresh);
    // The failed write's clean-up must not have removed what stood in its place.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "lastCounterPatch.json" / "blocked"));
}

TEST_F(ConfigPatchTest, APatchChangesValuesOnlyNeverTypesOrStructure) {
    // A type tag may name only a registered class of the field's type.
    struct Case {
        const char* tag;
        const rt::TypeInfo* expected;
    };
    auto& r = rt::TypeRegistry::Instance();
    // The derived class is accepted and created. The unrelated class and the unknown name both
    // fall back to the field's declared type, and the rest of the value is still applied.
    const Case cases[] = {
        {"CoreTest.Patch.FancyGadget", r.Of<FancyGadget>()},
        {"CoreTest.Patch.Stranger", r.Of<Gadget>()},
        {"No.Such.Type", r.Of<Gadget>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // An empty field forces the patch to create an object, which is when the type tag matters.
        tuning_->gadget.reset();
        ASSERT_TRUE(Apply(std::string(R"({"tuning":{"gadget":{"core_InstanceType":")") + c.tag +
                              R"(","name":"remote"}}})",
                          false));
        ASSERT_NE(tuning_->gadget, nullptr);
        EXPECT_EQ(r.TypeOf(*tuning_->gadget), c.expected);
        EXPECT_EQ(tuning_->gadget->name, "remote");
    }

    // A value given where the document has a subtree is refused, and undoing
    // that patch leaves the subtree whole.
    engine::LogCapture log;
    // The patch as a whole still succeeds; only the unsupported change is left out, with a
    // warning.
    ASSERT_TRUE(Apply(R"({"limits":{"a":"flat"}})"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "The change from PropertyTree to Property is not supported"));
    // Applying another patch runs the first one's counter-patch, which must not damage the subtree
    // that was never replaced.
    ASSERT_TRUE(Apply(R"({"tuning":{"speed":2}})"));
    EXPECT_EQ(Value("limits/a/b"), "1");
}

TEST_F(ConfigPatchTest, ThreeWayMergeKeepsTheFirstValueOfEachKey) {
    auto tree = [](const char* json) { return JsonParser::ParseJsonToPropertyTree(json); };
    // Only the keys of this tree matter; its values of 9, 5 and 6 do not appear in the result.
    auto patch = tree(R"({"a":{"x":"9","y":"9"},"b":"9","c":{"z":"9"},"d":"9","e":[5,6]})");
    auto counter = tree(R"({"a":{"x":"1"}})");
    auto base = tree(R"({"a":{"x":"2","y":"2"},"b":"2","e":[1]})");
    // For each key of the patch the counter-patch's value wins, then the base's, and otherwise
    // null. So a/x is 1 and not 2, a/y is 2, and the absent c and d are null. List items go by
    // index: the first is 1 from the base, and the second has no earlier value and is null. The
    // result is compared as text, so the order of keys counts too.
    auto merged = ConfigTools::ThreeWayMerge(patch.get(), counter.get(), base.get());
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*merged),
              R"({"c":null,"b":"2","d":null,"a":{"x":"1","y":"2"},"e":[1,null]})");
}

}  // namespace
}  // namespace patchtest
