#pragma once
// Service kinds the core knows but this program does not implement: the
// registry leaves them absent. Only what the core itself calls is declared.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/Event.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane {

// Whatever can take a back request (a window, the state machine).
class IBackRequestHandler {
public:
    virtual ~IBackRequestHandler() = default;
    virtual void RequestBack() = 0;
};

class IDateTimeProviderService : public virtual ICoreService {};

}  // namespace Quorvane

namespace Quorvane::States {
// A state machine of scenes.
class IStateService : public virtual IAsyncCoreService, public IBackRequestHandler {
public:
    virtual void StartUp() = 0;
    virtual void ShutDown(std::function<void()> done) = 0;
};
}  // namespace Quorvane::States

namespace Quorvane::UI {
// Windows; the core only hands back requests to the focused one.
class IUIService : public virtual IAsyncCoreService {
public:
    // Null when no window has the focus.
    virtual std::shared_ptr<IBackRequestHandler> FocusedWindow() = 0;
};
}  // namespace Quorvane::UI

namespace Quorvane::Store {
class IStoreService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Store

namespace Quorvane::Audio {
class IAudioService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Audio

namespace Quorvane::Localization {
class ILocalizationService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Localization

namespace Quorvane::Data {
class IDataService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Data

namespace Quorvane::Advertisements {
class IAdvertsService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Advertisements

namespace Quorvane::Native {
class INativeStoreService : public virtual IAsyncCoreService {};
}  // namespace Quorvane::Native

namespace Quorvane {
class IInAppPurchasesService : public virtual IAsyncCoreService {};
}  // namespace Quorvane

namespace Quorvane::Plugins {

class ITracking {
public:
    virtual ~ITracking() = default;
    virtual void LogEvent(const std::string& eventName) = 0;
    virtual void LogEvent(const std::string& eventName,
                          const std::vector<std::pair<std::string, std::string>>& parameters) = 0;
};

// The plug-ins' remote configuration.
class IConfig {
public:
    virtual ~IConfig() = default;
    virtual bool IsConfigDownloaded() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    virtual rt::Event<>& NewConfigDownloaded() = 0;
    virtual bool IsInReview() const = 0;
    virtual std::string GetParameter(const std::string& name, const std::string& defaultValue) = 0;
};

// Native plug-ins; the core reaches tracking and remote configuration.
class IPluginsService : public virtual ICoreService {
public:
    virtual rt::Event<>& Initialized() = 0;
    virtual std::shared_ptr<ITracking> Tracking() = 0;
    virtual std::shared_ptr<IConfig> Config() = 0;
};

}  // namespace Quorvane::Plugins
