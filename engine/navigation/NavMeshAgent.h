#pragma once
// A navigation agent on the game plane: it steers its object straight toward
// its destination at its speed, turning at its angular speed when asked to.
// There is no mesh: nothing blocks the straight line. Moves happen in the
// per-frame step; a stopped agent keeps its destination but stands still.

#include <glm/glm.hpp>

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

    glm::vec3 Destination() const { return destination_; }
    // False (and nothing changes) for a position that is not finite.
    bool SetDestination(glm::vec3 target);
    bool HasPath() const { return hasPath_; }
    void ResetPath() { hasPath_ = false; }
    bool IsStopped() const { return isStopped; }
    void SetIsStopped(bool v) { isStopped = v; }
    // Turn the object to face the way it moves (its up axis on the plane).
    bool UpdateRotation() const { return updateRotation; }
    void SetUpdateRotation(bool v) { updateRotation = v; }
    // Kept for callers: on the plane the up axis is never re-aligned.
    bool UpdateUpAxis() const { return updateUpAxis; }
    void SetUpdateUpAxis(bool v) { updateUpAxis = v; }
    // Moves the object there at once; the path is dropped.
    void Warp(glm::vec3 position);
    float RemainingDistance() const;
    glm::vec3 Velocity() const { return velocity_; }

    // A re-enabled agent starts moving again (the stopped flag is cleared),
    // so a reused object never stays frozen from its last life.
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    float speed = 3.5f;
    float angularSpeed = 120.0f;
    float stoppingDistance = 0.0f;
    bool isStopped = false;
    bool updateRotation = true;
    bool updateUpAxis = true;

private:
    glm::vec3 destination_{0.0f};
    glm::vec3 velocity_{0.0f};
    bool hasPath_ = false;
};

// "Engine.NavMeshAgent", module "Engine". Call after RegisterEngineTypes.
void RegisterNavigationTypes();

}  // namespace engine
