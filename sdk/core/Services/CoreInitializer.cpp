/*
 * Runs the start and stop of the core for the class described by coreClass_. A start loads the
 * configuration, optionally waits for the remote config handler, builds one initializer per
 * service, sorts them by dependency, creates the instances and then initializes them one after
 * another, each answer triggering the next. A stop walks the same list backwards, then releases
 * the handler, the instances and the configuration. Both chains may pause for callbacks, so they
 * share pass_, which makes answers from an earlier run harmless, and alive_, which tells a
 * callback that this object is gone.
 */
#include "sdk/core/Services/CoreInitializer.h"

#include <algorithm>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/IRemoteConfigHandler.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/TopologicalSort.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane {

using Utility::ReflectionUtility;
using InitializerPtr = std::shared_ptr<CoreServiceInitializer>;

namespace {
// Empties the slot before the caller runs what it held. A callback that starts or stops the core
// again can then store a new callback there without it being lost or run twice.
template <class F>
F Take(F& slot) {
    // The explicit null is needed because a moved-from std::function has an unspecified state and
    // might still test as set.
    F taken = std::move(slot);
    slot = nullptr;
    return taken;
}

std::string FullName(const rt::TypeInfo* t) {
    return t ? t->fullName : std::string("null");
}
}  // namespace

CoreInitializer::CoreInitializer(std::shared_ptr<const CoreClassInfo> coreClass,
                                 CoreInitializerOptions options)
    : coreClass_(std::move(coreClass)), options_(std::move(options)) {
    // Later code dereferences coreClass_ without checking it, so a null is refused here.
    if (!coreClass_) throw rt::ArgumentNullException("coreClassType");
}

CoreInitializer::~CoreInitializer() = default;

// Matches the exact type, not its bases or derived types. A null type, as for a class that is not
// registered, gives null. The result points into coreClass_ and stays valid while that is held.
const CoreProperty* CoreInitializer::FindProperty(const rt::TypeInfo* type) const {
    if (!type) return nullptr;
    for (const CoreProperty& p : coreClass_->properties)
        if (p.type == type) return &p;
    return nullptr;
}

void CoreInitializer::InitializeLocalConfig() {
    // The configuration is kept when a start fails, so a retry reuses it; only
    // FinishDeinitialization drops it.
    if (config_) return;
    const CoreProperty* property = FindProperty(rt::TypeRegistry::Instance().Of<Config>());
    if (!property)
        throw rt::ArgumentException("Type '" + coreClass_->fullName +
                                    "' does not contain public static Config property and as such "
                                    "is not fit to be treated as 'Core' class.");
    std::shared_ptr<Config> config =
        options_.loadConfig ? options_.loadConfig() : ConfigTools::LoadConfig();
    // The property is set before the member. If the setter throws, config_ stays null and the next
    // attempt loads again.
    if (property->set) property->set(config);
    config_ = std::move(config);
}

// Read on first demand and cached until de-initialisation. A null result is not remembered, so the
// node is looked up again on the next call.
std::shared_ptr<ServicesFacadeConfigNode> CoreInitializer::ServicesFacadeConfigNode() {
    if (!servicesFacadeConfigNode_ && config_)
        servicesFacadeConfigNode_ =
            config_->GetDeserializedPropertyTree<Quorvane::ServicesFacadeConfigNode>(
                Quorvane::ServicesFacadeConfigNode::ConfigKey);
    return servicesFacadeConfigNode_;
}

// The first assignable class in list order decides, even if its instance does not exist yet, in
// which case the result is null. After a start the list is in dependency order.
std::shared_ptr<rt::Reflected> CoreInitializer::GetService(const rt::TypeInfo& type) const {
    for (const auto& i : initializers_) {
        const rt::TypeInfo* serviceType = i->ServiceType();
        if (serviceType && serviceType->IsAssignableTo(type)) return i->ServiceInstance;
    }
    return nullptr;
}

// ---- start ------------------------------------------------------------------------

