#pragma once
// The filtered logger: an ordered list of output configurations, each deciding
// by severity mask, by category rule and by minimum priority whether its
// output shows a message. Nothing is built or formatted for a message that no
// output shows, and such a call takes a few atomic loads and allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <vector>

#include "sdk/core/FilteredLogger/Config/CategoryConfig.h"
#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"
#include "sdk/core/FilteredLogger/MessageArgs.h"
#include "sdk/core/FilteredLogger/Output/ILoggerOutput.h"
#include "sdk/core/FilteredLogger/Severity.h"

namespace engine {
class Object;
}

namespace Quorvane::FilteredLogger {

class LoggerOutputInitializer;

// The categories of a caller, by its function_name(): the dotted prefixes of
// namespace, type and method, shortest first, or the type alone in the global
// namespace; null when the caller has no type. Cached for the process.
const std::vector<std::string>* CategoriesOf(const char* functionName);

class Logger {
public:
    // Records are immutable once registered; the mask and the rules are taken
    // from the configuration when it is registered.
    struct OutputConfiguration {
        std::shared_ptr<Config::ILoggerOutputConfig> config;
        std::shared_ptr<Output::ILoggerOutput> output;
        std::vector<Config::CategoryConfig> sortedCategories;
        Severity typeFilter = DefaultSeverityMask;
    };
    using RecordPtr = std::shared_ptr<const OutputConfiguration>;

    static constexpr uint32_t DefaultPriority = 0;

    // Runs after the built-in record exists, in place of the
    // LoggerOutputInitializer that registers the configurations of the
    // program's loaders (empty restores that one); for tests.
    using Initializer = std::function<void(Logger&)>;
    static void SetInitializer(Initializer initializer);

    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The front's and the logger's own frames never count as callers.
    const std::string logClassName = "Quorvane.Log";
    const std::string loggerClassName = "Quorvane.FilteredLogger.Logger";

    void AddConfig(std::shared_ptr<Config::ILoggerOutputConfig> config,
                   std::source_location caller = std::source_location::current());
    void RemoveConfig(const Config::ILoggerOutputConfig* config);

    bool CanDisplayLog(uint32_t priority, Severity severity,
                       std::source_location caller = std::source_location::current()) const;
    // True when no registered record holds this configuration.
    bool CanDisplayLog(const Config::ILoggerOutputConfig* outputConfig, uint32_t priority,
                       Severity severity,
                       std::source_location caller = std::source_location::current()) const;

    // The forms with a context pass it to the outputs even when it is null.
    void Log(const LogMessage& message, uint32_t priority, Severity severity) {
        if (MightShow(severity, priority, message.Where()))
            Dispatch({&message}, priority, severity, false, nullptr, message.Where());
    }
    void Log(const LogMessage& message, uint32_t priority, Severity severity,
             const engine::Object* context) {
        if (MightShow(severity, priority, message.Where()))
            Dispatch({&message}, priority, severity, true, context, message.Where());
    }
    void Log(const MessageBuilder& builder, uint32_t priority, Severity severity) {
        if (MightShow(severity, priority, builder.Where()))
            Dispatch({nullptr, &builder}, priority, severity, false, nullptr, builder.Where());
    }
    void Log(const MessageBuilder& builder, uint32_t priority, Severity severity,
             const engine::Object* context) {
        if (MightShow(severity, priority, builder.Where()))
            Dispatch({nullptr, &builder}, priority, severity, true, context, builder.Where());
    }
    void LogFormat(const MessageArgs& args, uint32_t priority, Severity severity,
                   std::source_location caller = std::source_location::current()) {
        if (MightShow(severity, priority, caller))
            Dispatch({nullptr, nullptr, &args}, priority, severity, false, nullptr, caller);
    }
    void LogFormat(const MessageArgs& args, uint32_t priority, Severity severity,
                   const engine::Object* context,
                   std::source_location caller = std::source_location::current()) {
        if (MightShow(severity, priority, caller))
            Dispatch({nullptr, nullptr, &args}, priority, severity, true, context, caller);
    }

