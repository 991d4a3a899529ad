/*
 * Registers the input service and the activity service in the process-wide type registry, each
 * with its base class, interface and service attributes, after the general service types have been
 * registered.
 */
#include "sdk/core/Activity/RegisterPeripheryServices.h"

#include <mutex>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Activity/ActivityService.h"
#include "sdk/core/Input/InputService.h"
#include "sdk/core/Services/RegisterServiceTypes.h"
#include "sdk/core/Services/ServiceAttributes.h"

namespace Quorvane {

void RegisterPeripheryServiceTypes() {
    static std::once_flag once;
    // A caller that arrives while another is registering waits, so the types are present when it
    // returns. An exception leaves the flag unset, and the next call starts again from the first
    // step.
    std::call_once(once, [] {
        RegisterServiceTypes();
        auto& r = rt::TypeRegistry::Instance();
        constexpr const char* kModule = "Core";
        constexpr const char* kLogger =
            "Quorvane.FilteredLoggerConfigurator.ILoggerConfiguratorService";
        r.Register<Input::InputService>("Quorvane.Input.InputService", kModule)
            .Base<CoreService>()
            .Interface<Input::IInputService>()
            .Attribute(RequiredServicesAttribute{})
            .Attribute(InitializeAfterServicesAttribute{kLogger})
            .Attribute(ServiceInitializationConfigurationAttribute{true});
        // Initialized after the state service and the UI service, because it drives the scene
        // state machine and the activity window.
        r.Register<ActivityService>("Quorvane.ActivityService", kModule)
            .Base<AsyncCoreService>()
            .Interface<IActivityService>()
            .Attribute(RequiredServicesAttribute{})
            .Attribute(InitializeAfterServicesAttribute{kLogger, "Quorvane.States.IStateService",
                                                        "Quorvane.UI.IUIService"})
            .Attribute(ServiceInitializationConfigurationAttribute{true});
    });
}

}  // namespace Quorvane
