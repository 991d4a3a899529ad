/*
 * Describes the asset configuration types, the file record and the assets service to the runtime's
 * type registry. RegisterAssetsServiceTypes is the guarded entry: it registers the general service
 * types, then calls RegisterAssetsTypes with the shared registry.
 */
#include "sdk/core/Assets/RegisterAssetsTypes.h"

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Assets/AssetsConfig.h"
#include "sdk/core/Assets/AssetsService.h"
#include "sdk/core/Assets/Cache.h"
#include "sdk/core/Services/RegisterServiceTypes.h"
#include "sdk/core/Services/ServiceAttributes.h"

#include <mutex>

namespace Quorvane::Assets {

namespace {
constexpr const char* kModule = "Core";
}

// Has no guard of its own against a second run on the same registry; the once flag below provides
// that for the shared one.
void RegisterAssetsTypes(rt::TypeRegistry& r) {
    r.Register<AssetsServerConfig>("Quorvane.Assets.Config.AssetsServerConfig", kModule)
        .Field("url", &AssetsServerConfig::url);
    r.Register<AssetsResourceVariant>("Quorvane.Assets.Config.AssetsResourceVariant", kModule)
        .Field("identifier", &AssetsResourceVariant::identifier)
        .Field("resourceName", &AssetsResourceVariant::resourceName)
        .Field("requiredVersion", &AssetsResourceVariant::requiredVersion)
        .Field("serverRelativePath", &AssetsResourceVariant::serverRelativePath)
        .Field("customServerConfig", &AssetsResourceVariant::customServerConfig)
        .Field("streamingAssetsPath", &AssetsResourceVariant::streamingAssetsPath)
        .Field("versionInStreamingAssets", &AssetsResourceVariant::versionInStreamingAssets);
    // The registered name contains "Config" although the class sits directly in Quorvane::Assets,
    // so these names cannot be derived from the C++ scope.
    r.Register<AssetsResource>("Quorvane.Assets.Config.AssetsResource", kModule)
        .Field("identifier", &AssetsResource::identifier)
        .Field("defaultVariant", &AssetsResource::defaultVariant)
        .Field("variants", &AssetsResource::variants);
    // The stored retention time span is not listed, being derived from
    // temporaryResourcesRetention.
    r.Register<Config::AssetsConfigNode>("Quorvane.Assets.Config.AssetsConfigNode", kModule)
        .Base<ConfigNode>()
        .Field("timeout", &Config::AssetsConfigNode::timeout)
        .Field("temporaryResourcesRetention",
               &Config::AssetsConfigNode::temporaryResourcesRetention)
        .Field("serverConfig", &Config::AssetsConfigNode::serverConfig)
        .Field("resources", &Config::AssetsConfigNode::resources);
    // Lists no fields of its own and names AssetsConfigNode as its base.
    r.Register<Config::AssetsConfig>("Quorvane.Assets.Config.AssetsConfig", kModule)
        .Flags(rt::TypeFlags::Obsolete)
        .Base<Config::AssetsConfigNode>();
    r.Register<AssetMetadata>("Quorvane.Assets.AssetMetadata", kModule)
        .Field("fileVersion", &AssetMetadata::fileVersion)
        .Field("mimeType", &AssetMetadata::mimeType)
        .Field("fileExtension", &AssetMetadata::fileExtension);
    r.Register<AssetsService>("Quorvane.Assets.AssetsService", kModule)
        .Base<CoreService>()
        .Interface<IAssetsService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(ServiceInitializationConfigurationAttribute{true});
}

void RegisterAssetsServiceTypes() {
    static std::once_flag once;
    // Callers that arrive together wait until the first run has finished. If that run throws, the
    // flag stays unset and the next call tries again.
    std::call_once(once, [] {
        // Comes first because the AssetsService entry names CoreService as its base.
        RegisterServiceTypes();
        RegisterAssetsTypes(rt::TypeRegistry::Instance());
    });
}

}  // namespace Quorvane::Assets
