/*
 * Records the setup and event calls made on one process-wide object and plays out a scripted
 * initialisation. Init copies the script and puts its completion on the time line, so nothing is
 * reported until a pump runs it. mutex_ guards the settings, flags and options, while the call log
 * and the time line are used outside it. Reset starts a new generation, which makes completions
 * from before it void.
 */
#include "vendor/Social.h"

#include "runtime/format/NumberFormat.h"

namespace sim {

namespace {
// The map is ordered, so the pairs follow the fixed arguments in key order: buy with b=2 and a=1
// becomes buy, a=1, b=2.
std::vector<std::string> WithValues(std::vector<std::string> args,
                                    const std::map<std::string, std::string>& values) {
    for (const auto& [k, v] : values) args.push_back(k + "=" + v);
    return args;
}
}  // namespace

Social& Social::Instance() {
    static Social instance;
    return instance;
}

Social::Social() : timeline_("sim-social") {}

void Social::Reset(SocialSettings settings) {
    timeline_.Clear();
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        initCalled_ = initialized_ = false;
        options_.clear();
        tracking_ = -1;
        // A completion that a pump has already taken off the time line survives Clear; the changed
        // number makes it return without effect.
        ++generation_;
    }
    calls_.Clear();
}

void Social::Configure(SocialSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void Social::Init(const std::string& appId, std::function<void()> onInitComplete) {
    calls_.Record("Init", {appId});
    InitScript script;
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // A repeated call is recorded above but schedules nothing, and its onInitComplete is
        // dropped.
        if (initCalled_) return;
        initCalled_ = true;
        script = settings_.init;
        generation = generation_;
    }
    if (script.mode == InitScript::Mode::Never) return;
    // Now gives delay 0, which still waits for the next pump.
    double delay = script.mode == InitScript::Mode::Later ? script.delay : 0;
    timeline_.After(delay, CallbackThread::Caller,
                    [this, generation, done = std::move(onInitComplete)] {
                        {
                            std::lock_guard lock(mutex_);
                            if (generation != generation_) return;
                            initialized_ = true;
                        }
                        // Called with the lock released: mutex_ is not recursive, and done may
                        // call IsInitialized.
                        if (done) done();
                    });
}

bool Social::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void Social::SetDataProcessingOptions(const std::vector<std::string>& options) {
    calls_.Record("SetDataProcessingOptions", options);
    std::lock_guard lock(mutex_);
    options_ = options;
}

void Social::SetAdvertiserTrackingEnabled(bool enabled) {
    calls_.Record("SetAdvertiserTrackingEnabled", {enabled ? "true" : "false"});
    std::lock_guard lock(mutex_);
    tracking_ = enabled ? 1 : 0;
}

void Social::LogEvent(const std::string& name, const std::map<std::string, std::string>& values) {
    calls_.Record("LogEvent", WithValues({name}, values));
}

void Social::LogPurchase(double amount, const std::string& currency,
                         const std::map<std::string, std::string>& values) {
    calls_.Record("LogPurchase", WithValues({rt::InvariantToStringRoundTrip(amount), currency}, values));
}

std::vector<std::string> Social::DataProcessingOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

int Social::AdvertiserTracking() const {
    std::lock_guard lock(mutex_);
    return tracking_;
}

}  // namespace sim
