/*
 * Carries one service from its declared type to a running instance and back. The kinds at the end
 * settle the service class and its identifying type, either from configuration or from a
 * discovered class, and the dependency lists are read from that class. CreateServiceInstance then
 * builds and binds the object, and InitializeService and DeinitializeService drive it. Synchronous
 * services answer within the call, while asynchronous ones answer through events that release a
 * stored callback. IsServiceInitialized follows the outcome on both paths and is set before the
 * callback runs.
 */
#include "sdk/core/Services/CoreServiceInitializer.h"

#include "runtime/core/Exceptions.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane {

using Utility::ReflectionUtility;

namespace {
// A name that resolves to nothing stays in the list with a null type, so the dependency can still
// be reported by name.
std::optional<std::vector<ServiceDependency>> Resolve(const std::vector<std::string>* names) {
    if (!names) return std::nullopt;
    std::vector<ServiceDependency> out;
    out.reserve(names->size());
    for (const auto& n : *names)
        out.push_back({n, ReflectionUtility::GetTypeIncludingFormerNames(n)});
    return out;
}

// Empties the slot before the caller runs the callback, so a repeated event finds nothing to call
// and the callback may store a new one. The explicit null is needed because a moved-from
// std::function has an unspecified value.
template <class F>
F Take(F& slot) {
    F taken = std::move(slot);
    slot = nullptr;
    return taken;
}
}  // namespace

std::string CoreServiceInitializer::ToString() const {
    const rt::TypeInfo* t = ServiceType();
    return (t ? t->fullName : std::string("null")) + " - " + KindName();
}

void CoreServiceInitializer::ReadDependencies(const rt::TypeInfo& serviceClass) {
    // The services attribute wins outright: when a class carries both, the modules list is
    // ignored, not merged. The same holds for the second pair below.
    if (auto* a = serviceClass.Attribute<RequiredServicesAttribute>())
        RequiredServices = Resolve(&a->names);
    else if (auto* m = serviceClass.Attribute<RequiredModulesAttribute>())
        RequiredServices = Resolve(&m->names);
    else
        RequiredServices.reset();
    if (auto* a = serviceClass.Attribute<InitializeAfterServicesAttribute>())
        InitializeAfterServices = Resolve(&a->names);
    else if (auto* m = serviceClass.Attribute<InitializeAfterModulesAttribute>())
        InitializeAfterServices = Resolve(&m->names);
    else
        InitializeAfterServices.reset();
}

bool CoreServiceInitializer::IsMatchingDependency(const rt::TypeInfo* type) const {
    if (!type) return false;
    const rt::TypeInfo* service = ServiceType();
    const rt::TypeInfo* identifying = ServiceIdentifyingType();
    if (type == service || type == identifying) return true;
    // Only a dependency on an obsolete type may match by inheritance, in either direction. If INew
    // extends the obsolete IOld, a service identified by INew satisfies a dependency on IOld;
    // without the Obsolete flag the same pair would not match.
    if (!rt::Has(type->flags, rt::TypeFlags::Obsolete) || !identifying) return false;
    return identifying->IsAssignableTo(*type) || type->IsAssignableTo(*identifying);
}

bool CoreServiceInitializer::FailCoreInitializationOnServiceInitializationFail() const {
    for (const rt::TypeInfo* t : {ServiceType(), ServiceIdentifyingType()})
        if (t)
            if (auto* a = t->Attribute<ServiceInitializationConfigurationAttribute>())
                return a->FailCoreInitializationOnServiceInitializationFail;
    return false;
}

void CoreServiceInitializer::CreateServiceInstance() {
    if (ServiceInstance) return;
    const rt::TypeInfo* type = ServiceType();
    const rt::TypeInfo* identifying = ServiceIdentifyingType();
    // An unresolved class is not an error here; the initializer just stays without an instance,
    // and InitializeService later reports false.
    if (!type || !identifying) return;
    auto refuse = [&] {
        Exceptions::Throw(
            rt::ArgumentException("'" + type->fullName + "' is not an implementation of '" +
                                  identifying->fullName + "'. Invalid 'Services Facade Config'."));
    };
    // Checked before creating, so configuration never makes an object of a
    // type that is no such service.
    const rt::TypeInfo* serviceBase = rt::TypeRegistry::Instance().Of<ICoreService>();
    if (!type->IsAssignableTo(*identifying) || !serviceBase ||
        !type->IsAssignableTo(*serviceBase)) {
        refuse();
        return;
    }
    std::unique_ptr<rt::Reflected> created = ReflectionUtility::CreateInstance(type);
    // The cast also yields null when nothing was created. On failure the unique_ptr still owns the
    // object and destroys it; ownership is released only once the cast has succeeded.
    auto* service = dynamic_cast<ICoreService*>(created.get());
    if (!service) {
        Log::ErrorFormat("Cannot create an instance of service type '{0}'.", type->fullName);
        return;
    }
    created.release();
    BindInstance(std::shared_ptr<ICoreService>(service));
}

