#pragma once
// What the activity service asks of the state-machine, window and native
// plug-ins services. This program implements none of them; an
// implementation of those services offers these beside its main interface,
// and the activity service works without them.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/Event.h"

namespace Quorvane::States {

class IState {
public:
    virtual ~IState() = default;
    virtual std::string Name() const = 0;
    // Raised when the machine leaves this state.
    virtual rt::Event<>& Exited() = 0;
};

class IActivityStateMachine {
public:
    using StatePtr = std::shared_ptr<IState>;
    virtual ~IActivityStateMachine() = default;
    virtual rt::Event<>& StartSucceeded() = 0;
    virtual rt::Event<>& StartFailed() = 0;
    // Previous state (may be null), new state.
    virtual rt::Event<StatePtr, StatePtr>& ActiveStateChanged() = 0;
    virtual bool IsStarted() const = 0;
    virtual bool IsShuttingDown() const = 0;
    virtual bool IsSwitchingState() const = 0;
    virtual void EnterState(const std::string& stateName) = 0;
    virtual void ExitState(const StatePtr& state) = 0;
};

}  // namespace Quorvane::States

namespace Quorvane::UI {

// The window shown while an activity runs. Each show or hide ends in one
// of its two callbacks.
class IActivityWindow {
public:
    virtual ~IActivityWindow() = default;
    virtual bool CanBeShown() const = 0;
    virtual void Show(bool withTransition, std::function<void()> completed,
                      std::function<void()> cancelled) = 0;
    virtual void Hide(bool withTransition, std::function<void()> completed,
                      std::function<void()> cancelled) = 0;
};

class IActivityWindowProvider {
public:
    virtual ~IActivityWindowProvider() = default;
    // Null when there is no activity window.
    virtual std::shared_ptr<IActivityWindow> GetActivityWindow() = 0;
};

}  // namespace Quorvane::UI

namespace Quorvane::Plugins {

// The native layer's touch blocking.
class ISystemTouchEvents {
public:
    virtual ~ISystemTouchEvents() = default;
    virtual rt::Event<>& DisableAllTouches() = 0;
    virtual rt::Event<>& EnableAllTouches() = 0;
};

class IPluginsSystem {
public:
    virtual ~IPluginsSystem() = default;
    virtual std::shared_ptr<ISystemTouchEvents> System() = 0;
};

}  // namespace Quorvane::Plugins
