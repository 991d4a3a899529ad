#pragma once
// The "CoreAssets" configuration: servers, configured resources and their
// variants, download time-out and how long unread temporary files are kept.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Configuration/ConfigNode.h"

namespace Quorvane::Assets {

class AssetsServerConfig {
public:
    std::string url;
};

class AssetsResourceVariant {
public:
    std::optional<std::string> identifier;
    std::optional<std::string> resourceName;
    uint32_t requiredVersion = 1;
    std::optional<std::string> serverRelativePath;
    AssetsServerConfig customServerConfig;
    std::optional<std::string> streamingAssetsPath;
    uint32_t versionInStreamingAssets = 1;

    std::string Identifier() const { return identifier.value_or(""); }
};

class AssetsResource {
public:
    std::string identifier;
    AssetsResourceVariant defaultVariant;
    std::vector<AssetsResourceVariant> variants;

    bool HasVariants() const { return !variants.empty(); }
    // The variants, or the default variant alone.
    std::vector<AssetsResourceVariant*> GetVariants();
};

namespace Config {

class AssetsConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "CoreAssets";

    int32_t timeout = 60000;
    int32_t temporaryResourcesRetention = 7;  // days
    AssetsServerConfig serverConfig;
    std::vector<AssetsResource> resources;

    std::string_view Key() const override { return ConfigKey; }
    // Computed from the days on first use, then kept.
    std::chrono::hours TemporaryResourcesRetentionTimeSpan();

private:
    std::optional<std::chrono::hours> temporaryResourcesRetentionTimeSpan_;
};

// The former name of the node ("This type for Assets Config Node is obsolete.
// Use AssetsConfigNode instead.").
class AssetsConfig : public AssetsConfigNode {};

}  // namespace Config

}  // namespace Quorvane::Assets
