/*
 * Flips a boolean on a left click and enables or disables a graphic to match.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
    // Setting the same state again raises nothing, which also ends loops between handlers that set
    // each other.
    if (on == isOn) return;
    isOn = on;
    UpdateGraphic();
    onValueChanged.Invoke(isOn);
}

// Refreshes the graphic even when the state is unchanged.
void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    UpdateGraphic();
}

void Toggle::OnPointerClick(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // isOn is a public field and may have changed without the graphic following.
    UpdateGraphic();
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
}

}  // namespace engine

namespace engine {

void RegisterToggle(rt::TypeRegistry& reg) {
    RegisterComponent<Toggle>("Engine.UI.Toggle", "Engine.UI")
        .Base<Selectable>()
        .Field("isOn", &Toggle::isOn)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetIsOn);
}

}  // namespace engine
