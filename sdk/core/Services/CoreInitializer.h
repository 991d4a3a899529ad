#pragma once
// Does the core's work: loads the configuration, finds the services, sorts
// them by their dependencies, initialises them one after another (some of
// them asynchronously), hands them out by type and de-initialises them in
// reverse order. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/CoreServiceInitializer.h"

namespace Quorvane {

class Config;
class ServicesFacadeConfigNode;
class IRemoteConfigHandler;

// The class the initializer works for: its name and its settable static
// properties (the configuration, the remote-configuration handler and one
// per service kind).
struct CoreClassInfo {
    std::string fullName;
    std::string name;
    std::vector<CoreProperty> properties;
};

struct CoreInitializerOptions {
    // Narrows service discovery (tests run the core over their own services).
    std::function<bool(const rt::TypeInfo&)> discoveryFilter;
    // Where the configuration document comes from; default ConfigTools::LoadConfig.
    std::function<std::shared_ptr<Config>()> loadConfig;
};

class CoreInitializer {
public:
    using InitializeCallback = std::function<void(bool)>;
    using DeinitializeCallback = std::function<void()>;

    // Throws ArgumentNullException("coreClassType") without a core class.
    explicit CoreInitializer(std::shared_ptr<const CoreClassInfo> coreClass,
                             CoreInitializerOptions options = {});
    ~CoreInitializer();
    CoreInitializer(const CoreInitializer&) = delete;
    CoreInitializer& operator=(const CoreInitializer&) = delete;

    // Refused with a warning while initialised or initialising (the callback
    // is then not called). Otherwise calls back with the result once every
    // service has finished, or at the first one whose failure fails the core.
    void Initialize(InitializeCallback callback = {});
    // De-initialises in reverse order and drops the instances.
    void Deinitialize(DeinitializeCallback callback = {});
    void Deinitialize(bool clearServiceInstances, DeinitializeCallback callback);

    // The first service, in initialisation order, whose class is assignable
    // to the type; null before the first start and after de-initialisation.
    std::shared_ptr<rt::Reflected> GetService(const rt::TypeInfo& type) const;
    template <class T>
    std::shared_ptr<T> GetService() const {
        if (const rt::TypeInfo* t = rt::TypeRegistry::Instance().Of<T>())
            return std::dynamic_pointer_cast<T>(GetService(*t));
        for (const auto& i : initializers_)
            if (auto typed = std::dynamic_pointer_cast<T>(i->ServiceInstance)) return typed;
        return nullptr;
    }

    // Loads the configuration once; throws when the document is corrupt.
    void InitializeLocalConfig();

    bool IsInitialized() const { return isInitialized_; }
    bool IsInitializing() const { return isInitializing_; }
    bool IsDeinitializing() const { return isDeinitializing_; }
    const std::shared_ptr<Config>& GetConfig() const { return config_; }
    std::shared_ptr<Quorvane::ServicesFacadeConfigNode> ServicesFacadeConfigNode();
    const std::shared_ptr<IRemoteConfigHandler>& RemoteConfigHandler() const {
        return remoteConfigHandler_;
    }
    // In initialisation order once sorted.
    const std::vector<std::shared_ptr<CoreServiceInitializer>>& ServiceInitializers() const {
        return initializers_;
    }
    const CoreClassInfo& CoreClass() const { return *coreClass_; }

private:
    const CoreProperty* FindProperty(const rt::TypeInfo* type) const;
    void StartServices(uint64_t pass);
    std::vector<std::shared_ptr<CoreServiceInitializer>> Dependencies(
        const std::shared_ptr<CoreServiceInitializer>& service);
    void InitializeNextService(uint64_t pass);
    void OnServiceInitialized(uint64_t pass, const std::shared_ptr<CoreServiceInitializer>& service,
                              bool result);
    void FinishInitialization(bool result);
    void FailWithoutStarting();
    void DeinitializeFrom(uint64_t pass, size_t count, bool clearServiceInstances);
    void DeinitializeRemoteConfigHandler(uint64_t pass, bool clearServiceInstances);
    void FinishDeinitialization(bool clearServiceInstances);
    bool IsIgnoredFailure(const rt::TypeInfo* serviceType);

    std::shared_ptr<const CoreClassInfo> coreClass_;
    CoreInitializerOptions options_;
    std::shared_ptr<IRemoteConfigHandler> remoteConfigHandler_;
    const CoreProperty* remoteConfigHandlerProperty_ = nullptr;
    std::vector<std::shared_ptr<CoreServiceInitializer>> initializers_;
    // Instances of a start that failed, taken over by the next start.
    std::vector<std::shared_ptr<CoreServiceInitializer>> previousInitializers_;
    std::vector<const rt::TypeInfo*> coreIdentifyingTypes_;
    InitializeCallback initializationCallback_;
    DeinitializeCallback deinitializationCallback_;
    int32_t serviceInitializerIndex_ = 0;
    std::shared_ptr<Quorvane::ServicesFacadeConfigNode> servicesFacadeConfigNode_;
    bool isInitialized_ = false;
    bool isInitializing_ = false;
    bool isDeinitializing_ = false;
    bool unableToInitialize_ = false;
    std::shared_ptr<Config> config_;
    // Callbacks from services belong to one pass; older ones are ignored.
    uint64_t pass_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace Quorvane
