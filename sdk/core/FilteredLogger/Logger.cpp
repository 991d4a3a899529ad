/*
 * Routes log messages to the outputs of the registered configurations. Each configuration becomes
 * a record with its output, type filter and sorted category rules; records are not altered once
 * made, only added and removed. Every change to the list runs under the exclusive lock and ends in
 * Recompute, which publishes a new snapshot, the gates for the three severities and new change
 * counts. Dispatch walks a snapshot, usually without a lock, asks Shows about each record and
 * builds the text once, for the first output that wants it.
 */
#include "sdk/core/FilteredLogger/Logger.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "runtime/core/CallerInfo.h"
#include "sdk/core/FilteredLogger/Config/DefaultOutputConfig.h"
#include "sdk/core/FilteredLogger/LoggerOutputInitializer.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/RegisterCoreTypes.h"

namespace Quorvane::FilteredLogger {

namespace {
// Every registration change of any logger counts here, so a thread's copy of
// a record list is current exactly while the count it was taken at is.
std::atomic<uint64_t> gRecordChanges{1};

// A thread's copy of the record list it last logged with, and the buffer its
// messages are built in. Only the outermost log call on a thread uses them:
// an output that logs gets its own.
struct ThreadState {
    // Only compared, never dereferenced. A new logger at the address of a destroyed one does not
    // match, because its constructor runs Recompute and so raises gRecordChanges.
    const void* logger = nullptr;
    uint64_t changes = 0;
    std::shared_ptr<const std::vector<Logger::RecordPtr>> records;
    std::string buffer;
    int depth = 0;
};
thread_local ThreadState tState;

// Larger buffers are given back after the message that grew them.
constexpr size_t kKeptBufferBytes = 4096;

std::mutex& InitializerMutex() {
    static std::mutex m;
    return m;
}
// Used with InitializerMutex held.
Logger::Initializer& InitializerSlot() {
    static Logger::Initializer* i = new Logger::Initializer();
    return *i;
}

// Lists the caller's dotted name and each of its prefixes, shortest first: namespace "A.B", type
// "C" and method "M" give "A", "A.B", "A.B.C" and "A.B.C.M". Without a namespace the type name is
// the only category and the method is dropped; without a type there are no categories.
std::optional<std::vector<std::string>> BuildCategories(const char* functionName) {
    rt::CallerInfo caller = rt::ParseFunctionName(functionName);
    if (caller.type.empty()) return std::nullopt;
    if (caller.ns.empty()) return std::vector<std::string>{caller.type};
    std::string s = caller.ns + "." + caller.type;
    if (!caller.method.empty()) s += "." + caller.method;
    std::vector<std::string> out;
    for (size_t p = s.find('.'); p != std::string::npos; p = s.find('.', p + 1))
        out.push_back(s.substr(0, p));
    out.push_back(std::move(s));
    return out;
}

// Dots plus one: "A.B.C" has 3 segments, and an empty name counts as 1.
size_t SegmentCount(const std::string& category) {
    return size_t(std::count(category.begin(), category.end(), '.')) + 1;
}

std::string FullTypeNameOf(const Config::ILoggerOutputConfig& config) {
    if (auto* o = dynamic_cast<const rt::Reflected*>(&config))
        if (auto* t = rt::TypeRegistry::Instance().TypeOf(*o)) return t->fullName;
    return typeid(config).name();
}

// The outer loop runs over the rules, so their order decides, not that of the categories.
// MakeRecord sorts rules with the most segments first: for a caller in "A" and "A.B", a rule for
// "A.B" wins over one for "A". The result points into the given rules and lives no longer than
// they do.
const Config::CategoryConfig* MatchingRule(const std::vector<Config::CategoryConfig>& rules,
                                           const std::vector<std::string>& categories) {
    for (const auto& rule : rules)
        for (const auto& c : categories)
            if (rule.category == c) return &rule;
    return nullptr;
}
}  // namespace

// The cache is keyed by the address of the name, not its text, so the pointer must stay valid and
// unchanged, as names from source_location do. Entries are never erased and sit behind unique_ptr,
// so a returned pointer survives rehashing. A caller without categories is cached too and gives
// null.
const std::vector<std::string>* CategoriesOf(const char* functionName) {
    using Entry = std::optional<std::vector<std::string>>;
    static std::shared_mutex mutex;
    static auto* cache = new std::unordered_map<const char*, std::unique_ptr<Entry>>();
    {
        std::shared_lock lock(mutex);
        if (auto it = cache->find(functionName); it != cache->end())
            return *it->second ? &**it->second : nullptr;
    }
    // Built with no lock held, so two threads may both build the same entry. try_emplace keeps the
    // first one, and both threads return that.
    auto built = std::make_unique<Entry>(BuildCategories(functionName));
    std::unique_lock lock(mutex);
    auto [it, inserted] = cache->try_emplace(functionName, std::move(built));
    return *it->second ? &**it->second : nullptr;
}

// Looks up a caller's categories at most once per log call, and only if a record has rules to
// match. The computed flag is needed because null is a valid result.
struct Logger::CategorySlot {
    const char* functionName;
    const std::vector<std::string>* value = nullptr;
    bool computed = false;
    const std::vector<std::string>* Get() {
        if (!computed) {
            value = CategoriesOf(functionName);
            computed = true;
        }
        return value;
    }
};

void Logger::SetInitializer(Initializer initializer) {
    std::lock_guard lock(InitializerMutex());
    InitializerSlot() = std::move(initializer);
}

Logger::Logger() {
    RegisterCoreTypes();
    builtIn_ = std::make_shared<const OutputConfiguration>(MakeRecord(
        std::make_shared<Config::DefaultOutputConfig>(), std::source_location::current()));
    {
        std::unique_lock lock(mutex_);
        records_.push_back(builtIn_);
        // Before the first registration change there is no default record,
        // which shows everything, as the built-in one does.
        Recompute();
        // Only the default is taken back; the gates and the snapshot from Recompute stay in force.
        defaultComputed_ = false;
        default_.reset();
    }
    Initializer init;
    {
        std::lock_guard lock(InitializerMutex());
        // The function is copied out so that it runs with the mutex released; it may then call
        // SetInitializer without deadlock.
        init = InitializerSlot();
    }
    if (init) {
        init(*this);
    } else {
        initializer_ = std::make_unique<LoggerOutputInitializer>(*this);
        initializer_->LoadOutputsConfigs();
    }
}

Logger::~Logger() = default;

// Takes mutex_ itself, so it must be called without that lock held. The record is only prepared
// here; the caller adds it to the list.
Logger::OutputConfiguration Logger::MakeRecord(std::shared_ptr<Config::ILoggerOutputConfig> config,
                                               const std::source_location& caller) {
    OutputConfiguration record;
    record.typeFilter = config->TypeFilter();
    const rt::TypeInfo* outputType = config->OutputProviderType();
    {
        std::shared_lock lock(mutex_);
        for (const auto& r : records_) {
            // Configurations naming the same output type share one output object, that of the
            // first such record.
            if (r->config->OutputProviderType() == outputType) {
                record.output = r->output;
                break;
            }
        }
    }
    if (!record.output && outputType && outputType->factory && !outputType->IsAbstract()) {
        std::shared_ptr<rt::Reflected> created(outputType->factory());
        // The pointer shares ownership with the created object while pointing at its ILoggerOutput
        // part. If the object has no such part, the output stays null, and Recompute and Dispatch
        // pass over the record.
        if (auto* out = dynamic_cast<Output::ILoggerOutput*>(created.get()))
            record.output = std::shared_ptr<Output::ILoggerOutput>(created, out);
    }

    std::vector<Config::CategoryConfig> sorted =
        config->Categories().value_or(std::vector<Config::CategoryConfig>{});
    // The most specific rules come first: "A", "A.B.C", "A.B" become "A.B.C", "A.B", "A". The sort
    // must be stable, since among duplicates the one listed first in the configuration is kept.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return SegmentCount(a.category) > SegmentCount(b.category);
    });
    std::vector<std::string> duplicates;
    std::vector<Config::CategoryConfig> unique;
    for (auto& rule : sorted) {
        bool seen = std::any_of(unique.begin(), unique.end(),
                                [&](const auto& u) { return u.category == rule.category; });
        if (!seen) {
            unique.push_back(std::move(rule));
        } else if (std::find(duplicates.begin(), duplicates.end(), rule.category) ==
                   duplicates.end()) {
            duplicates.push_back(rule.category);
        }
    }
    if (!duplicates.empty()) {
        const auto& cfg = *config;
        auto text = [&]() {
            std::string s =
                "Output config '" + FullTypeNameOf(cfg) + "' contains duplicate categories:\n";
            for (const auto& d : duplicates) s += d + "\n";
            s += "First found category will be used and duplicates will be removed. Remove "
                 "duplicates from config to get rid of this warning.";
            return s;
        };
        // This record is not in the list yet, so the warning goes through the records registered
        // before it.
        Log(MessageBuilder(text, caller), DefaultPriority, Severity::Warning);
    }
    record.sortedCategories = std::move(unique);
    record.config = std::move(config);
    return record;
}

