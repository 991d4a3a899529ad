/*
 * Holds the program-wide core: one state object with a slot for each service, the life-cycle flags
 * and the events. Most accessors first run EnsureSetUp, which loads the local configuration and
 * may start the core, so even a plain getter can trigger initialisation. The initializer receives
 * ClassInfo, whose properties read and write the same slots as the getters and setters here. A
 * start runs from WillInitialize to success or failure; Deinitialize and ShutDown run from
 * WillDeinitialize to Deinitialized.
 */
#include "sdk/core/Services/Core.h"

#include "engine/core/World.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Components/IComponentHostService.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Contracts/IActivityService.h"
#include "sdk/core/Services/Contracts/IAssetsService.h"
#include "sdk/core/Services/Contracts/IInputService.h"
#include "sdk/core/Services/Contracts/ILoggerConfiguratorService.h"
#include "sdk/core/Services/IRemoteConfigHandler.h"
#include "sdk/core/Services/RegisterServiceTypes.h"

using namespace Quorvane;

namespace {

struct CoreState {
    std::unique_ptr<CoreInitializer> initializer;
    CoreInitializerOptions options;
    // True once an attempt has finished, even a failed one, so set-up is not retried until
    // ResetStaticState.
    bool setUp = false;
    bool settingUp = false;
    bool setUpFailed = false;
    bool isShuttingDown = false;
    bool isDeinitializing = false;

    std::shared_ptr<Quorvane::Config> config;
    std::shared_ptr<Data::IDataService> data;
    std::shared_ptr<Engine::IComponentHostService> hostService;
    std::shared_ptr<IActivityService> activity;
    std::shared_ptr<States::IStateService> states;
    std::shared_ptr<Input::IInputService> input;
    std::shared_ptr<Assets::IAssetsService> assets;
    std::shared_ptr<Advertisements::IAdvertsService> adverts;
    std::shared_ptr<Audio::IAudioService> audio;
    std::shared_ptr<Localization::ILocalizationService> localization;
    std::shared_ptr<Plugins::IPluginsService> plugins;
    std::shared_ptr<Store::IStoreService> store;
    std::shared_ptr<UI::IUIService> ui;
    std::shared_ptr<FilteredLoggerConfigurator::ILoggerConfiguratorService> loggerConfigurator;
    std::shared_ptr<IRemoteConfigHandler> remoteConfigHandler;

    engine::World* sceneWorld = nullptr;
    int sceneHandle = 0;

