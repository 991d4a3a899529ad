/*
 * Turns the frame's pointer changes into handler calls on UI objects. Update lays out the
 * canvases, then passes each change to ProcessPointer, which keeps one PointerEventData per
 * pointer id and runs Move, Press or Release on it. Move refreshes the hit under the pointer, and
 * Press and Release act on that stored hit, so it has to be up to date before they run. The
 * pressed and dragged objects chosen in Press last until Release clears them, unless a drag by
 * another object cancels the press first.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

namespace {
// The enabled ones of a world; the newest is current.
struct EnabledEventSystems {
    std::vector<EventSystem*> items;
};
constexpr float kDoubleClickSeconds = 0.3f;
}  // namespace

// A Behaviour must be enabled as well as active; other components only need an active object.
bool ExecuteEvents::Eligible(const Component& c) {
    if (c.IsDestroyed()) return false;
    if (auto* b = dynamic_cast<const Behaviour*>(&c)) return b->IsActiveAndEnabled();
    return c.GetObject().ActiveInHierarchy();
}

EventSystem::EventSystem() = default;

EventSystem::~EventSystem() = default;

EventSystem* EventSystem::Current() {
    World* w = World::Current();
    auto* list = w ? w->FindContext<EnabledEventSystems>() : nullptr;
    return list && !list->items.empty() ? list->items.back() : nullptr;
}

void EventSystem::OnEnable() {
    auto& l = GetObject().GetWorld().Context<EnabledEventSystems>().items;
    // Taking out an old entry first keeps the list free of duplicates and makes the newly enabled
    // system the current one.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    l.push_back(this);
}

void EventSystem::OnDisable() {
    auto& l = GetObject().GetWorld().Context<EnabledEventSystems>().items;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void EventSystem::Update() {
    // With several systems enabled, only the current one reads the input, so no event is sent
    // twice.
    if (Current() != this) return;
    // Hit-test what would be drawn: layout first.
    Canvas::ForceUpdateCanvases(GetObject().GetWorld());
    auto events = InputSystem::Current().PointerEvents();
    for (const auto& e : events) ProcessPointer(e);
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 p) const {
    std::vector<RaycastResult> hits;
    for (Canvas* canvas : Canvas::RootCanvases(GetObject().GetWorld())) {
        const Camera* cam = canvas->EventCamera();
        // Without a camera there is no way to map the point onto a world canvas. Skipping it also
        // means that a null camera in a hit marks screen space, which the sort below relies on.
        if (canvas->renderMode == RenderMode::WorldSpace && !cam) continue;
        ForEachGraphic(*canvas, [&](const GraphicVisit& v) {
            Graphic* g = v.graphic;
            if (!g->raycastTarget || !v.blocksRaycasts) return;
            // Every mask over the graphic must contain the point, since a part that is clipped
            // away cannot be hit.
            for (RectTransform* m : *v.masks)
                if (!RectTransformUtility::RectangleContainsScreenPoint(*m, p, cam)) return;
            if (!g->Raycast(p, cam)) return;
            RaycastResult r;
            r.gameObject = Ref<engine::Object>(&g->GetObject());
            r.graphic = g;
            r.canvas = canvas;
            r.eventCamera = cam;
            r.screenPosition = p;
            r.sortingOrder = canvas->sortingOrder;
            r.depth = v.depth;
            hits.push_back(r);
        });
    }
    // Screen-space canvases lie over world-space ones; then higher sorting
    // orders, then what is drawn later.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
        bool ao = a.eventCamera == nullptr, bo = b.eventCamera == nullptr;
        if (ao != bo) return ao;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (a.canvas != b.canvas) return false;
        return a.depth > b.depth;
    });
    return hits;
}

RaycastResult EventSystem::RaycastTop(glm::vec2 p) const {
    auto hits = RaycastAll(p);
    return hits.empty() ? RaycastResult{} : hits.front();
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

void EventSystem::ProcessPointer(const PointerInput& in) {
    // The first change from an unknown id creates its state. Map references stay valid while other
    // ids are inserted.
    PointerEventData& ev = pointers_[in.pointerId];
    ev.pointerId = in.pointerId;
    ev.button = InputButton::Left;
    bool primary = in.button == 0;
    switch (in.phase) {
        case PointerPhase::Move:
            Move(ev, in.position);
            break;
        case PointerPhase::Down:
            if (!primary) {
                Move(ev, in.position);
                break;
            }
            // A second down without an up between them first ends the old press, so its handlers
            // still get their pointer up and end drag. This comes before the move, so the old
            // press ends at its last known position.
            if (ev.pressed) Release(ev);
            Move(ev, in.position);
            Press(ev);
            break;
        case PointerPhase::Up:
            // An up with no press behind it, or from another button, only moves the pointer.
            if (!primary || !ev.pressed) {
                Move(ev, in.position);
                break;
            }
            // At an unchanged position the hit from the last move is reused.
            if (in.position != ev.position) Move(ev, in.position);
            Release(ev);
            // A lifted finger is gone; the mouse stays to hover.
            if (in.pointerId >= 0) pointers_.erase(in.pointerId);
            break;
    }
}

void EventSystem::Press(PointerEventData& ev) {
    ev.Reset();
    ev.eligibleForClick = true;
    ev.delta = glm::vec2(0);
    ev.dragging = false;
    // Reset before any handler runs, so OnInitializePotentialDrag can turn the threshold off for
    // this press.
    ev.useDragThreshold = true;
    ev.pressed = true;
    ev.pressPosition = ev.position;
    ev.pointerPressRaycast = ev.pointerCurrentRaycast;
    engine::Object* go = ev.pointerCurrentRaycast.GetObject();

    engine::Object* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        go, [&](IPointerDownHandler& h) { h.OnPointerDown(ev); });
    // An object that only handles clicks still has to be remembered as pressed, or Release could
    // not match it.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(go);

    float now = Time::RealtimeSinceStartup();
    // The time is measured from press to press: presses on one object at 1.0, 1.2 and 1.6 seconds
    // count 1, 2 and 1, as the last gap of 0.4 is too long.
    if (pressed && pressed == ev.lastPress.Get() && now - ev.clickTime < kDoubleClickSeconds)
        ++ev.clickCount;
    else
        ev.clickCount = 1;
    ev.clickTime = now;

    ev.pointerPress = Ref<engine::Object>(pressed);
    ev.rawPointerPress = Ref<engine::Object>(go);
    // The drag target is looked up separately from the pressed object, so a parent can take the
    // drag while its child takes the press.
    ev.pointerDrag = Ref<engine::Object>(ExecuteEvents::GetEventHandler<IDragHandler>(go));
    if (ev.pointerDrag)
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            ev.pointerDrag.Get(),
            [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(ev); });
}

void EventSystem::Move(PointerEventData& ev, glm::vec2 position) {
    // The delta must be taken before the position is overwritten; a zero delta later means no drag
    // call.
    ev.delta = position - ev.position;
    ev.position = position;
    ev.pointerCurrentRaycast = RaycastTop(position);
    ev.pointerEnter = ev.pointerCurrentRaycast.gameObject;
    if (!ev.pressed || !ev.IsPointerMoving() || !ev.pointerDrag) return;

    if (!ev.dragging) {
        float threshold = float(pixelDragThreshold);
        glm::vec2 d = ev.pressPosition - ev.position;
        // Squared lengths are compared. With a threshold of 10, a move of (6, 7) gives 85 and
        // waits, while (6, 8) gives 100 and starts the drag.
        if (ev.useDragThreshold && glm::dot(d, d) < threshold * threshold) return;
        ExecuteEvents::Execute<IBeginDragHandler>(ev.pointerDrag.Get(),
                                                  [&](IBeginDragHandler& h) { h.OnBeginDrag(ev); });
        // Set after the call, so handlers of OnBeginDrag still see dragging as false.
        ev.dragging = true;
    }
    if (!ev.pointerDrag) return;  // destroyed by a handler
    if (ev.pointerPress.Get() != ev.pointerDrag.Get()) {
        // The drag went to another object: the pressed one lets go, no click.
        ExecuteEvents::Execute<IPointerUpHandler>(ev.pointerPress.Get(),
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(ev); });
        // Once pointerPress is cleared here, later moves of the same drag find nothing to notify,
        // so the pointer up is sent once.
        ev.eligibleForClick = false;
        ev.pointerPress = nullptr;
        ev.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute<IDragHandler>(ev.pointerDrag.Get(),
                                         [&](IDragHandler& h) { h.OnDrag(ev); });
}

void EventSystem::Release(PointerEventData& ev) {
    ExecuteEvents::Execute<IPointerUpHandler>(ev.pointerPress.Get(),
                                              [&](IPointerUpHandler& h) { h.OnPointerUp(ev); });
    // The release point may be on a child: letting go over a label inside a button climbs to the
    // button, which matches the pressed object and gets the click.
    engine::Object* over = ev.pointerCurrentRaycast.GetObject();
    engine::Object* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    if (ev.pointerPress && ev.pointerPress.Get() == clickHandler && ev.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(
            ev.pointerPress.Get(), [&](IPointerClickHandler& h) { h.OnPointerClick(ev); });
    // A press that never passed the threshold has a drag target but no begin drag, so it gets no
    // end drag either.
    if (ev.pointerDrag && ev.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(ev.pointerDrag.Get(),
                                                [&](IEndDragHandler& h) { h.OnEndDrag(ev); });
    ev.eligibleForClick = false;
    // Saved before the press is cleared, for the next press to compare with. After a drag taken by
    // another object it is null, so the click count starts again at 1.
    ev.lastPress = ev.pointerPress;
    ev.pointerPress = nullptr;
    ev.rawPointerPress = nullptr;
    ev.pointerDrag = nullptr;
    ev.dragging = false;
    ev.pressed = false;
}

}  // namespace engine

namespace engine {

void RegisterEventSystem(rt::TypeRegistry& reg) {
    RegisterComponent<EventSystem>("Engine.EventSystems.EventSystem", "Engine.UI")
        .Base<Behaviour>()
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
    RegisterComponent<StandaloneInputModule>("Engine.EventSystems.StandaloneInputModule",
                                             "Engine.UI")
        .Base<Behaviour>();
}

}  // namespace engine
