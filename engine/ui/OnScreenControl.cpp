/*
 * Queues a control's values with the input system and remembers the path last written, so that
 * changing the path or disabling the component can return that same control to zero.
 */
#include "engine/ui/OnScreenControl.h"

#include "engine/input/InputSystem.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

void OnScreenControl::SetControlPath(std::string path) {
    // The old control must not stay held by a value written before.
    if (!sentPath_.empty() && sentPath_ != path) SentDefaultValueToControl();
    SetControlPathInternal(std::move(path));
}

void OnScreenControl::SendValueToControl(glm::vec2 value) {
    std::string path = ControlPathInternal();
    if (path.empty()) return;
    InputSystem::Current().QueueControl(path, value);
    lastSent_ = value;
    // Releasing uses this stored path, not the derived control's current one, which may have
    // changed since. It is kept after a release, so a later release queues zero again.
    sentPath_ = path;
}

void OnScreenControl::SentDefaultValueToControl() {
    if (sentPath_.empty()) return;
    InputSystem::Current().QueueControl(sentPath_, glm::vec2(0));
    lastSent_ = glm::vec2(0);
}

void OnScreenControl::OnDisable() {
    SentDefaultValueToControl();
}

}  // namespace engine

namespace engine {

void RegisterOnScreenControl(rt::TypeRegistry& reg) {
    RegisterComponent<OnScreenControl>("Engine.InputSystem.OnScreen.OnScreenControl",
                                       "Engine.InputSystem")
        .Base<Behaviour>();
}

}  // namespace engine