void CoreInitializer::Initialize(InitializeCallback callback) {
    if (isInitialized_) {
        Log::Warning(
            "Core is already initialized. Cannot initialize it again until it's deinitialized.");
        // The callback of a refused start is dropped without being called, here and below, unlike
        // in Deinitialize.
        return;
    }
    if (isInitializing_) {
        Log::Warning(
            "Core is in process of initialization. Cannot Initialize it again until current "
            "initialization process fails or until it's deinitialized.");
        return;
    }
    isInitializing_ = true;
    initializationCallback_ = std::move(callback);
    // Every accepted start or stop takes a new number, and asynchronous answers carry the number
    // they were issued under. If a start ran as pass 1 and the stop after it as pass 2, a late
    // answer from the start compares 1 with 2 and is ignored.
    const uint64_t pass = ++pass_;
    try {
        InitializeLocalConfig();
    } catch (...) {
        Log::ErrorFormat("Core initialization failed. The configuration could not be loaded:\n{0}",
                         rt::DescribeException(std::current_exception()));
        // Clears isInitializing_, so Initialize may be called again after a failed load.
        FinishInitialization(false);
        return;
    }

    auto facade = ServicesFacadeConfigNode();
    const bool waitForRemoteConfig = facade && facade->waitForRemoteConfig;
    // The handler is created only for a core class that has a property of its type. Without a
    // facade node the default handler name is used and nothing waits.
    if (const CoreProperty* handlerProperty =
            FindProperty(rt::TypeRegistry::Instance().Of<IRemoteConfigHandler>())) {
        const std::string name =
            facade ? facade->remoteConfigHandlerTypeName
                   : std::string(
                         Quorvane::ServicesFacadeConfigNode::DefaultRemoteConfigHandlerTypeName);
        std::shared_ptr<IRemoteConfigHandler> handler;
        if (!name.empty())
            if (const rt::TypeInfo* expected =
                    rt::TypeRegistry::Instance().Of<IRemoteConfigHandler>()) {
                // The raw pointer passes straight into a shared_ptr. If the cast below then fails,
                // that pointer still owns the object and deletes it at the end of the block.
                std::shared_ptr<rt::Reflected> created(
                    ReflectionUtility::CreateInstance(name, *expected).release());
                handler = std::dynamic_pointer_cast<IRemoteConfigHandler>(created);
            }
        if (handler) {
            // Stored before the handler runs, so that a later stop finds both the handler to shut
            // down and the property to clear.
            remoteConfigHandler_ = handler;
            remoteConfigHandlerProperty_ = handlerProperty;
            if (handlerProperty->set) handlerProperty->set(handler);
            try {
                if (waitForRemoteConfig) {
                    auto started = std::make_shared<bool>(false);
                    std::weak_ptr<int> alive = alive_;
                    handler->Initialize([this, alive, pass, started] {
                        // The alive test must come first, because the other steps use this object.
                        // The started flag lets only the first call through if the handler reports
                        // more than once.
                        if (alive.expired() || *started) return;
                        *started = true;
                        StartServices(pass);
                    });
                    // From here the start depends on the handler's callback, which may already
                    // have run inside the call above.
                    return;
                }
                // Without a callback the services start right after this call, whether or not the
                // handler has finished its work. An exception is logged and does not stop the
                // start either.
                handler->Initialize(nullptr);
            } catch (...) {
                Log::ErrorFormat("The remote config handler failed to initialize:\n{0}",
                                 rt::DescribeException(std::current_exception()));
            }
        } else if (waitForRemoteConfig) {
            // Nothing would ever call back; start without waiting.
            Log::WarningFormat(
                "Remote config handler '{0}' is not available. Services start without waiting for "
                "remote config.",
                name);
        } else if (!name.empty()) {
            Log::InfoFormat("Remote config handler '{0}' is not available.", name);
        }
    }

    StartServices(pass);

    // The plugin service is read back through the property's getter, so a core class without one
    // reports nothing. This runs once the StartServices call returns, even if some services have
    // yet to answer.
    if (const CoreProperty* plugins =
            FindProperty(rt::TypeRegistry::Instance().Of<Plugins::IPluginsService>())) {
        auto service = plugins->get
                           ? std::dynamic_pointer_cast<Plugins::IPluginsService>(plugins->get())
                           : nullptr;
        if (service && !ConfigTools::IsConfigFileUnchanged())
            if (auto tracking = service->Tracking())
                tracking->LogEvent("core_config_hash_mismatch");
    }
}

