/*
 * Drives the filtered logger with outputs that record what they are given and compares the result
 * with expected texts. A TestConfig tells the logger its rules, severity mask and output type; the
 * logger sends messages to an output of that type, which stores them in the shared lines list or
 * in static counters. What the built-in output writes is read through engine::LogCapture instead.
 * The output types have to be registered before a configuration can name them, so the fixture
 * registers them once for the suite and clears the recorded lines before each test. The probe
 * structs exist only to be callers, since rules are matched against the function that logs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/FilteredLogger/Config/DefaultOutputConfig.h"
#include "sdk/core/FilteredLogger/Logger.h"
#include "sdk/core/FilteredLogger/Output/ConsoleOutput.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/Log.h"
#include "sdk/core/RegisterCoreTypes.h"

using namespace Quorvane::FilteredLogger;
using Quorvane::FilteredLogger::Config::CategoryConfig;

namespace logtest {

// Every message any instance was given, in order.
struct Line {
    // An owned copy, because an output is handed only a view of the text and the line is read long
    // after the log call has returned.
    std::string text;
    uint32_t priority;
    Severity severity;
    // Tells which overload was called. A context passed explicitly as nullptr and a call without
    // one both leave context null, so the pointer alone could not separate them.
    bool withContext;
    const engine::Object* context;
};
// Guards lines, which several threads append to in LoggingWhileConfigurationsChangeOnOtherThreads.
// Tests that log from one thread may read lines without it.
std::mutex linesMutex;
// Shared by all instances, because the logger makes the outputs itself and a test holds no pointer
// to the one that was used.
std::vector<Line> lines;

// Appends every message to lines, once per delivery. Two configurations that name this type
// therefore record the same message twice.
class RecordingOutput : public rt::Reflected, public Output::ILoggerOutput {
public:
    void Log(std::string_view m, uint32_t p, Severity s, const engine::Object* c) override {
        std::lock_guard lock(linesMutex);
        lines.push_back({std::string(m), p, s, true, c});
    }
    void Log(std::string_view m, uint32_t p, Severity s) override {
        std::lock_guard lock(linesMutex);
        lines.push_back({std::string(m), p, s, false, nullptr});
    }
};
// Adds nothing but a type of its own, which is enough for the logger to give it a separate
// instance from its base.
class OtherRecordingOutput : public RecordingOutput {};
// Counts instead of recording, so that it can be registered next to a RecordingOutput without
// adding to the exact number of lines a test expects.
class CountingOutput : public rt::Reflected, public Output::ILoggerOutput {
public:
    // Static and atomic: the counts have to outlive the configurations that come and go, and they
    // are raised from several logging threads.
    static inline std::atomic<int> assets{0}, consent{0};
    void Log(std::string_view m, uint32_t p, Severity s, const engine::Object*) override {
        Log(m, p, s);
    }
    void Log(std::string_view m, uint32_t, Severity) override {
        // Only the exact text "assets" goes to the first counter; anything else counts as consent,
        // so this output suits just the two probes below.
        ++(m == "assets" ? assets : consent);
    }
};
// Registered without the ILoggerOutput interface, so a configuration that names it ends up with a
// record whose output is null.
class NotAnOutput : public rt::Reflected {};

// A configuration whose answers are plain fields. A test sets them before AddConfig; as they
// stand, there are no rules, the mask is the default one, the output is a RecordingOutput and the
// built-in output stays on.
class TestConfig : public Config::ILoggerOutputConfig {
public:
    std::optional<std::vector<CategoryConfig>> rules;
    Severity mask = DefaultSeverityMask;
    // Looked up each time a TestConfig is made, so Register() has to run before the first one.
    const rt::TypeInfo* type = rt::TypeRegistry::Instance().Of<RecordingOutput>();
    bool disableBuiltIn = false;

    std::optional<std::vector<CategoryConfig>> Categories() const override { return rules; }
    Severity TypeFilter() const override { return mask; }
    const rt::TypeInfo* OutputProviderType() const override { return type; }
    bool DisableBuiltInOutput() const override { return disableBuiltIn; }
};

// Declares the interface or the base of each type along with its name. OtherRecordingOutput states
// only its base and still works as an output, so the interface is found through RecordingOutput.
void Register() {
    Quorvane::RegisterCoreTypes();
    auto& r = rt::TypeRegistry::Instance();
    r.Register<RecordingOutput>("Test.Logging.RecordingOutput", "LogTests")
        .Interface<Output::ILoggerOutput>();
    r.Register<OtherRecordingOutput>("Test.Logging.OtherRecordingOutput", "LogTests")
        .Base<RecordingOutput>();
    r.Register<NotAnOutput>("Test.Logging.NotAnOutput", "LogTests");
    r.Register<CountingOutput>("Test.Logging.CountingOutput", "LogTests")
        .Interface<Output::ILoggerOutput>();
}

// Returns a copy made under the lock, so a test can compare it without holding up threads that
// still log.
std::vector<std::string> Texts() {
    std::lock_guard lock(linesMutex);
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}
void ClearLines() {
    std::lock_guard lock(linesMutex);
    lines.clear();
}

}  // namespace logtest

// Callers whose categories the rules name.
namespace Quorvane::Assets {
// The namespace and struct name are the test data: a call from here falls under "Quorvane",
// "Quorvane.Assets" and the longer names below them. Moving the Log call to a shared helper would
// change the category.
struct CacheProbe {
    static void ClearCache(Logger& l, Severity s) { l.Log("assets", 0, s); }
};
}  // namespace Quorvane::Assets
namespace Quorvane::Consent {
struct ConsentProbe {
    static void Ask(Logger& l, Severity s) { l.Log("consent", 0, s); }
    // Keeps the severity at Info, so only the priority decides whether the line is shown.
    static void AskWith(Logger& l, uint32_t priority) {
        l.Log("consent", priority, Severity::Info);
    }
};
}  // namespace Quorvane::Consent
// Stands outside any namespace on purpose, which leaves its type name as the only category.
struct GlobalProbe {
    static void Run(Logger& l) { l.Log("global", 0, Severity::Info); }
};

namespace {

using namespace logtest;

// Builds a configuration that records through RecordingOutput and turns the built-in output off,
// so shown lines end up in lines and not in the engine log as well.
std::shared_ptr<TestConfig> Rules(std::vector<CategoryConfig> rules) {
    auto c = std::make_shared<TestConfig>();
    c->rules = std::move(rules);
    c->disableBuiltIn = true;
    return c;
}

class LoggerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Register(); }
    // These loggers start bare: the configuration document's loader is tried
    // by its own tests.
    static void TearDownTestSuite() { Logger::SetInitializer({}); }
    // The initializer is shared by all loggers and runs while one is being made, so it has to be
    // in place before a test declares its Logger. Setting it here also undoes what an earlier test
    // put there.
    void SetUp() override {
        ClearLines();
        Logger::SetInitializer(Bare);
    }
    // Registers nothing, so a new logger has the built-in configuration alone. The record counts
    // in these tests rely on that.
    static void Bare(Logger&) {}
};

// Plain Log does no formatting: "info {0}" comes out with its braces. A value that is not text,
// such as 42, is turned into text first.
TEST_F(LoggerTest, BuiltInOutputWritesEachLevelUnchanged) {
    Logger logger;
    engine::LogCapture log;
    logger.Log("info {0}", 0, Severity::Info);
    logger.Log("warn", 0, Severity::Warning);
    logger.Log("err", 0, Severity::Error);
    logger.Log(std::string("text"), 9, Severity::Info, nullptr);  // one entry without context
    logger.Log(42, 0, Severity::Info);
    auto e = log.Entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].type, engine::LogType::Log);
    EXPECT_EQ(e[0].message, "info {0}");
    EXPECT_EQ(e[1].type, engine::LogType::Warning);
    EXPECT_EQ(e[2].type, engine::LogType::Error);
    EXPECT_EQ(e[3].message, "text");
    EXPECT_EQ(e[4].message, "42");
    // No record counts as the default while nothing has been added, although the built-in output
    // already writes. DisablingTheBuiltInOutputAndRestoringIt finds the built-in record there
    // after its first AddConfig.
    EXPECT_EQ(logger.DefaultOutputConfiguration(), nullptr);
    EXPECT_TRUE(logger.CanDisplayLog(0, Severity::Info));
}

TEST_F(LoggerTest, MaskDropsAndBuildsNothing) {
    Logger logger;
    auto config = std::make_shared<TestConfig>();
    // Mask 6 lets Warning through but lacks the bit for Info, which the calls below depend on.
    config->mask = Severity(6);
    config->disableBuiltIn = true;
    logger.AddConfig(config);
    int built = 0;
    // The text shows how often it was built: the first run gives "x", a second would give "xx".
    // While Info is masked the function must not run at all, so built stays 0.
    logger.Log([&] { return std::string(++built, 'x'); }, 0, Severity::Info);
    logger.LogFormat(MessageArgs("{0}", rt::FormatArg(1)), 0, Severity::Info);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(Texts().empty());
    logger.Log([&] { return std::string(++built, 'x'); }, 0, Severity::Warning);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"x"});
    // MightShow gives the same answer ahead of a call, so a caller can skip preparing a message
    // that would be dropped.
    EXPECT_FALSE(logger.MightShow(Severity::Info, 0, std::source_location::current()));
}

TEST_F(LoggerTest, CategoryRulesTheMostSpecificWins) {
    Logger logger;
    logger.SetAutogenerateCategories(true);
    // For an assets caller both rules match and the longer one decides: 4 passes Error but not
    // Info. A consent caller matches only "Quorvane", where 7 passes both. Of the four calls below
    // the first is dropped, which leaves consent, assets, consent.
    logger.AddConfig(Rules({{"Quorvane", Severity(7)}, {"Quorvane.Assets", Severity(4)}}));
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Info);
    Quorvane::Consent::ConsentProbe::Ask(logger, Severity::Info);
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Error);
    Quorvane::Consent::ConsentProbe::Ask(logger, Severity::Error);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"consent", "assets", "consent"}));
    // Asked again, the cached decision is the same.
    ClearLines();
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Info);
    EXPECT_TRUE(Texts().empty());
}

// The categories are read from the text of a function signature, with the return type and
// parameters cut off. Each entry extends the one before it by a segment, so a rule can name any
// level from the namespace down to the method.
TEST_F(LoggerTest, CategoriesOfACaller) {
    const auto* cats =
        CategoriesOf("static void Quorvane::Assets::AssetsService::ClearCache(bool)");
    ASSERT_TRUE(cats);
    EXPECT_EQ(*cats, (std::vector<std::string>{"Quorvane", "Quorvane.Assets",
                                               "Quorvane.Assets.AssetsService",
                                               "Quorvane.Assets.AssetsService.ClearCache"}));
    // The template part and the "with" clause are dropped. Without a namespace the list stops at
    // the type, so Take does not appear, unlike ClearCache above.
    const auto* global = CategoriesOf("void Pool<T>::Take() [with T = int]");
    ASSERT_TRUE(global);
    EXPECT_EQ(*global, std::vector<std::string>{"Pool"});
}

TEST_F(LoggerTest, MinimumPriority) {
    Logger logger;
    logger.SetAutogenerateCategories(true);
    // The third value is the lowest priority still shown, and the limit itself counts: 2 is
    // dropped, 3 passes. Only one line is left, and its priority is 3.
    logger.AddConfig(Rules({{"Quorvane.Consent.ConsentProbe", DefaultSeverityMask, 3}}));
    Quorvane::Consent::ConsentProbe::AskWith(logger, 2);
    Quorvane::Consent::ConsentProbe::AskWith(logger, 3);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(lines[0].priority, 3u);
}

TEST_F(LoggerTest, AGlobalTypeHasOnlyItsTypeAsCategory) {
    Logger logger;
    logger.SetAutogenerateCategories(true);
    // A global type's categories end at "GlobalProbe", so a rule for "GlobalProbe.Run" matches
    // nothing and its None has no effect.
    auto byMethod = Rules({{"GlobalProbe.Run", Severity::None}});
    logger.AddConfig(byMethod);
    GlobalProbe::Run(logger);
    EXPECT_EQ(Texts().size(), 1u);  // the rule never matches
    // Removal goes by the object's address, so the test keeps the shared pointer to name the
    // configuration again.
    logger.RemoveConfig(byMethod.get());
    ClearLines();
    logger.AddConfig(Rules({{"GlobalProbe", Severity::None}}));
    GlobalProbe::Run(logger);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(LoggerTest, WithoutAutogeneratedCategoriesRulesNeverApply) {
    Logger logger;
    // The rule would silence every caller under "Quorvane", yet the first line is recorded,
    // because without generated categories there is nothing to match it against.
    auto config = Rules({{"Quorvane", Severity::None}});
    logger.AddConfig(config);
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Info);
    EXPECT_EQ(Texts().size(), 1u);
    // Takes effect for configurations that are already registered. The second line is dropped by
    // the rule, so the count stays at 1 instead of rising to 2.
    logger.SetAutogenerateCategories(true);
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Info);
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(LoggerTest, DuplicateRulesWarnOnceAndTheFirstWins) {
    Logger logger;
    logger.SetAutogenerateCategories(true);
    // Has to exist before AddConfig, since the duplicates are reported from inside that call.
    engine::LogCapture log;
    // "Quorvane.Assets" occurs three times but is named once in the warning, and both repeated
    // names share one message, in the order they first appear.
    auto config = Rules({{"Quorvane.Assets", Severity::None},
                         {"Other", Severity::None},
                         {"Quorvane.Assets", DefaultSeverityMask},
                         {"Other", DefaultSeverityMask},
                         {"Quorvane.Assets", DefaultSeverityMask}});
    logger.AddConfig(config);
    auto e = log.Entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, engine::LogType::Warning);
    // 14 is the length of "Output config ". The part between this start and the quote that follows
    // is left unchecked, so the test does not depend on how the configuration is named.
    EXPECT_EQ(e[0].message.substr(0, 14), "Output config ");
    EXPECT_NE(e[0].message.find("' contains duplicate categories:\nQuorvane.Assets\nOther\nFirst "
                                "found category will be used and duplicates will be removed. "
                                "Remove duplicates from config to get rid of this warning."),
              std::string::npos);
    auto records = logger.OutputConfigurations();
    ASSERT_EQ(records.size(), 1u);
    // Five rules shrink to two, one for each distinct category.
    ASSERT_EQ(records[0]->sortedCategories.size(), 2u);
    EXPECT_EQ(records[0]->sortedCategories[0].category, "Quorvane.Assets");  // most segments first
    EXPECT_EQ(records[0]->sortedCategories[0].logTypeFilter, Severity::None);
    // The rule kept is the first, None, so even an Error is dropped. Had a later duplicate won,
    // the default mask would have applied and a line would be recorded.
    Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Error);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(LoggerTest, RegistrationTwiceWarnsAndKeepsOneRecord) {
    Logger logger;
    engine::LogCapture log;
    auto config = std::make_shared<TestConfig>();
    logger.AddConfig(config);
    // Being loaded already is a matter of the same object. Separate configurations with equal
    // settings are all accepted, as OutputsAreSharedByTypeAndMissingOnesSkipped shows.
    logger.AddConfig(config);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Warning, "You are trying to load already loaded config."));
    EXPECT_EQ(logger.OutputConfigurations().size(), 2u);  // built-in and this one
    logger.RemoveConfig(config.get());
    logger.RemoveConfig(config.get());  // no longer registered: nothing happens
    EXPECT_EQ(logger.OutputConfigurations().size(), 1u);
}

TEST_F(LoggerTest, DisablingTheBuiltInOutputAndRestoringIt) {
    Logger logger;
    // Kept so that the end of the test can check that the very same record returns, not a new one
    // like it.
    auto builtIn = logger.BuiltInOutputConfiguration();
    auto plain = std::make_shared<TestConfig>();
    auto disabling = std::make_shared<TestConfig>();
    disabling->disableBuiltIn = true;
    logger.AddConfig(plain);
    EXPECT_EQ(logger.DefaultOutputConfiguration(), builtIn);
    // The built-in record leaves the list as this one joins, so the records go from built-in and
    // plain to plain and disabling.
    logger.AddConfig(disabling);
    auto records = logger.OutputConfigurations();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->config, plain);
    // The role of default moves to the configuration that switched the built-in output off.
    EXPECT_EQ(logger.DefaultOutputConfiguration()->config, disabling);
    engine::LogCapture log;
    logger.Log("only recorded", 0, Severity::Error);
    // Even an Error stays out of the engine log now, as both remaining configurations write to a
    // RecordingOutput.
    EXPECT_EQ(log.Count(), 0u);
    logger.RemoveConfig(disabling.get());
    records = logger.OutputConfigurations();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], builtIn);  // back, at the end
    EXPECT_EQ(logger.DefaultOutputConfiguration(), builtIn);
}

TEST_F(LoggerTest, OutputsAreSharedByTypeAndMissingOnesSkipped) {
    Logger logger;
    auto a = std::make_shared<TestConfig>();
    auto b = std::make_shared<TestConfig>();
    auto other = std::make_shared<TestConfig>();
    other->type = rt::TypeRegistry::Instance().Of<OtherRecordingOutput>();
    auto broken = std::make_shared<TestConfig>();
    broken->type = rt::TypeRegistry::Instance().Of<NotAnOutput>();
    auto none = std::make_shared<TestConfig>();
    none->type = nullptr;
    // The order fixes the indices used below: 0 is the built-in record, then a, b, other, broken
    // and none.
    for (auto& c : {a, b, other, broken, none}) logger.AddConfig(c);
    auto records = logger.OutputConfigurations();
    ASSERT_EQ(records.size(), 6u);
    // a and b name the same type and share one instance, while the derived type gets its own.
    EXPECT_EQ(records[1]->output, records[2]->output);
    EXPECT_NE(records[1]->output, records[3]->output);
    EXPECT_EQ(records[4]->output, nullptr);
    EXPECT_EQ(records[5]->output, nullptr);
    // Started after the registrations, so only the one message below is counted.
    engine::LogCapture log;
    logger.Log("m", 0, Severity::Info);
    // One line each for a, b and other. Sharing an output does not merge deliveries, and the two
    // records without an output are passed over without stopping the rest.
    EXPECT_EQ(Texts().size(), 3u);
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(LoggerTest, ContextFormsPassTheContext) {
    Logger logger;
    auto config = std::make_shared<TestConfig>();
    config->disableBuiltIn = true;
    logger.AddConfig(config);
    // A null context still picks the form with context, and the output has to be called through
    // the matching overload.
    logger.Log("a", 1, Severity::Info, nullptr);
    logger.Log("b", 1, Severity::Info);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].withContext);
    EXPECT_FALSE(lines[1].withContext);
}

TEST_F(LoggerTest, FormattedMessages) {
    EXPECT_EQ(MessageArgs("{0}-{1}-{2}", 1, "b", 2.5).GetMessage(), "1-b-2.5");
    // Without arguments the text is not treated as a format at all, so even the doubled braces
    // stay doubled.
    EXPECT_EQ(MessageArgs("{0} {{literal}}").GetMessage(), "{0} {{literal}}");
    rt::FormatArg many[] = {1, 2, 3, 4};
    EXPECT_EQ(MessageArgs("{3}{2}{1}{0}", std::span<const rt::FormatArg>(many)).GetMessage(),
              "4321");
    EXPECT_EQ(MessageArgs("{0}", rt::FormatArg(7)).ArgsCount(), 1);
    // For a span the count is 32767 and not the 4 elements it holds, so ArgsCount cannot serve as
    // a length there.
    EXPECT_EQ(MessageArgs("x", std::span<const rt::FormatArg>(many)).ArgsCount(), 32767);
    // A malformed format reaches the caller, and only when shown.
    Logger logger;
    engine::LogCapture log;
    // Index 5 has no argument behind it. The built-in output shows Info, so the text does get
    // built and the exception leaves LogFormat.
    EXPECT_THROW(logger.LogFormat(MessageArgs("{5}", rt::FormatArg(1)), 0, Severity::Info),
                 rt::FormatException);
}

// An output that logs and changes the registrations from inside a log call:
// the outer message stays whole for the outputs after it, and the next call
// sees the registrations as they are then.
class ReentrantOutput : public rt::Reflected, public Output::ILoggerOutput {
public:
    // Static because the logger makes the instance from its type, which leaves no other way to
    // hand it the logger it should call back.
    static inline Logger* logger = nullptr;
    static inline std::shared_ptr<Config::ILoggerOutputConfig> toRemove;
    void Log(std::string_view m, uint32_t p, Severity s, const engine::Object*) override {
        Log(m, p, s);
    }
    void Log(std::string_view m, uint32_t, Severity) override {
        // The inner message comes back to this same output. Without this return each inner line
        // would log another one without end.
        if (m.starts_with("inner")) return;
        // The argument is a view of the outer message, so building the inner text must not
        // overwrite the storage that the outer one lives in.
        logger->LogFormat(MessageArgs("inner {0} {1}", rt::FormatArg(m), 12345678), 0,
                          Severity::Info);
        // The exchange empties toRemove first, so the removal happens once, and the temporary it
        // returns keeps the configuration alive until RemoveConfig is done.
        if (toRemove) logger->RemoveConfig(std::exchange(toRemove, nullptr).get());
    }
};

TEST_F(LoggerTest, AnOutputThatLogsAndUnregistersLeavesTheOuterMessageWhole) {
    rt::TypeRegistry::Instance()
        .Register<ReentrantOutput>("Test.Logging.ReentrantOutput", "LogTests")
        .Interface<Output::ILoggerOutput>();
    Logger logger;
    ReentrantOutput::logger = &logger;
    auto reentrant = std::make_shared<TestConfig>();
    reentrant->type = rt::TypeRegistry::Instance().Of<ReentrantOutput>();
    reentrant->disableBuiltIn = true;
    auto recording = std::make_shared<TestConfig>();
    // This one goes first, so its inner line reaches the recorder before the outer message does.
    // Swapping the two would reverse the expected texts.
    logger.AddConfig(reentrant);
    logger.AddConfig(recording);
    ReentrantOutput::toRemove = recording;
    logger.LogFormat(MessageArgs("outer {0} with a text longer than any small buffer {1}",
                                 rt::FormatArg("A"), 1),
                     0, Severity::Info);
    logger.LogFormat(MessageArgs("second {0}", rt::FormatArg(2)), 0, Severity::Info);
    // The inner line reached the recorder while it was registered; the outer
    // one too, as the call had started with it; the second call did not.
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "inner outer A with a text longer than any small buffer 1 12345678",
                           "outer A with a text longer than any small buffer 1"}));

    // A second logger on the same thread never sees the first one's records.
    Logger other;
    auto otherRecording = std::make_shared<TestConfig>();
    otherRecording->disableBuiltIn = true;
    other.AddConfig(otherRecording);
    ClearLines();
    other.LogFormat(MessageArgs("other {0}", rt::FormatArg(-3)), 0, Severity::Info);
    // The first logger lost its recorder above, so this line and the inner one it causes leave
    // nothing in lines.
    logger.LogFormat(MessageArgs("first {0}", rt::FormatArg(4)), 0, Severity::Info);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"other -3"}));
    // The logger is a local about to be destroyed, and the static pointer would outlive it.
    ReentrantOutput::logger = nullptr;
}

TEST_F(LoggerTest, FrontFamiliesReachTheEngineLog) {
    engine::LogCapture log;
    Quorvane::Log::Info("plain");
    Quorvane::Log::Warning("with priority", 2);
    Quorvane::Log::Error("with context", nullptr);
    Quorvane::Log::Info([] { return std::string("built"); });
    Quorvane::Log::ErrorFormat("{0}-{1}-{2}", "a", 2, 'c');
    // A leading number is taken as the priority and not as the format; InfoFormat below takes a
    // context after it as well.
    Quorvane::Log::WarningFormat(3, "{0}", 1.5);
    Quorvane::Log::InfoFormat(0, nullptr, "{0}{1}", "x", "y");
    rt::FormatArg args[] = {"p", "q", "r", "s"};
    Quorvane::Log::InfoFormat("{0}{1}{2}{3}", std::span<const rt::FormatArg>(args));
    Quorvane::Log::WarningFormat("{4}{3}{2}{1}{0}", 1, 2, 3, 4, "five");  // as an array
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) texts.push_back(e.message);
    EXPECT_EQ(texts, (std::vector<std::string>{"plain", "with priority", "with context", "built",
                                               "a-2-c", "1.5", "xy", "pqrs", "five4321"}));
    EXPECT_TRUE(Quorvane::Log::IsCreated());
    TestConfig never;
    // The configuration was never registered with the front's logger, and the answer for it is
    // still true.
    EXPECT_TRUE(Quorvane::Log::CanDisplayLog(&never, Severity::Info));
}

TEST_F(LoggerTest, TheInitializerRegistersWhileTheLoggerIsMade) {
    engine::LogCapture log;
    Logger::SetInitializer([](Logger& l) {
        l.SetAutogenerateCategories(true);
        auto c = std::make_shared<TestConfig>();
        l.AddConfig(c);
        // By now the first registration is in force, so the warning reaches both the recorder of c
        // and the engine log.
        l.AddConfig(c);  // its warning goes through the logger being made
    });
    Logger logger;
    // Put back as soon as the logger exists, so that no later logger in this test registers
    // anything.
    Logger::SetInitializer(Bare);
    EXPECT_TRUE(logger.AutogenerateCategories());
    EXPECT_EQ(logger.OutputConfigurations().size(), 2u);
    EXPECT_TRUE(log.Contains("You are trying to load already loaded config."));
    EXPECT_EQ(Texts(), std::vector<std::string>{"You are trying to load already loaded config."});
}

TEST_F(LoggerTest, TheFrontLogsToTheEngineWhileItIsBeingMade) {
    // The front's logger must not exist yet, so this runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process cannot report failed expectations to the test run, so it folds all its
    // checks into the exit code: 0 when everything held, 1 otherwise.
    EXPECT_EXIT(
        {
            engine::LogCapture log;
            bool createdDuringInit = true;
            Logger::SetInitializer([&](Logger&) {
                // Starts as true, so an initializer that never ran fails the test as well. While
                // it runs the front does not count as created, and its Warning has to reach the
                // engine log without starting the creation again.
                createdDuringInit = Quorvane::Log::IsCreated();
                Quorvane::Log::Warning("from the initializer");
            });
            Quorvane::Log::Info("after");
            auto e = log.Entries();
            bool ok = !createdDuringInit && Quorvane::Log::IsCreated() && e.size() == 2 &&
                      e[0].message == "from the initializer" &&
                      e[0].type == engine::LogType::Warning && e[1].message == "after";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LoggerTest, LoggingWhileConfigurationsChangeOnOtherThreads) {
    Logger logger;
    logger.SetAutogenerateCategories(true);
    // Registered throughout: sees every message exactly once, whatever else
    // is added and removed meanwhile (a TSan build also checks the locking).
    auto steady = std::make_shared<TestConfig>();
    steady->disableBuiltIn = true;
    logger.AddConfig(steady);
    // Each thread logs both texts 2000 times, so the steady recorder must hold 6000 of each, 12000
    // lines in all.
    constexpr int kThreads = 3, kRounds = 2000;
    // Lets the main thread keep changing registrations for as long as any logging thread is still
    // at work.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                Quorvane::Assets::CacheProbe::ClearCache(logger, Severity::Info);
                Quorvane::Consent::ConsentProbe::Ask(logger, Severity::Error);
            }
            --running;
        });
    while (running.load() > 0) {
        // The rule lets only Error through for assets callers, who log at Info. Consent callers
        // match no rule and fall under the default mask.
        auto c = Rules({{"Quorvane.Assets", Severity::Error}});
        c->type = rt::TypeRegistry::Instance().Of<CountingOutput>();
        logger.AddConfig(c);
        logger.RemoveConfig(c.get());
    }
    for (auto& t : threads) t.join();
    auto texts = Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "assets"), kThreads * kRounds);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "consent"), kThreads * kRounds);
    EXPECT_EQ(texts.size(), size_t(2 * kThreads * kRounds));
    // The churned configurations drop the assets lines by their rule.
    EXPECT_EQ(CountingOutput::assets.load(), 0);
    // Only an upper bound: the counting configuration is registered part of the time, and how many
    // consent lines it catches depends on timing.
    EXPECT_LE(CountingOutput::consent.load(), kThreads * kRounds);
}

}  // namespace
