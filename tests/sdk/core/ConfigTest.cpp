/*
 * Covers the configuration from loading its document to keeping live nodes in step with it. Tests
 * serve the text through a replaceable loader; loading checks it against the build hash, caches
 * the result and may put a stored patch on top. Nodes are typed objects created on request from a
 * part of the document, shared while somebody holds them, and filled through the fields registered
 * for their class. Updating the document refreshes these objects in place, notifies them and lets
 * versioned nodes migrate. Loader and cache are process-wide, so the fixture resets both after
 * each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Utility/CryptographyUtility.h"

namespace coretest {
namespace {

using namespace Quorvane;

// A node with one field of each shape the refresh handles.
struct Entry {
    // Fields of a plain struct held by value in a list, so a patch has to reach into an existing
    // element.
    std::string label;
    int32_t count = 0;
};
// Held by pointer in the node below, which lets the tests tell a refresh of the same object from a
// replacement.
class Child : public rt::Reflected {
public:
    std::string name;
};
class ShapesNode : public ConfigNode,
                   public IPropertyTreeUpdateWatcher,
                   public IContainerUpdateWatcher {
public:
    // Both counters rise through the watcher interfaces and are compared with each other, so the
    // two kinds of notification must stay in step.
    int treeUpdates = 0, containerUpdates = 0;
    void OwnerPropertyTreeUpdated() override { ++treeUpdates; }
    void OwnerContainerUpdated() override { ++containerUpdates; }
    int32_t number = 1;
    bool flag = false;
    std::string name = "start";
    std::optional<std::string> note = "note";
    // The containers start with contents so that the tests can tell merging into them from
    // replacing them.
    std::vector<int32_t> numbers{1, 2};
    std::vector<Entry> entries{{"first", 1}};
    rt::OrderedMap<int32_t> scores{{"a", 1}};
    std::shared_ptr<Child> child;
    // Like the counters, this is not registered as a field; the test sets it directly to make the
    // node refuse updates.
    bool acceptUpdates = true;
    int notified = 0;
    std::string_view Key() const override { return "shapes"; }
    bool WantsExternalUpdates() const override { return acceptUpdates; }
    void OnContentExternallyUpdated() override { ++notified; }
};

// Migrates the legacy address it may have been stored with.
class VersionedNode : public ConfigNode, public IVersionedConfigNode {
public:
    // Lets the configuration find the key from the class alone, before any object exists.
    static constexpr std::string_view ConfigKey = "versioned";
    std::string serviceUrl = "https://ads.example.invalid";
    int upgrades = 0;
    std::string_view Key() const override { return ConfigKey; }
    // Returns true only when a value was really migrated. The counter rises first, so it also
    // counts calls that find nothing to do.
    bool UpgradeVersion() override {
        ++upgrades;
        if (serviceUrl != "http://ads.example.invalid") return false;
        serviceUrl = "https://ads.example.invalid";
        return true;
    }
};
// Declares no key, so its place in the document comes from its registered name.
class RecordNode : public JsonConfigNode {
public:
    int32_t level = 1;
};

void RegisterShapes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Runs inside the same guard, so the shared test services are registered before the types
        // that follow.
        RegisterTestServices();
        auto& r = rt::TypeRegistry::Instance();
        r.Register<Entry>("CoreTest.Config.Entry", "CoreTest.Config")
            .Field("label", &Entry::label)
            .Field("count", &Entry::count);
        r.Register<Child>("CoreTest.Config.Child", "CoreTest.Config").Field("name", &Child::name);
        // Only the fields named here can be filled from the document. Each name is the JSON key,
        // and the base class is declared so that the type counts as a config node.
        r.Register<ShapesNode>("CoreTest.Config.ShapesNode", "CoreTest.Config")
            .Base<ConfigNode>()
            .Field("number", &ShapesNode::number)
            .Field("flag", &ShapesNode::flag)
            .Field("name", &ShapesNode::name)
            .Field("note", &ShapesNode::note)
            .Field("numbers", &ShapesNode::numbers)
            .Field("entries", &ShapesNode::entries)
            .Field("scores", &ShapesNode::scores)
            .Field("child", &ShapesNode::child);
        r.Register<VersionedNode>("CoreTest.Config.VersionedNode", "CoreTest.Config")
            .Base<ConfigNode>()
            .Field("serviceUrl", &VersionedNode::serviceUrl);
        r.Register<RecordNode>("CoreTest.Config.RecordNode", "CoreTest.Config")
            .Base<JsonConfigNode>()
            .Field("level", &RecordNode::level);
    });
}

class ConfigTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        RegisterShapes();
    }
    void TearDown() override {
        // The loader and the cached document outlive a test, so both are dropped before the next
        // one can see them.
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        ServicesTest::TearDown();
    }
    static void Serve(std::optional<std::string> text) {
        // The text is captured by value because the loader stays installed after this call
        // returns. An absent value stands for a missing document, which differs from an empty
        // text. Each request also checks the resource path.
        ConfigTools::SetResourceTextLoader([text](std::string_view path) {
            EXPECT_EQ(path, "Core/config");
            return text;
        });
    }
};

std::shared_ptr<PropertyTree> Patch(const std::string& json) {
    // This parser is the strict one: malformed text or a duplicate key throws instead of being
    // logged.
    return Serialization::Json::JsonParser::ParseJsonToPropertyTree(json);
}

// ---- loading ------------------------------------------------------------------------

TEST_F(ConfigTest, TheShippedDocumentMatchesItsBuildHash) {
    engine::ApplicationSettings settings;
    settings.dataFolder = WK_DATA_DIR;
    settings.userDataFolder = std::filesystem::path(::testing::TempDir()) / "sdkservices-user";
    // Must run before the document is read, since it tells the platform layer where the data
    // folder is. This test uses the real file and installs no loader of its own.
    engine::AppPlatform::Setup(settings);

    // Read in binary mode because the hash covers the exact bytes.
    std::ifstream file(std::filesystem::path(WK_DATA_DIR) / "Resources/Core/config.json",
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(ConfigTools::GetConfigHash(), Utility::CryptographyUtility::MD5(bytes.str()));

    // The capture starts before the load, so a warning about a hash mismatch would be counted.
    engine::LogCapture log;
    auto config = ConfigTools::LoadConfig();
    EXPECT_TRUE(ConfigTools::IsConfigFileUnchanged());
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
    auto facade = config->GetDeserializedPropertyTree<ServicesFacadeConfigNode>("servicesFacade");
    ASSERT_NE(facade, nullptr);
    EXPECT_TRUE(facade->initializeCoreAutomatically);
    auto diagnostics = config->GetDeserializedPropertyTree<DiagnosticsConfig>("diagnostics");
    EXPECT_FALSE(diagnostics->throwExceptions);
    // Slashes walk down through nested subtrees, and the last part names the property.
    auto host = config->GetProperty("servicesFacade/servicesConfig/componentHostServiceType");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Value(), "Quorvane.Engine.ComponentHostService");
}

TEST_F(ConfigTest, BadOrMissingDocumentsAreReported) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        bool throws;
        const char* message;
        engine::LogType level;
    };
    // A missing and an empty document both count as not found and load with a warning. Broken JSON
    // throws. Valid JSON that differs from the build's document loads normally and is only warned
    // about.
    const Case cases[] = {
        {"missing", std::nullopt, false, "Local config not found", engine::LogType::Warning},
        {"empty", std::string(), false, "Local config not found", engine::LogType::Warning},
        {"not json", std::string("{\"servicesFacade\": {"), true,
         "Corrupted config file. Check config.json.", engine::LogType::Error},
        {"changed after the build", std::string(R"({"diagnostics":{"throwExceptions":false}})"),
         false, "does not match the hash it was built with", engine::LogType::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.text);
        // Without this, LoadConfig could return the document cached by the previous case and never
        // ask the loader.
        ConfigTools::ResetConfigCache();
        engine::LogCapture log;
        std::shared_ptr<Config> config;
        if (c.throws) {
            EXPECT_THROW(ConfigTools::LoadConfig(), rt::InvalidJsonFormatException);
            // Nothing half-read is kept: the next load tries again.
            EXPECT_THROW(ConfigTools::LoadConfig(), rt::InvalidJsonFormatException);
        } else {
            config = ConfigTools::LoadConfig();
            ASSERT_NE(config, nullptr);
        }
        EXPECT_TRUE(log.Contains(c.level, c.message));
        // Whatever text was served, readable or not, it is not the document the build was made
        // with.
        if (c.text && !c.text->empty()) {
            EXPECT_FALSE(ConfigTools::IsConfigFileUnchanged());
        }
        if (config && !c.text) {
            // Runs on defaults.
            EXPECT_TRUE(
                config->GetDeserializedPropertyTree<ServicesFacadeConfigNode>("servicesFacade")
                    ->initializeCoreAutomatically);
        }
    }
}

TEST_F(ConfigTest, TheDocumentIsCachedAndAStoredPatchIsKeptOnlyForItsBuild) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "sdkconfig-persistent";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Engine::ApplicationValues values;
    values.persistentDataPath = folder.string();
    Engine::Application::CacheRuntimeValues(values);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    // Writes by hand the full set that a saved patch leaves: both files, the hash of the document
    // it was made for, and its id. That lets the test choose a wrong hash or a broken text.
    auto storePatch = [&](const std::string& patch, const std::string& digest) {
        write("lastPatch.json", patch);
        write("lastCounterPatch.json", R"({"activityConfig":{"activityStateKey":"a"}})");
        engine::Prefs::SetString("Core_PatchedConfigHash", digest);
        engine::Prefs::SetString("Core_LastPatchId", "patch-1");
    };
    // The fallback "unset" makes the check strict: a key missing from the preferences would return
    // it and fail, so the keys must be present and empty.
    auto patchIsGone = [&] {
        return !std::filesystem::exists(folder / "lastPatch.json") &&
               !std::filesystem::exists(folder / "lastCounterPatch.json") &&
               engine::Prefs::GetString("Core_PatchedConfigHash", "unset").empty() &&
               engine::Prefs::GetString("Core_LastPatchId", "unset").empty();
    };
    auto stateKey = [](const std::shared_ptr<Config>& c) {
        return c->GetDeserializedPropertyTree<ActivityConfig>("activityConfig")->activityStateKey;
    };
    Serve(std::string(R"({"activityConfig":{"activityStateKey":"a"}})"));

    // Made for this build: applied at every load, and kept.
    storePatch(R"({"activityConfig":{"activityStateKey":"patched"}})",
               ConfigTools::GetConfigHash());
    auto first = ConfigTools::LoadConfig();
    // A plain second load returns the cached object, while the forced one below builds a new
    // object and applies the stored patch to it again.
    EXPECT_EQ(ConfigTools::LoadConfig(), first);
    EXPECT_EQ(stateKey(first), "patched");
    auto forced = ConfigTools::LoadConfig(true);
    EXPECT_NE(forced, first);
    EXPECT_EQ(stateKey(forced), "patched");
    EXPECT_TRUE(std::filesystem::exists(folder / "lastPatch.json"));

    // Made for another build, or cut short: deleted, and the document loads as shipped.
    struct Case {
        const char* name;
        std::string patch, digest;
        const char* message;
    };
    // A patch for another build is dropped without an error, since that is expected after an
    // update. One with the right hash but broken text is dropped with an error.
    const Case cases[] = {
        {"another build", R"({"activityConfig":{"activityStateKey":"patched"}})", "0123", nullptr},
        {"cut short", R"({"activityConfig":{"activityState)", ConfigTools::GetConfigHash(),
         "The stored config patch lastPatch.json is corrupt and was discarded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storePatch(c.patch, c.digest);
        engine::LogCapture log;
        // The load has to be forced, or the cached document would be returned without looking at
        // the stored patch.
        auto config = ConfigTools::LoadConfig(true);
        EXPECT_EQ(stateKey(config), "a");
        EXPECT_TRUE(patchIsGone());
        if (c.message) {
            EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
        }
        // The damage lies in the patch, so it must not be reported as a fault of the shipped
        // document.
        EXPECT_FALSE(log.Contains("Corrupted config file"));
    }
    // The paths are process-wide and would otherwise keep pointing at this test's folder.
    Engine::Application::CacheRuntimeValues(Engine::ApplicationValues{});
}

// ---- nodes --------------------------------------------------------------------------

TEST_F(ConfigTest, NodesAreLiveObjectsOrDefaults) {
    auto config = Document(R"({"inputConfig":{"createEventSystem":false}})");
    engine::LogCapture log;

    auto input = config->GetDeserializedPropertyTree<InputConfig>("inputConfig");
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->createEventSystem);
    // While the caller holds the node, a second request gives the same object and not a copy.
    EXPECT_EQ(config->GetDeserializedPropertyTree<InputConfig>("inputConfig"), input);

    auto activity = config->GetDeserializedPropertyTree<ActivityConfig>("activityConfig");
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->activityStateKey, "activity");
    EXPECT_EQ(config->GetDeserializedPropertyTree<ActivityConfig>("activityConfig"), activity);
    const char* defaulting =
        "Could not find property tree data under activityConfig. Defaulting values!";
    // Two requests were made but the default was announced once, because the second was answered
    // with the node still held.
    EXPECT_EQ(log.Count(engine::LogType::Log), 1u);
    EXPECT_TRUE(log.Contains(defaulting));

    // Held by nobody, a node is made again.
    activity.reset();
    // The test holds the only references that keep these nodes alive, so the next request has to
    // build them anew and announce the default again.
    input.reset();
    log.Clear();
    EXPECT_NE(config->GetDeserializedPropertyTree<ActivityConfig>("activityConfig"), nullptr);
    EXPECT_TRUE(log.Contains(defaulting));
    EXPECT_FALSE(
        config->GetDeserializedPropertyTree<InputConfig>("inputConfig")->createEventSystem);

    // A second type asking for the same missing key gets an object of its own type.
    auto diagnostics = config->GetDeserializedPropertyTree<DiagnosticsConfig>("missing");
    // The first object is still held under this key, so handing back the cached one would give the
    // wrong type.
    auto other = config->GetDeserializedPropertyTree<InputConfig>("missing");
    EXPECT_NE(diagnostics, nullptr);
    EXPECT_NE(other, nullptr);
}

TEST_F(ConfigTest, NodesAreFoundByTheirClassAndMigrateOldValues) {
    EXPECT_EQ(Config::GetConfigNodeKey<DiagnosticsConfig>(), "diagnostics");
    // With no key of its own, a class is stored under its registered name and assembly, joined by
    // a comma and a space.
    EXPECT_EQ(Config::GetConfigNodeKey<RecordNode>(),
              "CoreTest.Config.RecordNode, CoreTest.Config");
    auto config = Document(R"({"versioned":{"serviceUrl":"http://ads.example.invalid"},
        "CoreTest.Config.RecordNode, CoreTest.Config":{"level":4}})");
    EXPECT_EQ(config->GetConfigNode<RecordNode>()->level, 4);

    // Read from stored values: migrated at once; and again after a patch.
    auto node = config->GetConfigNode<VersionedNode>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->serviceUrl, "https://ads.example.invalid");
    // The patch writes the old address back into the document; the refresh then sends the node
    // through migration again, so the new address stands.
    config->Update(*Patch(R"({"versioned":{"serviceUrl":"http://ads.example.invalid"}})"));
    EXPECT_EQ(node->serviceUrl, "https://ads.example.invalid");
    // One call when the node was first read and one after the patch.
    EXPECT_EQ(node->upgrades, 2);
}

TEST_F(ConfigTest, ADuplicateKeyInTheDocumentIsLoggedAndTheLaterValueStands) {
    // One key is repeated inside a subtree and another at the top level, where whole subtrees
    // compete. In both places the later one wins.
    Serve(std::string(R"({"activityConfig":{"activityStateKey":"first","activityStateKey":"second"},
        "inputConfig":{"createEventSystem":true},"inputConfig":{"createEventSystem":false}})"));
    engine::LogCapture log;
    auto config = ConfigTools::LoadConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(
        config->GetDeserializedPropertyTree<ActivityConfig>("activityConfig")->activityStateKey,
        "second");
    EXPECT_FALSE(
        config->GetDeserializedPropertyTree<InputConfig>("inputConfig")->createEventSystem);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "The key 'activityStateKey' appears more than once"));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "The key 'inputConfig' appears more than once"));
    // Each once: the document is read again after the quick reader gives up.
    size_t duplicates = 0;
    // Adds 1 for each log entry with the phrase, so a key reported twice would raise the total
    // above the two expected.
    for (const auto& e : log.Entries())
        duplicates += e.message.find("appears more than once") != std::string::npos;
    EXPECT_EQ(duplicates, 2u);
    EXPECT_FALSE(log.Contains("Corrupted config file"));
    // Answers from elsewhere stay strict.
    EXPECT_THROW(Patch(R"({"a":1,"a":2})"), rt::InvalidJsonFormatException);
}

TEST_F(ConfigTest, AnIncompatibleTypeReplacesTheCachedNode) {
    // The subtree has a field for each of the two types, so the second can be filled properly from
    // the same data.
    auto config = Document(R"({"shared":{"throwExceptions":true,"createEventSystem":false}})");
    auto diagnostics = config->GetDeserializedPropertyTree<DiagnosticsConfig>("shared");
    engine::LogCapture log;
    auto input = config->GetDeserializedPropertyTree<InputConfig>("shared");
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->createEventSystem);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error,
                     "Requested property tree as type 'Quorvane.InputConfig' is incompatible "
                     "with instance cache (type 'DiagnosticsConfig')."));
    // The replacement is now the cached node, so asking again returns it instead of making
    // another.
    EXPECT_EQ(config->GetDeserializedPropertyTree<InputConfig>("shared"), input);
}

// ---- refresh in place -----------------------------------------------------------------

TEST_F(ConfigTest, APatchUpdatesLiveNodesInPlace) {
    auto config = Document(R"({"diagnostics":{"throwExceptions":false}})");
    auto node = config->GetDeserializedPropertyTree<DiagnosticsConfig>("diagnostics");
    int raised = 0;
    // The subscription lasts as long as the token, so it has to be kept in a variable for the
    // event to be counted.
    auto token = node->UpdatedExternally().SubscribeScoped([&] { ++raised; });
    config->Update(*Patch(R"({"diagnostics":{"throwExceptions":true},"newNode":{"x":1}})"));
    EXPECT_TRUE(node->throwExceptions);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(config->GetDeserializedPropertyTree<DiagnosticsConfig>("diagnostics"), node);
    // A subtree no node has asked for is still added to the document, and its number is stored as
    // text.
    EXPECT_EQ(config->GetProperty("newNode/x")->Value(), "1");
}

TEST_F(ConfigTest, RefreshRulesForEachKindOfField) {
    auto config = Document(R"({"shapes":{"number":5}})");
    auto node = config->GetDeserializedPropertyTree<ShapesNode>("shapes");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->number, 5);

    engine::LogCapture log;
    // One patch touches many kinds of field at once. The type tag names a different class, but a
    // live node keeps its own type and the tag is passed over without an error.
    config->Update(*Patch(R"({"shapes":{
        "core_InstanceType":"CoreTest.Config.Child",
        "flag":true,
        "note":"NULL",
        "numbers":{"3":7},
        "entries":{"0":{"label":"changed"},"1":{"label":"added","count":2}},
        "scores":{"a":5,"b":6},
        "child":{"name":"made"}
    }})"));
    // The patch does not mention this field, so the value from the document stays.
    EXPECT_EQ(node->number, 5);
    EXPECT_TRUE(node->flag);
    // The word null in a string clears an optional, whatever its letter case.
    EXPECT_FALSE(node->note.has_value());
    // The patch names index 3 of a list of two, so the list grows to four and the gap at index 2
    // is filled with 0.
    EXPECT_EQ(node->numbers, (std::vector<int32_t>{1, 2, 0, 7}));  // grows, nothing shrinks
    ASSERT_EQ(node->entries.size(), 2u);
    EXPECT_EQ(node->entries[0].label, "changed");
    // Only the label was given for this element, so its count is kept. The element is changed, not
    // rebuilt.
    EXPECT_EQ(node->entries[0].count, 1);
    EXPECT_EQ(node->entries[1].count, 2);
    EXPECT_EQ(node->scores, (rt::OrderedMap<int32_t>{{"a", 5}, {"b", 6}}));
    ASSERT_NE(node->child, nullptr);
    EXPECT_EQ(node->child->name, "made");
    // The whole patch gives one notification, not one for each field.
    EXPECT_EQ(node->notified, 1);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);

    // A child object is refreshed in place; "null" clears a reference.
    auto child = node->child;
    config->Update(*Patch(R"({"shapes":{"child":{"name":"again"}}})"));
    EXPECT_EQ(node->child, child);
    EXPECT_EQ(child->name, "again");
    // The same word empties both fields: the reference becomes a null pointer, and the string
    // becomes empty and does not hold the word itself.
    config->Update(*Patch(R"({"shapes":{"child":"null","name":"null"}})"));
    EXPECT_EQ(node->child, nullptr);
    EXPECT_EQ(node->name, "");

    // Bad values are logged and the old ones kept.
    struct Bad {
        const char* patch;
        const char* message;
    };
    // An integer has no null state, so the word that clears strings and references is refused here
    // like any other text that is not a number.
    const Bad bad[] = {
        {R"({"shapes":{"number":"abc"}})",
         "Can't parse and match type for field: number with value 'abc'"},
        {R"({"shapes":{"number":"null"}})",
         "Can't parse and match type for field: number with value 'null'"},
        {R"({"shapes":{"nope":1}})",
         "Could not find field `nope` for object of type <CoreTest.Config.ShapesNode>"},
    };
    for (const Bad& b : bad) {
        // Emptied for each case so that a message from the one before cannot satisfy the check.
        log.Clear();
        config->Update(*Patch(b.patch));
        EXPECT_EQ(node->number, 5) << b.patch;
        EXPECT_TRUE(log.Contains(engine::LogType::Error, b.message)) << b.patch;
    }

    // Watchers hear each change of their subtree, from a patch or made directly.
    const int before = node->treeUpdates;
    EXPECT_GT(before, 0);
    EXPECT_EQ(node->containerUpdates, before);
    // The flag is already true, and writing the same value again still counts as an update.
    config->Update(*Patch(R"({"shapes":{"flag":true}})"));
    EXPECT_EQ(node->treeUpdates, before + 1);
    // Changing the tree directly, without a patch, reaches both watchers as well.
    config->GetPropertyTree("shapes")->AddOrUpdateProperty("extra", "1");
    EXPECT_EQ(node->treeUpdates, before + 2);
    EXPECT_EQ(node->containerUpdates, before + 2);
    config->GetPropertyTree("shapes")->RemoveProperty("extra");

    // A node that refuses outside updates is left alone.
    node->acceptUpdates = false;
    config->Update(*Patch(R"({"shapes":{"number":9}})"));
    EXPECT_EQ(node->number, 5);
}

TEST_F(ConfigTest, SerializedNodeAndSheetsCacheHelpers) {
    class Free : public SerializedConfigNode {
    public:
        std::string_view Key() const override { return "free"; }
    } node;
    // The nested data is kept as one JSON string and is parsed when a path into it is asked for.
    node.serializedGenericData = R"({"a":{"b":{"c":"1"}}})";
    EXPECT_EQ(node.GetGenericData("a/b")->GetProperty("c")->Value(), "1");
    // Looking up an absent path gives null and creates nothing, unlike the call below, which makes
    // both x and y on the way.
    EXPECT_EQ(node.GetGenericData("a/x"), nullptr);
    node.GetOrCreateGenericData("a/x/y")->AddProperty("z", "2");
    // Editing the tree does not by itself update the string. Marking the node dirty lets
    // UpdateIfDirty write the tree back into it.
    node.MarkDirty();
    EXPECT_FALSE(node.isUpToDateWithConfig);
    node.UpdateIfDirty();
    EXPECT_FALSE(node.IsDirty());
    EXPECT_NE(node.serializedGenericData.find(R"("y":{"z":"2"})"), std::string::npos);

    GoogleSheetsCache cache{"", {"one", "two"}, {"g1"}, ""};
    // Names and ids are matched by position: "one" is first and gets "g1". "two" has no id at its
    // position and "none" is not a known name, so both give an empty result.
    const std::pair<const char*, const char*> cases[] = {{"one", "g1"}, {"two", ""}, {"none", ""}};
    for (auto [sheet, guid] : cases) {
        cache.preferredSheet = sheet;
        EXPECT_EQ(cache.PreferredSheetGuid(), guid) << sheet;
    }
}

}  // namespace
}  // namespace coretest
