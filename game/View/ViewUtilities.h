#pragma once
// View helpers of a run: the canvas that follows the player in the world,
// the camera that follows the current player actor, billboards, turning
// towards the nearest scanned enemy, and two small utilities.

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "runtime/core/Event.h"
#include "runtime/core/Exceptions.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine
class ActorScanner2D;

class PlayerCanvasWorld : public Gearkit::Actors::OwnableBehaviour {
public:
    void Start() override;
    void OnDestroy() override;

    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::Transform> constraintTransform;

private:
    void Unsubscribe();
    engine::Ref<engine::Component> damageable_;
    engine::Ref<engine::Component> actor_;
    rt::Subscription death_, revive_, destroyed_;
};

class PlayerCameraHandler : public engine::Behaviour {
public:
    void Awake() override;
    void Start() override;

    Gearkit::Variables::ActorVariable* playerCreatedVariable = nullptr;
    Gearkit::Variables::ActorVariable* carReviveVariable = nullptr;
    engine::Ref<engine::Camera> virtualCamera;

private:
    void FollowActor(engine::Ref<Gearkit::Actors::Actor> actor);
    // Ended with the component, so a handler of an unloaded scene is never called.
    rt::SubscriptionBag subscriptions_;
};

class Billboard : public engine::Behaviour {
public:
    engine::Camera* MainCamera() const;
    void SetMainCamera(engine::Camera* camera);

    void Awake() override;
    void Start() override;
    virtual void NestThisObject();
    virtual void GrabMainCamera();
    void LateUpdate() override;

    engine::Ref<engine::Camera> mainCamera;
    bool GrabMainCameraOnStart = true;
    bool NestObject = true;
    glm::vec3 OffsetDirection{0, 0, -1};
    glm::vec3 Up{0, 1, 0};
    engine::Ref<engine::Object> _parentContainer;
    engine::Ref<engine::Transform> _transform;
};

class LookAtTarget2D : public engine::Behaviour {
public:
    void Update() override;

    engine::Ref<ActorScanner2D> scanner;
};

struct RigidBody2DExtensions {
    // Full strength at the centre, none at distance 1 and beyond.
    static void AddExplosionForce(engine::Rigidbody2D& body, float explosionForce,
                                  glm::vec2 explosionPosition, float upwardsModifier = 0,
                                  engine::ForceMode2D mode = engine::ForceMode2D::Force);
    // The force the body would get.
    static glm::vec2 ExplosionForce(glm::vec2 bodyPosition, float explosionForce,
                                    glm::vec2 explosionPosition, float upwardsModifier);
};

namespace Extensions {

struct IEnumerableExtensions {
    // An element at a uniformly random index; an empty sequence is an error
    // (an invalid-operation exception), never a read past its end.
    template <class T>
    static const T& RandomValue(const std::vector<T>& sequence) {
        if (sequence.empty()) throw rt::InvalidOperationException("Sequence contains no elements");
        return sequence[size_t(engine::Random::Range(0, int(sequence.size())))];
    }
};

}  // namespace Extensions
