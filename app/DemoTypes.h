#pragma once
// Small generic behaviours for the shipped demo scene.

#include <glm/glm.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"

namespace demo {

// Turns its object at a steady rate.
class Rotator : public engine::Behaviour {
public:
    glm::vec3 degreesPerSecond{0, 0, 90};
    void Update() override;
};

// Swings its object back and forth around where it started.
class Oscillator : public engine::Behaviour {
public:
    glm::vec3 amplitude{1, 0, 0};
    float period = 2;

    void Start() override;
    void Update() override;

private:
    glm::vec3 origin_{0};
    float phase_ = 0;
};

// Makes copies of a template at random spots, now and then, up to a limit;
// each copy is destroyed after `lifetime` seconds.
class Spawner : public engine::Behaviour {
public:
    engine::Template* prefab = nullptr;
    float interval = 1;
    float radius = 3;
    float lifetime = 2.5f;
    int32_t maxAlive = 5;

    void Update() override;

private:
    float wait_ = 0;
};

// The demo scenes' behaviours, the UI demo's click counter among them.
void RegisterDemoTypes();

}  // namespace demo
