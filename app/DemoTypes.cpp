/*
 * Moves, swings and spawns objects from the time each frame took, and registers these behaviours
 * with their editable fields under the names given here.
 */
#include "DemoTypes.h"

#include "ClickCounter.h"

#include <cmath>

#include "engine/assets/Instantiate.h"
#include "engine/core/Engine.h"

namespace demo {

void Rotator::Update() {
    GetTransform().Rotate(degreesPerSecond * engine::Time::DeltaTime());
}

void Oscillator::Start() {
    origin_ = GetTransform().LocalPosition();
}

void Oscillator::Update() {
    // A period of zero or less leaves the object still and keeps the division below valid.
    if (period <= 0) return;
    // The phase is the share of a swing done, wrapped to stay below 1. With a period of 2, half a
    // second gives 0.25, where the sine is 1 and the offset one full amplitude.
    phase_ = std::fmod(phase_ + engine::Time::DeltaTime() / period, 1.0f);
    float s = std::sin(phase_ * 2 * engine::Mathf::PI);
    GetTransform().SetLocalPosition(origin_ + amplitude * s);
}

void Spawner::Update() {
    if (!prefab) return;
    wait_ -= engine::Time::DeltaTime();
    if (wait_ > 0) return;
    // Reset before the limit check, so a full spawner looks again an interval later, not every
    // frame. Copies are parented here, which makes the child count the limit's measure.
    wait_ = interval;
    if (int32_t(GetTransform().ChildCount()) >= maxAlive) return;
    glm::vec2 spot = engine::Random::InsideUnitCircle() * radius;
    engine::Object& copy = engine::Instantiate(*prefab, &GetTransform());
    copy.GetTransform().SetLocalPosition({spot.x, spot.y, 0});
    engine::Destroy(copy, lifetime);
}

void RegisterDemoTypes() {
    engine::RegisterComponent<Rotator>("Demo.Rotator", "Demo")
        .Base<engine::Behaviour>()
        .Field("degreesPerSecond", &Rotator::degreesPerSecond);
    engine::RegisterComponent<Oscillator>("Demo.Oscillator", "Demo")
        .Base<engine::Behaviour>()
        .Field("amplitude", &Oscillator::amplitude)
        .Field("period", &Oscillator::period);
    engine::RegisterComponent<Spawner>("Demo.Spawner", "Demo")
        .Base<engine::Behaviour>()
        .Field("prefab", &Spawner::prefab)
        .Field("interval", &Spawner::interval)
        .Field("radius", &Spawner::radius)
        .Field("lifetime", &Spawner::lifetime)
        .Field("maxAlive", &Spawner::maxAlive);
    RegisterClickCounter();
}

}  // namespace demo
