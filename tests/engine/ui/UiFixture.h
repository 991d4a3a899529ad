/*
 * Shared base for UI tests: it builds the world, canvas and event system afresh for each test and
 * turns short calls into input. A pointer helper queues an event and steps one frame, the event
 * system dispatches it, and recorders append what their objects received to one common log. Since
 * all attached recorders can share that log, a test can compare the order of events across objects
 * as well as within one.
 */
#pragma once
// A headless world with input, layout and an event system, and a screen of
// 540 x 960 pixels; pointers are driven through the input system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

using namespace engine;

// Records the pointer events its object receives.
class Recorder : public Behaviour,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // Not owned; the vector must outlive any event sent here. While it is null, events are still
    // handled but nothing is written.
    std::vector<std::string>* log = nullptr;
    bool handlesDrag = true;
    void Note(const char* what) {
        // Entries read as object name, colon, event, for example "Box:down", so tests tell objects
        // apart by name.
        if (log) log->push_back(GetObject().Name() + ":" + what);
    }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnInitializePotentialDrag(PointerEventData&) override { Note("potential"); }
    void OnBeginDrag(PointerEventData&) override { Note("begin"); }
    void OnDrag(PointerEventData&) override { Note("drag"); }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
};

// Handles presses and clicks only: a drag passes to a parent.
class ClickRecorder : public Behaviour,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler {
public:
    // Record() attaches the other recorder type, so a test that adds this one has to point it at
    // the log itself.
    std::vector<std::string>* log = nullptr;
    void Note(const char* what) {
        if (log) log->push_back(GetObject().Name() + ":" + what);
    }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Screen is global, so a size or safe area left by an earlier test is cleared before the
        // canvas is built.
        Screen::Reset();
        InputSystem::SetCurrent(&input);
        presentation = std::make_unique<Presentation>(hw.GetWorld());
        auto& es = hw.GetWorld().CreateObject("EventSystem");
        events = es.AddComponent<EventSystem>();
        auto& c = CreateUiObject("Canvas");
        canvas = c.AddComponent<Canvas>();
    }
    void TearDown() override {
        // The presentation was built on hw's world, so it goes while that world still exists. The
        // current input system is then unset, because it points at a member of this fixture.
        presentation.reset();
        InputSystem::SetCurrent(nullptr);
        Screen::Reset();
    }

    // An element with an image, placed by its lower-left corner in canvas units.
    engine::Object& Box(const std::string& name, glm::vec2 at, glm::vec2 size,
                        Transform* parent = nullptr) {
        // Without a parent the element goes straight under the canvas.
        auto& o = CreateUiObject(name, parent ? parent : &canvas->GetTransform());
        auto* rt = o.GetComponent<RectTransform>();
        // With both anchors and the pivot at zero, the anchored position is the distance between
        // the lower-left corners of parent and element, and sizeDelta is the full size.
        rt->anchorMin = rt->anchorMax = glm::vec2(0);
        rt->pivot = glm::vec2(0);
        rt->sizeDelta = size;
        rt->SetAnchoredPosition(at);
        o.AddComponent<Image>();
        return o;
    }
    Recorder* Record(engine::Object& o) {
        auto* r = o.AddComponent<Recorder>();
        r->log = &log;
        return r;
    }

    void Pointer(PointerPhase phase, glm::vec2 at, int id = -1) {
        // One event per frame: the step handles it before the next can be queued, so a Down and an
        // Up never share a frame here.
        input.QueuePointer(id, phase, at);
        hw.Step();
    }
    void Click(glm::vec2 at, int id = -1) {
        Pointer(PointerPhase::Down, at, id);
        Pointer(PointerPhase::Up, at, id);
    }
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 4, int id = -1) {
        Pointer(PointerPhase::Down, from, id);
        // Moves are evenly spaced and end exactly on `to`. From (100, 100) to (180, 100) in 4
        // steps they fall at x = 120, 140, 160 and 180, so with the press and release a default
        // drag takes six frames. With zero steps there is no move at all.
        for (int i = 1; i <= steps; ++i)
            Pointer(PointerPhase::Move, from + (to - from) * (float(i) / float(steps)), id);
        Pointer(PointerPhase::Up, to, id);
    }

    // Declared first, so it is destroyed after the input system and presentation below.
    HeadlessWorld hw;
    InputSystem input;
    std::unique_ptr<Presentation> presentation;
    EventSystem* events = nullptr;
    Canvas* canvas = nullptr;
    std::vector<std::string> log;
};

}  // namespace uitest
