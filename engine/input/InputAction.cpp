/*
 * Turns control changes into started, performed and canceled callbacks. An enabled action is
 * attached to one InputSystem, which calls Evaluate with the path that changed, or with an empty
 * path for the initial check. Evaluate re-reads the bindings through BindingValue, keeps the
 * strongest value and lets the action type decide what Fire reports. Maps and assets own the
 * actions and pass Enable, Disable and name lookups down to them.
 */
#include "engine/input/InputAction.h"

#include <glm/geometric.hpp>

#include "engine/input/InputSystem.h"
#include "runtime/core/TypeRegistry.h"
#include "runtime/core/Utf.h"

namespace engine {

namespace {

constexpr float kPressPoint = 0.5f;

}  // namespace

InputAction::InputAction(std::string name, InputActionType type, std::string expectedControlType)
    : name_(std::move(name)), type_(type), expectedControlType_(std::move(expectedControlType)) {}

InputAction::~InputAction() {
    // The system holds a raw pointer to an attached action, so it must be dropped here; system_ is
    // null once the system itself has gone.
    if (system_) system_->Detach(this);
}

InputAction& InputAction::AddBinding(InputBinding binding) {
    // Evaluate compares these strings directly with the lower-case path that changed, so a binding
    // left in mixed case would never match.
    for (auto* s : {&binding.path, &binding.up, &binding.down, &binding.left, &binding.right})
        *s = InputSystem::NormalizePath(*s);
    bindings_.push_back(std::move(binding));
    return *this;
}

void InputAction::Enable() {
    if (Enabled()) return;
    system_ = &InputSystem::Current();
    system_->Attach(this);
    phase_ = InputActionPhase::Waiting;
    value_ = glm::vec2(0);
    activeControl_.clear();
    // Only a value action asks for a check at the next update; a button already held stays
    // unreported until one of its bound controls changes.
    initialCheck_ = type_ == InputActionType::Value;
}

void InputAction::Disable() {
    if (!Enabled()) return;
    bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    if (system_) system_->Detach(this);
    system_ = nullptr;
    initialCheck_ = false;
    // Zeroed before Fire so that canceled carries a value at rest, while activeControl_ still
    // names the last control. The phase becomes Disabled only after the callbacks, so an Enable
    // call made inside them returns at once.
    value_ = glm::vec2(0);
    if (inProgress) Fire(canceled, InputActionPhase::Canceled);
    phase_ = InputActionPhase::Disabled;
}

bool InputAction::IsPressed() const {
    return Enabled() && glm::length(value_) >= kPressPoint;
}

bool InputAction::WasPerformedThisFrame() const {
    // Zero stands for never performed. A disabled action has no system and answers false, even if
    // it performed earlier in the same update.
    return system_ && performedAt_ != 0 && performedAt_ == system_->UpdateCount();
}

float InputAction::PressedValue(const std::string& path) const {
    if (path.empty() || !system_) return 0;
    return glm::length(system_->ReadControl(path)) >= kPressPoint ? 1.f : 0.f;
}

glm::vec2 InputAction::BindingValue(const InputBinding& b, std::string* control) const {
    if (b.composite.empty()) {
        *control = b.path;
        return system_ ? system_->ReadControl(b.path) : glm::vec2(0);
    }
    glm::vec2 v(PressedValue(b.right) - PressedValue(b.left),
                PressedValue(b.up) - PressedValue(b.down));
    // Names the first held part in the order up, down, left, right, even if opposite parts leave
    // the vector at zero.
    for (auto* p : {&b.up, &b.down, &b.left, &b.right})
        if (PressedValue(*p) > 0) {
            *control = *p;
            break;
        }
    // Keeps diagonals at length 1: up with right is (1, 1), of length about 1.41, and becomes
    // about (0.71, 0.71). A zero vector is returned undivided.
    float len = glm::length(v);
    return len > 0 ? v / len : v;
}

void InputAction::Fire(Callbacks& list, InputActionPhase phase) {
    // Phase and stamp are set before Raise so that handlers which query the action see the new
    // state.
    phase_ = phase;
    if (phase == InputActionPhase::Performed && system_) performedAt_ = system_->UpdateCount();
    InputCallbackContext ctx{this, phase, activeControl_, value_};
    list.Raise(ctx);
}

void InputAction::Evaluate(const std::string& changedPath) {
    if (!Enabled()) return;
    bool initial = initialCheck_;
    initialCheck_ = false;
    if (!changedPath.empty()) {
        bool bound = false;
        for (auto& b : bindings_)
            if (b.path == changedPath || b.up == changedPath || b.down == changedPath ||
                b.left == changedPath || b.right == changedPath)
                bound = true;
        if (!bound) return;
    }
    // The most actuated binding wins, as when two devices drive one action.
    glm::vec2 best(0);
    std::string bestControl;
    // Starts below zero so that a first binding at rest is still taken; without bindings it stays
    // -1 and counts as not actuated. Ties keep the earlier binding. A stick at (0.6, 0) loses to a
    // held W key at (0, 1).
    float bestLen = -1;
    for (auto& b : bindings_) {
        std::string control;
        glm::vec2 v = BindingValue(b, &control);
        float len = glm::length(v);
        if (len > bestLen) {
            bestLen = len;
            best = v;
            bestControl = control;
        }
    }
    glm::vec2 previous = value_;
    value_ = best;
    activeControl_ = bestControl;
    bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;

    switch (type_) {
        case InputActionType::Value: {
            bool actuated = bestLen > 0;
            if (actuated) {
                if (!inProgress) {
                    Fire(started, InputActionPhase::Started);
                    // A started handler may have disabled the action; going on to fire performed
                    // would put it back in an enabled phase while detached.
                    if (!Enabled()) return;
                    Fire(performed, InputActionPhase::Performed);
                } else if (best != previous || initial) {
                    Fire(performed, InputActionPhase::Performed);
                }
            } else if (inProgress) {
                Fire(canceled, InputActionPhase::Canceled);
                // A canceled handler may have disabled the action, and Waiting would make it count
                // as enabled again.
                if (Enabled()) phase_ = InputActionPhase::Waiting;
            }
            break;
        }
        case InputActionType::Button: {
            bool pressed = bestLen >= kPressPoint;
            if (pressed && !inProgress) {
                Fire(started, InputActionPhase::Started);
                if (!Enabled()) return;
                Fire(performed, InputActionPhase::Performed);
            } else if (!pressed && inProgress) {
                Fire(canceled, InputActionPhase::Canceled);
                if (Enabled()) phase_ = InputActionPhase::Waiting;
            }
            break;
        }
        case InputActionType::PassThrough:
            // Leaves the phase at Performed, so a later Disable sends canceled; started is never
            // sent for this type.
            if (best != previous) Fire(performed, InputActionPhase::Performed);
            break;
    }
}

InputAction& InputActionMap::AddAction(std::string name, InputActionType type,
                                       std::string expectedControlType) {
    actions_.push_back(
        std::make_unique<InputAction>(std::move(name), type, std::move(expectedControlType)));
    actions_.back()->map_ = this;
    return *actions_.back();
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
    for (auto& a : actions_)
        if (rt::EqualsIgnoreCase(a->Name(), name)) return a.get();
    return nullptr;
}

void InputActionMap::Enable() {
    for (auto& a : actions_) a->Enable();
}

void InputActionMap::Disable() {
    for (auto& a : actions_) a->Disable();
}

bool InputActionMap::Enabled() const {
    // One enabled action is enough for the map to count as enabled; an empty map answers false.
    for (auto& a : actions_)
        if (a->Enabled()) return true;
    return false;
}

InputActionMap& InputActionAsset::AddActionMap(std::string name) {
    maps_.push_back(std::make_unique<InputActionMap>(std::move(name)));
    return *maps_.back();
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
    for (auto& m : maps_)
        if (rt::EqualsIgnoreCase(m->Name(), name)) return m.get();
    return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view path) const {
    auto slash = path.find('/');
    // "UI/Submit" splits at the first slash, and an unknown map gives null without searching the
    // others. Without a slash, the first match in map order wins.
    if (slash != std::string_view::npos) {
        auto* map = FindActionMap(path.substr(0, slash));
        return map ? map->FindAction(path.substr(slash + 1)) : nullptr;
    }
    for (auto& m : maps_)
        if (auto* a = m->FindAction(path)) return a;
    return nullptr;
}

void InputActionAsset::Enable() {
    for (auto& m : maps_) m->Enable();
}

void InputActionAsset::Disable() {
    for (auto& m : maps_) m->Disable();
}

std::unique_ptr<InputActionAsset> InputActionAsset::CreateDefault() {
    auto asset = std::make_unique<InputActionAsset>();
    auto wasd =
        InputBinding::Vector2D("<Keyboard>/w", "<Keyboard>/s", "<Keyboard>/a", "<Keyboard>/d");
    auto arrows = InputBinding::Vector2D("<Keyboard>/upArrow", "<Keyboard>/downArrow",
                                         "<Keyboard>/leftArrow", "<Keyboard>/rightArrow");

    auto& player = asset->AddActionMap("Player");
    player.AddAction("Move", InputActionType::Value, "Vector2")
        .AddBinding("<Gamepad>/leftStick")
        .AddBinding(wasd)
        .AddBinding(arrows)
        .AddBinding("<XRController>/{Primary2DAxis}")
        .AddBinding("<Joystick>/stick");

    auto& ui = asset->AddActionMap("UI");
    ui.AddAction("Navigate", InputActionType::PassThrough, "Vector2")
        .AddBinding("<Gamepad>/leftStick")
        .AddBinding(wasd)
        .AddBinding(arrows);
    ui.AddAction("Submit", InputActionType::Button, "Button").AddBinding("<Keyboard>/enter");
    ui.AddAction("Cancel", InputActionType::Button, "Button").AddBinding("<Keyboard>/escape");
    ui.AddAction("Point", InputActionType::PassThrough, "Vector2").AddBinding("<Pointer>/position");
    ui.AddAction("Click", InputActionType::PassThrough, "Button").AddBinding("<Pointer>/press");
    return asset;
}

void RegisterInputTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<InputActionAsset>("Engine.InputSystem.InputActionAsset", "Engine.InputSystem")
        .Factory([] { return std::unique_ptr<rt::Reflected>(InputActionAsset::CreateDefault()); });
}

}  // namespace engine