void CoreInitializer::StartServices(uint64_t pass) {
    // Stops a handler callback that belongs to an earlier run, or that comes when no start is in
    // progress.
    if (pass != pass_ || !isInitializing_) return;
    try {
        Exceptions::Initialize(config_ ? config_->GetPropertyTree("diagnostics") : nullptr);

        const rt::TypeInfo* serviceBase = rt::TypeRegistry::Instance().Of<ICoreService>();
        std::vector<const rt::TypeInfo*> types;
        if (serviceBase)
            for (const rt::TypeInfo* t :
                 ReflectionUtility::GetInheritingTypes(*serviceBase, true, true))
                if (!options_.discoveryFilter || options_.discoveryFilter(*t)) types.push_back(t);

        // Types carrying the key attribute stand for a service whose class is chosen through the
        // configuration. They get a configurable initializer and are remembered as identifying
        // types, which also serve as default dependencies.
        std::vector<InitializerPtr> keyed;
        coreIdentifyingTypes_.clear();
        for (const rt::TypeInfo* t : types) {
            if (!t->Attribute<ServiceTypeKeyAttribute>()) continue;
            auto initializer = std::make_shared<TypeConfigurableCoreServiceInitializer>(t, config_);
            initializer->Initialize();
            keyed.push_back(initializer);
            coreIdentifyingTypes_.push_back(t);
        }
        std::vector<InitializerPtr> list;
        for (const rt::TypeInfo* t : types) {
            if (t->IsAbstract() || t->IsInterface() || t->Attribute<ServiceTypeKeyAttribute>())
                continue;
            // A concrete class usable as one of the keyed types is left out here, since the keyed
            // initializer supplies it. With a keyed interface and two classes implementing it,
            // neither class enters the list by itself; only the chosen one does, through the loop
            // below.
            bool configured =
                std::any_of(coreIdentifyingTypes_.begin(), coreIdentifyingTypes_.end(),
                            [t](const rt::TypeInfo* k) { return t->IsAssignableTo(*k); });
            if (!configured) list.push_back(std::make_shared<TypeCoreServiceInitializer>(*t));
        }
        // A keyed initializer that ended up without a class is left out, so that service does not
        // take part in the start.
        for (const auto& k : keyed)
            if (k->ServiceType()) list.push_back(k);

        // A start that failed left its instances running; the next one takes
        // them over instead of making second ones. Until it gets that far they
        // stay where GetService finds them.
        std::vector<InitializerPtr> running = initializers_;
        // Puts the old list back on the failure exits below. It has to run before the failure is
        // reported, because the callback may call GetService and expect the running instances. It
        // moves the saved list away, so it can be used once per start.
        auto keepRunning = [&] {
            initializers_ = std::move(running);
            previousInitializers_.clear();
        };
        for (auto& old : running)
            if (old->ServiceInstance) previousInitializers_.push_back(old);
        initializers_ = std::move(list);
        // Links each initializer to the core property of its identifying type, or to null if the
        // core class has no such property.
        for (auto& i : initializers_)
            i->CorePropertyInfo = FindProperty(i->ServiceIdentifyingType());

        // Dependencies sets this flag while the sort runs, so it must be cleared before the sort
        // and read after it.
        unableToInitialize_ = false;
        std::vector<InitializerPtr> sorted;
        try {
            // Sorting places a service behind those it depends on. Creation and initialization
            // follow this order, and de-initialisation reverses it.
            sorted = ExtensionMethods::TopologicalSort<InitializerPtr>(
                initializers_, [this](const InitializerPtr& s) { return Dependencies(s); }, true,
                [](const InitializerPtr& s) { return s->ToString(); });
        } catch (const rt::Exception& cycle) {
            Log::ErrorFormat(
                "Core initialization failed. Cyclic dependency between services found. Details can "
                "be found in inner exception:\n'{0}'",
                cycle.Message());
            if (!previousInitializers_.empty()) keepRunning();
            FinishInitialization(false);
            return;
        }
        initializers_ = std::move(sorted);
        if (unableToInitialize_) {
            if (!previousInitializers_.empty()) keepRunning();
            FailWithoutStarting();
            return;
        }

        // All instances are created before any service is initialized, so a service can already
        // look up the others while it initializes. A failed creation is logged and the loop goes
        // on.
        for (auto& i : initializers_) {
            // A running instance is taken over only by the initializer of exactly the same class.
            // This comes before CreateServiceInstance so that the old instance is already in place
            // there.
            for (auto& old : previousInitializers_)
                if (old->ServiceInstance && old->ServiceType() == i->ServiceType()) {
                    i->AdoptInstanceFrom(*old);
                    break;
                }
            try {
                i->CreateServiceInstance();
            } catch (...) {
                Log::ErrorFormat("Cannot create service '{0}':\n{1}", i->ToString(),
                                 rt::DescribeException(std::current_exception()));
            }
        }
        previousInitializers_.clear();
        serviceInitializerIndex_ = 0;
    } catch (...) {
        Log::ErrorFormat("Core initialization failed:\n{0}",
                         rt::DescribeException(std::current_exception()));
        FinishInitialization(false);
        return;
    }
    // Kept outside the try block: the chain may end in the caller's success callback, and an
    // exception from that must not be reported as a failed start.
    InitializeNextService(pass);
}

