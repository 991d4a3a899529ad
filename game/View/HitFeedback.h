#pragma once
// What a player sees of a fight: a white flash and a punch of scale on each
// hit, a burst where an enemy dies, and the boss's warning and health bar.

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/render/Drawable.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Image;
class Sprite;
class SpriteRenderer;
class Text;
}  // namespace engine
namespace Gearkit::Actors {
class Damageable;
}

// Subscribes to the owner's damageable for the component's life.
class DamageableWatcher : public Gearkit::Actors::OwnableBehaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

protected:
    virtual void OnDamaged(int32_t) {}
    virtual void OnDied() {}

private:
    engine::Ref<engine::Component> source_;
    rt::Subscription damage_, death_;
};

class HitFlash : public DamageableWatcher {
public:
    void OnDisable() override;

    engine::Ref<engine::SpriteRenderer> target;
    float flashSeconds = 0.08f;
    float punch = 0.25f;  // scale added at the hit, swinging back

protected:
    void OnDamaged(int32_t amount) override;

private:
    void EndFlash();
    engine::Sprite* original_ = nullptr;
    engine::Disposable pending_;
};

// Spawns a burst at the owner's position when it dies.
class DeathBurst : public DamageableWatcher {
public:
    engine::Color color = engine::Color(1, 0.9f, 0.4f, 1);
    float radius = 1.2f;
    int particles = 10;
    float seconds = 0.45f;

protected:
    void OnDied() override;
};

// Flying sparks and a widening ring that fade out, then the object goes.
class BurstEffect : public engine::Drawable {
public:
    void Start() override;
    void Update() override;
    void Draw(engine::RenderContext& context) override;

    engine::Color color = engine::Color::White();
    float radius = 1.2f;
    int particles = 10;
    float seconds = 0.45f;
    float elapsed = 0;

private:
    std::vector<glm::vec2> directions_;
};

// The boss's arrival: a blinking warning for a few seconds, and its health
// as a bar until it dies.
class BossHealthBar : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Gearkit::Variables::ActorVariable* bossSpawnedVariable = nullptr;
    engine::Ref<engine::Object> warning;  // shown while the warning lasts
    engine::Ref<engine::Object> bar;      // shown while the boss lives
    engine::Ref<engine::Image> fill;      // its health fraction
    float warningSeconds = 3;

    // Real seconds the warning has left; 0 when none.
    float WarningLeft() const { return warningLeft_; }

private:
    void Arrived(engine::Ref<Gearkit::Actors::Actor> boss);
    engine::Ref<Gearkit::Actors::Actor> boss_, pending_;
    float warningLeft_ = 0;
    rt::ScopedSubscription subscription_;
};
