/*
 * Collects input in a queue and applies it in one step. HandleSdlEvent and the Queue methods only
 * append; Update then raises the count, lets newly enabled actions look at their controls, and
 * feeds the queued changes in order to Apply, which stores the value, stamps presses and releases,
 * and calls the attached actions. Readers see no change until Update applies it. A world has its
 * own InputSystem, which SetCurrent can replace, and a shared default serves when no world is
 * current.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cctype>
#include <glm/geometric.hpp>

#include "engine/core/World.h"
#include "engine/input/InputAction.h"

namespace engine {

// A world's input: its own, or the one a test made current for it.
struct InputOfWorld {
    InputSystem own;
    InputSystem* chosen = nullptr;
    std::weak_ptr<bool> chosenAlive;
    // A chosen system that has been destroyed lets its token expire, so the world falls back to
    // its own instead of following a dangling pointer.
    InputSystem& Get() { return chosen && !chosenAlive.expired() ? *chosen : own; }
    void Choose(InputSystem* s) {
        chosen = s;
        chosenAlive = s ? std::weak_ptr<bool>(s->alive_) : std::weak_ptr<bool>();
    }
};

namespace {

InputSystem* g_worldless = nullptr;

InputSystem& WorldlessDefault() {
    static InputSystem system;
    return system;
}

// Written in lower case because Apply uses a path as the table key without normalizing it.
const std::string kMousePosition = "<mouse>/position";
const std::string kMouseButtons[3] = {"<mouse>/leftbutton", "<mouse>/rightbutton",
                                      "<mouse>/middlebutton"};
const std::string kPointerPosition = "<pointer>/position";
const std::string kPointerPress = "<pointer>/press";
const std::string kPrimaryTouchPosition = "<touchscreen>/primarytouch/position";
const std::string kPrimaryTouchPress = "<touchscreen>/primarytouch/press";

}  // namespace

InputSystem::InputSystem() = default;

InputSystem::~InputSystem() {
    // Attached actions keep a pointer back to this system; clearing it stops their later Disable
    // or destructor from calling Detach on a dead object.
    for (auto* a : actions_) a->OnSystemGone();
    if (g_worldless == this) g_worldless = nullptr;
}

InputSystem& InputSystem::Of(World& world) {
    return world.Context<InputOfWorld>().Get();
}

InputSystem& InputSystem::Current() {
    if (World* w = World::Current()) return Of(*w);
    return g_worldless ? *g_worldless : WorldlessDefault();
}

// A null system undoes the choice: a world goes back to its own input, and worldless code to the
// shared default.
void InputSystem::SetCurrent(InputSystem* system) {
    if (World* w = World::Current())
        w->Context<InputOfWorld>().Choose(system);
    else
        g_worldless = system;
}

std::string InputSystem::NormalizePath(std::string_view path) {
    std::string out(path);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string InputSystem::KeyPath(SDL_Scancode code) {
    std::string name;
    // Scancodes within each range are consecutive, so the offset gives the name: SDL_SCANCODE_C is
    // A + 2 and yields 'c'. SDL places 0 after 9, which is why it is handled apart from 1 to 9.
    // Keys not listed return an empty path, and QueueKey drops them.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        name = std::string(1, char('a' + (code - SDL_SCANCODE_A)));
    } else if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        name = std::string(1, char('1' + (code - SDL_SCANCODE_1)));
    } else if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        name = "f" + std::to_string(1 + (code - SDL_SCANCODE_F1));
    } else {
        switch (code) {
            case SDL_SCANCODE_0:
                name = "0";
                break;
            case SDL_SCANCODE_UP:
                name = "upArrow";
                break;
            case SDL_SCANCODE_DOWN:
                name = "downArrow";
                break;
            case SDL_SCANCODE_LEFT:
                name = "leftArrow";
                break;
            case SDL_SCANCODE_RIGHT:
                name = "rightArrow";
                break;
            case SDL_SCANCODE_SPACE:
                name = "space";
                break;
            case SDL_SCANCODE_RETURN:
                name = "enter";
                break;
            case SDL_SCANCODE_KP_ENTER:
                name = "numpadEnter";
                break;
            case SDL_SCANCODE_ESCAPE:
                name = "escape";
                break;
            case SDL_SCANCODE_TAB:
                name = "tab";
                break;
            case SDL_SCANCODE_BACKSPACE:
                name = "backspace";
                break;
            case SDL_SCANCODE_LSHIFT:
                name = "leftShift";
                break;
            case SDL_SCANCODE_RSHIFT:
                name = "rightShift";
                break;
            case SDL_SCANCODE_LCTRL:
                name = "leftCtrl";
                break;
            case SDL_SCANCODE_RCTRL:
                name = "rightCtrl";
                break;
            case SDL_SCANCODE_LALT:
                name = "leftAlt";
                break;
            case SDL_SCANCODE_RALT:
                name = "rightAlt";
                break;
            default:
                return {};
        }
    }
    return "<Keyboard>/" + name;
}

glm::vec2 InputSystem::ReadControl(std::string_view path) const {
    auto it = controls_.find(NormalizePath(path));
    return it == controls_.end() ? glm::vec2(0) : it->second.value;
}

bool InputSystem::IsPressed(std::string_view path) const {
    return glm::length(ReadControl(path)) >= 0.5f;
}

bool InputSystem::WasPressedThisFrame(std::string_view path) const {
    auto it = controls_.find(NormalizePath(path));
    return it != controls_.end() && updateCount_ > 0 && it->second.pressedAt == updateCount_;
}

void InputSystem::QueueControl(std::string_view path, glm::vec2 value) {
    Change c;
    c.path = NormalizePath(path);
    c.value = value;
    queue_.push_back(std::move(c));
}

void InputSystem::QueueKey(SDL_Scancode code, bool down) {
    auto path = KeyPath(code);
    if (!path.empty()) QueueButton(path, down);
}

void InputSystem::QueuePointer(int pointerId, PointerPhase phase, glm::vec2 screenPosition,
                               int button) {
    Change c;
    c.isPointer = true;
    c.pointer = PointerInput{pointerId, phase, screenPosition, button};
    queue_.push_back(std::move(c));
}

void InputSystem::HandleSdlEvent(const SDL_Event& e, const ScreenMapping& m) {
    // SDL measures y downwards, the screen upwards: with scaleY 2 and screenHeight 1080, a window
    // y of 100 becomes 1080 - 200 = 880.
    auto toScreen = [&](float x, float y) {
        return glm::vec2(x * m.scaleX, m.screenHeight - y * m.scaleY);
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) return;
            QueueKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
            return;
        case SDL_MOUSEMOTION:
            // SDL also reports touches as mouse events under this id; the finger cases handle
            // them, so taking both would count one touch twice.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            QueuePointer(-1, PointerPhase::Move, toScreen(float(e.motion.x), float(e.motion.y)));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                         : e.button.button == SDL_BUTTON_RIGHT  ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
            if (button < 0) return;
            QueuePointer(-1, e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up,
                         toScreen(float(e.button.x), float(e.button.y)), button);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            glm::vec2 pos(e.tfinger.x * m.screenWidth,
                          m.screenHeight - e.tfinger.y * m.screenHeight);
            int id;
            auto it = fingerIds_.find(int64_t(e.tfinger.fingerId));
            if (it != fingerIds_.end()) {
                id = it->second;
            } else {
                // A move or up for a finger with no recorded down has no id to use.
                if (e.type != SDL_FINGERDOWN) return;
                // The lowest free id, so the first finger down is the primary touch.
                id = 0;
                // With ids 0 and 1 in use the next finger gets 2; if finger 0 is lifted first, it
                // gets 0.
                while (std::any_of(fingerIds_.begin(), fingerIds_.end(),
                                   [&](const auto& kv) { return kv.second == id; }))
                    ++id;
                fingerIds_[int64_t(e.tfinger.fingerId)] = id;
            }
            PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                 : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                          : PointerPhase::Move;
            // Frees the id at once. The queued event carries its own copy, and queue order keeps
            // this up ahead of a new down that reuses the id.
            if (phase == PointerPhase::Up) fingerIds_.erase(int64_t(e.tfinger.fingerId));
            QueuePointer(id, phase, pos);
            return;
        }
        default:
            return;
    }
}

void InputSystem::Apply(const std::string& path, glm::vec2 value) {
    auto& state = controls_[path];
    // Both states are taken before the overwrite so that only crossing 0.5 leaves a stamp: 0.4 to
    // 0.6 sets pressedAt, 0.6 to 0.9 sets nothing.
    bool wasPressed = glm::length(state.value) >= 0.5f;
    bool isPressed = glm::length(value) >= 0.5f;
    state.value = value;
    if (isPressed && !wasPressed) state.pressedAt = updateCount_;
    if (!isPressed && wasPressed) state.releasedAt = updateCount_;
    // Handlers may attach or detach actions while this loop runs, which would invalidate iteration
    // over actions_ itself. The find keeps an action detached by an earlier handler from being
    // called.
    auto snapshot = actions_;
    for (auto* a : snapshot)
        if (std::find(actions_.begin(), actions_.end(), a) != actions_.end()) a->Evaluate(path);
}

void InputSystem::Update() {
    // Raised before any change is applied, so that stamps made here equal the count that queries
    // compare with for the rest of the frame.
    ++updateCount_;
    pointerFrame_.clear();
    // Actions enabled since the last update look at the state they start in.
    auto snapshot = actions_;
    for (auto* a : snapshot)
        if (a->PendingInitialCheck() &&
            std::find(actions_.begin(), actions_.end(), a) != actions_.end())
            a->Evaluate({});

    // Input queued by a handler during this loop lands in the emptied queue_ and waits for the
    // next update.
    auto queue = std::move(queue_);
    queue_.clear();
    for (auto& c : queue) {
        if (!c.isPointer) {
            Apply(c.path, c.value);
            continue;
        }
        const auto& p = c.pointer;
        pointerFrame_.push_back(p);
        pointerPositions_[p.pointerId] = p.position;
        if (p.pointerId < 0) {
            // The position goes first so that a press handler reads where the press happened.
            Apply(kMousePosition, p.position);
            Apply(kPointerPosition, p.position);
            if (p.phase != PointerPhase::Move && p.button >= 0 && p.button < 3) {
                Apply(kMouseButtons[p.button], glm::vec2(p.phase == PointerPhase::Down, 0));
                if (p.button == 0)
                    Apply(kPointerPress, glm::vec2(p.phase == PointerPhase::Down, 0));
            }
        } else {
            std::string touch = "<touchscreen>/touch" + std::to_string(p.pointerId);
            Apply(touch + "/position", p.position);
            if (p.phase != PointerPhase::Move)
                Apply(touch + "/press", glm::vec2(p.phase == PointerPhase::Down, 0));
            // Finger 0 also drives the shared pointer controls that the mouse writes, so one
            // binding to the pointer press serves both.
            if (p.pointerId == 0) {
                Apply(kPrimaryTouchPosition, p.position);
                Apply(kPointerPosition, p.position);
                if (p.phase != PointerPhase::Move) {
                    Apply(kPrimaryTouchPress, glm::vec2(p.phase == PointerPhase::Down, 0));
                    Apply(kPointerPress, glm::vec2(p.phase == PointerPhase::Down, 0));
                }
            }
            // Erased after the Apply calls, so release handlers can still read the position. A
            // lifted finger then reads as zero from PointerPosition, while the mouse keeps its
            // last place.
            if (p.phase == PointerPhase::Up) pointerPositions_.erase(p.pointerId);
        }
    }
}

glm::vec2 InputSystem::PointerPosition(int pointerId) const {
    auto it = pointerPositions_.find(pointerId);
    return it == pointerPositions_.end() ? glm::vec2(0) : it->second;
}

void InputSystem::Attach(InputAction* action) {
    // A second entry would evaluate the action twice for one change.
    if (std::find(actions_.begin(), actions_.end(), action) == actions_.end())
        actions_.push_back(action);
}

void InputSystem::Detach(InputAction* action) {
    actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
}

}  // namespace engine
