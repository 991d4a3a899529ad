#pragma once
// A navigation agent's movement limits. Steering toward a destination
// belongs here too once something needs it.

#include "engine/core/Object.h"

namespace engine {

class NavMeshAgent : public Behaviour {
public:
    // Units per second.
    float Speed() const { return speed; }
    void SetSpeed(float v) { speed = v; }
    // Degrees per second.
    float AngularSpeed() const { return angularSpeed; }
    void SetAngularSpeed(float v) { angularSpeed = v; }

    float speed = 3.5f;
    float angularSpeed = 120.0f;
};

// "Engine.NavMeshAgent", module "Engine". Call after RegisterEngineTypes.
void RegisterNavigationTypes();

}  // namespace engine
