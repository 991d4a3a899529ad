#pragma once
// Base of the UI controls: the interactable switch (also off when a canvas
// group above says so), and the tint laid over the target graphic for the
// normal, pressed and disabled states.

#include "engine/core/Color.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class Graphic;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

class Selectable : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // none: the graphic on the same object
    ColorBlock colors;

    bool Interactable() const { return interactable; }
    void SetInteractable(bool v);
    // Interactable here and in every canvas group above.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed_; }
    Graphic* TargetGraphic() const;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

protected:
    void UpdateTint();

private:
    bool pressed_ = false;
};

}  // namespace engine
