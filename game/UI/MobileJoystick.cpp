/*
 * Turns touches on the stick's area into a 2D value for its input control. Start gathers the
 * images to fade and fits the touch area to its part of the canvas, so it has to run before
 * pointer events. A press records its starting point in the ring's local space, drags are measured
 * from there, and a release recentres the knob and sends zero. Fades run beside this as a routine
 * that writes only alpha.
 */
#include "game/UI/MobileJoystick.h"

#include <glm/geometric.hpp>

#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "game/RegisterTypes.h"

using engine::PointerEventData;

void MobileJoystick::Start() {
    _base = GetComponent<engine::RectTransform>();
    // The area catches touches but stays invisible.
    if (auto* own = GetComponent<engine::Image>()) own->SetColor(engine::Color(0, 0, 0, 0));
    if (knob) _knobStartPos = glm::vec3(knob->AnchoredPosition(), 0);
    // Filled before SetAlpha below, which reaches only the images in this list. A missing ring or
    // knob, or one without an Image, is left out.
    _images.clear();
    for (engine::RectTransform* r : {background.Get(), knob.Get()})
        if (auto* img = r ? r->GetComponent<engine::Image>() : nullptr) _images.emplace_back(img);
    SetAlpha(settings.noInput);
    ResizeSafeArea();
}

void MobileJoystick::ResizeSafeArea() {
    engine::Canvas* canvas = _parentCanvas.Get();
    if (!canvas || !_base) return;
    // The canvas may not have been fitted to the screen yet on the first frame.
    if (engine::Canvas* root = canvas->RootCanvas()) root->UpdateLayout();
    engine::RectTransform* canvasRect = canvas->GetRectTransform();
    if (!canvasRect) return;
    glm::vec2 size = canvasRect->Size();
    float w = size.x, h = size.y;
    // With pivot and anchors at (0, 0), the anchored position is the area's lower-left corner and
    // the size delta its full size. On a 1920 x 1080 canvas BottomRight gives a 960 x 540 area
    // starting at (960, 0).
    _base->SetPivot({0, 0});
    _base->SetAnchorMin({0, 0});
    _base->SetAnchorMax({0, 0});
    auto place = [&](glm::vec2 at, glm::vec2 sz) {
        _base->SetAnchoredPosition(at);
        _base->SetSizeDelta(sz);
    };
    switch (_safeArea) {
        case SafeArea::FullScreen:
            place({0, 0}, {w, h});
            break;
        case SafeArea::Half_Left:
            place({0, 0}, {w / 2, h});
            break;
        case SafeArea::Half_Right:
            place({w / 2, 0}, {w / 2, h});
            break;
        case SafeArea::BottomRight:
            place({w / 2, 0}, {w / 2, h / 2});
            break;
        case SafeArea::BottomLeft:
            place({0, 0}, {w / 2, h / 2});
            break;
        case SafeArea::TopLeft:
            place({0, h / 2}, {w / 2, h / 2});
            break;
        case SafeArea::TopRight:
            place({w / 2, h / 2}, {w / 2, h / 2});
            break;
        case SafeArea::Free:
            break;
    }
}

// The local point is relative to the pivot of _base. Adding pivot * size measures it from the
// lower-left corner, and subtracting anchor * size measures it from the ring's anchor. With an 800
// x 600 area, pivot (0, 0), ring anchor (0.5, 0.5) and l = (300, 200), the result is (-100, -100).
// A failed conversion gives (0, 0).
glm::vec2 MobileJoystick::ScreenPointToAnchoredPosition(glm::vec2 screenPoint) const {
    glm::vec2 l;
    if (!_base || !background ||
        !engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*_base, screenPoint,
                                                                          nullptr, l))
        return {0, 0};
    glm::vec2 pivot = _base->Pivot(), size = _base->Size(), anchor = background->AnchorMax();
    return {pivot.x * size.x + l.x - anchor.x * size.x, pivot.y * size.y + l.y - anchor.y * size.y};
}

void MobileJoystick::OnPointerDown(PointerEventData& eventData) {
    StartFade(settings.input);
    if (!background) return;
    // The ring moves to the press before the local point is taken, because that point is relative
    // to the ring's new place.
    if (type != JoystickType::Fixed)
        background->SetAnchoredPosition(ScreenPointToAnchoredPosition(eventData.position));
    glm::vec2 l{0, 0};
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *background, eventData.position, eventData.PressEventCamera(), l);
    _pointerDownPos = l;
}