void Logger::AddConfig(std::shared_ptr<Config::ILoggerOutputConfig> config,
                       std::source_location caller) {
    if (!config) return;
    // Reads records_, so it is called only with mutex_ held.
    auto registered = [&] {
        return std::any_of(records_.begin(), records_.end(),
                           [&](const RecordPtr& r) { return r->config == config; });
    };
    bool already;
    {
        std::shared_lock lock(mutex_);
        already = registered();
    }
    if (already) {
        Log(LogMessage("You are trying to load already loaded config.", caller), DefaultPriority,
            Severity::Warning);
        return;
    }
    // Made outside the lock because MakeRecord locks mutex_ itself and a shared_mutex cannot be
    // locked twice by one thread. That gap is why registration is checked again below.
    auto record = std::make_shared<const OutputConfiguration>(MakeRecord(config, caller));
    std::unique_lock lock(mutex_);
    if (registered()) return;  // another thread registered it meanwhile
    // builtIn_ still owns the record, so RemoveConfig can put it back.
    if (config->DisableBuiltInOutput()) std::erase(records_, builtIn_);
    records_.push_back(std::move(record));
    Recompute();
}

// A configuration that is not registered, or null, changes nothing.
void Logger::RemoveConfig(const Config::ILoggerOutputConfig* config) {
    std::unique_lock lock(mutex_);
    auto it = std::find_if(records_.begin(), records_.end(),
                           [&](const RecordPtr& r) { return r->config.get() == config; });
    if (it == records_.end()) return;
    // This copy keeps the record, and through it the configuration, alive past the erase, even if
    // the list held the last reference.
    RecordPtr found = *it;
    if (config->DisableBuiltInOutput()) {
        // The built-in output returns only when the last configuration that disables it goes. With
        // two of them, removing the first leaves it out and removing the second brings it back, at
        // the end of the list.
        bool otherDisables = std::any_of(records_.begin(), records_.end(), [&](const RecordPtr& r) {
            return r != found && r->config->DisableBuiltInOutput();
        });
        if (!otherDisables &&
            std::find(records_.begin(), records_.end(), builtIn_) == records_.end())
            records_.push_back(builtIn_);
    }
    std::erase(records_, found);
    Recompute();
}

