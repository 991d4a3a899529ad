#include "sdk/crosspromo/RegisterCrossPromoTypes.h"

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/crosspromo/CrossPromoService.h"
#include "sdk/crosspromo/Targets.h"
#include "sdk/crosspromo/Telk/TelkImpressionTarget.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

namespace Quorvane::CrossPromo {

namespace {
template <class Unit>
void UnitConfiguration(rt::TypeRegistry& r, const char* name, const char* m) {
    r.Register<Unit>(name, m).template Base<AdUnitConfiguration>();
}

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

void RegisterTelk(rt::TypeRegistry& r) {
    using namespace Telk;
    constexpr const char* m = "TelkConnector";
    r.Register<TelkConfigNode>("Quorvane.CrossPromo.Telk.TelkConfigNode", m)
        .Base<ConfigNode>()
        .Field("serviceUrl", &TelkConfigNode::serviceUrl)
        .Field("appStoreId", &TelkConfigNode::appStoreId)
        .Field("useDifferentAppIdInEditor", &TelkConfigNode::useDifferentAppIdInEditor)
        .Field("applicationIdentifier", &TelkConfigNode::applicationIdentifier)
        .Field("editorIdfa", &TelkConfigNode::editorIdfa)
        .Field("bannerHtmlContainer", &TelkConfigNode::bannerHtmlContainer)
        .Field("queryForBanners", &TelkConfigNode::queryForBanners)
        .Field("queryForEmbeddedSquare", &TelkConfigNode::queryForEmbeddedSquare)
        .Field("queryForInterstitials", &TelkConfigNode::queryForInterstitials)
        .Field("queryForRewarded", &TelkConfigNode::queryForRewarded);
    r.Register<PayloadBase>("Quorvane.CrossPromo.Telk.PayloadBase", m)
        .Field("idfa", &PayloadBase::idfa)
        .Field("idfv", &PayloadBase::idfv)
        .Field("appId", &PayloadBase::appId);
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
    r.Register<TelkWaterfallSource>("Quorvane.CrossPromo.Telk.TelkWaterfallSource", m)
        .Interface<IWaterfallsSource>();
    r.Register<TelkImpressionTarget>("Quorvane.CrossPromo.Telk.TelkImpressionTarget", m)
        .Interface<IImpressionTarget>();
}
}  // namespace

void RegisterCrossPromoTypes() {
    auto& r = rt::TypeRegistry::Instance();
    constexpr const char* m = "CrossPromo";
    r.Register<AdUnit>("Quorvane.CrossPromo.AdUnit", m)
        .Values({{"EmbeddedSquare", 0}, {"Banner", 1}, {"Interstitial", 2}, {"Rewarded", 3}});
    r.Register<EmbeddedSquareBehaviourOnClick>("Quorvane.CrossPromo.EmbeddedSquareBehaviourOnClick", m)
        .Values({{"DoNothing", 0}, {"ShowNextVideo", 1}, {"Hide", 2}});
    r.Register<AdUnitConfiguration>("Quorvane.CrossPromo.AdUnitConfiguration", m)
        .Flags(rt::TypeFlags::Abstract)
        .Field("defaultPlacementIdentifier", &AdUnitConfiguration::defaultPlacementIdentifier)
        .Field("adsDownloadedInAdvance", &AdUnitConfiguration::adsDownloadedInAdvance);
    UnitConfiguration<BannerAdUnitConfiguration>(r, "Quorvane.CrossPromo.BannerAdUnitConfiguration", m);
    UnitConfiguration<InterstitialConfiguration>(r, "Quorvane.CrossPromo.InterstitialConfiguration", m);
    UnitConfiguration<RewardedConfiguration>(r, "Quorvane.CrossPromo.RewardedConfiguration", m);
    r.Register<EmbeddedSquareAdUnitConfiguration>(
         "Quorvane.CrossPromo.EmbeddedSquareAdUnitConfiguration", m)
        .Base<AdUnitConfiguration>()
        .Field("behaviourOnClick", &EmbeddedSquareAdUnitConfiguration::behaviourOnClick);
    r.Register<CrossPromoConfigNode>("Quorvane.CrossPromo.CrossPromoConfigNode", m)
        .Base<ConfigNode>()
        .Field("waterfallsSource", &CrossPromoConfigNode::waterfallsSource)
        .Field("embeddedSquareConfiguration", &CrossPromoConfigNode::embeddedSquareConfiguration)
        .Field("bannerConfiguration", &CrossPromoConfigNode::bannerConfiguration)
        .Field("interstitialConfiguration", &CrossPromoConfigNode::interstitialConfiguration)
        .Field("rewardedConfiguration", &CrossPromoConfigNode::rewardedConfiguration)
        .Field("iosSchemaTranslationUrl", &CrossPromoConfigNode::iosSchemaTranslationUrl)
        .Field("maximumConcurrentDownloads", &CrossPromoConfigNode::maximumConcurrentDownloads);

    r.Register<IAdFilter>("Quorvane.CrossPromo.IAdFilter", m).AsInterface();
    r.Register<IClickTarget>("Quorvane.CrossPromo.IClickTarget", m).AsInterface();
    r.Register<IImpressionTarget>("Quorvane.CrossPromo.IImpressionTarget", m).AsInterface();
    r.Register<IWaterfallsSource>("Quorvane.CrossPromo.IWaterfallsSource", m).AsInterface();
    r.Register<LocalAdFilter>("Quorvane.CrossPromo.LocalAdFilter", m).Interface<IAdFilter>();
    r.Register<EditorAdFilter>("Quorvane.CrossPromo.EditorAdFilter", m).Interface<IAdFilter>();
    r.Register<RedirectAndOpenStoreClickTarget>("Quorvane.CrossPromo.RedirectAndOpenStoreClickTarget", m)
        .Interface<IClickTarget>();
    r.Register<DefaultClickTarget>("Quorvane.CrossPromo.DefaultClickTarget", m)
        .Interface<IClickTarget>();
    r.Register<DefaultImpressionTarget>("Quorvane.CrossPromo.DefaultImpressionTarget", m)
        .Interface<IImpressionTarget>();
    RegisterTelk(r);

    r.Register<CrossPromoService>("Quorvane.CrossPromo.CrossPromoService", m)
        .Interface<ICoreService>()
        .Attribute(RequiredServicesAttribute{"Quorvane.Assets.IAssetsService"})
        .Attribute(InitializeAfterServicesAttribute{"Quorvane.Privacy.IConsentService",
                                                    "Quorvane.AdvertisingId.IAdvertisingIdService",
                                                    "Quorvane.Metadata.IApplicationMetadataService"});
}

}  // namespace Quorvane::CrossPromo
