#include "engine/navigation/NavMeshAgent.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

bool NavMeshAgent::SetDestination(glm::vec3 target) {
    if (!Finite(target)) return false;
    destination_ = target;
    hasPath_ = true;
    return true;
}

void NavMeshAgent::Warp(glm::vec3 position) {
    if (!Finite(position)) return;
    GetTransform().SetPosition(position);
    hasPath_ = false;
    velocity_ = glm::vec3(0.0f);
}

float NavMeshAgent::RemainingDistance() const {
    if (!hasPath_) return 0.0f;
    return glm::length(destination_ - GetTransform().Position());
}

void NavMeshAgent::OnEnable() {
    isStopped = false;
    velocity_ = glm::vec3(0.0f);
}

void NavMeshAgent::OnDisable() {
    velocity_ = glm::vec3(0.0f);
}

void NavMeshAgent::Update() {
    velocity_ = glm::vec3(0.0f);
    if (isStopped || !hasPath_) return;
    float dt = Time::DeltaTime();
    if (dt <= 0.0f || !(speed > 0.0f)) return;
    Transform& t = GetTransform();
    glm::vec3 p = t.Position();
    // A straight line in space: on the game plane (all at z = 0) this is the
    // plane, and the toolkit's agents that lead actors on the ground (x, z)
    // move the same way.
    glm::vec3 d = destination_ - p;
    float dist = glm::length(d);
    if (dist <= std::max(stoppingDistance, 1e-5f)) return;
    float step = std::min(dist - stoppingDistance, speed * dt);
    if (step <= 0.0f) return;
    glm::vec3 dir = d / dist;
    t.SetPosition(p + dir * step);
    velocity_ = dir * (step / dt);
    if (updateRotation && (dir.x != 0.0f || dir.y != 0.0f)) {
        // Turn the up axis toward the heading on the plane, at most
        // angularSpeed per second.
        glm::vec3 up = t.Up();
        float current = Mathf::Atan2Deg(up.y, up.x);
        float target = Mathf::Atan2Deg(dir.y, dir.x);
        float delta = Mathf::DeltaAngle(current, target);
        float maxTurn = angularSpeed * dt;
        if (delta > maxTurn) delta = maxTurn;
        if (delta < -maxTurn) delta = -maxTurn;
        t.Rotate(glm::vec3(0, 0, 1), delta, Space::World);
    }
}

void RegisterNavigationTypes() {
    RegisterComponent<NavMeshAgent>("Engine.NavMeshAgent", "Engine")
        .Base<Behaviour>()
        .Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("isStopped", &NavMeshAgent::isStopped)
        .Field("updateRotation", &NavMeshAgent::updateRotation)
        .Field("updateUpAxis", &NavMeshAgent::updateUpAxis);
}

}  // namespace engine
