#pragma once
// One per service: resolves the service's class and its dependency lists,
// creates the instance and drives its initialisation for the registry.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/Event.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane {

class PropertyTree;

// A settable static property of the core class, bound by its declared type.
struct CoreProperty {
    std::string name;
    const rt::TypeInfo* type = nullptr;
    std::function<std::shared_ptr<rt::Reflected>()> get;
    std::function<void(const std::shared_ptr<rt::Reflected>&)> set;
};

// A dependency as declared: the stored name, and the type it resolves to now
// (null when it no longer resolves).
struct ServiceDependency {
    std::string name;
    const rt::TypeInfo* type = nullptr;
};

class CoreServiceInitializer {
public:
    virtual ~CoreServiceInitializer() = default;

    // "<service type> - <initializer kind>".
    virtual std::string ToString() const;
    virtual const rt::TypeInfo* ServiceType() const = 0;
    virtual const rt::TypeInfo* ServiceIdentifyingType() const = 0;
    virtual void Initialize() {}
    // Creates the instance unless there is one. An instance that would not be
    // of the identifying type is refused through Exceptions::Throw.
    virtual void CreateServiceInstance();
    virtual void ClearServiceInstance();

    // Calls back with the result, at once or (asynchronous services) later.
    void InitializeService(std::function<void(bool)> callback);
    // Calls back once the service is down.
    void DeinitializeService(std::function<void()> callback);

    // Takes over a live instance of the same service from an earlier start.
    void AdoptInstanceFrom(CoreServiceInitializer& previous);

    // Whether this initializer stands for a dependency on `type`.
    bool IsMatchingDependency(const rt::TypeInfo* type) const;
    // A failure fails the core start (the attribute on the class, else on the
    // identifying type; false without it).
    bool FailCoreInitializationOnServiceInitializationFail() const;

    std::shared_ptr<ICoreService> ServiceInstance;
    const CoreProperty* CorePropertyInfo = nullptr;
    // Absent: the class declares no attribute; empty: it declares none.
    std::optional<std::vector<ServiceDependency>> RequiredServices;
    std::optional<std::vector<ServiceDependency>> InitializeAfterServices;
    bool IsServiceInitialized = false;
    std::shared_ptr<IAsyncCoreService> AsyncService;

protected:
    virtual std::string KindName() const = 0;
    // Reads the dependency attributes of the service class.
    void ReadDependencies(const rt::TypeInfo& serviceClass);
    void BindInstance(std::shared_ptr<ICoreService> instance);

private:
    void OnAsyncResult(bool result);
    void OnAsyncDeinitialized();

    std::function<void(bool)> initCallback_;
    std::function<void()> deinitCallback_;
    rt::SubscriptionBag asyncSubscriptions_;
};

// A service whose class is named by a type key in the configuration.
class TypeConfigurableCoreServiceInitializer : public CoreServiceInitializer {
public:
    // Throws ArgumentNullException("serviceIdentifyingType") without a type.
    TypeConfigurableCoreServiceInitializer(const rt::TypeInfo* serviceIdentifyingType,
                                           std::shared_ptr<PropertyTree> configuration);

    const rt::TypeInfo* ServiceType() const override { return serviceType_; }
    const rt::TypeInfo* ServiceIdentifyingType() const override { return identifyingType_; }
    // Resolves the service class and reads its dependencies.
    void Initialize() override;
    virtual const rt::TypeInfo* ResolveServiceType();

protected:
    std::string KindName() const override { return "TypeConfigurableCoreServiceInitializer"; }

private:
    const rt::TypeInfo* serviceType_ = nullptr;
    const rt::TypeInfo* identifyingType_;
    std::shared_ptr<PropertyTree> configuration_;
};

// A service class found by discovery.
class TypeCoreServiceInitializer : public CoreServiceInitializer {
public:
    explicit TypeCoreServiceInitializer(const rt::TypeInfo& serviceType);

    const rt::TypeInfo* ServiceType() const override { return serviceType_; }
    const rt::TypeInfo* ServiceIdentifyingType() const override { return identifyingType_; }

    // The first interface of the class, in declaration order (its own, then
    // those they extend, then the bases'), that carries
    // ServiceIdentifyingTypeAttribute; else the class itself.
    static const rt::TypeInfo* IdentifyingTypeOf(const rt::TypeInfo& serviceClass);

protected:
    std::string KindName() const override { return "TypeCoreServiceInitializer"; }

private:
    const rt::TypeInfo* serviceType_;
    const rt::TypeInfo* identifyingType_;
};

}  // namespace Quorvane