    rt::Event<> willInitialize, initializationSucceeded, initializationFailed, willDeinitialize,
        deinitialized;
};

CoreState& S() {
    static CoreState* s = new CoreState();  // used from static destructors too
    return *s;
}

// A throwing handler must not break the core's own sequence.
void Raise(rt::Event<>& event) {
    try {
        event.Raise();
    } catch (...) {
        Log::ErrorFormat("Exception in a Core event handler:\n{0}",
                         rt::DescribeException(std::current_exception()));
    }
}

// Describes one slot for reflection. The closures keep only the member pointer and go through S()
// on each call, so the description stays usable after ResetStaticState.
template <class T>
CoreProperty Slot(std::string name, std::shared_ptr<T> CoreState::*member) {
    CoreProperty p;
    p.name = std::move(name);
    p.type = rt::TypeRegistry::Instance().Of<T>();
    p.get = [member]() -> std::shared_ptr<rt::Reflected> { return S().*member; };
    p.set = [member](const std::shared_ptr<rt::Reflected>& value) {
        // A value of another type casts to null, so setting it empties the slot.
        S().*member = std::dynamic_pointer_cast<T>(value);
    };
    return p;
}

void EnsureSetUp() {
    CoreState& s = S();
    // A nested call made during set-up returns here and sees a half-built core, in which the
    // initializer can still be null; callers therefore test it.
    if (s.setUp || s.settingUp) return;
    s.settingUp = true;
    RegisterServiceTypes();
    s.initializer = std::make_unique<CoreInitializer>(Core::ClassInfo(), s.options);
    bool automatic = false;
    try {
        s.initializer->InitializeLocalConfig();
        auto node = s.initializer->ServicesFacadeConfigNode();
        // With the configuration loaded, starting is the default: no facade node means true, and
        // only a node with initializeCoreAutomatically off waits for an explicit Core::Initialize.
        automatic = !node || node->initializeCoreAutomatically;
    } catch (...) {
        s.setUpFailed = true;
        Log::ErrorFormat("Core could not be set up; its services are not started:\n{0}",
                         rt::DescribeException(std::current_exception()));
    }
    // Both flags change before the events and Core::Initialize below, because those can reach
    // EnsureSetUp again; it then returns at once instead of setting up a second time.
    s.setUp = true;
    s.settingUp = false;
    if (s.setUpFailed) {
        // The automatic start was attempted and failed: heard as any start is.
        Raise(s.willInitialize);
        Raise(s.initializationFailed);
        return;
    }
    if (automatic) Core::Initialize();
}

// Looks for the scene that Core::Scene made, without creating one. The handle is compared only
// within the world that gave it, since another world could use the same number.
engine::Scene* StoredScene() {
    CoreState& s = S();
    engine::World* world = engine::World::Current();
    if (!world || world != s.sceneWorld) return nullptr;
    for (engine::Scene* scene : world->Scenes())
        if (scene->Handle() == s.sceneHandle && scene->Name() == "Core" && scene->IsLoaded())
            return scene;
    return nullptr;
}

}  // namespace

std::shared_ptr<const CoreClassInfo> Core::ClassInfo() {
    static const std::shared_ptr<const CoreClassInfo> info = [] {
        RegisterServiceTypes();
        auto c = std::make_shared<CoreClassInfo>();
        c->fullName = "Core";
        c->name = "Core";
        c->properties = {
            Slot("Config", &CoreState::config),
            Slot("Data", &CoreState::data),
            Slot("HostService", &CoreState::hostService),
            Slot("Activity", &CoreState::activity),
            Slot("States", &CoreState::states),
            Slot("Input", &CoreState::input),
            Slot("Assets", &CoreState::assets),
            Slot("Adverts", &CoreState::adverts),
            Slot("Audio", &CoreState::audio),
            Slot("Localization", &CoreState::localization),
            Slot("Plugins", &CoreState::plugins),
            Slot("Store", &CoreState::store),
            Slot("UI", &CoreState::ui),
            Slot("LoggerConfigurator", &CoreState::loggerConfigurator),
            Slot("RemoteConfigHandler", &CoreState::remoteConfigHandler),
        };
        return std::shared_ptr<const CoreClassInfo>(std::move(c));
    }();
    return info;
}

// The pointer is owned by the core state and dangles after ResetStaticState.
CoreInitializer* Core::Initializer() {
    EnsureSetUp();
    return S().initializer.get();
}

bool Core::SetUpFailed() {
    EnsureSetUp();
    return S().setUpFailed;
}

// Goes back to the state before first use, so the next accessor that runs EnsureSetUp sets up anew
// with these options. Services are only released: Deinitialize is not called and no event is
// raised.
void Core::ResetStaticState(CoreInitializerOptions options) {
    CoreState& s = S();
    s.initializer.reset();
    s.options = std::move(options);
    s.setUp = s.settingUp = s.setUpFailed = false;
    s.isShuttingDown = s.isDeinitializing = false;
    s.config.reset();
    s.data.reset();
    s.hostService.reset();
    s.activity.reset();
    s.states.reset();
    s.input.reset();
    s.assets.reset();
    s.adverts.reset();
    s.audio.reset();
    s.localization.reset();
    s.plugins.reset();
    s.store.reset();
    s.ui.reset();
    s.loggerConfigurator.reset();
    s.remoteConfigHandler.reset();
    s.sceneWorld = nullptr;
    s.sceneHandle = 0;
    for (rt::Event<>* e : {&s.willInitialize, &s.initializationSucceeded, &s.initializationFailed,
                           &s.willDeinitialize, &s.deinitialized})
        e->Clear();
}