void MobileJoystick::OnDrag(PointerEventData& eventData) {
    if (!background || !knob) return;
    glm::vec2 l{0, 0};
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *background, eventData.position, eventData.PressEventCamera(), l);
    const float range = settings.handleRange;
    glm::vec2 d = l - _pointerDownPos;
    // Shortens the offset to handleRange but keeps its direction: with a range of 50, (60, 80) has
    // length 100 and becomes (30, 40), sent below as (0.6, 0.8).
    if (glm::dot(d, d) > range * range) d = d / glm::length(d) * range;

    if (type == JoystickType::Draggable) {
        glm::vec2 s = background->Size();
        glm::vec2 c = engine::RectTransformUtility::WorldToScreenPoint(
            nullptr, background->GetTransform().Position());
        engine::Canvas* canvas = _parentCanvas.Get();
        float k = canvas ? canvas->ScaleFactor() : 1.0f;
        // The touch's distance from the ring in half ring sizes; k turns canvas units into pixels.
        // For a 200-unit ring at scale 2, a touch 300 pixels to the right gives 1.5. With a
        // threshold of 1, the excess of 0.5 moves the ring 50 units, or 100 pixels, which leaves
        // the touch 1 half size away.
        glm::vec2 v{(eventData.position.x - c.x) / (s.x * 0.5f * k),
                    (eventData.position.y - c.y) / (s.y * 0.5f * k)};
        float m = glm::length(v);
        if (m > settings.moveThreshold) {
            glm::vec2 dir = m > 1e-5f ? v / m : glm::vec2(0);
            float over = m - settings.moveThreshold;
            background->SetAnchoredPosition(
                background->AnchoredPosition() +
                glm::vec2(s.x * 0.5f * dir.x * over, s.y * 0.5f * dir.y * over));
        }
    }

    knob->SetAnchoredPosition(glm::vec2(_knobStartPos) + d);
    // A zero range cannot scale a value; the stick then sends nothing.
    if (range <= 0) return;
    glm::vec2 value = d / range;
    if (glm::length(value) > settings.deadZone) SendValueToControl(value);
}

void MobileJoystick::OnPointerUp(PointerEventData&) {
    StartFade(settings.noInput);
    if (knob) knob->SetAnchoredPosition(glm::vec2(_knobStartPos));
    SendValueToControl({0, 0});
}

// Stops a running fade first, since two routines would both write the alpha, and starts from the
// alpha the first image has now, so an interrupted fade goes on without a jump.
void MobileJoystick::StartFade(float end) {
    if (fade_.IsRunning()) StopRoutine(fade_);
    float start = settings.noInput;
    if (!_images.empty())
        if (engine::Image* first = _images.front().Get()) start = first->Color().a;
    fade_ = StartRoutine(Fade(start, end, settings.transitionDuration));
}

engine::Routine MobileJoystick::Fade(float start, float end, float duration) {
    float elapsed = 0;
    while (elapsed < duration) {
        co_await engine::NextFrame{};
        elapsed += engine::Time::DeltaTime();
        // The clamp makes the last step land exactly on end even when elapsed overshoots. From 0.4
        // to 1 over 0.5 seconds, 0.25 elapsed gives 0.7.
        float t = glm::clamp(elapsed / duration, 0.0f, 1.0f);
        SetAlpha(start + t * (end - start));
    }
}

void MobileJoystick::SetAlpha(float alpha) {
    for (auto& ref : _images)
        if (engine::Image* img = ref.Get())
            img->SetColor(ColorExtensions::WithAlpha(img->Color(), alpha));
}

void RegisterMobileJoystick(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using J = MobileJoystick;
    // The numbers here and for SafeArea repeat the enum values in the header, so both places must
    // change together.
    reg.Register<J::JoystickType>("MobileJoystick+JoystickType", kModule)
        .Values({{"Fixed", 0}, {"Floating", 1}, {"Draggable", 2}});
    reg.Register<J::SafeArea>("MobileJoystick+SafeArea", kModule)
        .Values({{"FullScreen", 0},
                 {"Half_Left", 1},
                 {"Half_Right", 2},
                 {"BottomRight", 3},
                 {"BottomLeft", 4},
                 {"TopLeft", 5},
                 {"TopRight", 6},
                 {"Free", 7}});
    reg.Register<J::Settings>("MobileJoystick+Settings", kModule)
        .Field("handleRange", &J::Settings::handleRange)
        .Field("deadZone", &J::Settings::deadZone)
        .Field("moveThreshold", &J::Settings::moveThreshold)
        .Field("noInput", &J::Settings::noInput)
        .Field("input", &J::Settings::input)
        .Field("transitionDuration", &J::Settings::transitionDuration);
    engine::RegisterComponent<J>("MobileJoystick", kModule)
        .Base<engine::OnScreenControl>()
        .Field("m_ControlPath", &J::m_ControlPath)
        .Field("_parentCanvas", &J::_parentCanvas)
        .Field("type", &J::type)
        .Field("background", &J::background)
        .Field("knob", &J::knob)
        .Field("_safeArea", &J::_safeArea)
        .Field("settings", &J::settings)
        .Method("ResizeSafeArea", &J::ResizeSafeArea);
}
