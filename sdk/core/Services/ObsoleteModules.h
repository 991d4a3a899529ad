#pragma once
// Former names of the service contracts, kept for older services. The
// registry matches a dependency on one of them by assignability.

#include "sdk/core/Components/IComponentHostService.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Contracts/IActivityService.h"
#include "sdk/core/Services/Contracts/IInputService.h"
#include "sdk/core/Services/Contracts/ILoggerConfiguratorService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane {

class ICoreModuleBase : public virtual ICoreServiceBase {};
class ICoreModule : public virtual ICoreService {};
class IAsyncCoreModule : public virtual IAsyncCoreService {};
// "CoreModule is obsolete. Use CoreService instead."
class CoreModule : public CoreService {};
// "AsyncCoreModule is obsolete. Use AsyncCoreService instead."
class AsyncCoreModule : public AsyncCoreService {};

class IActivityModule : public virtual IActivityService {};
class IComponentHostModule : public virtual Engine::IComponentHostService {};
class ILoggerConfiguratorModule
    : public virtual FilteredLoggerConfigurator::ILoggerConfiguratorService {};
class IInputModule : public virtual Input::IInputService {};
class IStateModule : public virtual States::IStateService {};
class IUIModule : public virtual UI::IUIService {};
class IStoreModule : public virtual Store::IStoreService {};
class IPluginsModule : public virtual Plugins::IPluginsService {};
class INativeStoreModule : public virtual Native::INativeStoreService {};
class ILocaleModule : public virtual Localization::ILocalizationService {};
class IDataModule : public virtual Data::IDataService {};
class IAudioModule : public virtual Audio::IAudioService {};
class IAdvertsModule : public virtual Advertisements::IAdvertsService {};

}  // namespace Quorvane

namespace Quorvane::Localization {
// ILocaleService is obsolete and will be removed in the future. Use
// ILocalizationService instead.
class ILocaleService : public virtual ILocalizationService {};
}  // namespace Quorvane::Localization
