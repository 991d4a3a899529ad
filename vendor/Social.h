#pragma once
// Stand-in for the social network's app SDK: initialisation that completes
// now, later or never, data-processing options, advertiser tracking, events
// and purchases, all recorded. Completion is reported on the pumping thread,
// as the SDK does. Process-wide.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vendor/CallLog.h"
#include "vendor/Mediation.h"
#include "vendor/Timeline.h"

namespace sim {

struct SocialSettings {
    InitScript init;
};

class Social {
public:
    static Social& Instance();
    Social();

    void Reset(SocialSettings settings = {});
    void Configure(SocialSettings settings);

    // The completion runs once, when initialisation finishes.
    void Init(const std::string& appId, std::function<void()> onInitComplete);
    bool IsInitialized() const;
    void SetDataProcessingOptions(const std::vector<std::string>& options);
    void SetAdvertiserTrackingEnabled(bool enabled);
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& values);
    void LogPurchase(double amount, const std::string& currency,
                     const std::map<std::string, std::string>& values);

    // Empty until set; then the last options set.
    std::vector<std::string> DataProcessingOptions() const;
    // -1 never set, else 0 or 1.
    int AdvertiserTracking() const;

    Timeline& Time() { return timeline_; }
    CallLog& Calls() { return calls_; }

private:
    mutable std::mutex mutex_;
    SocialSettings settings_;
    bool initCalled_ = false, initialized_ = false;
    std::vector<std::string> options_;
    int tracking_ = -1;
    uint64_t generation_ = 0;
    Timeline timeline_;
    CallLog calls_;
};

}  // namespace sim
