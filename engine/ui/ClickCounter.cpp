/*
 * Counts clicks and shows the count as text and as a colour. Start and OnClick both go through
 * Show, so the display matches the stored count from the first frame.
 */
#include "engine/ui/ClickCounter.h"

#include "engine/core/Registration.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine {

void ClickCounter::OnClick() {
    ++clicks;
    Show();
}

void ClickCounter::Start() {
    Show();
}

void ClickCounter::Show() {
    if (Text* t = label.Get()) t->SetText(prefix + std::to_string(clicks));
    // Colours repeat: with three of them, click 4 picks index 1. The empty check also keeps the
    // modulo from dividing by zero.
    if (Graphic* g = target.Get(); g && !colors.empty())
        g->SetColor(colors[size_t(clicks) % colors.size()]);
}

void RegisterUiDemoTypes() {
    RegisterComponent<ClickCounter>("Engine.Demo.ClickCounter", "Engine.Demo")
        .Base<Behaviour>()
        .Field("label", &ClickCounter::label)
        .Field("target", &ClickCounter::target)
        .Field("prefix", &ClickCounter::prefix)
        .Field("colors", &ClickCounter::colors)
        .Field("clicks", &ClickCounter::clicks)
        .Method("OnClick", &ClickCounter::OnClick);
}

}  // namespace engine
