// The SDK's JSON reader (text to property tree) and writer (tree to text) on a
// 2 KB configuration document and a 1 MB ad-queue document, beside
// nlohmann-json and RapidJSON when they are installed; the cost of a log call
// that the logger's filters drop and of one written to an output that keeps
// nothing, beside spdlog's null sink when it is installed; and the memory in
// use after threads in turn each read a 3.8 MB document of two million
// numbers. Ends with one key=value line; "peers=" says what was compared.

#include <benchmark/benchmark.h>

// Replacing operator new below makes GCC pair it with free() in inlined code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// GCC 12 misreads the string concatenations that build the documents.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "SummaryReporter.h"
#include "sdk/core/NodePool.h"

#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"
#include "sdk/core/FilteredLogger/Logger.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/Log.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/core/Serialization/Json/JsonParser.h"

#ifdef WK_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef WK_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef WK_BENCH_SPDLOG
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#endif

// Counts heap allocations while the logger benchmarks run, to show that a
// dropped log call makes none (off elsewhere, so JSON timings stay plain).
static std::atomic<bool> gCounting{false};
// Only ever grows; a probe reads it before and after its loop and takes the difference, so it
// needs no reset.
static std::atomic<size_t> gAllocations{0};
// Replaces the allocator for the whole program, and the default array form ends up here too.
// malloc(0) may return null, which would be mistaken for running out of memory, so a request for
// zero bytes asks for one. Relaxed order is enough, since the counter guards no other data.
void* operator new(size_t n) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so it has to go back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form instead; free needs no size, so both do the same.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using Quorvane::Serialization::Json::JsonParser;

// Adjacent raw literals are joined into one text. Inside them \" and \n stay two characters each,
// so a reader meets real JSON escapes to decode.
std::string ConfigDocument() {
    return R"({"servicesFacade":{"initializeOnStart":true,"servicesConfig":{)"
           R"("consentServiceType":"Quorvane.Consent.ConsentService, Consent",)"
           R"("assetsServiceType":"Quorvane.Assets.AssetsService, Assets",)"
           R"("crossPromoServiceType":"Quorvane.CrossPromo.CrossPromoService, CrossPromo",)"
           R"("firebaseServiceType":"Quorvane.Firebase.FirebaseService, Firebase",)"
           R"("loggerConfiguratorServiceType":"Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorService, LoggerConfigurator"},)"
           R"("ignoredInitializationFailureTypes":["Quorvane.Firebase.FirebaseService, Firebase"]},)"
           R"("diagnostics":{"throwExceptions":"false"},)"
           R"("Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator":{)"
           R"("releaseBuildFilterSettings":{"outputType":"Quorvane.FilteredLogger.Output.EngineLogOutput, Core","typeFilter":6,"autogenerateCategories":true},)"
           R"("devBuildFilterSettings":{"outputType":"Quorvane.FilteredLogger.Output.EngineLogOutput, Core","typeFilter":7,"autogenerateCategories":true},)"
           R"("editorFilterSettings":{"outputType":"Quorvane.FilteredLogger.Output.ConsoleOutput, Core","typeFilter":7,"autogenerateCategories":false},)"
           R"("predefinedCategories":[{"category":"Quorvane","logTypeFilter":7,"minimumPriority":0,"readOnlyCategory":true}],)"
           R"("groupedCategories":[{"name":"ads","categories":["Quorvane.CrossPromo","Quorvane.CrossPromo.Telk"]}],)"
           R"("customCategories":[{"category":"Quorvane.Assets","logTypeFilter":6,"minimumPriority":1,"readOnlyCategory":false},)"
           R"({"category":"Quorvane.Consent.ConsentService","logTypeFilter":7,"minimumPriority":0,"readOnlyCategory":false}]},)"
           R"("CrossPromo":{"serverUrl":"https://ads.example.invalid/v2/queue","requestTimeout":10.5,"retries":3,)"
           R"("retryDelay":3.0,"placements":["default","menu","victory"],"enabled":true,"cacheLimitMb":64},)"
           R"("CrossPromo.Telk":{"endpoint":"https://telk.example.invalid/impressions","batch":20,"flushSeconds":15.25},)"
           R"("consent":{"autoAsk":[1,2,8],"privacyPolicyUrl":"https://example.invalid/privacy?lang=en&v=3",)"
           R"("termsUrl":"https://example.invalid/terms","popupType":"Quorvane.Consent.ConsentPopupView, Consent",)"
           R"("texts":{"title":"We value your privacy","body":"Tap \"Accept\" to continue.\nYou can change this later."}}})";
}

