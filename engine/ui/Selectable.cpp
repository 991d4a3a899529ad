#include "engine/ui/Selectable.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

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
    if (Graphic* g = TargetGraphic()) g->SetTintColor(Color::White());
}

void Selectable::LateUpdate() {
    UpdateTint();
}

void Selectable::OnPointerDown(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsInteractable()) return;
    pressed_ = true;
    UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData& ev) {
    if (ev.button != InputButton::Left) return;
    pressed_ = false;
    UpdateTint();
}

void Selectable::UpdateTint() {
    Graphic* g = TargetGraphic();
    if (!g) return;
    g->SetTintColor(!IsInteractable() ? colors.disabledColor
                    : pressed_        ? colors.pressedColor
                                      : colors.normalColor);
}

}  // namespace engine
