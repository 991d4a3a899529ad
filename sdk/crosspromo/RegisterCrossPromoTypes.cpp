/*
 * Describes the cross-promotion types to the process-wide type registry under fixed string names.
 * RegisterCrossPromoTypes goes from enums and configuration to interfaces, their implementations
 * and the connector types, and ends with the service and its start-up requirements. Names, fields
 * and enum numbers are written out by hand, so a change to one of the C++ types has to be repeated
 * here.
 */
#include "sdk/crosspromo/RegisterCrossPromoTypes.h"

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/crosspromo/CrossPromoService.h"
#include "sdk/crosspromo/Targets.h"
#include "sdk/crosspromo/Telk/QueueMapping.h"
#include "sdk/crosspromo/Telk/TelkImpressionTarget.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

namespace Quorvane::CrossPromo {

namespace {
// For unit configurations that add no registered field of their own and differ only in type and
// name. The template keyword before Base is needed because the type that Register<Unit> returns
// depends on Unit.
template <class Unit>
void UnitConfiguration(rt::TypeRegistry& r, const char* name, const char* m) {
    r.Register<Unit>(name, m).template Base<AdUnitConfiguration>();
}

// Registers the connector's types under a module name of their own, "TelkConnector", apart from
// the "CrossPromo" used for the rest. Its two service-facing classes are tied to interfaces that
// RegisterCrossPromoTypes has registered before it calls this.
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
    // The request and response records are listed next to the code that maps them, and use the
    // same module name.
    RegisterQueueRecords(r);
    r.Register<TelkWaterfallSource>("Quorvane.CrossPromo.Telk.TelkWaterfallSource", m)
        .Interface<IWaterfallsSource>();
    r.Register<TelkImpressionTarget>("Quorvane.CrossPromo.Telk.TelkImpressionTarget", m)
        .Interface<IImpressionTarget>();
}
}  // namespace

void RegisterCrossPromoTypes() {
    auto& r = rt::TypeRegistry::Instance();
    constexpr const char* m = "CrossPromo";
    // The numbers are literals and not taken from the enum, so a new or reordered enumerator needs
    // a matching edit here.
    r.Register<AdUnit>("Quorvane.CrossPromo.AdUnit", m)
        .Values({{"EmbeddedSquare", 0}, {"Banner", 1}, {"Interstitial", 2}, {"Rewarded", 3}});
    // HandleClickBehaviour switches over these same three values and throws for another number, so
    // a new behaviour has to be added in both places.
    r.Register<EmbeddedSquareBehaviourOnClick>("Quorvane.CrossPromo.EmbeddedSquareBehaviourOnClick", m)
        .Values({{"DoNothing", 0}, {"ShowNextVideo", 1}, {"Hide", 2}});
    // Carries the two fields shared by the unit configurations below, which name it as their base.
    // It is flagged abstract, so the derived types are the ones meant to be created.
    r.Register<AdUnitConfiguration>("Quorvane.CrossPromo.AdUnitConfiguration", m)
        .Flags(rt::TypeFlags::Abstract)
        .Field("defaultPlacementIdentifier", &AdUnitConfiguration::defaultPlacementIdentifier)
        .Field("adsDownloadedInAdvance", &AdUnitConfiguration::adsDownloadedInAdvance);
    UnitConfiguration<BannerAdUnitConfiguration>(r, "Quorvane.CrossPromo.BannerAdUnitConfiguration", m);
    UnitConfiguration<InterstitialConfiguration>(r, "Quorvane.CrossPromo.InterstitialConfiguration", m);
    UnitConfiguration<RewardedConfiguration>(r, "Quorvane.CrossPromo.RewardedConfiguration", m);
    // Spelled out instead of going through UnitConfiguration because it adds a field,
    // behaviourOnClick, which decides what a click on a square does after the click chain has been
    // started.
    r.Register<EmbeddedSquareAdUnitConfiguration>(
         "Quorvane.CrossPromo.EmbeddedSquareAdUnitConfiguration", m)
        .Base<AdUnitConfiguration>()
        .Field("behaviourOnClick", &EmbeddedSquareAdUnitConfiguration::behaviourOnClick);
    // The root of the library's settings: it holds one configuration for each of the four ad units
    // next to the waterfall source and the download limit. A square reads its click behaviour
    // through embeddedSquareConfiguration.
    r.Register<CrossPromoConfigNode>("Quorvane.CrossPromo.CrossPromoConfigNode", m)
        .Base<ConfigNode>()
        .Field("waterfallsSource", &CrossPromoConfigNode::waterfallsSource)
        .Field("embeddedSquareConfiguration", &CrossPromoConfigNode::embeddedSquareConfiguration)
        .Field("bannerConfiguration", &CrossPromoConfigNode::bannerConfiguration)
        .Field("interstitialConfiguration", &CrossPromoConfigNode::interstitialConfiguration)
        .Field("rewardedConfiguration", &CrossPromoConfigNode::rewardedConfiguration)
        .Field("iosSchemaTranslationUrl", &CrossPromoConfigNode::iosSchemaTranslationUrl)
        .Field("maximumConcurrentDownloads", &CrossPromoConfigNode::maximumConcurrentDownloads);

    // The four extension points come first, and the filters, targets and waterfall source that
    // follow refer to them by type.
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

    // The other services are named by plain strings, so renaming one of them still compiles here
    // and the mismatch shows only at run time. The assets service is declared as required, while
    // the other three are declared only as an order of initialization.
    r.Register<CrossPromoService>("Quorvane.CrossPromo.CrossPromoService", m)
        .Interface<ICoreService>()
        .Attribute(RequiredServicesAttribute{"Quorvane.Assets.IAssetsService"})
        .Attribute(InitializeAfterServicesAttribute{"Quorvane.Privacy.IConsentService",
                                                    "Quorvane.AdvertisingId.IAdvertisingIdService",
                                                    "Quorvane.Metadata.IApplicationMetadataService"});
}

}  // namespace Quorvane::CrossPromo
