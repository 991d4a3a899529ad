#pragma once
// Device state by control path, fed from SDL events in the window and from
// simulated events in tests. Events are queued and applied in order by
// Update() at the start of a frame, so actions see every change (a press and
// a release inside one frame both count).

#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class World;

class InputAction;

enum class PointerPhase { Down, Move, Up };

// One pointer change in screen pixels, origin at the bottom left, y up.
struct PointerInput {
    int pointerId = -1;  // -1 the mouse, 0.. touches in order of arrival
    PointerPhase phase = PointerPhase::Move;
    glm::vec2 position{0, 0};
    int button = 0;  // 0 left (or a finger), 1 right, 2 middle
};

// How window coordinates (SDL, origin top left) map to screen pixels.
struct ScreenMapping {
    float screenWidth = 540;
    float screenHeight = 960;
    float scaleX = 1;  // window units to pixels (high-DPI output)
    float scaleY = 1;
};

class InputSystem {
public:
    InputSystem();
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // The system actions attach to when enabled: the current world's own
    // unless another one was made current for it (tests install their own).
    // With no world, one for world-less use (tools, tests of input alone).
    static InputSystem& Current();
    static void SetCurrent(InputSystem* system);  // null restores the default
    static InputSystem& Of(World& world);

    // Lower-cased form used for lookups: paths are case-insensitive.
    static std::string NormalizePath(std::string_view path);
    // "<Keyboard>/w" and friends; empty for a key that has no name here.
    static std::string KeyPath(SDL_Scancode code);

    glm::vec2 ReadControl(std::string_view path) const;
    bool IsPressed(std::string_view path) const;  // magnitude at least 0.5
    bool WasPressedThisFrame(std::string_view path) const;

    // Queued; the next Update applies them in order.
    void QueueControl(std::string_view path, glm::vec2 value);
    void QueueButton(std::string_view path, bool down) {
        QueueControl(path, glm::vec2(down ? 1.f : 0.f, 0.f));
    }
    void QueueKey(SDL_Scancode code, bool down);
    void QueuePointer(int pointerId, PointerPhase phase, glm::vec2 screenPosition, int button = 0);
    // Translates keyboard, mouse and finger events; touch-synthesised mouse
    // events are ignored so one finger is one pointer.
    void HandleSdlEvent(const SDL_Event& event, const ScreenMapping& mapping);

    // Applies the queue, raises action callbacks, and collects this frame's
    // pointer changes for the UI.
    void Update();
    uint64_t UpdateCount() const { return updateCount_; }
    const std::vector<PointerInput>& PointerEvents() const { return pointerFrame_; }
    // Where each pointer is now (pressed or hovering mouse).
    glm::vec2 PointerPosition(int pointerId) const;

    // Called by actions on enable and disable.
    void Attach(InputAction* action);
    void Detach(InputAction* action);

private:
    struct Change {
        std::string path;  // normalised; empty for a pointer-only change
        glm::vec2 value{0, 0};
        bool isPointer = false;
        PointerInput pointer;
    };
    struct ControlState {
        glm::vec2 value{0, 0};
        uint64_t pressedAt = 0;  // update count of the last press
        uint64_t releasedAt = 0;
    };
    void Apply(const std::string& path, glm::vec2 value);

    std::vector<Change> queue_;
    std::unordered_map<std::string, ControlState> controls_;
    std::vector<InputAction*> actions_;
    std::vector<PointerInput> pointerFrame_;
    std::unordered_map<int, glm::vec2> pointerPositions_;
    std::unordered_map<int64_t, int> fingerIds_;  // SDL finger id to our pointer id
    uint64_t updateCount_ = 0;
    // Lets a world that chose this system notice that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    friend struct InputOfWorld;
};

}  // namespace engine
