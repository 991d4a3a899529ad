/*
 * Serves a configuration document from memory, builds a Logger on it and checks which outputs,
 * severity filters and category rules result. Constructing the Logger runs the loaders, so a test
 * must call Serve and set the ExtraLoader statics before that point. Messages then reach either
 * NodeOutput, which collects them in a shared list, or the engine log, which a LogCapture records.
 * Loading may log as well, so tests clear what was collected before sending their own messages.
 * The served document and the statics outlive a single test and are reset around each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/FilteredLogger/Logger.h"
#include "sdk/core/Log.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/FilteredLogger/LoggerOutputInitializer.h"
#include "sdk/core/FilteredLoggerConfigurator/LoggerConfigurator.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Services/RegisterServiceTypes.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace logconfigtest {
namespace {

using namespace Quorvane;
using namespace Quorvane::FilteredLogger;
using namespace Quorvane::FilteredLoggerConfigurator;

// Guards lines. Both are global because outputs are named by type and a test never holds the
// NodeOutput instance itself.
std::mutex linesMutex;
std::vector<std::string> lines;

// Where the node's output type sends the messages; known also by a former name.
class NodeOutput : public rt::Reflected, public Output::ILoggerOutput {
public:
    // Drops the object and forwards, so both overloads end in the same list and the lock is taken
    // only once.
    void Log(std::string_view m, uint32_t p, Severity s, const engine::Object*) override {
        Log(m, p, s);
    }
    void Log(std::string_view m, uint32_t, Severity) override {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(m);
    }
};

class ExtraConfig : public Config::ILoggerOutputConfig {
public:
    // The empty braces make an empty optional, meaning no category rules at all, not a list of
    // length zero.
    std::optional<std::vector<CategoryConfig>> Categories() const override { return {}; }
    Severity TypeFilter() const override { return DefaultSeverityMask; }
    // Looks the type up on each call, so NodeOutput must be registered before a logger asks for
    // it.
    const rt::TypeInfo* OutputProviderType() const override {
        return rt::TypeRegistry::Instance().Of<NodeOutput>();
    }
    // This configuration is added beside the built-in output and does not ask for its removal.
    bool DisableBuiltInOutput() const override { return false; }
};

// A second loader in the program, with a configuration of its own.
class ExtraLoader : public rt::Reflected, public ILoggerOutputConfigLoader {
public:
    // These are static because loaders are created from their registered type, so a test can only
    // prepare and observe them through the class. The count shows how many were made.
    static inline int created = 0;
    static inline bool autogenerate = false;
    static inline ConfigPtr config;
    ExtraLoader() { ++created; }
    rt::Event<const ConfigPtr&, const ConfigPtr&>& LoggerOutputConfigChangedFrom() override {
        return changed;
    }
    bool AutogenerateCategories() const override { return autogenerate; }
    // A null configuration means there is nothing to load, and then the wish for categories above
    // does not count either.
    ConfigPtr Load() override { return config; }
    rt::Event<const ConfigPtr&, const ConfigPtr&> changed;
};

// A node is stored under its type's name followed by its module, so this must match the registered
// name exactly.
constexpr const char* kNodeKey =
    "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator";

// The argument must be a complete JSON object, since it is pasted in as the node's value.
std::string Document(const std::string& node) {
    return std::string(R"({"diagnostics":{"throwExceptions":false},")") + kNodeKey + "\":" + node +
           "}";
}

// Release settings as given; the other two kinds of build would show only
// infos, which must never matter.
std::string Node(const std::string& outputType, int typeFilter, const std::string& rest = "",
                 bool autogenerate = true) {
    // The filter is a bit mask with 1 for infos, 2 for warnings and 4 for errors: 6 lets warnings
    // and errors through, and 7 all three.
    auto settings = [&](const std::string& type, int filter) {
        return R"({"outputType":")" + type + R"(","typeFilter":)" + std::to_string(filter) +
               R"(,"autogenerateCategories":)" + (autogenerate ? "true" : "false") + "}";
    };
    // The extra text lands right after the last setting, so it has to begin with a comma unless it
    // is empty.
    return R"({"releaseBuildFilterSettings":)" + settings(outputType, typeFilter) +
           R"(,"devBuildFilterSettings":)" + settings(outputType, 1) +
           R"(,"editorFilterSettings":)" + settings(outputType, 1) + rest + "}";
}

class LoggerConfiguratorTest : public coretest::ServicesTest {
protected:
    static void SetUpTestSuite() {
        // The process's own logger is made first, from the document every
        // other test sees, not from one served here.
        Quorvane::Log::CanDisplayLog(0, Severity::Info);
        RegisterServiceTypes();
        auto& r = rt::TypeRegistry::Instance();
        // The former name lets a stored outputType of OldNodeOutput still lead to this class.
        r.Register<NodeOutput>("CoreTest.LogConfig.NodeOutput", "CoreTest.LogConfig")
            .Interface<Output::ILoggerOutput>()
            .Former("CoreTest.LogConfig.OldNodeOutput");
        r.Register<ExtraLoader>("CoreTest.LogConfig.ExtraLoader", "CoreTest.LogConfig")
            .Interface<ILoggerOutputConfigLoader>();
    }
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::SetInitializer({});
        // Statics survive from one test to the next; without the reset, the counts would depend on
        // the order in which the tests run.
        ExtraLoader::created = 0;
        ExtraLoader::autogenerate = false;
        ExtraLoader::config = nullptr;
        ClearLines();
    }
    void TearDown() override {
        // Takes away the served document and the cached configuration, so that later suites do not
        // see this test's text.
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        ServicesTest::TearDown();
    }
    static void Serve(std::optional<std::string> text) {
        // The text is captured by value because the loader is called long after this function
        // returns. An empty optional plays the part of a missing document.
        ConfigTools::SetResourceTextLoader([text](std::string_view) { return text; });
        // Without this the configuration already loaded would stay in use and the new text would
        // never be read.
        ConfigTools::ResetConfigCache();
    }
    // Also drops what the document's loading logged on the way.
    static void ClearLines() {
        std::lock_guard lock(linesMutex);
        lines.clear();
    }
    // Returns a copy made under the lock, so the caller can compare it while messages may still
    // arrive.
    static std::vector<std::string> Lines() {
        std::lock_guard lock(linesMutex);
        return lines;
    }
    static size_t RecordsOf(const Logger& logger, const Config::ILoggerOutputConfig* config) {
        auto records = logger.OutputConfigurations();
        // Counts by identity: 0 means the configuration is not registered, 1 that it is, and more
        // would deliver each message several times.
        return size_t(std::count_if(records.begin(), records.end(),
                                    [&](const auto& r) { return r->config.get() == config; }));
    }
};

struct Probe {
    // Sends one message of each severity, so the texts that arrive spell out the filter in force.
    static void Each(Logger& logger) {
        logger.Log("info", 0, Severity::Info);
        logger.Log("warning", 0, Severity::Warning);
        logger.Log("error", 0, Severity::Error);
    }
};

TEST_F(LoggerConfiguratorTest, TheNodeReplacesTheBuiltInOutputWithItsReleaseSettings) {
    Serve(Document(Node("CoreTest.LogConfig.NodeOutput", 6)));
    Logger logger;
    auto node = LoggerConfiguratorOutputLoader::LoggerOutputConfig();
    ASSERT_NE(node, nullptr);
    // The cast gives the address of the node's interface part, which is the pointer the record
    // holds.
    EXPECT_EQ(logger.DefaultOutputConfiguration()->config.get(),
              static_cast<Config::ILoggerOutputConfig*>(node.get()));
    // The built-in configuration still exists but has no record any more, so it receives nothing.
    EXPECT_EQ(RecordsOf(logger, logger.BuiltInOutputConfiguration()->config.get()), 0u);
    EXPECT_TRUE(logger.AutogenerateCategories());
    // Opened only after the logger is built, so entries from loading cannot upset the count of
    // zero below.
    engine::LogCapture engineLog;
    ClearLines();
    Probe::Each(logger);
    // Mask 6 is 2 + 4, so the info is dropped. Had the development or editor settings been used,
    // with their mask of 1, only the info would have arrived.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"warning", "error"}));
    EXPECT_EQ(engineLog.Count(), 0u);  // the built-in output gets nothing
}

TEST_F(LoggerConfiguratorTest, ADocumentWithoutTheNodeUsesTheConstructorValues) {
    Serve(std::string(R"({"diagnostics":{"throwExceptions":false}})"));
    engine::LogCapture engineLog;
    Logger logger;
    auto node = LoggerConfiguratorOutputLoader::LoggerOutputConfig();
    // A readable document without this node still yields one, filled by its constructor; only an
    // absent or broken document leaves the logger with its built-in output alone.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->OutputProviderType(),
              rt::TypeRegistry::Instance().Of<Output::EngineLogOutput>());
    EXPECT_EQ(node->TypeFilter(), Severity::Warning | Severity::Error);
    EXPECT_EQ(node->predefinedCategories.name, "Predefined Categories");
    EXPECT_TRUE(node->predefinedCategories.DisableNameChanges());
    EXPECT_TRUE(node->predefinedCategories.DisableCategoriesChanges());
    engineLog.Clear();
    Probe::Each(logger);
    std::vector<std::string> shown;
    // The default output type writes to the engine log, so the messages are collected there and
    // not in lines.
    for (const auto& e : engineLog.Entries()) shown.push_back(e.message);
    EXPECT_EQ(shown, (std::vector<std::string>{"warning", "error"}));
}

TEST_F(LoggerConfiguratorTest, NoDocumentOrACorruptOneKeepsTheBuiltInOutput) {
    // No document at all, and one that breaks off after a colon. Both must end in the same state.
    const std::optional<std::string> cases[] = {std::nullopt, std::string("{\"diagnostics\":")};
    for (const auto& text : cases) {
        SCOPED_TRACE(text.value_or("(none)"));
        Serve(text);
        engine::LogCapture engineLog;
        Logger logger;
        EXPECT_EQ(logger.OutputConfigurations().size(), 1u);
        EXPECT_FALSE(logger.AutogenerateCategories());
        engineLog.Clear();
        Probe::Each(logger);
        // All three messages arrive, since the built-in output does not filter by severity here,
        // unlike the node's default of warnings and errors.
        EXPECT_EQ(engineLog.Count(), 3u);
    }
}

TEST_F(LoggerConfiguratorTest, EveryLoaderIsFoundOnceAndCountsOnlyWhenItLoads) {
    // The node itself declines automatic categories, so a true result later in this test can only
    // come from the extra loader.
    Serve(Document(Node("CoreTest.LogConfig.NodeOutput", 7, "", false)));
    ExtraLoader::autogenerate = true;
    {
        // Without a configuration the extra loader's wish for categories is ignored.
        Logger logger;
        // Building one logger creates the loader once, even though it contributes nothing.
        EXPECT_EQ(ExtraLoader::created, 1);
        EXPECT_FALSE(logger.AutogenerateCategories());
        EXPECT_EQ(logger.OutputConfigurations().size(), 1u);  // the node alone
    }
    // Must be set before the next logger is built, because loading takes place in its constructor.
    ExtraLoader::config = std::make_shared<ExtraConfig>();
    Logger logger;
    EXPECT_EQ(ExtraLoader::created, 2);
    // One loader that has loaded and asks for categories is enough, although the node says no.
    EXPECT_TRUE(logger.AutogenerateCategories());
    EXPECT_EQ(RecordsOf(logger, ExtraLoader::config.get()), 1u);

    LoggerOutputInitializer initializer(logger);
    auto loaders = initializer.GetOutputLoaders();
    // Each loader is identified by its dynamic type; a second instance would register the same
    // configuration twice.
    auto count = [&](auto pred) { return std::count_if(loaders.begin(), loaders.end(), pred); };
    EXPECT_EQ(count([](const auto& l) {
                  return dynamic_cast<LoggerConfiguratorOutputLoader*>(l.get()) != nullptr;
              }),
              1);
    EXPECT_EQ(count([](const auto& l) { return dynamic_cast<ExtraLoader*>(l.get()) != nullptr; }),
              1);
}

TEST_F(LoggerConfiguratorTest, RulesComeInGroupOrderAndTheLoggerSortsThem) {
    // One rule in each group, from broad to narrow names, placed so that the groups' order differs
    // from the order the logger needs.
    const std::string rules =
        R"(,"predefinedCategories":{"name":"P","categories":[{"category":"Quorvane","logTypeFilter":7}]})"
        R"(,"customCategories":[{"category":"Quorvane.Assets.AssetsService","logTypeFilter":4}])"
        R"(,"groupedCategories":[{"name":"G","categories":[{"category":"Quorvane.Assets","logTypeFilter":6}]}])";
    Serve(Document(Node("CoreTest.LogConfig.NodeOutput", 7, rules)));
    Logger logger;
    auto node = LoggerConfiguratorOutputLoader::LoggerOutputConfig();
    ASSERT_NE(node, nullptr);
    auto names = [](const std::vector<CategoryConfig>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.category);
        return out;
    };
    // Predefined rules come first, then custom and then grouped ones, with no sorting by name at
    // this stage.
    EXPECT_EQ(names(*node->Categories()),
              (std::vector<std::string>{"Quorvane", "Quorvane.Assets.AssetsService",
                                        "Quorvane.Assets"}));
    // The list is made once: later edits of the groups do not reach it.
    node->customCategories.clear();
    EXPECT_EQ(node->Categories()->size(), 3u);
    // The logger puts the most specific name first, so the rule for the single service comes ahead
    // of Quorvane.Assets and of Quorvane, which also cover it.
    EXPECT_EQ(names(logger.DefaultOutputConfiguration()->sortedCategories),
              (std::vector<std::string>{"Quorvane.Assets.AssetsService", "Quorvane.Assets",
                                        "Quorvane"}));
}

TEST_F(LoggerConfiguratorTest, AnExternalUpdateReRegistersTheNodeOnce) {
    Serve(Document(Node("CoreTest.LogConfig.NodeOutput", 4)));
    Logger logger;
    auto node = LoggerConfiguratorOutputLoader::LoggerOutputConfig();
    ASSERT_NE(node, nullptr);
    ClearLines();
    Probe::Each(logger);
    EXPECT_EQ(Lines(), std::vector<std::string>{"error"});

    // The patch holds only the filter. Messages still reach NodeOutput afterwards, so the output
    // type left out of it must keep its value.
    auto patch = Serialization::Json::JsonParser::ParseJsonToPropertyTree(
        std::string("{\"") + kNodeKey + R"(":{"releaseBuildFilterSettings":{"typeFilter":3}}})");
    ConfigTools::LoadConfig()->Update(*patch);
    EXPECT_EQ(LoggerConfiguratorOutputLoader::LoggerOutputConfig(), node);  // refreshed in place
    // The refreshed node has to replace its earlier record; a second one would deliver every
    // message twice.
    EXPECT_EQ(RecordsOf(logger, node.get()), 1u);
    ClearLines();
    Probe::Each(logger);
    // Mask 3 is 1 + 2, so the info now passes and the error, the only message shown before, is
    // dropped.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"info", "warning"}));
}

TEST_F(LoggerConfiguratorTest, OutputTypeByFormerNameAndTheService) {
    BuildFilterSettings settings;
    EXPECT_EQ(settings.OutputProviderType(),
              rt::TypeRegistry::Instance().Of<Output::EngineLogOutput>());
    EXPECT_EQ(settings.typeFilter, DefaultSeverityMask);
    settings.outputType = "CoreTest.LogConfig.OldNodeOutput";
    EXPECT_EQ(settings.OutputProviderType(), rt::TypeRegistry::Instance().Of<NodeOutput>());
    settings.outputType = "CoreTest.LogConfig.NoSuchOutput";
    // An unknown name gives null instead of falling back to the default output.
    EXPECT_EQ(settings.OutputProviderType(), nullptr);
    settings.SetOutputProviderType(rt::TypeRegistry::Instance().Of<NodeOutput>());
    // Setting the type stores its current registered name, without the module, and not the former
    // name used above.
    EXPECT_EQ(settings.outputType, "CoreTest.LogConfig.NodeOutput");

    // Both former names of the service class still find it.
    for (const char* name : {"FilteredLoggerConfigurator.LoggerConfigurator",
                             "FilteredLoggerConfigurator.LoggerConfiguratorService"})
        EXPECT_EQ(Utility::ReflectionUtility::GetTypeIncludingFormerNames(name),
                  rt::TypeRegistry::Instance().Of<LoggerConfiguratorService>());

    // It succeeds at once, with or without a loaded node.
    Serve(std::string(R"({"diagnostics":{"throwExceptions":false}})"));
    LoggerConfiguratorService service;
    int succeeded = 0;
    // Subscribed before Initialize, because success is announced during that call and a later
    // subscriber would miss it.
    service.InitializationSucceeded().Subscribe([&] { ++succeeded; });
    service.Initialize();
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(service.IsInitialized());
    Logger logger;
    // The service hands out the loader's own node as an interface pointer, not a copy of it.
    EXPECT_EQ(service.LoggerOutputConfig(),
              std::shared_ptr<Config::ILoggerOutputConfig>(
                  LoggerConfiguratorOutputLoader::LoggerOutputConfig()));
    service.Deinitialize();
    EXPECT_FALSE(service.IsInitialized());
}

}  // namespace
}  // namespace logconfigtest
