#pragma once
// Typed channels, one set per world, through which the offer logic, the
// holder and the selection screen meet without knowing each other.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "game/Boons/BoonDefinition.h"

class BoonHolder;

namespace BoonSystem {

struct Void {};

struct EventBoonsRequested {
    int32_t total = 0;
    BoonHolder* holder = nullptr;
    // When given and not empty, the offer is drawn only among these.
    std::optional<std::vector<BoonDefinition*>> SelectionPool;
};

struct EventBoonsRequestFulfilled {
    std::vector<BoonDefinition*> boons;  // in draw order
    BoonHolder* holder = nullptr;
};

struct EventBoonAdded {
    // Named as the boon itself, so the type is spelt in full.
    BoonSystem::BoonDefinition* BoonDefinition = nullptr;
    BoonHolder* Holder = nullptr;
};

// Listeners run in subscription order; one subscribed twice runs twice.
// Subscribe hands back a token for Unsubscribe (functions cannot be compared).
template <class T>
class BoonEvent {
public:
    using Listener = std::function<void(const T&)>;

    uint64_t Subscribe(Listener fn) {
        uint64_t id = ++nextId_;
        attachedListeners.emplace_back(id, std::make_shared<Listener>(std::move(fn)));
        return id;
    }
    void Unsubscribe(uint64_t id) {
        for (auto it = attachedListeners.begin(); it != attachedListeners.end(); ++it)
            if (it->first == id) {
                attachedListeners.erase(it);
                return;
            }
    }
    // Over a snapshot, so a listener may subscribe or unsubscribe; each call
    // is guarded like an engine callback.
    void Raise(const T& message) {
        if (attachedListeners.empty()) return;
        auto snapshot = attachedListeners;
        for (const auto& entry : snapshot)
            engine::Guarded(nullptr, [&] { (*entry.second)(message); });
    }
    // Detaches every listener; the channel stays usable.
    void Dispose() { attachedListeners.clear(); }
    size_t ListenerCount() const { return attachedListeners.size(); }

    std::vector<std::pair<uint64_t, std::shared_ptr<Listener>>> attachedListeners;

private:
    uint64_t nextId_ = 0;
};

class BoonEventVoid : public BoonEvent<Void> {
public:
    using BoonEvent<Void>::Raise;
    void Raise() { BoonEvent<Void>::Raise(Void{}); }
};

// The channels of one world: listeners go with it.
struct BoonEvents {
    BoonEvent<EventBoonsRequested> BoonsRequested;
    BoonEvent<EventBoonsRequestFulfilled> BoonsRequestFulfilled;
    BoonEvent<EventBoonAdded> BoonAdded;
    BoonEventVoid BoonSelected;
    BoonEventVoid SelectionScreenClosed;
    BoonEventVoid SelectionScreenOpened;

    // The current world's channels.
    static BoonEvents& Current() {
        return engine::World::CurrentContextOrWorldless<BoonEvents>();
    }
    static BoonEvents& Of(engine::World& world) { return world.Context<BoonEvents>(); }
};

}  // namespace BoonSystem
