/*
 * Keeps a running click count and redraws the text and the colour from it, at start and after each
 * click.
 */
#include "ClickCounter.h"

#include "engine/core/RegisterTypes.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace demo {

void ClickCounter::OnClick() {
    ++clicks;
    Show();
}

void ClickCounter::Start() {
    Show();
}

void ClickCounter::Show() {
    if (engine::Text* t = label.Get()) t->SetText(prefix + std::to_string(clicks));
    // The count wraps round the list: with three colours, count 4 gives 4 % 3 = 1, the second one.
    // The empty check keeps the modulo from dividing by zero.
    if (engine::Graphic* g = target.Get(); g && !colors.empty())
        g->SetColor(colors[size_t(clicks) % colors.size()]);
}

void RegisterClickCounter() {
    engine::RegisterComponent<ClickCounter>("Engine.Demo.ClickCounter", "Engine.Demo")
        .Base<engine::Behaviour>()
        .Field("label", &ClickCounter::label)
        .Field("target", &ClickCounter::target)
        .Field("prefix", &ClickCounter::prefix)
        .Field("colors", &ClickCounter::colors)
        .Field("clicks", &ClickCounter::clicks)
        .Method("OnClick", &ClickCounter::OnClick);
}

}  // namespace demo
