#pragma once

#include "engine/assets/PersistentEvent.h"
#include "engine/ui/Selectable.h"

namespace engine {

// An on/off control: a click flips it; its graphic (the check mark) shows
// while it is on.
class Toggle : public Selectable, public IPointerClickHandler {
public:
    bool isOn = true;
    Ref<Graphic> graphic;
    PersistentEvent<bool> onValueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool on);  // raises onValueChanged on a change
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnEnable() override;

private:
    void UpdateGraphic();
};

}  // namespace engine
