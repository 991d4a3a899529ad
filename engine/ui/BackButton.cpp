/*
 * Offers each press of Escape to a world's handlers, newest first, until one returns true, and
 * runs the unhandled callback if none does. The constructor registers the object as a system and
 * publishes it in a context slot where Of finds it; the destructor undoes both.
 */
#include "engine/ui/BackButton.h"

#include <memory>

#include "engine/core/Debug.h"
#include "engine/input/InputSystem.h"

namespace engine {

namespace {
const char* kBackKey = "<Keyboard>/escape";
}

BackButton::BackButton(World& world) : world_(world) {
    // Before the per-frame steps, after the input of the frame is applied.
    world_.AddSystem(this, -50);
    world_.Context<SystemOfWorld<BackButton>>().system = this;
}

BackButton::~BackButton() {
    world_.RemoveSystem(this);
    auto& slot = world_.Context<SystemOfWorld<BackButton>>();
    // A later back button may have taken the slot over, so only its own entry is cleared.
    if (slot.system == this) slot.system = nullptr;
}

BackButton* BackButton::Of(const World& world) {
    auto* slot = world.FindContext<SystemOfWorld<BackButton>>();
    return slot ? slot->system : nullptr;
}

Disposable BackButton::Add(std::function<bool()> handler) {
    int id = nextId_++;
    handlers_.push_back({id, std::move(handler)});
    std::weak_ptr<BackButton*> weak = self_;
    return Disposable::Create([weak, id] {
        // Removal goes by id, because earlier removals shift positions in the list.
        if (auto self = weak.lock())
            std::erase_if((*self)->handlers_, [id](const Entry& e) { return e.id == id; });
    });
}

bool BackButton::Press() {
    // Latest first, over a copy: a handler may add or remove handlers.
    std::vector<Entry> snapshot = handlers_;
    // A handler removed during this press is still called if its turn comes.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        bool taken = false;
        Guarded(nullptr, [&] { taken = it->fn(); });
        if (taken) return true;
    }
    if (unhandled_) Guarded(nullptr, [&] { unhandled_(); });
    return false;
}

void BackButton::OnPreUpdate() {
    if (InputSystem::Current().WasPressedThisFrame(kBackKey)) Press();
}

}  // namespace engine
