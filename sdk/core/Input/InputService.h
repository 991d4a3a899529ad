#pragma once
// Makes sure the engine's input event dispatcher exists, so that on-screen
// controls receive touches: a kept "Event System" object with the
// dispatcher and the standard pointer-and-keyboard module.

#include "engine/core/Ref.h"
#include "sdk/core/Services/Contracts/IInputService.h"
#include "sdk/core/Services/CoreService.h"

namespace engine {
class EventSystem;
}

namespace Quorvane::Input {

class InputService : public CoreService, public virtual IInputService {
public:
    static constexpr const char* EventSystemObjectName = "Event System";

    ~InputService() override;
    // Null when the service made none (or it is gone).
    engine::EventSystem* EventSystem() const;

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    engine::Ref<engine::EventSystem> eventSystem_;
};

}  // namespace Quorvane::Input
