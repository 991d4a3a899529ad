/*
 * Brings remote configuration patches into the configuration document. Initialize reads the
 * parameter name and subscribes to the core's success event; that event finds the plug-ins
 * service, and TakePatch then runs at once or when that service reports itself initialized. Each
 * subscription is kept beside the object that raised it, so both Deinitialize and the destructor
 * can undo whatever is still in place.
 */
#include "sdk/core/Configuration/PluginsRemoteConfigHandler.h"

#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane {

PluginsRemoteConfigHandler::~PluginsRemoteConfigHandler() {
    Unsubscribe();
}

void PluginsRemoteConfigHandler::Initialize(std::function<void()> ready) {
    // The document the core runs on (already loaded when the core makes this).
    std::shared_ptr<PluginsRemoteHandlerConfig> node;
    // A node that cannot be read counts as a missing one, so a bad document does not stop the
    // handler from starting.
    try {
        if (auto config = ConfigTools::LoadConfig())
            node = config->GetDeserializedPropertyTree<PluginsRemoteHandlerConfig>(
                PluginsRemoteHandlerConfig::ConfigKey);
    } catch (const rt::Exception&) {
    }
    // Without a node the name is the default CORE_CONFIG_DIFF. A node with an empty name switches
    // patching off, because the subscription below is then skipped.
    coreDiffKey_ = node ? node->coreDiffKey : PluginsRemoteHandlerConfig().coreDiffKey;
    if (!coreDiffKey_.empty() && !coreSucceeded_)
        coreSucceeded_ =
            Core::InitializationSucceeded().Subscribe([this] { OnCoreInitializationSucceeded(); });
    // The core never waits for a patch.
    if (ready) ready();
}

void PluginsRemoteConfigHandler::OnCoreInitializationSucceeded() {
    auto plugins = Core::GetService<Plugins::IPluginsService>();
    if (!plugins) return;
    plugins_ = plugins;
    if (plugins->IsInitialized()) {
        TakePatch();
    } else if (!pluginsInitialized_) {
        pluginsInitialized_ = plugins->Initialized().Subscribe([this] { TakePatch(); });
    }
}

void PluginsRemoteConfigHandler::TakePatch() {
    // The wait for the plug-ins is for one event only, so its subscription ends before the patch
    // is read.
    if (plugins_ && pluginsInitialized_) {
        plugins_->Initialized().Unsubscribe(pluginsInitialized_);
        pluginsInitialized_ = {};
    }
    auto remote = plugins_ ? plugins_->Config() : nullptr;
    if (!remote) return;
    const std::string patch = remote->GetParameter(coreDiffKey_, "");
    if (!patch.empty()) ConfigTools::ApplyPatch(patch, true);
    // A patch of a later download waits for the next start.
    if (remoteConfig_ && newConfigDownloaded_)
        remoteConfig_->NewConfigDownloaded().Unsubscribe(newConfigDownloaded_);
    remoteConfig_ = remote;
    newConfigDownloaded_ = remote->NewConfigDownloaded().Subscribe([] {});
}

void PluginsRemoteConfigHandler::Unsubscribe() {
    if (coreSucceeded_) Core::InitializationSucceeded().Unsubscribe(coreSucceeded_);
    coreSucceeded_ = {};
    if (plugins_ && pluginsInitialized_) plugins_->Initialized().Unsubscribe(pluginsInitialized_);
    pluginsInitialized_ = {};
    if (remoteConfig_ && newConfigDownloaded_)
        remoteConfig_->NewConfigDownloaded().Unsubscribe(newConfigDownloaded_);
    newConfigDownloaded_ = {};
}

void PluginsRemoteConfigHandler::Deinitialize(std::function<void()> done) {
    // This must come before the resets: Unsubscribe reaches the events through plugins_ and
    // remoteConfig_.
    Unsubscribe();
    plugins_.reset();
    remoteConfig_.reset();
    if (done) done();
}

}  // namespace Quorvane
