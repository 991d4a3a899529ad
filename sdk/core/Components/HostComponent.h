#pragma once
// The one persistent engine component behind the component host service. Its
// per-frame step raises FrameTick and then runs the main-thread queue.

#include "engine/core/Object.h"
#include "runtime/core/Event.h"

namespace Quorvane::Engine {

class HostComponent : public engine::Behaviour {
public:
    rt::Event<>& FrameTick() { return frameTick_; }
    rt::Event<>& LateFrameTick() { return lateFrameTick_; }
    rt::Event<bool>& PauseChanged() { return pauseChanged_; }
    rt::Event<bool>& FocusChanged() { return focusChanged_; }
    rt::Event<>& Quitting() { return quitting_; }
    rt::Event<>& HostDisabled() { return hostDisabled_; }

    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override { pauseChanged_.Raise(paused); }
    void OnApplicationFocus(bool focused) override { focusChanged_.Raise(focused); }
    void OnApplicationQuit() override { quitting_.Raise(); }
    void OnDisable() override { hostDisabled_.Raise(); }

private:
    rt::Event<> frameTick_;
    rt::Event<> lateFrameTick_;
    rt::Event<bool> pauseChanged_;
    rt::Event<bool> focusChanged_;
    rt::Event<> quitting_;
    rt::Event<> hostDisabled_;
};

}  // namespace Quorvane::Engine
