#pragma once
// Pointer events for the UI. Each frame the event system takes the pointer
// changes the input system collected (mouse and fingers alike), hit-tests the
// canvases for the top-most raycast target, and sends the handlers:
//   press:   pointer down (to the first handler up from the hit; if none, the
//            click handler becomes the pressed object), potential drag
//   move:    begin drag once the pointer has moved the drag threshold, then
//            drag; a drag taken by another object than the pressed one sends
//            that one pointer up and cancels its click
//   release: pointer up, click (when released over the pressed object's
//            click handler), end drag
// Handlers are the components of the target object that implement the
// interface; an object without one passes the event to its parent.

#include <glm/vec2.hpp>
#include <map>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/input/InputSystem.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class World;

struct RaycastResult {
    Ref<Object> gameObject;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;  // the root canvas hit
    const Camera* eventCamera = nullptr;
    glm::vec2 screenPosition{0, 0};
    int sortingOrder = 0;
    int depth = 0;

    bool IsValid() const { return bool(gameObject); }
    engine::Object* GetObject() const { return gameObject.Get(); }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData {
public:
    int pointerId = -1;
    InputButton button = InputButton::Left;
    glm::vec2 position{0, 0};
    glm::vec2 delta{0, 0};
    glm::vec2 pressPosition{0, 0};
    Ref<Object> pointerEnter;     // the object under the pointer
    Ref<Object> pointerPress;     // the object that took the press
    Ref<Object> rawPointerPress;  // the object hit at the press
    Ref<Object> pointerDrag;      // the object that takes the drag
    Ref<Object> lastPress;        // the object pressed before (for click counts)
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    bool pressed = false;
    int clickCount = 0;
    float clickTime = 0;

    const Camera* PressEventCamera() const { return pointerPressRaycast.eventCamera; }
    bool IsPointerMoving() const { return delta != glm::vec2(0); }
    bool Used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }

private:
    bool used_ = false;
};

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

struct ExecuteEvents {
    // Calls fn on every active, enabled component of the object that
    // implements H; true when there was one.
    template <class H, class F>
    static bool Execute(engine::Object* target, F&& fn) {
        if (!target || target->IsDestroyed()) return false;
        bool any = false;
        auto components = target->Components();
        for (Component* c : components) {
            if (target->IsDestroyed()) break;  // a handler destroyed the object
            auto* h = dynamic_cast<H*>(c);
            if (!h || !Eligible(*c)) continue;
            any = true;
            Guarded(target, [&] { fn(*h); });
        }
        return any;
    }
    // The object itself or the nearest parent that has a handler H.
    template <class H>
    static engine::Object* GetEventHandler(engine::Object* start) {
        for (engine::Object* o = start; o; o = o->ParentObject())
            if (CanHandle<H>(*o)) return o;
        return nullptr;
    }
    template <class H>
    static bool CanHandle(const engine::Object& o) {
        for (Component* c : o.Components())
            if (dynamic_cast<H*>(c) && Eligible(*c)) return true;
        return false;
    }
    // Execute on the first object up from start that handles H; returns it.
    template <class H, class F>
    static engine::Object* ExecuteHierarchy(engine::Object* start, F&& fn) {
        engine::Object* target = GetEventHandler<H>(start);
        if (target) Execute<H>(target, std::forward<F>(fn));
        return target;
    }

private:
    static bool Eligible(const Component& c);
};

// The standard pointer-and-keyboard input module that sits beside an event
// system. The event system reads the input system itself, so this only
// marks the object the way platform code expects to build one.
class StandaloneInputModule : public Behaviour {};

class EventSystem : public Behaviour {
public:
    int pixelDragThreshold = 10;

    EventSystem();
    ~EventSystem() override;

    // The event system in charge: the last one enabled that is still so.
    static EventSystem* Current();

    // Every raycast target under the point, top-most first.
    std::vector<RaycastResult> RaycastAll(glm::vec2 screenPosition) const;
    // The pointer's state (for tests and tools); null when unknown.
    const PointerEventData* PointerData(int pointerId) const;

    // Handles one pointer change at once (the input system's frame list is
    // fed through here).
    // Only the left button (or a finger) presses; other buttons only move.
    void ProcessPointer(const PointerInput& input);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Press(PointerEventData& ev);
    void Move(PointerEventData& ev, glm::vec2 position);
    void Release(PointerEventData& ev);
    RaycastResult RaycastTop(glm::vec2 screenPosition) const;

    std::map<int, PointerEventData> pointers_;
};

}  // namespace engine
