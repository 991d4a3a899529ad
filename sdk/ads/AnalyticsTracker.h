#pragma once
// The ad events of the facade's relays (display, fill, failure) and the
// one-time "no_tablet" event, sent through the analytics service; skipped
// when there is none. Banner displays, fills and failures are never sent.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Behaviour.h"

namespace Vantorp::HyperCasual {

enum class AdType : int32_t { interstitial = 0, rewarded = 1, banner = 2 };
// The value's name as written, the "ad_type" parameter.
const char* AdTypeName(AdType type);

class AnalyticsTracker : public engine::Behaviour {
public:
    // A screen diagonal from this many inches up is a tablet.
    static constexpr double TabletDiagonal = 7.0;
    // The page whose answer tells that the device is online.
    static void SetConnectivityCheckUrl(std::string url);
    static std::string ConnectivityCheckUrl();

    void TrackDisplay(AdType type, const std::string& placement);
    void TrackFill(AdType type);
    // The failure check for any but banners.
    void TrackAdFail(AdType type, const std::string& placement);
    // At the end of the frame, a request to the check page; "ad_fail" only
    // when it answered, the warning "No internet connection" otherwise.
    void StartFailureCheck(AdType type, const std::string& placement);
    // "no_tablet", once per installation, on a device that is not a tablet.
    void TrackNoTablet();
    // The screen diagonal in inches from the display metrics; none when they
    // cannot be read.
    static std::optional<double> ScreenDiagonal();

private:
    engine::Routine FailureCheck(AdType type, std::string placement);
};

}  // namespace Vantorp::HyperCasual