// Called by the sort for a service. One that requires A and is to start after B gets A and B; one
// that only starts after B gets just B; one that declares neither waits for all keyed services.
std::vector<InitializerPtr> CoreInitializer::Dependencies(const InitializerPtr& service) {
    std::vector<const rt::TypeInfo*> required;
    if (service->RequiredServices) {
        for (const auto& d : *service->RequiredServices) required.push_back(d.type);
    } else {
        required = coreIdentifyingTypes_;
    }
    // A service never waits for itself (a class chosen by a type key without
    // RequiredServices would otherwise depend on its own kind).
    auto matching = [this, &service](const std::vector<const rt::TypeInfo*>& types) {
        std::vector<InitializerPtr> out;
        for (const auto& i : initializers_)
            for (const rt::TypeInfo* t : types)
                if (i != service && i->IsMatchingDependency(t)) {
                    // The break adds an initializer once even if it matches several of the types.
                    out.push_back(i);
                    break;
                }
        return out;
    };
    std::vector<InitializerPtr> result = matching(required);

    if (service->RequiredServices) {
        std::vector<std::string> missing;
        std::vector<std::pair<std::string, std::vector<InitializerPtr>>> redundant;
        for (const auto& d : *service->RequiredServices) {
            std::vector<InitializerPtr> hits;
            for (const auto& i : initializers_)
                if (i->IsMatchingDependency(d.type)) hits.push_back(i);
            // Each required type must match exactly one initializer: none makes it missing, two or
            // more make it redundant.
            if (hits.empty())
                missing.push_back(d.type ? d.type->fullName : d.name);
            else if (hits.size() > 1)
                redundant.emplace_back(d.type->fullName, std::move(hits));
        }
        if (!missing.empty() || !redundant.empty()) {
            // Only a flag is set and nothing is thrown, so the sort goes on and the set-up errors
            // of other services are logged in the same attempt.
            unableToInitialize_ = true;
            const std::string serviceName = FullName(service->ServiceType());
            Log::Error([&] {
                std::string text = "Cannot Initialize Core. Services required by '" + serviceName +
                                   "' are not set up correctly.";
                if (!missing.empty()) {
                    text += "\nMissing required services: ";
                    for (size_t k = 0; k < missing.size(); ++k)
                        text += (k ? ", '" : "'") + missing[k] + "'";
                    text += ".";
                }
                if (!redundant.empty()) {
                    text += "\nRedundant implementations found of required service types:";
                    for (const auto& [name, hits] : redundant) {
                        text += "\n'" + name + "': ";
                        for (const auto& h : hits) text += "'" + FullName(h->ServiceType()) + "', ";
                    }
                }
                text +=
                    "\nCheck Service Facade Config Node, install missing services or remove "
                    "redundant implementations of services.";
                return text;
            });
        }
    }

    if (service->InitializeAfterServices) {
        std::vector<const rt::TypeInfo*> after;
        for (const auto& d : *service->InitializeAfterServices) after.push_back(d.type);
        std::vector<InitializerPtr> afterInitializers = matching(after);
        // Without required services the explicit order replaces the default wait for all keyed
        // services instead of adding to it.
        if (!service->RequiredServices) return afterInitializers;
        result.insert(result.end(), afterInitializers.begin(), afterInitializers.end());
    }
    return result;
}

