/*
 * Describes the consent, application metadata, advertising identifier and Firebase services to the
 * shared type registry, along with their configuration nodes, views and stored data types. Each
 * area has its own function, and RegisterAll runs them in turn after the simulated device classes
 * and the engine types. A service is a pair: an interface that carries the identifying attribute,
 * then a class that implements it. Dependencies between services are attributes holding registered
 * names as text, so those strings have to match the names given to Register exactly.
 * RegisterPlatformServiceTypes guards the whole run with a once flag.
 */
#include "sdk/core/RegisterPlatformServices.h"

#include <mutex>

#include "android/Classes.h"
#include "engine/core/Registration.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/AdvertisingId/AdvertisingIdService.h"
#include "sdk/core/Consent/ConsentService.h"
#include "sdk/core/Consent/ConsentViews.h"
#include "sdk/core/Firebase/FirebaseServices.h"
#include "sdk/core/Metadata/ApplicationMetadataService.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/ServiceAttributes.h"

namespace Quorvane {

namespace {
using rt::FieldMarks;
// The field is registered as public but also carries the mark against writing it to JSON. It is
// passed as the third argument of Field; fields without that argument take the default marks.
constexpr FieldMarks kHidden = FieldMarks::Public | FieldMarks::DontSerializeToJson;

// Enums and configuration come first, then the status stores and views, and the service last.
// Within each group an interface precedes its implementations, so keep that order when adding a
// type.
void RegisterPrivacy(rt::TypeRegistry& r) {
    using namespace Privacy;
    constexpr const char* m = "Privacy";
    // One bit per kind of consent, with All as the union: 1 + 2 + 4 + 8 + 16 = 31. Analytics with
    // Profiling is 2 | 4 = 6. A further kind would take 32 and raise All to 63.
    r.Register<ConsentType>("Quorvane.Privacy.ConsentType", m)
        .Flags(rt::TypeFlags::FlagsEnum)
        .Values({{"None", 0},
                 {"PrivacyPolicy", 1},
                 {"Analytics", 2},
                 {"Profiling", 4},
                 {"AdvertisingIdentifier", 8},
                 {"Over16YearsOld", 16},
                 {"All", 31}});
    // Not a flags enum: the values exclude one another. A zero-initialised status reads as
    // Unknown, which stays distinct from Denied.
    r.Register<ConsentStatus>("Quorvane.Privacy.ConsentStatus", m)
        .Values({{"Unknown", 0}, {"Granted", 1}, {"Denied", 2}});
    using Configuration::ConsentConfigNode;
    using Configuration::ConsentTypeViewConfiguration;
    r.Register<ConsentTypeViewConfiguration>(
         "Quorvane.Privacy.Configuration.ConsentTypeViewConfiguration", m)
        .Field("consentType", &ConsentTypeViewConfiguration::consentType)
        .Field("consentViewTypeName", &ConsentTypeViewConfiguration::consentViewTypeName)
        .Field("askForConsentAutomatically",
               &ConsentTypeViewConfiguration::askForConsentAutomatically);
    r.Register<ConsentConfigNode>("Quorvane.Privacy.Configuration.ConsentConfigNode", m)
        .Base<ConfigNode>()
        .Field("consentTypeViewConfigurations", &ConsentConfigNode::consentTypeViewConfigurations)
        .Field("consentManagementViewTypeName", &ConsentConfigNode::consentManagementViewTypeName)
        .Field("consentStatusDataTypeName", &ConsentConfigNode::consentStatusDataTypeName);

    // Two stores implement this interface, one named for preferences and one for the data service.
    // Both are registered under full names, so either can be picked by name.
    r.Register<IConsentStatusData>("Quorvane.Privacy.Data.IConsentStatusData", m).AsInterface();
    r.Register<Privacy::Data::PreferencesConsentStatusData>(
         "Quorvane.Privacy.Data.PreferencesConsentStatusData", m)
        .Interface<IConsentStatusData>();
    r.Register<Privacy::Data::DataServiceConsentStatusData>(
         "Quorvane.Privacy.Data.DataServiceConsentStatusData", m)
        .Interface<IConsentStatusData>();
    r.Register<IConsentView>("Quorvane.Privacy.IConsentView", m).AsInterface();
    r.Register<PrivacyPolicyView>("Quorvane.Privacy.PrivacyPolicyView", m)
        .Interface<IConsentView>();
    r.Register<AdvertisingIdentifierConsentView>(
         "Quorvane.Privacy.AdvertisingIdentifierConsentView", m)
        .Interface<IConsentView>();
    // Six captions are described twice, once as a Key field and once as a Text field, for example
    // popupTitleKey and popupTitleText. A new caption that follows this pattern needs both entries
    // here.
    r.Register<PrivacyPolicyViewConfigNode>("Quorvane.Privacy.PrivacyPolicyViewConfigNode", m)
        .Base<ConfigNode>()
        .Field("pauseEngineWhenDisplayingPopup",
               &PrivacyPolicyViewConfigNode::pauseEngineWhenDisplayingPopup)
        .Field("useLocalizationModule", &PrivacyPolicyViewConfigNode::useLocalizationModule)
        .Field("popupTitleKey", &PrivacyPolicyViewConfigNode::popupTitleKey)
        .Field("popupContentKey", &PrivacyPolicyViewConfigNode::popupContentKey)
        .Field("privacyPolicyButtonLabelKey",
               &PrivacyPolicyViewConfigNode::privacyPolicyButtonLabelKey)
        .Field("termsOfServiceButtonLabelKey",
               &PrivacyPolicyViewConfigNode::termsOfServiceButtonLabelKey)
        .Field("acknowledgeButtonLabelKey", &PrivacyPolicyViewConfigNode::acknowledgeButtonLabelKey)
        .Field("cancelMessageKey", &PrivacyPolicyViewConfigNode::cancelMessageKey)
        .Field("popupTitleText", &PrivacyPolicyViewConfigNode::popupTitleText)
        .Field("popupContentText", &PrivacyPolicyViewConfigNode::popupContentText)
        .Field("privacyPolicyButtonLabelText",
               &PrivacyPolicyViewConfigNode::privacyPolicyButtonLabelText)
        .Field("termsOfServiceButtonLabelText",
               &PrivacyPolicyViewConfigNode::termsOfServiceButtonLabelText)
        .Field("acknowledgeButtonLabelText",
               &PrivacyPolicyViewConfigNode::acknowledgeButtonLabelText)
        .Field("cancelMessageText", &PrivacyPolicyViewConfigNode::cancelMessageText);
    // This type goes through the engine's component registration instead of r, with Behaviour as
    // its base. NativePopupClosed is registered under a string, so renaming the C++ method does
    // not change the name by which it is looked up.
    engine::RegisterComponent<PrivacyPolicyViewController>(
        "Quorvane.Privacy.PrivacyPolicyViewController", m)
        .Base<engine::Behaviour>()
        .Method("NativePopupClosed", &PrivacyPolicyViewController::NativePopupClosed);

    // The identifying attribute sits on the interface, not on ConsentService. Other services
    // therefore refer to consent by this interface name, as the Firebase registration does.
    r.Register<IConsentService>("Quorvane.Privacy.IConsentService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});
    // These are ordering entries, unlike the RequiredServicesAttribute used for Firebase. The
    // names are plain strings that the compiler cannot check; the first must equal the name given
    // to IApplicationMetadataService in RegisterMetadata.
    r.Register<ConsentService>("Quorvane.Privacy.ConsentService", m)
        .Base<CoreService>()
        .Interface<IConsentService>()
        .Attribute(InitializeAfterServicesAttribute{"Quorvane.Metadata.IApplicationMetadataService",
                                                    "Quorvane.Data.IDataService",
                                                    "Quorvane.Localization.ILocalizationService"});
}

// The localized URL entry is registered before the configuration node whose localizedUrls field
// refers to such entries. The service pair follows and names no other service.
void RegisterMetadata(rt::TypeRegistry& r) {
    using namespace Metadata;
    constexpr const char* m = "Metadata";
    r.Register<LocalizedPrivacyPolicyUrls>("Quorvane.Metadata.LocalizedPrivacyPolicyUrls", m)
        .Field("isoLanguageCode", &LocalizedPrivacyPolicyUrls::isoLanguageCode)
        .Field("privacyPolicyUrl", &LocalizedPrivacyPolicyUrls::privacyPolicyUrl)
        .Field("termsOfServiceUrl", &LocalizedPrivacyPolicyUrls::termsOfServiceUrl);
    using Configuration::ApplicationMetadataConfigNode;
    // companyIndex, the attribution endpoint and appStoreId carry kHidden, while the URLs take the
    // default marks. A field added here without the third argument is treated like the URLs.
    r.Register<ApplicationMetadataConfigNode>(
         "Quorvane.Metadata.Configuration.ApplicationMetadataConfigNode", m)
        .Base<ConfigNode>()
        .Field("companyIndex", &ApplicationMetadataConfigNode::companyIndex, kHidden)
        .Field("termsOfServiceUrl", &ApplicationMetadataConfigNode::termsOfServiceUrl)
        .Field("privacyPolicyUrl", &ApplicationMetadataConfigNode::privacyPolicyUrl)
        .Field("localizedUrls", &ApplicationMetadataConfigNode::localizedUrls)
        .Field("advertisingAttributionReportEndpoint",
               &ApplicationMetadataConfigNode::advertisingAttributionReportEndpoint, kHidden)
        .Field("appStoreId", &ApplicationMetadataConfigNode::appStoreId, kHidden);
    r.Register<IApplicationMetadataService>("Quorvane.Metadata.IApplicationMetadataService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});
    r.Register<ApplicationMetadataService>("Quorvane.Metadata.ApplicationMetadataService", m)
        .Base<CoreService>()
        .Interface<IApplicationMetadataService>();
}

// Only editorAdvertisingId is hidden among the configuration fields; the consent status beside it
// is not.
void RegisterAdvertisingId(rt::TypeRegistry& r) {
    using namespace AdvertisingId;
    constexpr const char* m = "AdvertisingId";
    using Configuration::AdvertisingIdConfigNode;
    r.Register<AdvertisingIdConfigNode>(
         "Quorvane.AdvertisingId.Configuration.AdvertisingIdConfigNode", m)
        .Base<ConfigNode>()
        .Field("maskAdvertisingIdConsentValueWhenNotRequired",
               &AdvertisingIdConfigNode::maskAdvertisingIdConsentValueWhenNotRequired)
        .Field("editorAdvertisingIdConsentStatus",
               &AdvertisingIdConfigNode::editorAdvertisingIdConsentStatus)
        .Field("editorAdvertisingId", &AdvertisingIdConfigNode::editorAdvertisingId, kHidden);
    r.Register<IAdvertisingIdService>("Quorvane.AdvertisingId.IAdvertisingIdService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});
    r.Register<AdvertisingIdService>("Quorvane.AdvertisingId.AdvertisingIdService", m)
        .Base<CoreService>()
        .Interface<IAdvertisingIdService>();
    // Names only its base class. The link to IAdvertisingIdService is declared on
    // AdvertisingIdService, which is why that class is registered first and the interface is not
    // repeated here.
    r.Register<AndroidAdvertisingIdService>(
         "Quorvane.AdvertisingId.Android.AndroidAdvertisingIdService", m)
        .Base<AdvertisingIdService>();
}

// Three interface and class pairs form a chain of requirements: remote configuration and
// Crashlytics each require IFirebaseService, whose implementation in turn requires
// IConsentService.
void RegisterFirebase(rt::TypeRegistry& r) {
    using namespace Firebase;
    using namespace Firebase::Android;
    constexpr const char* m = "Firebase";
    // One setting shared by the three service interfaces below, so changing the flag here changes
    // all of them together.
    const ServiceInitializationConfigurationAttribute failsCore{true};
    r.Register<IFirebaseService>("Quorvane.Firebase.IFirebaseService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{})
        .Attribute(failsCore);
    // The requirement is placed on the Android class, not on the interface, so another
    // implementation of IFirebaseService would have to declare its own.
    r.Register<AndroidFirebaseService>("Quorvane.Firebase.Android.AndroidFirebaseService", m)
        .Base<CoreService>()
        .Interface<IFirebaseService>()
        .Attribute(RequiredServicesAttribute{"Quorvane.Privacy.IConsentService"});
    r.Register<IFirebaseRemoteConfigService>("Quorvane.Firebase.IFirebaseRemoteConfigService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{})
        .Attribute(failsCore);
    r.Register<AndroidFirebaseRemoteConfigService>(
         "Quorvane.Firebase.Android.AndroidFirebaseRemoteConfigService", m)
        .Base<CoreService>()
        .Interface<IFirebaseRemoteConfigService>()
        .Attribute(RequiredServicesAttribute{"Quorvane.Firebase.IFirebaseService"});
    r.Register<IFirebaseCrashlyticsService>("Quorvane.Firebase.IFirebaseCrashlyticsService", m)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{})
        .Attribute(failsCore);
    // Requires the base Firebase service but not remote configuration, so the two dependent
    // services stay independent of each other. Consent is reached only through IFirebaseService.
    r.Register<AndroidFirebaseCrashlyticsService>(
         "Quorvane.Firebase.Android.AndroidFirebaseCrashlyticsService", m)
        .Base<CoreService>()
        .Interface<IFirebaseCrashlyticsService>()
        .Attribute(RequiredServicesAttribute{"Quorvane.Firebase.IFirebaseService"});
}

// Does not call RegisterCoreTypes itself, so the caller has to keep that order. A new area needs
// its own function and a call here.
void RegisterAll() {
    android::RegisterSimulatedClasses();
    engine::RegisterEngineTypes();
    auto& r = rt::TypeRegistry::Instance();
    RegisterMetadata(r);
    RegisterAdvertisingId(r);
    RegisterPrivacy(r);
    RegisterFirebase(r);
}
}  // namespace

void RegisterPlatformServiceTypes() {
    static std::once_flag once;
    // A second call returns without touching the registry, and a concurrent one waits for the
    // first to finish. An exception leaves the flag unset, so a retry repeats every step,
    // including those that had succeeded.
    std::call_once(once, RegisterAll);
}

}  // namespace Quorvane
