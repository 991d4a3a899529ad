#pragma once
// The publisher's ad server as the connector speaks to it: its configuration
// node, the request bodies and the queue answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/crosspromo/AdUnit.h"

namespace Quorvane::CrossPromo::Telk {

inline constexpr const char* ZeroIdentifier = "00000000-0000-0000-0000-000000000000";

class TelkConfigNode : public ConfigNode, public IVersionedConfigNode {
public:
    static constexpr std::string_view ConfigKey = "CrossPromo.Telk";
    static constexpr const char* DefaultServiceUrl = "https://telk-dev.vantorp.example/";
    static constexpr const char* PlainDefaultServiceUrl = "http://telk-dev.vantorp.example/";
    std::string_view Key() const override { return ConfigKey; }

    std::string serviceUrl = DefaultServiceUrl;
    std::string appStoreId;
    bool useDifferentAppIdInEditor = false;
    std::string applicationIdentifier;
    std::string editorIdfa = "3f2c9a10-5b7d-4e21-9c4a-7d1e2b3c4d5e";
    std::string bannerHtmlContainer = "https://content.vantorp.example/test/banner.html";
    bool queryForBanners = true;
    bool queryForEmbeddedSquare = true;
    bool queryForInterstitials = true;
    bool queryForRewarded = true;

    // The plain-http form of the default address becomes the https one.
    bool UpgradeVersion() override {
        if (serviceUrl != PlainDefaultServiceUrl) return false;
        serviceUrl = DefaultServiceUrl;
        return true;
    }
};

struct PayloadBase {
    std::string idfa;
    std::optional<std::string> idfv;
    std::string appId;
};

struct QueuePayload {
    std::string idfa;
    std::optional<std::string> idfv;
    std::string appId;
    std::string regionCode;
    std::string deviceLanguage;
    std::vector<std::string> adUnits;
};

struct EventPayload : PayloadBase {
    std::string eventType = "display";
    std::string adUnitType;
    std::string promotedAppName;
    std::string promotedAppId;
    std::string promotedAppType;
    std::string clickTrackingUrl;
    std::string assetUrl;
};

struct BannerAssetCollection {
    std::string standardBannerUrl;
    std::string ipadBannerUrl;
};
struct InterstitialAssetCollection {
    std::string htmlUrl;
    std::string videoUrl;
};
struct RewardedAssetCollection {
    std::string htmlUrl;
    std::string videoUrl;
};
struct EmbeddedSquareAssetCollection {
    std::string videoUrl;
};

template <class Assets>
struct QueueResponseElement {
    std::string appId;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;
    std::string appName;
    std::string clickUrl;
    std::string impressionUrl;
    std::string mediaType;
    Assets assets;
};
using BannerQueueResponseElement = QueueResponseElement<BannerAssetCollection>;
using InterstitialQueueResponseElement = QueueResponseElement<InterstitialAssetCollection>;
using RewardedQueueResponseElement = QueueResponseElement<RewardedAssetCollection>;
using EmbeddedSquareQueueResponseElement = QueueResponseElement<EmbeddedSquareAssetCollection>;

struct QueueAdUnits {
    std::vector<BannerQueueResponseElement> banners;
    std::vector<InterstitialQueueResponseElement> interstitials;
    std::vector<RewardedQueueResponseElement> rewarded;
    std::vector<EmbeddedSquareQueueResponseElement> embeddedSquares;
};

struct QueueResponse {
    std::string appId;
    QueueAdUnits queueAdUnits;
};

struct SignRequest {
    std::string promotedAppId;
    std::string promotingAppId;
    std::string adUnit;
    std::string apiVersion = "2.1";
    uint16_t fidelityType = 0;
};

class SignResponse : public IAdSignature {
public:
    std::string promotedAppId, promotingAppId, nonce, signature;
    uint16_t campaignId = 0;
    int64_t timestamp = 0;
    std::string Signature() const override { return signature; }
    std::string Nonce() const override { return nonce; }
    int64_t Timestamp() const override { return timestamp; }
    uint16_t CampaignId() const override { return campaignId; }
    std::string PromotedAppId() const override { return promotedAppId; }
    std::string PromotingAppId() const override { return promotingAppId; }
};

// The standard name of an HTTP status ("ServiceUnavailable"), else its number.
std::string StatusCodeName(long status);
// The address under the server's base with the given path (the base's own
// path is dropped); throws an argument error for an address that is none.
std::string ServiceAddress(const std::string& serviceUrl, const std::string& path);
// The body for a log: the identifier masked.
std::string MaskedForLog(std::string body, const std::string& idfa);
// Whether the identifier may travel to that address: over https, or to this machine.
bool MayCarryIdentifier(const std::string& serviceUrl);

// The identifier an answer of the advertising-identifier service gives:
// its id, or the zero identifier (logged) when unsupported or failed.
std::string IdentifierFromAnswer(const AdvertisingId::AdvertisingIdInfo& info);

// Later calls that the connector waits for (3 s between queue attempts); a
// shared timer thread by default, replaceable by tests.
using DelayFunction = std::function<void(double seconds, std::function<void()> then)>;
void SetDelayFunction(DelayFunction delay);
void Delay(double seconds, std::function<void()> then);

}  // namespace Quorvane::CrossPromo::Telk
