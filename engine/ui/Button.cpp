/*
 * Turns a left-button click into onClick; clicks and direct calls to Press pass the same active
 * and interactable check, so a disabled button raises nothing.
 */
#include "engine/ui/Button.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

void Button::Press() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& ev) {
    if (ev.button != InputButton::Left) return;
    Press();
}

}  // namespace engine

namespace engine {

void RegisterButton(rt::TypeRegistry& reg) {
    RegisterComponent<Button>("Engine.UI.Button", "Engine.UI")
        .Base<Selectable>()
        .Field("onClick", &Button::onClick)
        .Method("Press", &Button::Press);
}

}  // namespace engine
