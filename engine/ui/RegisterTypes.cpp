/*
 * Fills the shared type registry by handing it to one function per UI class, with Graphic ahead of
 * Image and Text, and Selectable ahead of Button.
 */
#include "engine/ui/RegisterTypes.h"

namespace engine {

void RegisterUiTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterRectTransform(reg);
    RegisterCanvas(reg);
    RegisterCanvasGroup(reg);
    RegisterGraphic(reg);
    RegisterImage(reg);
    RegisterText(reg);
    RegisterSelectable(reg);
    RegisterButton(reg);
    RegisterToggle(reg);
    RegisterSlider(reg);
    RegisterScrollbar(reg);
    RegisterScrollRect(reg);
    RegisterEventSystem(reg);
    RegisterOnScreenControl(reg);
}

}  // namespace engine