// ---- life cycle ---------------------------------------------------------------------

void Core::Initialize(std::function<void(bool)> callback) {
    EnsureSetUp();
    CoreInitializer* initializer = S().initializer.get();
    // A call during or after a start does nothing: no event is raised and its callback is not
    // called.
    if (!initializer || initializer->IsInitialized() || initializer->IsInitializing()) return;
    Raise(S().willInitialize);
    try {
        // EnsureSetUp has already tried this once; after a failed set-up, an explicit start tries
        // the configuration again here.
        initializer->InitializeLocalConfig();
    } catch (...) {
        Log::ErrorFormat("Core initialization failed. The configuration could not be loaded:\n{0}",
                         rt::DescribeException(std::current_exception()));
        OnInitializationFailed();
        if (callback) callback(false);
        return;
    }
    // The lambda owns the callback, since the result may arrive after this function has returned.
    // The event is raised before the callback, as on the failure path above.
    initializer->Initialize([callback = std::move(callback)](bool result) {
        if (result)
            OnInitializationSucceeded();
        else
            OnInitializationFailed();
        if (callback) callback(result);
    });
}

// Calls the state service's StartUp before raising the event, so handlers run after it. A StartUp
// that throws is logged, and the start still counts as successful.
void Core::OnInitializationSucceeded() {
    if (auto states = S().states) {
        try {
            states->StartUp();
        } catch (...) {
            Log::ErrorFormat("The state service failed to start up:\n{0}",
                             rt::DescribeException(std::current_exception()));
        }
    }
    Raise(S().initializationSucceeded);
}

void Core::OnInitializationFailed() {
    Raise(S().initializationFailed);
}

// Works in stages: the state service shuts down, then the root objects of the core scene are
// destroyed, then the initializer deinitialises the services. The state service may finish later,
// so the remaining stages are handed to it as a closure.
void Core::Deinitialize(std::function<void()> callback) {
    EnsureSetUp();
    CoreState& s = S();
    Raise(s.willDeinitialize);
    s.isDeinitializing = true;
    auto proceed = [callback = std::move(callback)]() mutable {
        // Core::Scene would create a scene just to empty it; StoredScene gives null when there is
        // none.
        if (engine::Scene* scene = StoredScene())
            for (engine::Object* root : scene->RootObjects()) scene->GetWorld().Destroy(*root);
        // Read again rather than captured, because this may run long after the call, when the
        // initializer could have been replaced.
        CoreInitializer* initializer = S().initializer.get();
        auto done = [callback = std::move(callback)] {
            S().isDeinitializing = false;
            Raise(S().deinitialized);
            if (callback) callback();
        };
        if (initializer)
            initializer->Deinitialize(true, done);
        else
            done();
    };
    if (auto states = s.states) {
        try {
            // Passes a copy, so if ShutDown throws, the fallback below still has its own callback.
            states->ShutDown(proceed);
            return;
        } catch (...) {
            Log::ErrorFormat("The state service failed to shut down:\n{0}",
                             rt::DescribeException(std::current_exception()));
        }
    }
    proceed();
}

// Unlike Deinitialize, this neither asks the state service to shut down nor empties the core
// scene, and it lets the caller choose whether service instances are cleared.
void Core::ShutDown(bool clearServiceInstances, std::function<void()> callback) {
    EnsureSetUp();
    CoreState& s = S();
    // Set before the event, so WillDeinitialize handlers can tell a shutdown from a Deinitialize;
    // isDeinitializing follows only after the event in both.
    s.isShuttingDown = true;
    Raise(s.willDeinitialize);
    s.isDeinitializing = true;
    auto done = [callback = std::move(callback)] {
        S().isShuttingDown = false;
        S().isDeinitializing = false;
        Raise(S().deinitialized);
        if (callback) callback();
    };
    if (s.initializer)
        s.initializer->Deinitialize(clearServiceInstances, done);
    else
        done();
}

