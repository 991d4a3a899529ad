/*
 * Adds up ad revenue over the life of the install and reports paid impressions to several
 * services. ReportImpression is the entry: it hands the impression to the tracker, then to
 * analytics, attribution and, when remote config allows, the social SDK. The tracker adds the
 * revenue to its total, updates the conversion value, sends an event for each floor the total has
 * passed and saves the total. Initialize has to run before the first impression, or the saved
 * total would be overwritten by one counted from zero.
 */
#include "sdk/ads/AdImpressionTracker.h"

#include <cctype>
#include <cmath>

#include "engine/prefs/Prefs.h"
#include "runtime/format/NumberFormat.h"
#include "runtime/format/NumberParse.h"
#include "sdk/ads/Purchase.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "vendor/Attribution.h"
#include "vendor/Social.h"

namespace Vantorp::HyperCasual {

using Quorvane::Firebase::IFirebaseRemoteConfigService;
using Quorvane::Firebase::IFirebaseService;

void AdImpressionTracker::Initialize() {
    lifetimeRevenue_ = 0;
    if (!engine::Prefs::HasKey(LifetimeRevenueKey)) return;
    double stored = 0;
    // The finite test matters because a stored NaN or infinity would spoil each later sum and be
    // saved again.
    if (rt::TryParseDouble(rt::TrimNumberWhite(engine::Prefs::GetString(LifetimeRevenueKey)), stored) &&
        std::isfinite(stored))
        lifetimeRevenue_ = stored;
}

// 0.1 gives "ad_revenue_over_0_1" and 1 gives "ad_revenue_over_1". Firebase event names allow
// letters, digits and underscores but no dots.
std::string AdImpressionTracker::FloorEventName(double floor) {
    std::string text = rt::InvariantToStringRoundTrip(floor);
    for (char& c : text)
        if (c == '.') c = '_';
    return "ad_revenue_over_" + text;
}

void AdImpressionTracker::TrackImpression(const std::optional<ImpressionData>& data,
                                          const std::string& mediation,
                                          std::optional<double> revenue) {
    if (!data || !revenue || !std::isfinite(*revenue)) return;
    lifetimeRevenue_ += *revenue;
    if (auto* reporter = ConversionReporter::Instance())
        reporter->UpdateConversionValue(float(lifetimeRevenue_));
    auto analytics = Core::GetService<IFirebaseService>();
    // One impression can pass several floors: going from 0.15 to 0.35 sends 0.2 and 0.3 and stops
    // at 0.4. A total equal to a floor has not passed it. actualFloor_ is not saved, so after a
    // restart the floors already passed are walked again, which is why LogEventOnce is used.
    while (actualFloor_ < revenueFloors_.size() && lifetimeRevenue_ > revenueFloors_[actualFloor_]) {
        double floor = revenueFloors_[actualFloor_++];
        if (analytics) analytics->LogEventOnce(FloorEventName(floor));
    }
    // Saved on each counted impression, so a killed process loses none of the earlier ones.
    engine::Prefs::SetString(LifetimeRevenueKey, rt::InvariantToStringRoundTrip(lifetimeRevenue_));
}

void ReportImpression(const std::string& adUnitId, const sim::AdInfo& info,
                      AdImpressionTracker* tracker, const ParameterReader& parameters) {
    const double revenue = info.Revenue;
    const std::string& unit = info.AdUnitIdentifier.empty() ? adUnitId : info.AdUnitIdentifier;
    AdImpressionTracker::ImpressionData data{
        {"adUnitId", unit},
        {"networkName", info.NetworkName},
        {"creativeIdentifier", info.CreativeIdentifier},
        {"placement", info.Placement},
        {"revenue", rt::InvariantToStringRoundTrip(revenue)},
    };
    const std::string disable =
        parameters ? parameters("MOXTA_DISABLE_SENDING_IMPRESSION_DATA_IS") : std::string();
    // Only the exact text "TRUE" switches this off; "true" does not. The switch covers the tracker
    // alone, and the reports below are still sent.
    if (disable != "TRUE" && tracker) tracker->TrackImpression(data, "AppLovinMAX", revenue);

    if (auto analytics = Core::GetService<IFirebaseService>())
        analytics->LogEvent("ad_impression", {{"ad_platform", "appLovinMAX"},
                                              {"ad_source", info.NetworkName},
                                              {"ad_format", info.Placement},
                                              {"ad_unit_name", unit},
                                              {"currency", "USD"},
                                              {"value", revenue}});

    sim::Attribution::Instance().LogAdRevenue(info.NetworkName, "applovinmax", revenue, "USD",
                                              {{"ad_format", info.Placement},
                                               {"ad_unit_name", unit}});

    auto remote = Core::GetService<IFirebaseRemoteConfigService>();
    // Until remote config has loaded, the social SDK gets nothing; the reports above have already
    // gone out.
    if (!remote || !remote->IsRemoteConfigLoaded()) return;
    std::string fb = remote->RemoteConfig().Get("FB_TRACKING_IMPRESSION").value_or("");
    // Makes the comparison ignore case, so "true" works here. The cast is needed because toupper
    // is undefined for negative char values.
    for (char& c : fb) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto& social = sim::Social::Instance();
    if (fb != "TRUE" || !social.IsInitialized()) return;
    social.LogPurchase(revenue, "USD", {{"ad_platform", "appLovinMAX"},
                                        {"ad_source", info.NetworkName},
                                        {"ad_format", info.Placement},
                                        {"ad_unit_name", unit}});
}

}  // namespace Vantorp::HyperCasual