// Derives everything that depends on records_ and autogenerate_. The caller holds mutex_
// exclusively and calls this after each change to either. The default is the first record that
// disables the built-in output, or else the built-in record.
void Logger::Recompute() {
    default_ = builtIn_;
    for (const auto& r : records_) {
        if (r->config->DisableBuiltInOutput()) {
            default_ = r;
            break;
        }
    }
    defaultComputed_ = true;
    bool autogenerate = autogenerate_.load();
    for (int idx = 0; idx < 3; ++idx) {
        Severity s = Severity(1 << idx);
        uint64_t threshold = kNever;
        bool dependent = false;
        for (const auto& r : records_) {
            if (!r->output || !Passes(r->typeFilter, s)) continue;
            // A record that cannot filter by caller shows this severity at every priority, so the
            // gate opens fully and the other records no longer matter. If only records with usable
            // rules take the severity, the answer depends on the caller; if none takes it, the
            // gate stays shut.
            if (r->sortedCategories.empty() || !autogenerate) {
                threshold = 0;
                break;
            }
            dependent = true;
        }
        gate_[idx].store(threshold == 0 ? 0 : (dependent ? kCallerDependent : kNever),
                         std::memory_order_release);
    }
    // A new vector is made instead of changing the old one, because threads that are logging may
    // still be walking the earlier snapshot.
    snapshot_ = std::make_shared<const std::vector<RecordPtr>>(records_);
    // The generation dates the entries MightShowSlow caches for this logger; the global count
    // dates the thread copies Dispatch uses.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    gRecordChanges.fetch_add(1, std::memory_order_release);
}

