#pragma once
// Input actions: named values read from bound controls, grouped in maps
// ("Player", "UI") inside an asset. A value action reports performed on each
// change while actuated and canceled when it returns to rest; a button
// action when it crosses the press point; a pass-through action on every
// change.

#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Event.h"
#include "runtime/core/Reflected.h"

namespace engine {

class InputSystem;
class InputAction;
class InputActionMap;

enum class InputActionType { Value = 0, Button = 1, PassThrough = 2 };
enum class InputActionPhase { Disabled = 0, Waiting = 1, Started = 2, Performed = 3, Canceled = 4 };

// A simple binding names one control; a "2DVector" composite builds a
// vector from four button parts (each part may be empty).
struct InputBinding {
    std::string path;
    std::string composite;
    std::string up, down, left, right;

    static InputBinding Simple(std::string path) {
        return InputBinding{std::move(path), {}, {}, {}, {}, {}};
    }
    static InputBinding Vector2D(std::string up, std::string down, std::string left,
                                 std::string right) {
        return InputBinding{
            {}, "2DVector", std::move(up), std::move(down), std::move(left), std::move(right)};
    }
};

struct InputCallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    std::string control;  // path of the control that drove the change
    glm::vec2 value{0, 0};

    template <class T>
    T ReadValue() const;
    bool Started() const { return phase == InputActionPhase::Started; }
    bool Performed() const { return phase == InputActionPhase::Performed; }
    bool Canceled() const { return phase == InputActionPhase::Canceled; }
};

template <>
inline glm::vec2 InputCallbackContext::ReadValue<glm::vec2>() const {
    return value;
}
template <>
inline float InputCallbackContext::ReadValue<float>() const {
    return value.x;
}

class InputAction {
public:
    using Callbacks = rt::Event<const InputCallbackContext&>;

    explicit InputAction(std::string name, InputActionType type = InputActionType::Value,
                         std::string expectedControlType = "Vector2");
    ~InputAction();
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& Name() const { return name_; }
    InputActionType Type() const { return type_; }
    InputActionPhase Phase() const { return phase_; }
    bool Enabled() const { return phase_ != InputActionPhase::Disabled; }
    InputActionMap* ActionMap() const { return map_; }
    const std::vector<InputBinding>& Bindings() const { return bindings_; }
    const std::string& ActiveControl() const { return activeControl_; }

    InputAction& AddBinding(InputBinding binding);
    InputAction& AddBinding(std::string path) {
        return AddBinding(InputBinding::Simple(std::move(path)));
    }

    // Attaches to the current input system; a value action checks the
    // controls' state at the next update and reports one already actuated.
    void Enable();
    void Disable();  // an action in progress reports canceled

    template <class T>
    T ReadValue() const;
    bool IsPressed() const;
    bool WasPerformedThisFrame() const;
    bool Triggered() const { return WasPerformedThisFrame(); }

    Callbacks started;
    Callbacks performed;
    Callbacks canceled;

    // Input system side: re-reads the bound controls after a change.
    void Evaluate(const std::string& changedPath);
    void OnSystemGone() { system_ = nullptr; }
    bool PendingInitialCheck() const { return initialCheck_; }

private:
    friend class InputActionMap;
    float PressedValue(const std::string& path) const;
    glm::vec2 BindingValue(const InputBinding& b, std::string* control) const;
    void Fire(Callbacks& list, InputActionPhase phase);

    std::string name_;
    InputActionType type_;
    std::string expectedControlType_;
    std::vector<InputBinding> bindings_;
    InputActionPhase phase_ = InputActionPhase::Disabled;
    InputActionMap* map_ = nullptr;
    InputSystem* system_ = nullptr;
    glm::vec2 value_{0, 0};
    std::string activeControl_;
    bool initialCheck_ = false;
    uint64_t performedAt_ = 0;
};

template <>
inline glm::vec2 InputAction::ReadValue<glm::vec2>() const {
    return value_;
}
template <>
inline float InputAction::ReadValue<float>() const {
    return value_.x;
}

class InputActionMap {
public:
    explicit InputActionMap(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    InputAction& AddAction(std::string name, InputActionType type = InputActionType::Value,
                           std::string expectedControlType = "Vector2");
    InputAction* FindAction(std::string_view name) const;  // case-insensitive
    const std::vector<std::unique_ptr<InputAction>>& Actions() const { return actions_; }

    void Enable();
    void Disable();
    bool Enabled() const;

private:
    std::string name_;
    std::vector<std::unique_ptr<InputAction>> actions_;
};

// The action table a behaviour holds; registered as a data type so scene
// data can refer to one.
class InputActionAsset : public rt::Reflected {
public:
    InputActionMap& AddActionMap(std::string name);
    InputActionMap* FindActionMap(std::string_view name) const;
    // "Map/Action", or an action name searched in every map.
    InputAction* FindAction(std::string_view path) const;
    const std::vector<std::unique_ptr<InputActionMap>>& ActionMaps() const { return maps_; }
    void Enable();
    void Disable();

    // "Player" (Move) and "UI" (Navigate, Submit, Cancel, Point, Click).
    static std::unique_ptr<InputActionAsset> CreateDefault();

private:
    std::vector<std::unique_ptr<InputActionMap>> maps_;
};

// Registers the input data types with the type registry.
void RegisterInputTypes();

}  // namespace engine
