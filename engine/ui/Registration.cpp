/*
 * Describes the UI enums, the colour set and the UI components to the shared type registry in a
 * single pass. Each entry ties a string name to a C++ type, and each field or method name to a
 * member pointer. Enums and ColorBlock come first, then the components, with a base registered
 * before the classes that name it in Base: Graphic before Image and Text, Selectable before
 * Button, Toggle, Slider and Scrollbar.
 */
#include "engine/ui/Registration.h"

#include "engine/core/Math.h"  // glm value types for the registry

#include "engine/core/Registration.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/OnScreenControl.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

void RegisterUiTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    // The numbers are written out and skip 1: ScreenSpaceOverlay is 0 and WorldSpace is 2. An
    // entry's place in the list is therefore no guide to its value.
    reg.Register<RenderMode>("Engine.RenderMode", "Engine")
        .Values({{"ScreenSpaceOverlay", 0}, {"WorldSpace", 2}});
    // The plus sign sets a nested name apart from its outer one. The C++ type is a plain ScaleMode
    // and the field that uses it is Canvas::uiScaleMode, so the string does not mirror the C++
    // layout.
    reg.Register<ScaleMode>("Engine.UI.CanvasScaler+ScaleMode", "Engine.UI")
        .Values({{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    reg.Register<Image::Type>("Engine.UI.Image+Type", "Engine.UI")
        .Values({{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    reg.Register<Image::FillMethod>("Engine.UI.Image+FillMethod", "Engine.UI")
        .Values({{"Horizontal", 0},
                 {"Vertical", 1},
                 {"Radial90", 2},
                 {"Radial180", 3},
                 {"Radial360", 4}});
    // Overflow is 1 in both wrap enums, but 0 is Wrap in this one and Truncate in the next, so the
    // two cannot share one table.
    reg.Register<HorizontalWrapMode>("Engine.HorizontalWrapMode", "Engine")
        .Values({{"Wrap", 0}, {"Overflow", 1}});
    reg.Register<VerticalWrapMode>("Engine.VerticalWrapMode", "Engine")
        .Values({{"Truncate", 0}, {"Overflow", 1}});
    // Registered under the Slider's name, yet Scrollbar::direction has this same C++ type, so a
    // change to these values reaches both controls.
    reg.Register<SliderDirection>("Engine.UI.Slider+Direction", "Engine.UI")
        .Values({{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    // These pairs repeat the enumerators of ScrollRect::MovementType by hand; a value changed or
    // added there has to be changed here too.
    reg.Register<ScrollRect::MovementType>("Engine.UI.ScrollRect+MovementType", "Engine.UI")
        .Values({{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}});
    // Uses plain Register because ColorBlock is a value held inside Selectable::colors, not a
    // component of its own.
    reg.Register<ColorBlock>("Engine.UI.ColorBlock", "Engine.UI")
        .Field("normalColor", &ColorBlock::normalColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor);

    // The one component here whose Base is Component rather than Behaviour or a class built on it.
    RegisterComponent<RectTransform>("Engine.RectTransform", "Engine")
        .Base<Component>()
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("pivot", &RectTransform::pivot);
    RegisterComponent<Canvas>("Engine.Canvas", "Engine")
        .Base<Behaviour>()
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("uiScaleMode", &Canvas::uiScaleMode)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    RegisterComponent<CanvasGroup>("Engine.CanvasGroup", "Engine")
        .Base<Behaviour>()
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    RegisterComponent<RectMask2D>("Engine.UI.RectMask2D", "Engine.UI").Base<Behaviour>();

    // color and raycastTarget are listed once, here; Image and Text name Graphic as their Base and
    // do not list them again.
    RegisterComponent<Graphic>("Engine.UI.Graphic", "Engine.UI")
        .Base<Behaviour>()
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget);
    RegisterComponent<Image>("Engine.UI.Image", "Engine.UI")
        .Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise);
    // The field name "font" stands for the member fontName, so the string and the member cannot be
    // assumed equal. SetText is exposed by name as a method beside the bare text field.
    RegisterComponent<Text>("Engine.UI.Text", "Engine.UI")
        .Base<Graphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::fontName)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Method("SetText", &Text::SetText);

    // interactable can be reached in two ways: the field is a pointer to the bare member, while
    // SetInteractable also drops a held press and refreshes the tint at once.
    RegisterComponent<Selectable>("Engine.UI.Selectable", "Engine.UI")
        .Base<Behaviour>()
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors)
        .Method("SetInteractable", &Selectable::SetInteractable);
    RegisterComponent<Button>("Engine.UI.Button", "Engine.UI")
        .Base<Selectable>()
        .Field("onClick", &Button::onClick)
        .Method("Press", &Button::Press);
    RegisterComponent<Toggle>("Engine.UI.Toggle", "Engine.UI")
        .Base<Selectable>()
        .Field("isOn", &Toggle::isOn)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetIsOn);
    RegisterComponent<Slider>("Engine.UI.Slider", "Engine.UI")
        .Base<Selectable>()
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("value", &Slider::value)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Method("SetValue", &Slider::SetValue);
    // "value" points at the bare member, so setting it that way skips the clamping, stepping and
    // notification done by SetValue. Scrollbar::OnEnable places the handle from whatever is stored
    // by then.
    RegisterComponent<Scrollbar>("Engine.UI.Scrollbar", "Engine.UI")
        .Base<Selectable>()
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Field("value", &Scrollbar::value)
        .Field("size", &Scrollbar::size)
        .Field("numberOfSteps", &Scrollbar::numberOfSteps)
        .Field("onValueChanged", &Scrollbar::onValueChanged)
        .Method("SetValue", &Scrollbar::SetValue);
    // The listed fields are settings, references and the event. Velocity, drag state and scrollbar
    // subscriptions stay out, being private state that ScrollRect builds up as it runs.
    RegisterComponent<ScrollRect>("Engine.UI.ScrollRect", "Engine.UI")
        .Base<Behaviour>()
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar)
        .Field("onValueChanged", &ScrollRect::onValueChanged);
    RegisterComponent<EventSystem>("Engine.EventSystems.EventSystem", "Engine.UI")
        .Base<Behaviour>()
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
    RegisterComponent<StandaloneInputModule>("Engine.EventSystems.StandaloneInputModule",
                                             "Engine.UI")
        .Base<Behaviour>();
    // The second argument differs from that of the UI controls: it is "Engine.InputSystem", in
    // line with the start of the type's name.
    RegisterComponent<OnScreenControl>("Engine.InputSystem.OnScreen.OnScreenControl",
                                       "Engine.InputSystem")
        .Base<Behaviour>();
}

}  // namespace engine
