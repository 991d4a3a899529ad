/*
 * Tracks whether a control is usable and pressed, and shows it as a tint on its graphic. Pointer
 * events and SetInteractable change the state, and UpdateTint works the colour out afresh from it
 * each time.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

void Selectable::SetInteractable(bool v) {
    interactable = v;
    if (!v) pressed_ = false;
    UpdateTint();
}

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::InteractableAt(GetObject());
}

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    UpdateTint();
}

void Selectable::OnDisable() {
    pressed_ = false;
    // Leaves the graphic with a neutral tint instead of stuck in the pressed or disabled colour.
    if (Graphic* g = TargetGraphic()) g->SetTintColor(Color::White());
}

void Selectable::LateUpdate() {
    // Repeated here because a CanvasGroup or the bare interactable field can change without a call
    // to this class.
    UpdateTint();
}

void Selectable::OnPointerDown(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsInteractable()) return;
    pressed_ = true;
    UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData& ev) {
    // There is no IsInteractable test, unlike in OnPointerDown: a control disabled during a press
    // must still let go of it.
    if (ev.button != InputButton::Left) return;
    pressed_ = false;
    UpdateTint();
}

void Selectable::UpdateTint() {
    Graphic* g = TargetGraphic();
    if (!g) return;
    // Disabled wins over pressed, so a held control shows disabledColor once a group turns it off.
    g->SetTintColor(!IsInteractable() ? colors.disabledColor
                    : pressed_        ? colors.pressedColor
                                      : colors.normalColor);
}

}  // namespace engine

namespace engine {

void RegisterSelectable(rt::TypeRegistry& reg) {
    reg.Register<ColorBlock>("Engine.UI.ColorBlock", "Engine.UI")
        .Field("normalColor", &ColorBlock::normalColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor);
    RegisterComponent<Selectable>("Engine.UI.Selectable", "Engine.UI")
        .Base<Behaviour>()
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors)
        .Method("SetInteractable", &Selectable::SetInteractable);
}

}  // namespace engine