Logger::RecordPtr Logger::DefaultOutputConfiguration() const {
    std::shared_lock lock(mutex_);
    return defaultComputed_ ? default_ : nullptr;
}

std::vector<Logger::RecordPtr> Logger::OutputConfigurations() const {
    std::shared_lock lock(mutex_);
    return records_;
}

void Logger::SetAutogenerateCategories(bool value) {
    std::unique_lock lock(mutex_);
    // Stored before Recompute, which reads it to work out the gates.
    autogenerate_.store(value, std::memory_order_release);
    Recompute();
}

// Rules can only hide messages: with no record, no rules, no categories or no matching rule, the
// message is shown once it passes the type filter. A matching rule must accept the severity as
// well, and its minimum is inclusive: with a minimum of 5, priority 5 is shown and 4 is not.
bool Logger::Shows(const OutputConfiguration* record, uint32_t priority, Severity severity,
                   CategorySlot& categories, bool autogenerate) {
    if (!record) return true;
    if (!Passes(record->typeFilter, severity)) return false;
    if (record->sortedCategories.empty()) return true;
    if (!autogenerate) return true;  // the categories stay absent
    const auto* cats = categories.Get();
    if (!cats || cats->empty()) return true;
    const auto* rule = MatchingRule(record->sortedCategories, *cats);
    if (!rule) return true;
    return Passes(rule->logTypeFilter, severity) && priority >= rule->minimumPriority;
}

// Answers for the default record alone; other registered outputs may decide differently.
bool Logger::CanDisplayLog(uint32_t priority, Severity severity,
                           std::source_location caller) const {
    RecordPtr record = DefaultOutputConfiguration();
    CategorySlot slot{caller.function_name()};
    return Shows(record.get(), priority, severity, slot, AutogenerateCategories());
}

bool Logger::CanDisplayLog(const Config::ILoggerOutputConfig* outputConfig, uint32_t priority,
                           Severity severity, std::source_location caller) const {
    RecordPtr record;
    {
        std::shared_lock lock(mutex_);
        for (const auto& r : records_)
            if (r->config.get() == outputConfig) {
                record = r;
                break;
            }
    }
    // A configuration that is not registered hides nothing.
    if (!record) return true;
    CategorySlot slot{caller.function_name()};
    return Shows(record.get(), priority, severity, slot, AutogenerateCategories());
}

