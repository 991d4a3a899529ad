#pragma once
// The phone's back button (Escape on the desktop). A press goes to the
// handler added last that takes it (returns true); a press that no handler
// takes does what the system does at the root of an app: it closes it.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Timers.h"
#include "engine/core/World.h"

namespace engine {

class BackButton : public ISystem {
public:
    explicit BackButton(World& world);
    ~BackButton() override;
    BackButton(const BackButton&) = delete;
    BackButton& operator=(const BackButton&) = delete;

    // The world's back button, if its presentation has one.
    static BackButton* Of(const World& world);

    // Bind the handle to the screen that takes presses (AddTo), or dispose it.
    Disposable Add(std::function<bool()> handler);
    // What an untaken press does (the window closes the game).
    void SetUnhandled(std::function<void()> fn) { unhandled_ = std::move(fn); }
    // One press; true when a handler took it.
    bool Press();

    void OnPreUpdate() override;

private:
    struct Entry {
        int id;
        std::function<bool()> fn;
    };
    World& world_;
    std::vector<Entry> handlers_;
    std::function<void()> unhandled_;
    int nextId_ = 1;
    // Handles reach the list through this, so one kept past the system is harmless.
    std::shared_ptr<BackButton*> self_ = std::make_shared<BackButton*>(this);
};

}  // namespace engine
