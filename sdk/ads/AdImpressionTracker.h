#pragma once
// Lifetime ad revenue across launches, with one analytics event the first
// time each revenue threshold is passed; and the fan-out of every paid
// impression to analytics, attribution, the social SDK and this tracker.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "sdk/ads/Parameters.h"
#include "vendor/Mediation.h"

namespace Vantorp::HyperCasual {

class AdImpressionTracker : public engine::Behaviour {
public:
    static constexpr const char* LifetimeRevenueKey = "HC_LIFETIME_REVENUE";
    using ImpressionData = std::map<std::string, std::string>;

    // Loads the lifetime revenue (0 when absent or unreadable).
    void Initialize();
    // Ignored without data; otherwise adds the revenue when it has one.
    void TrackImpression(const std::optional<ImpressionData>& data, const std::string& mediation,
                         std::optional<double> revenue);

    double LifetimeRevenue() const { return lifetimeRevenue_; }
    const std::vector<double>& RevenueFloors() const { return revenueFloors_; }
    // "ad_revenue_over_" and the threshold, "." written as "_".
    static std::string FloorEventName(double floor);

private:
    std::vector<double> revenueFloors_{0.1, 0.2, 0.3, 0.4, 0.5, 1, 2};
    size_t actualFloor_ = 0;
    double lifetimeRevenue_ = 0;
};

// Sends one paid impression everywhere it is reported. `parameters` reads
// the switches ("MOXTA_DISABLE_SENDING_IMPRESSION_DATA_IS"); the tracker may
// be none.
void ReportImpression(const std::string& adUnitId, const sim::AdInfo& info,
                      AdImpressionTracker* tracker, const ParameterReader& parameters);

}  // namespace Vantorp::HyperCasual
