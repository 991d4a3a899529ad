/*
 * Declares the stick as an OnScreenControl that takes pointer events itself. The public fields are
 * its setup, registered by name in the source file, while the private ones are working state that
 * Start fills and the pointer handlers share. The references to ring, knob and canvas may be
 * empty, and the methods check them before use.
 */
#pragma once
// The on-screen stick: presses and drags on its touch area move a knob
// inside a ring and write the knob's offset (each axis -1..1) to an input
// control, which "Player/Move" reads like a gamepad stick.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/OnScreenControl.h"
#include "engine/ui/RectTransform.h"

// Takes the colour by value, so the caller's own colour keeps its alpha.
struct ColorExtensions {
    static engine::Color WithAlpha(engine::Color c, float alpha) {
        c.a = alpha;
        return c;
    }
};

class MobileJoystick : public engine::OnScreenControl,
                       public engine::IPointerDownHandler,
                       public engine::IDragHandler,
                       public engine::IPointerUpHandler {
public:
    enum class JoystickType { Fixed = 0, Floating = 1, Draggable = 2 };
    enum class SafeArea {
        FullScreen = 0,
        Half_Left = 1,
        Half_Right = 2,
        BottomRight = 3,
        BottomLeft = 4,
        TopLeft = 5,
        TopRight = 6,
        Free = 7
    };
    struct Settings {
        // How far the knob travels from its start, in the ring's local units; offsets are also
        // divided by it.
        float handleRange = 50;
        // Compared with the offset after the division by handleRange: 0.05 of a range of 50 is 2.5
        // units.
        float deadZone = 0.05f;
        // In half ring sizes from the ring's position; used by Draggable only.
        float moveThreshold = 1;
        // Image alpha at rest; input below is the alpha while pressed.
        float noInput = 1;
        float input = 1;
        float transitionDuration = 0;
    };

    void Start() override;
    void ResizeSafeArea();

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;

    std::string m_ControlPath;
    engine::Ref<engine::Canvas> _parentCanvas;
    JoystickType type = JoystickType::Fixed;
    engine::Ref<engine::RectTransform> background;
    engine::Ref<engine::RectTransform> knob;
    SafeArea _safeArea = SafeArea::FullScreen;
    Settings settings;

protected:
    std::string ControlPathInternal() const override { return m_ControlPath; }
    void SetControlPathInternal(std::string path) override { m_ControlPath = std::move(path); }

private:
    glm::vec2 ScreenPointToAnchoredPosition(glm::vec2 screenPoint) const;
    void StartFade(float end);
    engine::Routine Fade(float start, float end, float duration);
    void SetAlpha(float alpha);

    // This object's own rectangle, null until Start.
    engine::RectTransform* _base = nullptr;
    glm::vec3 _knobStartPos{0, 0, 0};
    // In the ring's local space, not in screen pixels.
    glm::vec2 _pointerDownPos{0, 0};
    std::vector<engine::Ref<engine::Image>> _images;
    engine::RoutineHandle fade_;
};