    // The first record whose configuration disables the built-in output, else
    // the built-in record; null before the first AddConfig or RemoveConfig.
    RecordPtr DefaultOutputConfiguration() const;
    RecordPtr BuiltInOutputConfiguration() const { return builtIn_; }
    std::vector<RecordPtr> OutputConfigurations() const;

    bool AutogenerateCategories() const { return autogenerate_.load(std::memory_order_acquire); }
    void SetAutogenerateCategories(bool value);

    // Whether some output may show the message; exact, and cheap when it
    // answers false.
    bool MightShow(Severity severity, uint32_t priority, const std::source_location& caller) const {
        int32_t s = int32_t(severity);
        if (s != 1 && s != 2 && s != 4) return true;
        int idx = s >> 1;
        uint64_t g = gate_[idx].load(std::memory_order_acquire);
        if (!(g & kCallerDependent)) return priority >= g;
        return MightShowFrom(idx, priority, caller.function_name());
    }

private:
    static constexpr uint64_t kNever = uint64_t(1) << 32;
    static constexpr uint64_t kCallerDependent = uint64_t(1) << 40;

    struct CategorySlot;
    // Exactly one is set.
    struct Text {
        const LogMessage* message = nullptr;
        const MessageBuilder* builder = nullptr;
        const MessageArgs* args = nullptr;
    };
    struct CacheSlot {
        std::atomic<uint32_t> seq{0};
        std::atomic<const char*> key{nullptr};
        std::atomic<uint32_t> generation{0};
        std::atomic<uint64_t> threshold[3] = {};
    };
    static constexpr size_t kCacheSlots = 512;

    bool MightShowFrom(int idx, uint32_t priority, const char* fn) const {
        const CacheSlot& slot = cache_[SlotOf(fn)];
        uint32_t s1 = slot.seq.load(std::memory_order_acquire);
        if (!(s1 & 1)) {
            const char* key = slot.key.load(std::memory_order_relaxed);
            uint32_t gen = slot.generation.load(std::memory_order_relaxed);
            uint64_t t = slot.threshold[idx].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.seq.load(std::memory_order_relaxed) == s1 && key == fn &&
                gen == generation_.load(std::memory_order_relaxed))
                return priority >= t;
        }
        return MightShowSlow(idx, priority, fn);
    }
    static size_t SlotOf(const char* fn) {
        return size_t((reinterpret_cast<uintptr_t>(fn) * 0x9E3779B97F4A7C15ull) >> 55) %
               kCacheSlots;
    }
    bool MightShowSlow(int idx, uint32_t priority, const char* fn) const;

    OutputConfiguration MakeRecord(std::shared_ptr<Config::ILoggerOutputConfig> config,
                                   const std::source_location& caller);
    static bool Shows(const OutputConfiguration* record, uint32_t priority, Severity severity,
                      CategorySlot& categories, bool autogenerate);
    void Dispatch(const Text& text, uint32_t priority, Severity severity, bool withContext,
                  const engine::Object* context, const std::source_location& caller);
    // Callers hold mutex_ exclusively.
    void Recompute();

    std::unique_ptr<LoggerOutputInitializer> initializer_;
    mutable std::shared_mutex mutex_;
    std::vector<RecordPtr> records_;
    // records_ as of the last change, so a log call takes the lock once.
    std::shared_ptr<const std::vector<RecordPtr>> snapshot_;
    RecordPtr builtIn_;
    RecordPtr default_;
    bool defaultComputed_ = false;
    std::atomic<bool> autogenerate_{false};

    std::atomic<uint64_t> gate_[3] = {};
    std::atomic<uint32_t> generation_{1};
    mutable std::array<CacheSlot, kCacheSlots> cache_;
};

}  // namespace Quorvane::FilteredLogger
