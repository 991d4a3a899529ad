#pragma once
// The core's own configuration nodes. Defaults are the values of a node made
// for a key the document does not have.

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/Configuration/ConfigNode.h"

namespace Quorvane {

// Implementation class names per type key. The registry reads the keys by
// path, so kinds without a field here work as well.
struct ServicesConfig {
    std::string assetsServiceType;
    std::string advertsServiceType;
    std::string audioServiceType;
    std::string dataServiceType;
    std::string localizationServiceType;
    std::string loggerConfiguratorServiceType;
    std::string pluginsServiceType;
    std::string stateServiceType;
    std::string storeServiceType;
    std::string dateTimeServiceType;
};

class ServicesFacadeConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "servicesFacade";
    // The path under which every service type key lies.
    static constexpr std::string_view ServicesConfigPath = "servicesFacade/servicesConfig";
    static constexpr std::string_view DefaultRemoteConfigHandlerTypeName =
        "Quorvane.PluginsRemoteConfigHandler";

    bool initializeCoreAutomatically = true;
    std::string remoteConfigHandlerTypeName{DefaultRemoteConfigHandlerTypeName};
    bool waitForRemoteConfig = false;
    ServicesConfig servicesConfig;
    // Full names of service classes whose failure does not fail the core.
    std::vector<std::string> ignoredInitializationFailureTypes;

    std::string_view Key() const override { return ConfigKey; }
};

class DiagnosticsConfig : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "diagnostics";
    bool throwExceptions = true;
    std::string_view Key() const override { return ConfigKey; }
};

class ActivityConfig : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "activityConfig";
    std::string activityStateKey = "activity";
    std::string_view Key() const override { return ConfigKey; }
};

class InputConfig : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "inputConfig";
    bool createEventSystem = true;
    std::string_view Key() const override { return ConfigKey; }
};

// The remote-configuration parameter that carries configuration patches.
class PluginsRemoteHandlerConfig : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "PluginsRemoteHandlerConfig";
    std::string coreDiffKey = "CORE_CONFIG_DIFF";
    std::string_view Key() const override { return ConfigKey; }
};

}  // namespace Quorvane
