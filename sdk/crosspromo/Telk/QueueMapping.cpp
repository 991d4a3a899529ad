/*
 * Turns the ad server's queue response into waterfall entries and registers the records that this
 * exchange uses. ReadQueueResponse parses the text into typed records, and MapQueueResponse turns
 * the four ad unit lists into lists of one common entry type. MapElements fills what the units
 * share, and a small callback for each unit adds the asset addresses, which is where they differ.
 */
#include "sdk/crosspromo/Telk/QueueMapping.h"

#include "sdk/core/Serialization/Json/Json.h"

namespace Quorvane::CrossPromo::Telk {

namespace {
// The four element types share these field names but each has its own assets type, so &E::assets
// picks the right one for each E. A field common to all elements needs adding only once here, and
// once more in MapElements if the entries should carry it.
template <class E>
void Element(rt::TypeRegistry& r, const char* name) {
    r.Register<E>(name, "TelkConnector")
        .Field("appId", &E::appId)
        .Field("appStoreProductPageId", &E::appStoreProductPageId)
        .Field("alternativeClickUrl", &E::alternativeClickUrl)
        .Field("appName", &E::appName)
        .Field("clickUrl", &E::clickUrl)
        .Field("impressionUrl", &E::impressionUrl)
        .Field("mediaType", &E::mediaType)
        .Field("assets", &E::assets);
}

// Gives one entry per element in the server's order, with no filtering, so an empty list gives an
// empty result. The callback runs after the common fields are filled and may therefore replace
// them.
template <class E, class Map>
std::vector<WaterfallEntry> MapElements(const std::vector<E>& elements, Map map) {
    std::vector<WaterfallEntry> entries;
    entries.reserve(elements.size());
    for (const auto& e : elements) {
        WaterfallEntry w;
        w.internalId = e.appId;
        // Set to the same value for all four units; the placement does not come from the response.
        w.targetPlacement = "default";
        w.displayName = e.appName;
        w.impressionUrl = e.impressionUrl;
        w.clickUrl = e.clickUrl;
        w.mediaType = e.mediaType;
        w.appStoreProductPageId = e.appStoreProductPageId;
        w.alternativeClickUrl = e.alternativeClickUrl;
        map(e, w);
        entries.push_back(std::move(w));
    }
    return entries;
}
}  // namespace

void RegisterQueueRecords(rt::TypeRegistry& r) {
    constexpr const char* m = "TelkConnector";
    r.Register<PayloadBase>("Quorvane.CrossPromo.Telk.PayloadBase", m)
        .Field("idfa", &PayloadBase::idfa)
        .Field("idfv", &PayloadBase::idfv)
        .Field("appId", &PayloadBase::appId);
    // Lists idfa, idfv and appId itself, whereas EventPayload below names PayloadBase as its base.
    // A field added to the registration of PayloadBase therefore has to be added here by hand as
    // well.
    r.Register<QueuePayload>("Quorvane.CrossPromo.Telk.QueuePayload", m)
        .Field("idfa", &QueuePayload::idfa)
        .Field("idfv", &QueuePayload::idfv)
        .Field("appId", &QueuePayload::appId)
        .Field("regionCode", &QueuePayload::regionCode)
        .Field("deviceLanguage", &QueuePayload::deviceLanguage)
        .Field("adUnits", &QueuePayload::adUnits);
    r.Register<EventPayload>("Quorvane.CrossPromo.Telk.EventPayload", m)
        .Base<PayloadBase>()
        .Field("eventType", &EventPayload::eventType)
        .Field("adUnitType", &EventPayload::adUnitType)
        .Field("promotedAppName", &EventPayload::promotedAppName)
        .Field("promotedAppId", &EventPayload::promotedAppId)
        .Field("promotedAppType", &EventPayload::promotedAppType)
        .Field("clickTrackingUrl", &EventPayload::clickTrackingUrl)
        .Field("assetUrl", &EventPayload::assetUrl);
    r.Register<BannerAssetCollection>("Quorvane.CrossPromo.Telk.BannerAssetCollection", m)
        .Field("standardBannerUrl", &BannerAssetCollection::standardBannerUrl)
        .Field("ipadBannerUrl", &BannerAssetCollection::ipadBannerUrl);
    r.Register<InterstitialAssetCollection>("Quorvane.CrossPromo.Telk.InterstitialAssetCollection", m)
        .Field("htmlUrl", &InterstitialAssetCollection::htmlUrl)
        .Field("videoUrl", &InterstitialAssetCollection::videoUrl);
    r.Register<RewardedAssetCollection>("Quorvane.CrossPromo.Telk.RewardedAssetCollection", m)
        .Field("htmlUrl", &RewardedAssetCollection::htmlUrl)
        .Field("videoUrl", &RewardedAssetCollection::videoUrl);
    r.Register<EmbeddedSquareAssetCollection>(
         "Quorvane.CrossPromo.Telk.EmbeddedSquareAssetCollection", m)
        .Field("videoUrl", &EmbeddedSquareAssetCollection::videoUrl);
    // These come after the asset collections that their assets fields refer to, and before
    // QueueAdUnits, which holds the lists of them.
    Element<BannerQueueResponseElement>(r, "Quorvane.CrossPromo.Telk.BannerQueueResponseElement");
    Element<InterstitialQueueResponseElement>(
        r, "Quorvane.CrossPromo.Telk.InterstitialQueueResponseElement");
    Element<RewardedQueueResponseElement>(r, "Quorvane.CrossPromo.Telk.RewardedQueueResponseElement");
    Element<EmbeddedSquareQueueResponseElement>(
        r, "Quorvane.CrossPromo.Telk.EmbeddedSquareQueueResponseElement");
    r.Register<QueueAdUnits>("Quorvane.CrossPromo.Telk.QueueAdUnits", m)
        .Field("banners", &QueueAdUnits::banners)
        .Field("interstitials", &QueueAdUnits::interstitials)
        .Field("rewarded", &QueueAdUnits::rewarded)
        .Field("embeddedSquares", &QueueAdUnits::embeddedSquares);
    r.Register<QueueResponse>("Quorvane.CrossPromo.Telk.QueueResponse", m)
        .Field("appId", &QueueResponse::appId)
        .Field("queueAdUnits", &QueueResponse::queueAdUnits);
    r.Register<SignRequest>("Quorvane.CrossPromo.Telk.SignRequest", m)
        .Field("promotedAppId", &SignRequest::promotedAppId)
        .Field("promotingAppId", &SignRequest::promotingAppId)
        .Field("adUnit", &SignRequest::adUnit)
        .Field("apiVersion", &SignRequest::apiVersion);
}

std::shared_ptr<QueueResponse> ReadQueueResponse(std::string_view text) {
    return Serialization::Json::Json::DeserializeFromString<QueueResponse>(text);
}

// Each unit's content address goes under the key "video", banners included, and also serves as
// creationId, so two elements with the same asset address get the same id. An address missing from
// the response is passed on as it stands and does not drop the entry.
QueueEntries MapQueueResponse(const QueueResponse& response, const std::string& bannerHost,
                              bool wideBanners) {
    const auto& units = response.queueAdUnits;
    QueueEntries out;
    // With wideBanners true the entry takes ipadBannerUrl, otherwise standardBannerUrl. The host
    // page is the one bannerHost passed in, shared by all banners. Capturing by reference works
    // because MapElements calls the lambda only before it returns.
    out.banners = MapElements(units.banners, [&](const BannerQueueResponseElement& e, WaterfallEntry& w) {
        std::string c = wideBanners ? e.assets.ipadBannerUrl : e.assets.standardBannerUrl;
        w.hostAssetUrl = bannerHost;
        w.contentAssetsUrl["video"] = c;
        w.creationId = c;
    });
    // Leaves hostAssetUrl unset, as a square plays in the game's scene and its controller asks for
    // no host content.
    out.embeddedSquares = MapElements(
        units.embeddedSquares, [](const EmbeddedSquareQueueResponseElement& e, WaterfallEntry& w) {
            w.contentAssetsUrl["video"] = e.assets.videoUrl;
            w.creationId = e.assets.videoUrl;
        });
    // A generic lambda, because interstitial and rewarded elements are separate types with the
    // same asset names. Unlike banners, each element brings its own host page in htmlUrl.
    auto fullScreen = [](const auto& e, WaterfallEntry& w) {
        w.hostAssetUrl = e.assets.htmlUrl;
        w.contentAssetsUrl["video"] = e.assets.videoUrl;
        w.creationId = e.assets.videoUrl;
    };
    out.interstitials = MapElements(units.interstitials, fullScreen);
    out.rewarded = MapElements(units.rewarded, fullScreen);
    return out;
}

}  // namespace Quorvane::CrossPromo::Telk
