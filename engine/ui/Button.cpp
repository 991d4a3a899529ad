#include "engine/ui/Button.h"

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