// One ad object whose values vary with i, so that entries are alike in shape but not in text. For
// i = 100: id ad-100, campaignId 10700, Studio 20, bid 0.013 (the digits of i % 97 are appended to
// 0.01), priority 0, rewarded false.
std::string AdEntry(int i) {
    std::string n = std::to_string(i);
    return R"({"id":"ad-)" + n + R"(","campaignId":)" + std::to_string(10000 + i * 7) +
           R"(,"advertiser":"Studio )" + std::to_string(i % 40) +
           R"(","title":"Rally Smash \u00e9dition )" + n +
           R"(","description":"Race, crash and repair: the arcade road game with 50 cars.\nFree to play.",)"
           R"("creativeUrl":"https://cdn.example.invalid/creatives/)" +
           n + R"(/video_720p.mp4","endcardUrl":"https://cdn.example.invalid/creatives/)" + n +
           R"(/endcard.png","clickUrl":"https://track.example.invalid/click?ad=)" + n +
           R"(&placement=default&src=queue","impressionUrls":["https://track.example.invalid/imp?ad=)" +
           n + R"(","https://partner.example.invalid/pixel/)" + n +
           R"("],"width":720,"height":1280,"durationSeconds":30.5,"bid":0.01)" +
           std::to_string(i % 97) + R"(,"priority":)" + std::to_string(i % 5) + R"(,"rewarded":)" +
           (i % 2 ? "true" : "false") +
           R"(,"skippableAfter":5,"mimeType":"video/mp4","tags":["racing","casual","offline"],)"
           R"("frequency":{"cap":3,"windowHours":24},"expires":null})";
}

std::string QueueDocument() {
    std::string doc =
        R"({"placement":"default","ttl":3600,"generated":"2024-01-31T13:45:00","ads":[)";
    // The size is tested before each entry, so the text stops growing with the entry that takes it
    // to 1,048,576 bytes or beyond; entries are never cut short. The comma goes before each entry
    // but the first.
    for (int i = 0; doc.size() < (1u << 20); ++i) {
        if (i) doc += ',';
        doc += AdEntry(i);
    }
    doc += "]}";
    return doc;
}

// Built on the first call and kept, so the references handed out stay valid. The benchmarks fetch
// their document ahead of the timed loop, which keeps the building out of the figures.
const std::string& Config() {
    static const std::string d = ConfigDocument();
    return d;
}
const std::string& Queue() {
    static const std::string d = QueueDocument();
    return d;
}
// Matches the benchmark arguments: 0 is the configuration, any other value the queue.
const std::string& Doc(int which) {
    return which == 0 ? Config() : Queue();
}

