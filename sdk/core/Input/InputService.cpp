/*
 * Creates one object with an event system and an input module when the configuration wants it, and
 * destroys that object on deinitialization or destruction. Creation switched off counts as
 * success; a missing world makes initialization fail.
 */
#include "sdk/core/Input/InputService.h"

#include "engine/core/World.h"
#include "engine/ui/EventSystem.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane::Input {

namespace {
void DestroyObjectOf(engine::EventSystem* system) {
    if (!system) return;
    engine::Object& object = system->GetObject();
    if (!object.IsDestroyed()) object.GetWorld().Destroy(object);
}
}  // namespace

InputService::~InputService() {
    DestroyObjectOf(EventSystem());
}

engine::EventSystem* InputService::EventSystem() const {
    return eventSystem_.Get();
}

bool InputService::InitializeService() {
    std::shared_ptr<InputConfig> config;
    if (auto document = Core::Config()) config = document->GetConfigNode<InputConfig>();
    // Without a document or an InputConfig node, the default value of the config type decides.
    const bool create = config ? config->createEventSystem : InputConfig{}.createEventSystem;
    if (!create) return true;
    engine::World* world = engine::World::Current();
    if (!world) {
        Log::Error("The input service needs an engine world to create its event system.");
        return false;
    }
    engine::Object& object = world->CreateObject(EventSystemObjectName);
    // Keeps the object through later scene loads, which would otherwise remove it.
    world->DontDestroyOnLoad(object);
    eventSystem_ = object.AddComponent<engine::EventSystem>();
    object.AddComponent<engine::StandaloneInputModule>();
    return true;
}

void InputService::DeinitializeService() {
    DestroyObjectOf(EventSystem());
    // With the reference cleared, the destructor's own call finds null and does nothing.
    eventSystem_.Reset();
}

}  // namespace Quorvane::Input