bool Core::IsInitialized() {
    auto* i = Initializer();
    return i && i->IsInitialized();
}

bool Core::IsInitializing() {
    auto* i = Initializer();
    return i && i->IsInitializing();
}

bool Core::IsShuttingDown() {
    EnsureSetUp();
    return S().isShuttingDown;
}

bool Core::IsDeinitializing() {
    EnsureSetUp();
    return S().isDeinitializing;
}

// The focused window takes the request first; without a UI service or a focused window it goes to
// the state service, and without that nothing happens.
void Core::RequestBack() {
    EnsureSetUp();
    if (auto ui = S().ui)
        if (auto window = ui->FocusedWindow()) {
            window->RequestBack();
            return;
        }
    if (auto states = S().states) states->RequestBack();
}

// The event accessors skip EnsureSetUp, so a handler can be attached before first use; with it, an
// automatic start could raise the event before the handler was in place.
rt::Event<>& Core::WillInitialize() {
    return S().willInitialize;
}
rt::Event<>& Core::InitializationSucceeded() {
    return S().initializationSucceeded;
}
rt::Event<>& Core::InitializationFailed() {
    return S().initializationFailed;
}
rt::Event<>& Core::WillDeinitialize() {
    return S().willDeinitialize;
}
rt::Event<>& Core::Deinitialized() {
    return S().deinitialized;
}

// Creates the scene on first need, and again once StoredScene no longer finds it, for instance
// after a change of world. Null when there is no current world.
engine::Scene* Core::Scene() {
    EnsureSetUp();
    if (engine::Scene* scene = StoredScene()) return scene;
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    engine::Scene& scene = world->CreateScene("Core");
    S().sceneWorld = world;
    S().sceneHandle = scene.Handle();
    return &scene;
}

// ---- slots ----------------------------------------------------------------------------

std::shared_ptr<Quorvane::Config> Core::Config() {
    EnsureSetUp();
    return S().config;
}

// Defines the getter and setter of one slot; the setter runs the set-up first and then writes the
// state directly. A new service needs a CoreState member, a Slot entry in ClassInfo and a line
// below.
#define QV_CORE_SLOT(Name, Type, member)                \
    std::shared_ptr<Type> Core::Name() {                \
        EnsureSetUp();                                  \
        return S().member;                              \
    }                                                   \
    void Core::Set##Name(std::shared_ptr<Type> value) { \
        EnsureSetUp();                                  \
        S().member = std::move(value);                  \
    }
QV_CORE_SLOT(Data, Data::IDataService, data)
QV_CORE_SLOT(HostService, Engine::IComponentHostService, hostService)
QV_CORE_SLOT(Activity, IActivityService, activity)
QV_CORE_SLOT(States, States::IStateService, states)
QV_CORE_SLOT(Input, Input::IInputService, input)
QV_CORE_SLOT(Assets, Assets::IAssetsService, assets)
QV_CORE_SLOT(Adverts, Advertisements::IAdvertsService, adverts)
QV_CORE_SLOT(Audio, Audio::IAudioService, audio)
QV_CORE_SLOT(Localization, Localization::ILocalizationService, localization)
QV_CORE_SLOT(Plugins, Plugins::IPluginsService, plugins)
QV_CORE_SLOT(Store, Store::IStoreService, store)
QV_CORE_SLOT(UI, UI::IUIService, ui)
QV_CORE_SLOT(LoggerConfigurator, FilteredLoggerConfigurator::ILoggerConfiguratorService,
             loggerConfigurator)
QV_CORE_SLOT(RemoteConfigHandler, IRemoteConfigHandler, remoteConfigHandler)
#undef QV_CORE_SLOT
