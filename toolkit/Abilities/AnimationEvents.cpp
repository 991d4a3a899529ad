/*
 * Keeps the class-wide list of known animation events and passes only those on to the ability
 * caster. Event assets add themselves when loaded and leave when destroyed; the listener's Event
 * method checks the incoming asset against that list before it invokes OnEvent. A per-world slot
 * remembers the first listener that woke up.
 */
#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Abilities/ActorAnimationEventListener.h"
#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {

// Loaded assets are the project's events. Nothing else adds to the list, so
// without this no cast would ever hear its "End".
void AnimationEventSO::OnLoaded() {
    auto& known = ActorAnimationEventListener::registeredEvents();
    // The search keeps the list free of duplicates if the same asset is loaded again.
    if (std::find(known.begin(), known.end(), this) == known.end()) known.push_back(this);
}

// Takes the pointer out before it dangles. For an event that was never listed, remove finds
// nothing and erase gets an empty range.
AnimationEventSO::~AnimationEventSO() {
    auto& known = ActorAnimationEventListener::registeredEvents();
    known.erase(std::remove(known.begin(), known.end(), this), known.end());
}

std::vector<AnimationEventSO*>& ActorAnimationEventListener::registeredEvents() {
    // Never freed: event assets may go after every other static.
    static auto* events = new std::vector<AnimationEventSO*>();
    return *events;
}

namespace {
// Stored in the world's context rather than in a static, so each world has its own first listener.
struct FirstListener {
    engine::Ref<ActorAnimationEventListener> listener;
};
}  // namespace

// Looks the slot up without creating it, so the result is null without a current world or before
// any listener woke up in it.
ActorAnimationEventListener* ActorAnimationEventListener::Instance() {
    engine::World* w = engine::World::Current();
    auto* first = w ? w->FindContext<FirstListener>() : nullptr;
    return first ? first->listener.Get() : nullptr;
}

void ActorAnimationEventListener::Awake() {
    auto& first = GetObject().GetWorld().Context<FirstListener>().listener;
    // Later listeners leave the slot alone and skip the log line, but they still pass on their own
    // events.
    if (first) return;
    first = this;
    engine::Debug::Log("Found: " + std::to_string(registeredEvents().size()) +
                       " Animation events in project.");
}

void ActorAnimationEventListener::Event(engine::DataAsset* argument) {
    // The cast gives null for a null argument as well as for another asset type, so both end in
    // the warning below.
    auto* e = dynamic_cast<AnimationEventSO*>(argument);
    if (!e) {
        engine::Debug::LogWarning(
            "[ActorAnimationEventListener] Animation event Object input must be of type "
            "AnimationEventSO",
            &GetObject());
        return;
    }
    const auto& known = registeredEvents();
    if (std::find(known.begin(), known.end(), e) == known.end()) {
        // The type is looked up only for the message, with a fixed name in case the registry does
        // not know it.
        const rt::TypeInfo* type = rt::TypeRegistry::Instance().TypeOf(*e);
        std::string text = e->Name() + " (" + (type ? type->fullName : "AnimationEventSO") + ")";
        engine::Debug::LogError(
            "[ActorAnimationEventListener] Tried to invoke an unregistered event: " + text,
            &GetObject());
        return;
    }
    OnEvent.Invoke(e);
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterAnimationEvents(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<AnimationEventSO>("Gearkit.Actors.AnimationEventSO", kModule)
        .Base<engine::DataAsset>()
        .Field("eventName", &AnimationEventSO::eventName);
    engine::RegisterComponent<ActorAnimationEventListener>(
        "Gearkit.Actors.ActorAnimationEventListener", kModule)
        .Base<engine::Behaviour>()
        .Field("OnEvent", &ActorAnimationEventListener::OnEvent)
        .Method("Event", &ActorAnimationEventListener::Event);
}

}  // namespace Gearkit
