#pragma once
// Takes a patch of the configuration document from the plug-ins' remote
// configuration once the core has started, applies it and saves it, so it
// is applied again at every start of this build.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/Event.h"
#include "sdk/core/Services/IRemoteConfigHandler.h"

namespace Quorvane {

namespace Plugins {
class IPluginsService;
class IConfig;
}  // namespace Plugins

class PluginsRemoteConfigHandler : public IRemoteConfigHandler {
public:
    ~PluginsRemoteConfigHandler() override;

    // Reads its node and, with a parameter name set, waits for the core.
    void Initialize(std::function<void()> ready) override;
    void Deinitialize(std::function<void()> done) override;

    // The remote parameter that carries the patch text.
    const std::string& CoreDiffKey() const { return coreDiffKey_; }

private:
    void OnCoreInitializationSucceeded();
    void TakePatch();
    void Unsubscribe();

    std::string coreDiffKey_;
    rt::Subscription coreSucceeded_, pluginsInitialized_, newConfigDownloaded_;
    std::shared_ptr<Plugins::IPluginsService> plugins_;
    std::shared_ptr<Plugins::IConfig> remoteConfig_;
};

}  // namespace Quorvane
