#pragma once
// Gives plain services the engine's frame loop: per-frame and application
// events, calls delayed by a time, and waiting routines, all hosted by one
// persistent engine component.

#include <functional>
#include <memory>

#include "engine/core/Routine.h"
#include "runtime/core/Event.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Engine {

class IComponentHostService : public virtual ICoreService {
public:
    // A delayed call is known by this pointer: cancelling takes the same one.
    using DelayedCallback = std::shared_ptr<const std::function<void()>>;
    static DelayedCallback MakeCallback(std::function<void()> fn) {
        return std::make_shared<const std::function<void()>>(std::move(fn));
    }
    using RoutineCompleted = std::function<void(const engine::RoutineHandle&)>;

    // Each forwards to the host component's event; before initialisation (no
    // component) they do nothing and give an empty token.
    virtual rt::Subscription AddFrameTick(std::function<void()> handler) = 0;
    virtual void RemoveFrameTick(rt::Subscription token) = 0;
    virtual rt::Subscription AddLateFrameTick(std::function<void()> handler) = 0;
    virtual void RemoveLateFrameTick(rt::Subscription token) = 0;
    virtual rt::Subscription AddPauseChanged(std::function<void(bool)> handler) = 0;
    virtual void RemovePauseChanged(rt::Subscription token) = 0;
    virtual rt::Subscription AddFocusChanged(std::function<void(bool)> handler) = 0;
    virtual void RemoveFocusChanged(rt::Subscription token) = 0;
    virtual rt::Subscription AddQuitting(std::function<void()> handler) = 0;
    virtual void RemoveQuitting(rt::Subscription token) = 0;
    virtual rt::Subscription AddHostDisabled(std::function<void()> handler) = 0;
    virtual void RemoveHostDisabled(rt::Subscription token) = 0;

    // The callback runs on the first frame, at least one after the call, by
    // which the frame times summed over the delay reach 1: unscaled real time,
    // or the game's scaled time (which stands still at time scale 0).
    virtual void InvokeAfterRealtime(float seconds, DelayedCallback callback) = 0;
    virtual void InvokeAfter(float seconds, DelayedCallback callback) = 0;
    // Cancels every pending delay of that callback; warns when there is none.
    virtual void CancelInvokeAfter(const DelayedCallback& callback) = 0;

    // Routines run on the host component; without one they get no handle.
    virtual engine::RoutineHandle StartRoutine(engine::Routine routine) = 0;
    // The completion callback gets the returned handle once the routine has
    // run to its end; a stopped routine never calls it.
    virtual engine::RoutineHandle StartRoutine(engine::Routine routine,
                                               RoutineCompleted completed) = 0;
    virtual void StopRoutine(const engine::RoutineHandle& routine) = 0;
};

}  // namespace Quorvane::Engine