// Finds, for each of the three severities, the lowest priority at which some output would show a
// message from this caller, caches all three and answers for idx. Rules with minimums 5 and 10 in
// two records give 5, so priority 7 passes. Its conditions mirror those in Shows and must change
// together with them, or messages an output wants would be held back.
bool Logger::MightShowSlow(int idx, uint32_t priority, const char* fn) const {
    uint64_t thresholds[3];
    uint32_t generation;
    {
        std::shared_lock lock(mutex_);
        // Read under the same lock as the records, so the thresholds are stored with the
        // generation they were worked out from.
        generation = generation_.load(std::memory_order_acquire);
        bool autogenerate = autogenerate_.load();
        const auto* cats = CategoriesOf(fn);
        for (int k = 0; k < 3; ++k) {
            Severity s = Severity(1 << k);
            uint64_t t = kNever;
            for (const auto& r : records_) {
                if (!r->output || !Passes(r->typeFilter, s)) continue;
                const Config::CategoryConfig* rule = nullptr;
                if (!r->sortedCategories.empty() && autogenerate && cats && !cats->empty())
                    rule = MatchingRule(r->sortedCategories, *cats);
                // Without a matching rule this record shows every priority, and no other record
                // can lower the threshold below 0.
                if (!rule) {
                    t = 0;
                    break;
                }
                if (Passes(rule->logTypeFilter, s))
                    t = std::min<uint64_t>(t, rule->minimumPriority);
            }
            thresholds[k] = t;
        }
    }
    CacheSlot& slot = cache_[SlotOf(fn)];
    uint32_t seq = slot.seq.load(std::memory_order_relaxed);
    // An odd seq marks a slot being written. The writer takes it from, say, 4 to 5 and leaves it
    // at 6; a thread that finds it odd or loses the exchange skips caching and still returns its
    // own result.
    if (!(seq & 1) && slot.seq.compare_exchange_strong(seq, seq + 1, std::memory_order_acquire)) {
        slot.key.store(fn, std::memory_order_relaxed);
        slot.generation.store(generation, std::memory_order_relaxed);
        for (int k = 0; k < 3; ++k)
            slot.threshold[k].store(thresholds[k], std::memory_order_relaxed);
        // The release order makes the fields stored above visible to a thread that reads this even
        // value with acquire.
        slot.seq.store(seq + 2, std::memory_order_release);
    }
    return priority >= thresholds[idx];
}


// The outermost call on a thread reuses that thread's snapshot and buffer, and takes the lock only
// after a registration change or a switch of logger. A call made from inside an output gets its
// own snapshot reference and string.
void Logger::Dispatch(const Text& text, uint32_t priority, Severity severity, bool withContext,
                      const engine::Object* context, const std::source_location& caller) {
    CategorySlot categories{caller.function_name()};
    ThreadState& state = tState;
    const bool outermost = state.depth == 0;
    std::shared_ptr<const std::vector<RecordPtr>> nested;
    const std::vector<RecordPtr>* records;
    if (outermost && state.logger == this &&
        state.changes == gRecordChanges.load(std::memory_order_acquire)) {
        records = state.records.get();
    } else {
        std::shared_lock lock(mutex_);
        if (outermost) {
            state.logger = this;
            // The count and the snapshot are read under one shared lock, and Recompute changes
            // both under the exclusive one, so they belong together. A change in another logger
            // merely causes an extra refresh.
            state.changes = gRecordChanges.load(std::memory_order_relaxed);
            state.records = snapshot_;
            records = state.records.get();
        } else {
            // The thread's stored snapshot must not be replaced here: the outer call is still
            // walking it, and its message may view the thread's buffer.
            nested = snapshot_;
            records = nested.get();
        }
    }
    // Restores the depth even if an output throws; otherwise later calls on this thread would all
    // count as nested.
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(++v) {}
        ~Depth() { --d; }
    } depth(state.depth);

    // Built once, for the first output that shows it.
    std::string local;
    std::string& built = outermost ? state.buffer : local;
    std::string_view message;
    bool ready = false;
    for (const RecordPtr& record : *records) {
        if (!record->output) continue;  // its output could not be created
        if (!Shows(record.get(), priority, severity, categories, AutogenerateCategories()))
            continue;
        if (!ready) {
            // Plain text is passed on as a view without copying. Arguments are appended to the
            // cleared buffer, which keeps its capacity from earlier messages.
            if (text.message && text.message->IsText()) {
                message = text.message->Text();
            } else if (text.args) {
                built.clear();
                text.args->AppendMessage(built);
                message = built;
            } else {
                built = text.message ? text.message->Build() : text.builder->Build();
                message = built;
            }
            ready = true;
        }
        // The flag, not a null pointer, tells whether a context was given, so a null context still
        // reaches the overload that takes one.
        if (withContext)
            record->output->Log(message, priority, severity, context);
        else
            record->output->Log(message, priority, severity);
    }
    // Done after the loop because the message may view this buffer. Swapping with an empty string
    // releases the memory, which clear would keep.
    if (outermost && state.buffer.capacity() > kKeptBufferBytes) std::string().swap(state.buffer);
}

}  // namespace Quorvane::FilteredLogger
