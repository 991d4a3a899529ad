#pragma once

#include "engine/assets/PersistentEvent.h"
#include "engine/ui/Selectable.h"

namespace engine {

// Raises onClick when clicked (pressed and released over it) while active
// and interactable.
class Button : public Selectable, public IPointerClickHandler {
public:
    PersistentEvent<> onClick;

    // What a click does; also for code and keyboard submit.
    void Press();
    void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace engine
