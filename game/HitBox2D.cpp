#include "game/HitBox2D.h"

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "game/RegisterTypes.h"

using Gearkit::Actors::Damageable;

void HitBox2D::Awake() {
    HitBox::Awake();
    col2D = GetComponent<engine::Collider2D>();
}

bool HitBox2D::IsValidDamageable2D(engine::Collider2D& other, Damageable*& damageable) {
    damageable = other.GetObject().GetComponent<Damageable>();
    return IsValidTarget(damageable);
}

void HitBox2D::Entered(engine::Collider2D& other) {
    if (HitsUsedUp()) return;
    Damageable* damageable = nullptr;
    bool valid = IsValidDamageable2D(other, damageable);
    detectedDamageable = damageable;
    if (!valid) return;
    engine::Ref<Damageable> target(damageable);
    if (periodicHits && &other.GetObject() != &GetObject()) AddInside(*damageable);
    onDamageableEnter.Invoke(target);
    if (target) DealDamage(*target);
    glm::vec3 pos = GetTransform().Position();
    glm::vec2 hit = other.ClosestPoint(glm::vec2(pos.x, pos.y));
    onHitPosition.Invoke(glm::vec3(hit, 0.0f));
}

void HitBox2D::Exited(engine::Collider2D& other) {
    if (auto* damageable = other.GetObject().GetComponent<Damageable>()) RemoveInside(*damageable);
}

void HitBox2D::OnTriggerEnter2D(engine::Collider2D& other) {
    Entered(other);
}
void HitBox2D::OnTriggerExit2D(engine::Collider2D& other) {
    Exited(other);
}
void HitBox2D::OnCollisionEnter2D(engine::Collision2D& c) {
    if (c.Collider()) Entered(*c.Collider());
}
void HitBox2D::OnCollisionExit2D(engine::Collision2D& c) {
    if (c.Collider()) Exited(*c.Collider());
}

void RegisterHitBox2D(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<HitBox2D>("HitBox2D", kModule).Base<Gearkit::Actors::HitBox>();
}
