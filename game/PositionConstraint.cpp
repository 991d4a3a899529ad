/*
 * Averages source positions by weight, skipping sources that are gone or have no positive weight.
 */
#include "game/PositionConstraint.h"
#include "game/RegisterTypes.h"

void PositionConstraint::LateUpdate() {
    if (!constraintActive) return;
    glm::vec3 sum(0.0f);
    float total = 0.0f;
    for (const auto& s : sources)
        if (engine::Transform* t = s.sourceTransform.Get(); t && s.weight > 0.0f) {
            sum += t->Position() * s.weight;
            total += s.weight;
        }
    // Without a usable source the object stays put. Weight 1 at x 0 and weight 3 at x 10 give 30 /
    // 4 = 7.5.
    if (total > 0.0f) GetTransform().SetPosition(sum / total);
}

void RegisterPositionConstraint(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<PositionConstraint>("Engine.Animations.PositionConstraint", kModule)
        .Base<engine::Behaviour>()
        .Field("constraintActive", &PositionConstraint::constraintActive);
}
