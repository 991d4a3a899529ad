/*
 * Lets the parts of cross-promotion work together through abstract classes and plain string
 * structs; apart from configuration defaults it holds no logic. A waterfalls source gets a lookup
 * that leads it to the controller of a unit, which takes the entries and answers for their
 * placements. The same ad is described by AdFilterArgs while it is being judged and by
 * DisplayedAdInfo once click and impression targets act on it. Those targets answer through a
 * task, so their result may come later.
 */
#pragma once
// The vocabulary of cross-promotion: ad units, the description of a shown
// ad, and the contracts of ads, unit controllers, filters, targets and
// waterfall sources.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Event.h"
#include "runtime/core/Reflected.h"
#include "runtime/core/Task.h"
#include "sdk/core/Configuration/ConfigNode.h"

namespace Quorvane::CrossPromo {

// The underlying type is fixed, so any int32_t can be cast to AdUnit: AdUnit(7) is a legal value
// that names no unit. Check numbers from outside with IsKnownAdUnit.
enum class AdUnit : int32_t { EmbeddedSquare = 0, Banner = 1, Interstitial = 2, Rewarded = 3 };
enum class EmbeddedSquareBehaviourOnClick : int32_t { DoNothing = 0, ShowNextVideo = 1, Hide = 2 };

// "Banner", ...; the number for a value outside the enumeration.
std::string AdUnitName(AdUnit unit);
bool IsKnownAdUnit(AdUnit unit);
// The argument-out-of-range error for "adUnit" with the value.
[[noreturn]] void ThrowUnknownAdUnit(AdUnit unit);

// AdData::ToDisplayedAdInfo fills this by position, so a field added or moved here must be added
// or moved there too.
struct DisplayedAdInfo {
    std::string placementIdentifier;
    std::string creationId;
    std::string promotedAppId;
    std::string promotedAppName;
    std::string clickTrackingUrl;
    std::string impressionTrackingUrl;
    std::string promotedMediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;
};

// For queued ads bundleId and numericId hold the same identifier, and advertisingIdentifier and
// idfv are empty, so a filter cannot tell such ads apart by the last two.
struct AdFilterArgs {
    std::string bundleId;
    std::string numericId;
    std::string advertisingIdentifier;
    std::string idfv;
    std::string name;
};

// One cross-promotion ad. Events may be raised on a Java thread.
class IAd {
public:
    virtual ~IAd() = default;
    virtual rt::Event<>& Shown() = 0;
    virtual rt::Event<>& Hidden() = 0;
    virtual rt::Event<>& ShowFailed() = 0;
    virtual rt::Event<>& Clicked() = 0;
    virtual void Show() = 0;
    virtual void Click() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual void Impress() = 0;
};

// A declaration is enough for the reference below. AdQueue.h defines the struct and includes this
// header, so including it here would be circular.
struct WaterfallEntry;

class IAdUnitController {
public:
    virtual ~IAdUnitController() = default;
    virtual bool IsAvailable() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    // May return null, as the default in AdUnitControllerBase does.
    virtual std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) = 0;
    virtual void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) = 0;
    // More than a query in AdUnitControllerBase: it runs a full pick, which can start an owed
    // download step and move the index past ads that are not ready.
    virtual bool IsAdAvailableForPlacement(const std::string& placement) = 0;
    virtual void AdvanceQueue(const std::string& placement) = 0;
};

class IAdFilter : public virtual rt::Reflected {
public:
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    virtual bool CanShowAd(const AdFilterArgs& args) = 0;
};

class IClickTarget : public virtual rt::Reflected {
public:
    virtual int32_t Priority() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    // adInfo is a reference, so an implementation that still reads it after handing back the task
    // needs its own copy or a caller that keeps it alive.
    virtual rt::Task<bool> ExecuteClick(AdUnit adUnit, const DisplayedAdInfo& adInfo) = 0;
};

class IImpressionTarget : public virtual rt::Reflected {
public:
    virtual int32_t Priority() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    virtual rt::Task<bool> ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& adInfo) = 0;
};

class IAdSignature {
public:
    virtual ~IAdSignature() = default;
    virtual std::string Signature() const = 0;
    virtual std::string Nonce() const = 0;
    virtual int64_t Timestamp() const = 0;
    virtual uint16_t CampaignId() const = 0;
    virtual std::string PromotedAppId() const = 0;
    virtual std::string PromotingAppId() const = 0;
};

using AdControllerLookup = std::function<IAdUnitController*(AdUnit)>;

class IWaterfallsSource : public virtual rt::Reflected {
public:
    // The lookup returns a plain pointer, which gives the source no ownership of the controller.
    virtual void Initialize(AdControllerLookup getAdController) = 0;
    virtual void Deinitialize() = 0;
    virtual rt::Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(
        const std::string& promotedAppId, AdUnit adUnit, uint16_t fidelityType) = 0;
};

// Unit configurations, held by value in the node.
class AdUnitConfiguration {
public:
    std::string defaultPlacementIdentifier = "default";
    // The number of prefetch steps per placement when waterfalls arrive, capped at the number of
    // ads; zero or less starts none.
    int32_t adsDownloadedInAdvance = 1;
};
class BannerAdUnitConfiguration : public AdUnitConfiguration {};
class InterstitialConfiguration : public AdUnitConfiguration {};
class RewardedConfiguration : public AdUnitConfiguration {};
class EmbeddedSquareAdUnitConfiguration : public AdUnitConfiguration {
public:
    // Set in the body because a derived class cannot give an inherited member a new default
    // initializer; the base has already set it to 1.
    EmbeddedSquareAdUnitConfiguration() { adsDownloadedInAdvance = 2; }
    EmbeddedSquareBehaviourOnClick behaviourOnClick = EmbeddedSquareBehaviourOnClick::ShowNextVideo;
};

class CrossPromoConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "CrossPromo";
    std::string_view Key() const override { return ConfigKey; }

    std::string waterfallsSource;
    EmbeddedSquareAdUnitConfiguration embeddedSquareConfiguration;
    BannerAdUnitConfiguration bannerConfiguration;
    InterstitialConfiguration interstitialConfiguration;
    RewardedConfiguration rewardedConfiguration;
    std::string iosSchemaTranslationUrl = "https://content.vantorp.example/crosspromo/schemas.csv";
    int32_t maximumConcurrentDownloads = 3;
};

}  // namespace Quorvane::CrossPromo