// Starts the service at the current index and returns; its answer leads through
// OnServiceInitialized back here. An empty list counts as success at once. Services that answer
// inside the call nest, so the stack grows with each of them.
void CoreInitializer::InitializeNextService(uint64_t pass) {
    if (pass != pass_ || !isInitializing_) return;
    if (serviceInitializerIndex_ >= int32_t(initializers_.size())) {
        FinishInitialization(true);
        return;
    }
    InitializerPtr service = initializers_[size_t(serviceInitializerIndex_)];
    std::weak_ptr<int> alive = alive_;
    auto answered = std::make_shared<bool>(false);
    // The callback holds its own reference to the initializer, so it stays valid even if the list
    // is replaced before the answer comes. Only the first answer counts.
    service->InitializeService([this, alive, pass, service, answered](bool result) {
        if (alive.expired() || *answered) return;
        *answered = true;
        OnServiceInitialized(pass, service, result);
    });
}

// Compares full type names exactly. Without a facade node no failure is ignored.
bool CoreInitializer::IsIgnoredFailure(const rt::TypeInfo* serviceType) {
    auto facade = ServicesFacadeConfigNode();
    if (!facade || !serviceType) return false;
    const auto& ignored = facade->ignoredInitializationFailureTypes;
    return std::find(ignored.begin(), ignored.end(), serviceType->fullName) != ignored.end();
}

void CoreInitializer::OnServiceInitialized(uint64_t pass, const InitializerPtr& service,
                                           bool result) {
    if (pass != pass_ || !isInitializing_) return;
    Log::InfoFormat("Initialize service of type '{0}'", FullName(service->ServiceType()));
    // A negative answer stops the start only if the service insists on it and is not on the ignore
    // list. With result false, the insisting flag true and its name listed, the start goes on.
    const bool passed = result || !service->FailCoreInitializationOnServiceInitializationFail() ||
                        IsIgnoredFailure(service->ServiceType());
    if (!passed) {
        Log::ErrorFormat("Core initialization failed. Service that failed to initialize is '{0}'",
                         FullName(service->ServiceType()));
        // Services started so far are not stopped. They stay in initializers_, and the next start
        // adopts their instances.
        FinishInitialization(false);
        return;
    }
    ++serviceInitializerIndex_;
    InitializeNextService(pass);
}

void CoreInitializer::FinishInitialization(bool result) {
    Log::InfoFormat("'{0}' initialization finished with {1}.", coreClass_->name,
                    result ? "success" : "failure");
    // The flags are settled before the callback runs, so the callback may already call Initialize
    // after a failure or Deinitialize after a success.
    isInitializing_ = false;
    isInitialized_ = result;
    serviceInitializerIndex_ = 0;
    if (auto callback = Take(initializationCallback_)) callback(result);
}

// Used when required services are missing or ambiguous, at which point this attempt has created no
// instance. isInitialized_ needs no reset, since Initialize lets no start through while it is
// true.
void CoreInitializer::FailWithoutStarting() {
    isInitializing_ = false;
    if (auto callback = Take(initializationCallback_)) callback(false);
}

// ---- stop -------------------------------------------------------------------------

void CoreInitializer::Deinitialize(DeinitializeCallback callback) {
    Deinitialize(true, std::move(callback));
}

