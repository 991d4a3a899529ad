#pragma once
// Tells others when the engine enables, disables or destroys it, so a
// service can follow an object's life without deriving from anything.

#include "engine/core/Object.h"
#include "runtime/core/Event.h"

namespace Quorvane {

class ComponentWatcher : public engine::Behaviour {
public:
    rt::Event<>& Destroyed() { return destroyed_; }
    rt::Event<>& Enabled() { return enabled_; }
    rt::Event<>& Disabled() { return disabled_; }

    void OnEnable() override { enabled_.Raise(); }
    void OnDisable() override { disabled_.Raise(); }
    void OnDestroy() override { destroyed_.Raise(); }

private:
    rt::Event<> destroyed_;
    rt::Event<> enabled_;
    rt::Event<> disabled_;
};

}  // namespace Quorvane
