#pragma once
// For the UI demo scene: counts the clicks it is told about, shows the count
// in a text and steps a graphic through a list of colours.

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Object.h"

namespace engine {
class Graphic;
class Text;
}  // namespace engine

namespace demo {

class ClickCounter : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Graphic> target;
    std::string prefix = "Clicks: ";
    std::vector<engine::Color> colors;
    int32_t clicks = 0;

    // What the button's onClick calls (bound in the scene data).
    void OnClick();

    void Start() override;

private:
    void Show();
};

// "Engine.Demo.ClickCounter", with its OnClick method for event bindings.
void RegisterClickCounter();

}  // namespace demo