// The result is a temporary that ends within each pass, so the time covers letting go of it as
// well as parsing. The rate is counted in bytes of input.
void BM_ReadOurs(benchmark::State& state) {
    const std::string& doc = Doc(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(JsonParser::ParseJsonToPropertyTree(doc));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
// The tree is parsed once before the loop, so only writing is timed.
void BM_WriteOurs(benchmark::State& state) {
    const std::string& doc = Doc(int(state.range(0)));
    auto tree = JsonParser::ParseJsonToPropertyTree(doc);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = JsonParser::GetJsonFromPropertyTree(*tree);
        // The rate is based on the text written, whose length need not equal that of the document
        // read.
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteOurs)->Arg(0)->Arg(1);

#ifdef WK_BENCH_NLOHMANN
void BM_ReadNlohmann(benchmark::State& state) {
    const std::string& doc = Doc(int(state.range(0)));
    // As in BM_ReadOurs, the parsed value is destroyed in every pass and that is part of the time.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
void BM_WriteNlohmann(benchmark::State& state) {
    auto j = nlohmann::json::parse(Doc(int(state.range(0))));
    size_t bytes = 0;
    for (auto _ : state) {
        // dump() without an indent writes compact text, with no added line breaks or spaces.
        std::string out = j.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadNlohmann)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteNlohmann)->Arg(0)->Arg(1);
#endif

#ifdef WK_BENCH_RAPIDJSON
void BM_ReadRapidJson(benchmark::State& state) {
    const std::string& doc = Doc(int(state.range(0)));
    for (auto _ : state) {
        // A new Document for each pass starts with an empty memory pool and frees it at the end,
        // so no pass gains from memory the previous one left behind.
        rapidjson::Document d;
        d.Parse(doc.c_str(), doc.size());
        benchmark::DoNotOptimize(d.HasParseError());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
void BM_WriteRapidJson(benchmark::State& state) {
    const std::string& doc = Doc(int(state.range(0)));
    rapidjson::Document d;
    d.Parse(doc.c_str(), doc.size());
    size_t bytes = 0;
    for (auto _ : state) {
        // The buffer is new in each pass, so its growth is timed, just as the other writers make a
        // new string each time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadRapidJson)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteRapidJson)->Arg(0)->Arg(1);
#endif

}  // namespace

// Registered as the front's only output so that every drop is the filters'
// doing; the categories of these callers are Quorvane.Bench.LoggerProbe.*.
namespace Quorvane::Bench {

// Carries filter settings into the logger: a probe sets rules or mask and then registers the
// object with Log::AddConfig. Left alone, it has no category rules and the default severity mask.
class DropConfig : public FilteredLogger::Config::ILoggerOutputConfig {
public:
    std::optional<std::vector<FilteredLogger::Config::CategoryConfig>> rules;
    FilteredLogger::Severity mask = FilteredLogger::DefaultSeverityMask;
    std::optional<std::vector<FilteredLogger::Config::CategoryConfig>> Categories() const override {
        return rules;
    }
    FilteredLogger::Severity TypeFilter() const override { return mask; }
    const rt::TypeInfo* OutputProviderType() const override {
        return rt::TypeRegistry::Instance().Of<FilteredLogger::Output::EngineLogOutput>();
    }
    bool DisableBuiltInOutput() const override { return true; }
};

struct LoggerProbe {
    // Slot 0 is the drop by mask, slot 1 the drop by rule. A slot whose benchmark never ran stays
    // at -1 and is printed so; with several repetitions the last one run is what remains.
    static inline double allocationsPerCall[2] = {-1, -1};

    // Counting is on just around the loop, so setting up the config is left out. The figure is an
    // average over the iterations: 2,000 allocations in 1,000 calls would give 2.00. Allocations
    // made by other threads in that time would count too.
    static void Run(benchmark::State& state, int slot) {
        gCounting = true;
        size_t before = gAllocations.load();
        for (auto _ : state) Log::Info("dropped before any text is made");
        size_t after = gAllocations.load();
        gCounting = false;
        allocationsPerCall[slot] = double(after - before) / double(state.iterations());
    }
    static void DropByMask(benchmark::State& state) {
        auto config = std::make_shared<DropConfig>();
        // Info is not in this mask, so the call in Run is refused on severity alone, with no
        // category rules set.
        config->mask = FilteredLogger::Severity::Warning | FilteredLogger::Severity::Error;
        Log::AddConfig(config);
        Run(state, 0);
        // The logger's configs are shared by the whole program and the benchmarks run interleaved,
        // so one left registered would change what the others measure.
        Log::RemoveConfig(config.get());
    }
    static void DropByRule(benchmark::State& state) {
        auto config = std::make_shared<DropConfig>();
        // The mask keeps its default here. The calling category lies under both names, and the
        // narrower Quorvane.Bench rule admits errors only.
        config->rules = std::vector<FilteredLogger::Config::CategoryConfig>{
            {"Quorvane", FilteredLogger::DefaultSeverityMask},
            {"Quorvane.Bench", FilteredLogger::Severity::Error}};
        Log::AddConfig(config);
        Log::SetAutogenerateCategories(true);
        Run(state, 1);
        // Switched off for the benchmarks that follow, as this setting is global and not part of
        // the config.
        Log::SetAutogenerateCategories(false);
        Log::RemoveConfig(config.get());
    }
};

// Keeps nothing, so a written call costs the logger's own work only.
class NullOutput : public rt::Reflected, public FilteredLogger::Output::ILoggerOutput {
public:
    // Handing the text's address to DoNotOptimize keeps the compiler from treating the message as
    // unused; both overloads do it, so it holds whichever one the logger calls.
    void Log(std::string_view m, uint32_t, FilteredLogger::Severity,
             const engine::Object*) override {
        benchmark::DoNotOptimize(m.data());
    }
    void Log(std::string_view m, uint32_t, FilteredLogger::Severity) override {
        benchmark::DoNotOptimize(m.data());
    }
};

// Changes nothing but the output type. The inherited defaults, with no rules and the default mask,
// are what let the message in Written through.
class NullConfig : public DropConfig {
public:
    const rt::TypeInfo* OutputProviderType() const override {
        // Looks the type up in the registry, so main registers NullOutput before it runs the
        // benchmarks.
        return rt::TypeRegistry::Instance().Of<NullOutput>();
    }
};

struct WrittenProbe {
    static void Written(benchmark::State& state) {
        auto config = std::make_shared<NullConfig>();
        Log::AddConfig(config);
        const std::string name = "queue";
        int n = 0;
        // The number changes with each call, so there is new text to format every time; the name
        // is built once, outside the loop.
        for (auto _ : state) Log::InfoFormat("Loaded {0} with {1} ads", name, ++n);
        Log::RemoveConfig(config.get());
    }
};

}  // namespace Quorvane::Bench

// The fixed name is the one main uses to look up the result, so the two must be changed together.
BENCHMARK(Quorvane::Bench::WrittenProbe::Written)->Name("BM_LogWritten");

#ifdef WK_BENCH_SPDLOG
static void BM_LogWrittenSpdlog(benchmark::State& state) {
    // The info level lets the call through, so spdlog formats the message before the sink discards
    // it. The _mt sink takes a lock for each message.
    auto logger =
        std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::info);
    const std::string name = "queue";
    int n = 0;
    for (auto _ : state) logger->info("Loaded {} with {} ads", name, ++n);
}
BENCHMARK(BM_LogWrittenSpdlog);
#endif

BENCHMARK(Quorvane::Bench::LoggerProbe::DropByMask)->Name("BM_LogDroppedByMask");
BENCHMARK(Quorvane::Bench::LoggerProbe::DropByRule)->Name("BM_LogDroppedByRule");

namespace {

// Keeps the best repetition of each benchmark: on a shared machine the best
// is the figure least disturbed by other work.

}  // namespace

namespace {

// Bytes the allocator has handed out and not had back.
double MegabytesInUse() {
    // glibc counts blocks it serves by mmap apart from those in its arenas, so a large string or
    // array shows up only in hblkhd and both fields are needed. Megabytes here are 1,000,000
    // bytes.
    struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

// Two million single digits, 1,999,999 commas and two brackets make 4,000,001 bytes, which is
// printed as 4.0 in decimal megabytes (3.8 in units of 1,048,576 bytes).
std::string NumbersDocument() {
    std::string doc = "[";
    for (int i = 0; i < 2000000; ++i) {
        if (i) doc += ',';
        doc += char('0' + i % 10);
    }
    doc += "]";
    return doc;
}

// The tree, dropped and per-thread figures are growth over a base reading, not totals. A filtered
// run leaves this at its defaults: zeros, and an empty list that prints no per-thread fields.
struct MemoryFigures {
    double document_mb = 0, tree_mb = 0, dropped_mb = 0;
    std::vector<double> afterThread;
};

// Reads the document on threads in turn, each ending before the next, and
// once on this thread keeping the tree, then dropping it.
MemoryFigures MeasureMemory() {
    MemoryFigures f;
    const std::string doc = NumbersDocument();
    f.document_mb = double(doc.size()) / 1e6;
    // Read after the document is built, so the document's own text is not part of the later
    // figures.
    const double base = MegabytesInUse();
    for (int t = 0; t < 3; ++t) {
        // The join comes before the reading, so the thread has ended and its thread-local objects
        // are destroyed by then. Three rounds show whether the remainder levels off or grows with
        // each thread.
        std::thread([&] {
            benchmark::DoNotOptimize(JsonParser::ParseJsonToPropertyTree(doc));
        }).join();
        malloc_trim(0);
        f.afterThread.push_back(MegabytesInUse() - base);
    }
    {
        // The inner block sets the tree's lifetime: tree_mb is read while it is held, dropped_mb
        // after the block has let go of it.
        auto tree = JsonParser::ParseJsonToPropertyTree(doc);
        f.tree_mb = MegabytesInUse() - base;
    }
    malloc_trim(0);
    f.dropped_mb = MegabytesInUse() - base;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // The front's logger starts bare, without the configuration document's
    // outputs: the probes register the only ones.
    Quorvane::FilteredLogger::Logger::SetInitializer([](Quorvane::FilteredLogger::Logger&) {});
    Quorvane::RegisterCoreTypes();
    rt::TypeRegistry::Instance()
        .Register<Quorvane::Bench::NullOutput>("Quorvane.Bench.NullOutput", "Bench")
        .Interface<Quorvane::FilteredLogger::Output::ILoggerOutput>();
    // Kept on the processor it started on: on a shared host one virtual
    // processor can run at half the speed of another, and a run that moved
    // between them would compare ours and theirs on different machines.
    cpu_set_t one;
    CPU_ZERO(&one);
    // sched_getcpu returns -1 on failure, and the run then goes on unpinned. Threads started later
    // inherit the affinity, so those in MeasureMemory stay on this processor too.
    if (int cpu = sched_getcpu(); cpu >= 0) {
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    // Repeated and interleaved by default, so ours and theirs see the same
    // machine; flags given on the command line come later and win.
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(
        argc, argv, reporter,
        {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
    // A run narrowed to some benchmarks (as when profiling one) skips it.
    const bool filtered = std::any_of(argv + 1, argv + argc, [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_filter");
    });
    // Runs after the benchmarks, so the base reading already includes whatever they left
    // allocated.
    const MemoryFigures memory = filtered ? MemoryFigures{} : MeasureMemory();

    // bytes_per_second is the counter that SetBytesProcessed fills in, so a benchmark must call
    // that to have a figure here.
    auto mbps = [&](const std::string& name) {
        return reporter.Counter(name, "bytes_per_second") / 1e6;
    };
    auto ns = [&](const std::string& name) { return reporter.Ns(name, 0.0); };
    // Throughput of ours over theirs, so above 1 means ours is faster: 300 MB/s against 150 gives
    // 2.00. Without a positive figure for the peer the answer is "na", which also avoids dividing
    // by zero.
    auto ratio = [&](const std::string& ours, const std::string& theirs) {
        double t = mbps(theirs);
        char buf[32];
        if (t <= 0) return std::string("na");
        std::snprintf(buf, sizeof buf, "%.2f", mbps(ours) / t);
        return std::string(buf);
    };
    std::printf("config_bytes=%zu queue_bytes=%zu ", Config().size(), Queue().size());
    const char* docs[] = {"config", "queue"};
    for (int d = 0; d < 2; ++d) {
        // The index serves as both the benchmark argument and the position in docs, so "/0" must
        // stay the configuration and "/1" the queue, as in Doc.
        std::string arg = "/" + std::to_string(d);
        std::printf("%s_read_mbps=%.1f %s_write_mbps=%.1f ", docs[d], mbps("BM_ReadOurs" + arg),
                    docs[d], mbps("BM_WriteOurs" + arg));
        std::printf("%s_read_nlohmann_mbps=%.1f %s_write_nlohmann_mbps=%.1f ", docs[d],
                    mbps("BM_ReadNlohmann" + arg), docs[d], mbps("BM_WriteNlohmann" + arg));
        std::printf("%s_read_rapidjson_mbps=%.1f %s_write_rapidjson_mbps=%.1f ", docs[d],
                    mbps("BM_ReadRapidJson" + arg), docs[d], mbps("BM_WriteRapidJson" + arg));
    }
    std::string peers;
#ifdef WK_BENCH_NLOHMANN
    peers += "nlohmann,";
#endif
#ifdef WK_BENCH_RAPIDJSON
    peers += "rapidjson,";
#endif
#ifdef WK_BENCH_SPDLOG
    peers += "spdlog,";
#endif
    if (peers.empty()) peers = "none,";
    // Every entry ends in a comma, "none," included, so there is always exactly one to remove:
    // "nlohmann,spdlog," becomes "nlohmann,spdlog".
    peers.pop_back();
    // Compares times, not throughput, so it reads the other way round from ratio: 50 ns against
    // 100 gives 0.50, and below 1 means ours is faster.
    auto nsRatio = [&](const std::string& ours, const std::string& theirs) {
        double t = ns(theirs);
        char buf[32];
        if (t <= 0) return std::string("na");
        std::snprintf(buf, sizeof buf, "%.2f", ns(ours) / t);
        return std::string(buf);
    };
    // The strings returned by ratio and nsRatio are temporaries that last until the whole printf
    // call ends, so their c_str() pointers are valid while it prints.
    std::printf(
        "config_read_vs_nlohmann=%s queue_read_vs_nlohmann=%s queue_read_vs_rapidjson=%s "
        "config_write_vs_nlohmann=%s queue_write_vs_nlohmann=%s log_dropped_mask_ns=%.2f "
        "log_dropped_rule_ns=%.2f log_dropped_mask_allocs=%.2f log_dropped_rule_allocs=%.2f "
        "log_written_ns=%.1f log_written_spdlog_ns=%.1f log_written_vs_spdlog=%s ",
        ratio("BM_ReadOurs/0", "BM_ReadNlohmann/0").c_str(),
        ratio("BM_ReadOurs/1", "BM_ReadNlohmann/1").c_str(),
        ratio("BM_ReadOurs/1", "BM_ReadRapidJson/1").c_str(),
        ratio("BM_WriteOurs/0", "BM_WriteNlohmann/0").c_str(),
        ratio("BM_WriteOurs/1", "BM_WriteNlohmann/1").c_str(), ns("BM_LogDroppedByMask"),
        ns("BM_LogDroppedByRule"), Quorvane::Bench::LoggerProbe::allocationsPerCall[0],
        Quorvane::Bench::LoggerProbe::allocationsPerCall[1], ns("BM_LogWritten"),
        ns("BM_LogWrittenSpdlog"), nsRatio("BM_LogWritten", "BM_LogWrittenSpdlog").c_str());
    std::printf("numbers_doc_mb=%.1f numbers_tree_mb=%.1f", memory.document_mb, memory.tree_mb);
    for (size_t t = 0; t < memory.afterThread.size(); ++t)
        std::printf(" mem_after_thread%zu_mb=%.1f", t + 1, memory.afterThread[t]);
    // The pool is read here, after MeasureMemory has let go of its tree. This call also writes the
    // only newline, which keeps all the figures on one line.
    std::printf(" mem_after_drop_mb=%.1f node_pool_mb=%.2f peers=%s\n", memory.dropped_mb,
                double(Quorvane::detail::PoolBytesInUse()) / 1e6, peers.c_str());
    return 0;
}