// A refused stop still runs its callback at once, so the caller is not left waiting. A start in
// progress cannot be stopped this way, because isInitialized_ becomes true only at its end.
void CoreInitializer::Deinitialize(bool clearServiceInstances, DeinitializeCallback callback) {
    if (!isInitialized_) {
        Log::Warning("Cannot start deinitialization process until Core is initialized.");
        if (callback) callback();
        return;
    }
    if (isDeinitializing_) {
        Log::Warning(
            "Core is being deinitialized. Cannot start another deinitialization process until "
            "current one is finished.");
        if (callback) callback();
        return;
    }
    isDeinitializing_ = true;
    deinitializationCallback_ = std::move(callback);
    Log::InfoFormat("Deinitializing Core class of type '{0}'", coreClass_->fullName);
    const uint64_t pass = ++pass_;
    DeinitializeFrom(pass, initializers_.size(), clearServiceInstances);
}

// Here count is the number of services still to stop. With three services, index 2 goes first with
// count at 2; if it answers later, the callback calls this method with 2 and the loop continues at
// index 1.
void CoreInitializer::DeinitializeFrom(uint64_t pass, size_t count, bool clearServiceInstances) {
    while (count > 0) {
        if (pass != pass_) return;
        InitializerPtr service = initializers_[--count];
        Log::InfoFormat("Deinitialize service of type '{0}'", FullName(service->ServiceType()));
        if (service->AsyncService) {
            std::weak_ptr<int> alive = alive_;
            auto answered = std::make_shared<bool>(false);
            // These two flags tell an answer given inside the call from a later one. An immediate
            // answer only lets the loop go on, which avoids recursion; a later one has no loop to
            // return to and must call this method again.
            auto synchronous = std::make_shared<bool>(true);
            auto continueNow = std::make_shared<bool>(false);
            service->DeinitializeService([=, this] {
                if (alive.expired() || *answered) return;
                *answered = true;
                if (*synchronous) {
                    *continueNow = true;  // finished inside the call: go on in the loop
                    return;
                }
                DeinitializeFrom(pass, count, clearServiceInstances);
            });
            *synchronous = false;
            if (!*continueNow) return;  // resumes when the service reports back
        } else {
            service->DeinitializeService(nullptr);
        }
    }
    DeinitializeRemoteConfigHandler(pass, clearServiceInstances);
}

// Runs after the last service has stopped, so the handler remains available to services while they
// shut down.
void CoreInitializer::DeinitializeRemoteConfigHandler(uint64_t pass, bool clearServiceInstances) {
    if (pass != pass_) return;
    if (!remoteConfigHandler_) {
        FinishDeinitialization(clearServiceInstances);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    auto answered = std::make_shared<bool>(false);
    // Shared by the handler's callback and the catch block below. The answered flag keeps the stop
    // from finishing twice if the handler reports back and then throws.
    auto done = [this, alive, pass, answered, clearServiceInstances] {
        if (alive.expired() || *answered || pass != pass_) return;
        *answered = true;
        if (remoteConfigHandlerProperty_ && remoteConfigHandlerProperty_->set)
            remoteConfigHandlerProperty_->set(nullptr);
        remoteConfigHandler_.reset();
        remoteConfigHandlerProperty_ = nullptr;
        FinishDeinitialization(clearServiceInstances);
    };
    try {
        remoteConfigHandler_->Deinitialize(done);
    } catch (...) {
        Log::ErrorFormat("The remote config handler failed to deinitialize:\n{0}",
                         rt::DescribeException(std::current_exception()));
        // A handler that throws counts as finished, otherwise the stop would never complete.
        done();
    }
}

// Instances are cleared while the configuration still exists. With false they are not cleared
// explicitly, but the initializers are released in either case.
void CoreInitializer::FinishDeinitialization(bool clearServiceInstances) {
    if (clearServiceInstances)
        for (auto& i : initializers_) i->ClearServiceInstance();
    if (config_) config_->ClearWeakReferences();
    // Dropping the configuration and the node read from it makes the next start load both afresh.
    config_.reset();
    servicesFacadeConfigNode_.reset();
    if (const CoreProperty* p = FindProperty(rt::TypeRegistry::Instance().Of<Config>());
        p && p->set)
        p->set(nullptr);
    // From here GetService returns null until the next start fills the list.
    initializers_.clear();
    // Both flags are reset before the callback runs, so it may start the core again straight away.
    isInitialized_ = false;
    isDeinitializing_ = false;
    if (auto callback = Take(deinitializationCallback_)) callback();
}

}  // namespace Quorvane