void CoreServiceInitializer::BindInstance(std::shared_ptr<ICoreService> instance) {
    ServiceInstance = std::move(instance);
    AsyncService = std::dynamic_pointer_cast<IAsyncCoreService>(ServiceInstance);
    // Drops handlers bound to an earlier instance, so that its events can no longer change the
    // state of this one.
    asyncSubscriptions_.Clear();
    if (AsyncService) {
        asyncSubscriptions_ += AsyncService->InitializationSucceeded().SubscribeScoped(
            [this] { OnAsyncResult(true); });
        asyncSubscriptions_ +=
            AsyncService->InitializationFailed().SubscribeScoped([this] { OnAsyncResult(false); });
        asyncSubscriptions_ +=
            AsyncService->Deinitialized().SubscribeScoped([this] { OnAsyncDeinitialized(); });
    }
    // Publishes the instance through the core class's static property, if one is bound to this
    // service.
    if (CorePropertyInfo && CorePropertyInfo->set) CorePropertyInfo->set(ServiceInstance);
}

// Order matters here. The flag and the instance are taken first because ClearServiceInstance wipes
// both. Binding comes after it because clearing sets the core property to null, and when both
// initializers share that property a later clear would erase the new instance. Does nothing if
// this side already has an instance or the other has none.
void CoreServiceInitializer::AdoptInstanceFrom(CoreServiceInitializer& previous) {
    if (ServiceInstance || !previous.ServiceInstance) return;
    bool initialized = previous.IsServiceInitialized;
    std::shared_ptr<ICoreService> instance = std::move(previous.ServiceInstance);
    previous.ClearServiceInstance();
    BindInstance(std::move(instance));
    IsServiceInitialized = initialized;
}

void CoreServiceInitializer::ClearServiceInstance() {
    asyncSubscriptions_.Clear();
    // Pending callbacks are dropped without being called, so whoever waits for one gets no answer
    // after this.
    initCallback_ = nullptr;
    deinitCallback_ = nullptr;
    AsyncService.reset();
    ServiceInstance.reset();
    IsServiceInitialized = false;
    if (CorePropertyInfo && CorePropertyInfo->set) CorePropertyInfo->set(nullptr);
}

void CoreServiceInitializer::InitializeService(std::function<void(bool)> callback) {
    // Reached, for example, by an instance adopted while already initialised: it reports success
    // without being started twice.
    if (IsServiceInitialized) {
        if (callback) callback(true);
        return;
    }
    const rt::TypeInfo* identifying = ServiceIdentifyingType();
    const std::string shortName = identifying ? identifying->name : std::string("null");
    if (AsyncService) {
        if (AsyncService->IsInitialized()) {
            // It would refuse without an event; it is ready already.
            IsServiceInitialized = true;
            if (callback) callback(true);
            return;
        }
        // Stored before the call, since the service may raise its result event from inside
        // Initialize.
        initCallback_ = std::move(callback);
        Log::InfoFormat("Will initialize service asynchronously: {0}", shortName);
        try {
            AsyncService->Initialize();
        } catch (...) {
            Log::ErrorFormat("Exception while initializing service '{0}':\n{1}", ToString(),
                             rt::DescribeException(std::current_exception()));
            // An exception counts as a failed start. If the service had already answered before
            // throwing, the callback is gone from its slot and is not called a second time.
            OnAsyncResult(false);
        }
        return;
    }
    if (!ServiceInstance) {
        if (callback) callback(false);
        return;
    }
    const rt::TypeInfo* type = ServiceType();
    if (!type || type->name != "EditorLoggerConfiguratorService")
        Log::InfoFormat("Will initialize service synchronously: {0}", shortName);
    bool result = false;
    try {
        ServiceInstance->Initialize();
        // Initialize returns nothing, so the outcome is read back from the service.
        result = ServiceInstance->IsInitialized();
    } catch (...) {
        Log::ErrorFormat("Exception while initializing service '{0}':\n{1}", ToString(),
                         rt::DescribeException(std::current_exception()));
        result = false;
    }
    IsServiceInitialized = result;
    if (callback) callback(result);
}

void CoreServiceInitializer::OnAsyncResult(bool result) {
    IsServiceInitialized = result;
    if (auto callback = Take(initCallback_)) callback(result);
}

