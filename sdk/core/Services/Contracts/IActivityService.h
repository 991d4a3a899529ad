#pragma once
// Entering and leaving an activity: a period in which the game is busy
// (touches blocked by the native layer, a loading state shown). Enters nest;
// the activity ends with the last exit. Omitted arguments mean with
// transition and no callback.

#include <functional>

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane {

class IActivityService : public virtual IAsyncCoreService {
public:
    using Callback = std::function<void(bool)>;

    virtual bool IsEntered() const = 0;
    virtual void Enter(bool withTransition, Callback callback) = 0;
    void Enter(bool withTransition) { Enter(withTransition, Callback{}); }
    void Enter(Callback callback) { Enter(true, std::move(callback)); }
    void Enter() { Enter(true, Callback{}); }
    virtual void Exit(bool withTransition, Callback callback) = 0;
    void Exit(Callback callback) { Exit(true, std::move(callback)); }
    void Exit(bool withTransition) { Exit(withTransition, Callback{}); }
    void Exit() { Exit(true, Callback{}); }
};

}  // namespace Quorvane
