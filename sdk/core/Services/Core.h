#pragma once
// The static entry point of the SDK core: holds the configuration document,
// starts the services in dependency order, hands them out by type and tells
// its life cycle through events. Its first use loads the configuration and,
// when the "servicesFacade" node asks for it, starts the services. Main
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/Event.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/CoreInitializer.h"

namespace engine {
class Scene;
}

namespace Quorvane {
class Config;
class IRemoteConfigHandler;
class IActivityService;
namespace Assets {
class IAssetsService;
}
namespace FilteredLoggerConfigurator {
class ILoggerConfiguratorService;
}
namespace Input {
class IInputService;
}
namespace Engine {
class IComponentHostService;
}
namespace States {
class IStateService;
}
namespace UI {
class IUIService;
}
namespace Store {
class IStoreService;
}
namespace Audio {
class IAudioService;
}
namespace Localization {
class ILocalizationService;
}
namespace Data {
class IDataService;
}
namespace Advertisements {
class IAdvertsService;
}
namespace Plugins {
class IPluginsService;
}
}  // namespace Quorvane

class Core {
public:
    Core() = delete;

    static void Initialize(std::function<void(bool)> callback = {});
    static void Deinitialize(std::function<void()> callback = {});
    static void ShutDown(bool clearServiceInstances = true, std::function<void()> callback = {});

    // The first service, in initialisation order, whose class can be used as
    // T (its interface, another interface, a base or its own class), from
    // the moment it is created; null before the first start and after
    // de-initialisation.
    template <class T>
    static std::shared_ptr<T> GetService() {
        auto* initializer = Initializer();
        return initializer ? initializer->GetService<T>() : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> GetModule() {
        return GetService<T>();
    }

    static bool IsInitialized();
    static bool IsInitializing();
    static bool IsShuttingDown();
    static bool IsDeinitializing();
    // Hands a back request to the focused window, else to the state service.
    static void RequestBack();

    // Subscribing does not start the core, so a handler added before the
    // first use hears the automatic start.
    static rt::Event<>& WillInitialize();
    static rt::Event<>& InitializationSucceeded();
    static rt::Event<>& InitializationFailed();
    static rt::Event<>& WillDeinitialize();
    static rt::Event<>& Deinitialized();

    // An additional empty scene "Core" for objects kept across scene changes;
    // made again when the stored one is gone. Null without an engine world.
    static engine::Scene* Scene();

    static std::shared_ptr<Quorvane::Config> Config();
    static std::shared_ptr<Quorvane::Data::IDataService> Data();
    static void SetData(std::shared_ptr<Quorvane::Data::IDataService> value);
    static std::shared_ptr<Quorvane::Engine::IComponentHostService> HostService();
    static void SetHostService(std::shared_ptr<Quorvane::Engine::IComponentHostService> value);
    static std::shared_ptr<Quorvane::IActivityService> Activity();
    static void SetActivity(std::shared_ptr<Quorvane::IActivityService> value);
    static std::shared_ptr<Quorvane::States::IStateService> States();
    static void SetStates(std::shared_ptr<Quorvane::States::IStateService> value);
    static std::shared_ptr<Quorvane::Input::IInputService> Input();
    static void SetInput(std::shared_ptr<Quorvane::Input::IInputService> value);
    static std::shared_ptr<Quorvane::Assets::IAssetsService> Assets();
    static void SetAssets(std::shared_ptr<Quorvane::Assets::IAssetsService> value);
    static std::shared_ptr<Quorvane::Advertisements::IAdvertsService> Adverts();
    static void SetAdverts(std::shared_ptr<Quorvane::Advertisements::IAdvertsService> value);
    static std::shared_ptr<Quorvane::Audio::IAudioService> Audio();
    static void SetAudio(std::shared_ptr<Quorvane::Audio::IAudioService> value);
    static std::shared_ptr<Quorvane::Localization::ILocalizationService> Localization();
    static void SetLocalization(
        std::shared_ptr<Quorvane::Localization::ILocalizationService> value);
    static std::shared_ptr<Quorvane::Localization::ILocalizationService> Locale() {
        return Localization();
    }
    static std::shared_ptr<Quorvane::Plugins::IPluginsService> Plugins();
    static void SetPlugins(std::shared_ptr<Quorvane::Plugins::IPluginsService> value);
    static std::shared_ptr<Quorvane::Store::IStoreService> Store();
    static void SetStore(std::shared_ptr<Quorvane::Store::IStoreService> value);
    static std::shared_ptr<Quorvane::UI::IUIService> UI();
    static void SetUI(std::shared_ptr<Quorvane::UI::IUIService> value);
    static std::shared_ptr<Quorvane::FilteredLoggerConfigurator::ILoggerConfiguratorService>
    LoggerConfigurator();
    static void SetLoggerConfigurator(
        std::shared_ptr<Quorvane::FilteredLoggerConfigurator::ILoggerConfiguratorService> value);
    static std::shared_ptr<Quorvane::IRemoteConfigHandler> RemoteConfigHandler();
    static void SetRemoteConfigHandler(std::shared_ptr<Quorvane::IRemoteConfigHandler> value);

    // The single initializer (runs the static set-up on first use).
    static Quorvane::CoreInitializer* Initializer();
    // The core class as the initializer sees it: name and settable properties.
    static std::shared_ptr<const Quorvane::CoreClassInfo> ClassInfo();
    // True when the static set-up could not load the configuration; the core
    // then has no services until a later Initialize succeeds.
    static bool SetUpFailed();

    // Drops the initializer and every slot, so that the next use runs the
    // static set-up again (tests and tools). Services still running are
    // released without being de-initialised.
    static void ResetStaticState(Quorvane::CoreInitializerOptions options = {});

private:
    static void OnInitializationSucceeded();
    static void OnInitializationFailed();
};