void CoreServiceInitializer::DeinitializeService(std::function<void()> callback) {
    if (AsyncService) {
        // Stored first because Deinitialized may be raised within the call, as AsyncCoreService
        // does when it is not initialised.
        deinitCallback_ = std::move(callback);
        try {
            AsyncService->Deinitialize();
        } catch (...) {
            Log::ErrorFormat("Exception while deinitializing service '{0}':\n{1}", ToString(),
                             rt::DescribeException(std::current_exception()));
            // Treated as down despite the exception, so that the caller's chain of
            // de-initialisations goes on.
            OnAsyncDeinitialized();
        }
        return;
    }
    if (ServiceInstance) {
        try {
            ServiceInstance->Deinitialize();
        } catch (...) {
            Log::ErrorFormat("Exception while deinitializing service '{0}':\n{1}", ToString(),
                             rt::DescribeException(std::current_exception()));
        }
    }
    // Also reached after an exception or without an instance; the callback runs in each case.
    IsServiceInitialized = false;
    if (callback) callback();
}

void CoreServiceInitializer::OnAsyncDeinitialized() {
    IsServiceInitialized = false;
    if (auto callback = Take(deinitCallback_)) callback();
}

// ---- kinds ------------------------------------------------------------------------

TypeConfigurableCoreServiceInitializer::TypeConfigurableCoreServiceInitializer(
    const rt::TypeInfo* serviceIdentifyingType, std::shared_ptr<PropertyTree> configuration)
    : identifyingType_(serviceIdentifyingType), configuration_(std::move(configuration)) {
    if (!identifyingType_) throw rt::ArgumentNullException("serviceIdentifyingType");
}

// Must run before CreateServiceInstance: until then the service class is null and no instance is
// made.
void TypeConfigurableCoreServiceInitializer::Initialize() {
    serviceType_ = ResolveServiceType();
    if (serviceType_) ReadDependencies(*serviceType_);
}

// The configured name comes first and the key's default is used only when that name is empty. A
// configured name that cannot be resolved is logged and gives null; it does not fall back to the
// default, so a wrong entry does not silently start another class.
const rt::TypeInfo* TypeConfigurableCoreServiceInitializer::ResolveServiceType() {
    const auto* key = identifyingType_->Attribute<ServiceTypeKeyAttribute>();
    if (!key) {
        Log::ErrorFormat(
            "Cannot Initialize Service of type {0}. No 'ServiceTypeKeyAttribute' found on it.",
            identifyingType_->fullName);
        return nullptr;
    }
    std::string configured;
    if (configuration_)
        if (auto p = configuration_->GetProperty(key->TypeKey)) configured = p->Value();
    if (!configured.empty()) {
        const rt::TypeInfo* t = ReflectionUtility::GetTypeIncludingFormerNames(configured);
        if (!t)
            Log::ErrorFormat(
                "The reflected type {0} was not found in Assembly. This might have happened "
                "because "
                "of namespace change. Please verify your 'Services Facade Config'",
                configured);
        return t;
    }
    // Neither a configured nor a default name: the service has no class, and this is not logged.
    if (key->DefaultType.empty()) return nullptr;
    return ReflectionUtility::GetTypeIncludingFormerNames(key->DefaultType);
}

// The class is known from the start, so the dependencies are read here and the inherited empty
// Initialize is enough.
TypeCoreServiceInitializer::TypeCoreServiceInitializer(const rt::TypeInfo& serviceType)
    : serviceType_(&serviceType), identifyingType_(IdentifyingTypeOf(serviceType)) {
    ReadDependencies(serviceType);
}

namespace {
// Searches depth first: an interface's own parents are tried before its next sibling. With
// interfaces A and B, where A is unmarked but extends a marked C and B is marked too, the result
// is C.
const rt::TypeInfo* FirstMarkedInterface(const rt::TypeInfo& type) {
    for (const rt::TypeInfo* i : type.interfaces) {
        if (i->Attribute<ServiceIdentifyingTypeAttribute>()) return i;
        if (const rt::TypeInfo* inner = FirstMarkedInterface(*i)) return inner;
    }
    return nullptr;
}
}  // namespace

const rt::TypeInfo* TypeCoreServiceInitializer::IdentifyingTypeOf(
    const rt::TypeInfo& serviceClass) {
    // Starts at the class itself, so a marked interface on a derived class wins over one on its
    // base.
    for (const rt::TypeInfo* t = &serviceClass; t; t = t->base)
        if (const rt::TypeInfo* i = FirstMarkedInterface(*t)) return i;
    // Falling back to the class keeps the identifying type from ever being null for this kind.
    return &serviceClass;
}

}  // namespace Quorvane
